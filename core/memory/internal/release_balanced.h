// The balanced release behind the periodic check and `FreeLowLevelMemory`, open to this
// module's tests.
#pragma once

#include <cstdint>

class IMemoryFreeOnDemand;

// Makes the caches release about `amount` bytes so that what remains is shared among them in
// proportion to their weights. `lowLevel` (may be empty) only raises the amount, by at most
// 2 MiB, so that the most needy low-level allocator comes level with the best-provided cache.
// Caches holding nothing at the start take no part. Answers the bytes released.
int64_t ReleaseBalanced(int64_t amount, IMemoryFreeOnDemand *const *caches, int32_t cacheCount,
                        IMemoryFreeOnDemand *const *lowLevel, int32_t lowLevelCount);
