// Test-only counting allocator: a `MemFunctions` over the C heap that counts allocations,
// frees and bytes. Constructing it installs it as `MainAllocator` and `SafeAllocator` (or one
// of them); destroying it puts the previous ones back. Blocks stay plain C-heap blocks, so a
// block may be freed after the allocator is gone. Counting itself is thread-safe.
//
// Another thread may read the allocator pointers at any moment and call the object after it is
// gone, so the installing kinds refuse to be installed or removed while a thread started by the
// thread library runs (the file server's worker, job threads): the process aborts with a
// message. A test that counts while such threads run uses `Install::ThisThread`: only the
// constructing thread's allocations reach the object; the pointers then lead to a forwarding
// object that lives for the whole process, so other threads never touch this one.
#pragma once

#include <cstdint>
#include <mutex>
#include <unordered_map>

#include "core/memory/mem_functions.h"

namespace testkit {

class CountingAllocator final : public MemFunctions {
public:
  enum class Install { MainAndSafe, MainOnly, SafeOnly, None, ThisThread };

  explicit CountingAllocator(Install install = Install::MainAndSafe);
  ~CountingAllocator();
  CountingAllocator(const CountingAllocator &) = delete;
  CountingAllocator &operator=(const CountingAllocator &) = delete;

  // Successful allocations (pages included) since construction or Reset.
  int64_t Allocations() const;
  // Frees of non-null blocks (pages included).
  int64_t Frees() const;
  // Bytes asked for by successful allocations.
  int64_t BytesAllocated() const;
  // Blocks and bytes made through this allocator and not yet freed through it.
  int64_t LiveBlocks() const;
  int64_t BytesInUse() const;
  // The most bytes in use at any moment since construction or Reset.
  int64_t PeakBytesInUse() const;
  // Frees of blocks this allocator did not make (made before it was installed).
  int64_t ForeignFrees() const;
  // Size of a live block, or -1.
  int64_t BlockSize(const void *block) const;
  // Clears the counters (the live-block table stays).
  void Reset();
  // While set, every allocation answers null.
  void FailAllocations(bool fail);

  void *Allocate(int32_t size) override;
  void Free(void *block) override;
  void *AllocatePage(int32_t size, int32_t alignment) override;
  void FreePage(void *block, int32_t size) override;

private:
  void *Take(int32_t size);
  void Give(void *block);

  mutable std::mutex _lock;
  std::unordered_map<const void *, int64_t> _live;
  int64_t _allocations = 0;
  int64_t _frees = 0;
  int64_t _bytesAllocated = 0;
  int64_t _bytesInUse = 0;
  int64_t _peakBytesInUse = 0;
  int64_t _foreignFrees = 0;
  bool _fail = false;
  Install _install;
  MemFunctions *_previousMain = nullptr;
  MemFunctions *_previousSafe = nullptr;
  CountingAllocator *_outerOfThread = nullptr;
};

} // namespace testkit
