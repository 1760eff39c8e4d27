// Test-only: points the frame-functions pointer at another object (the recording sink) and
// back. Product code never includes this header and never reassigns the pointer.
#pragma once

class AppFrameFunctions;

// Returns the previous object; null restores the object the program starts with.
AppFrameFunctions *SetFrameFunctionsForTesting(AppFrameFunctions *functions);

// Points the frame functions at one object that drops every line (fuzz targets, whose inputs
// would flood the output with reports); returns the previous object.
AppFrameFunctions *SilenceFrameFunctionsForTesting();
