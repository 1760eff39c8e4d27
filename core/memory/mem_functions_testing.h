// Test-only: points the global allocator pointers at another `MemFunctions` (a counting one).
// Call only while no other thread allocates. Product code never includes this header.
#pragma once

class MemFunctions;

// Each returns the previous target; null restores the default allocator.
MemFunctions *SetMainAllocatorForTesting(MemFunctions *allocator);
MemFunctions *SetSafeAllocatorForTesting(MemFunctions *allocator);
