#include "core/memory/memory_limit.h"

#include <malloc.h>
#include <sys/sysinfo.h>

namespace {

constexpr int64_t MiB = 1048576;

bool SystemPhysicalMemory(int64_t *bytes) {
  struct sysinfo info;
  if (sysinfo(&info) != 0)
    return false;
  *bytes = static_cast<int64_t>(info.totalram) * static_cast<int64_t>(info.mem_unit);
  return true;
}

int64_t SystemHeapInUse() {
  struct mallinfo2 info = mallinfo2();
  return static_cast<int64_t>(info.arena) + static_cast<int64_t>(info.hblkhd);
}

constexpr MemoryProbe SystemProbe = {&SystemPhysicalMemory, &SystemHeapInUse};
constinit const MemoryProbe *GProbe = &SystemProbe;

} // namespace

int64_t MemoryLimit = 1024 * MiB;

const MemoryProbe *SetMemoryProbe(const MemoryProbe *probe) {
  const MemoryProbe *previous = GProbe;
  GProbe = probe ? probe : &SystemProbe;
  return previous;
}

const MemoryProbe &GetMemoryProbe() { return *GProbe; }

int32_t InitMemoryLimit(int32_t maxMiB) {
  int32_t result;
  int64_t total = 0;
  if (!GProbe->physicalMemory(&total)) {
    MemoryLimit = 384 * MiB;
    result = 512;
  } else if (total > INT32_MAX) {
    MemoryLimit = 1536 * MiB;
    result = 2047;
  } else {
    result = static_cast<int32_t>(total / MiB);
    int64_t margin = total / 4;
    if (margin < 32 * MiB)
      margin = 32 * MiB;
    MemoryLimit = total - margin;
  }
  // A cap of 0 or less, or of 2048 MiB or more, would give a limit that is not a positive
  // 32-bit byte count; keep it within what the check can work with.
  if (maxMiB < 64)
    maxMiB = 64;
  else if (maxMiB > 2047)
    maxMiB = 2047;
  const int64_t cap = static_cast<int64_t>(maxMiB) * MiB;
  if (cap < MemoryLimit)
    MemoryLimit = cap;
  return result;
}

int64_t GetMemoryLimit() { return MemoryLimit; }
