// The configuration subsystem's static objects, set up by one explicit call after the core's
// statics (core_statics.h) and before any configuration is read: the five hooks with their base
// objects, the interned name "access", the error entries and the shared empty array items.
// Main thread only.
#pragma once

// A second call without ExitConfigStatics in between does nothing.
void InitConfigStatics();
// Releases them in reverse order; before ExitCoreStatics.
void ExitConfigStatics();
