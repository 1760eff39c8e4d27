// The memory limit: how many bytes the heap may use before the free-on-demand caches are asked
// to release (free_on_demand.h). Set at start-up from the machine's physical memory and the
// "maxmem=" cap. The machine figures come through a probe that tests replace. Main thread only.
#pragma once

#include <cstdint>

// Where the limit and the check get the machine's figures.
struct MemoryProbe {
  // Physical memory in bytes (total RAM times the memory unit); false when the system cannot
  // tell.
  bool (*physicalMemory)(int64_t *bytes);
  // Heap bytes in use: the main arena plus separately mapped regions.
  int64_t (*heapInUse)();
};

// Installs a probe (null restores the system one); answers the previous one.
const MemoryProbe *SetMemoryProbe(const MemoryProbe *probe);
const MemoryProbe &GetMemoryProbe();

// Sets `MemoryLimit` from the physical memory and the cap `maxMiB`, and answers the physical
// memory in MiB (2047 above 2 GiB, 512 when the system cannot tell). The cap is kept within
// [64, 2047] MiB, so the limit is always positive.
int32_t InitMemoryLimit(int32_t maxMiB);
// The limit in bytes.
int64_t GetMemoryLimit();

// Bytes the heap may use before caches release; set by `InitMemoryLimit`.
extern int64_t MemoryLimit;
