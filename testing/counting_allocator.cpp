#include "testing/counting_allocator.h"

#include <cstdlib>

#include "core/memory/mem_functions_testing.h"

namespace testkit {

CountingAllocator::CountingAllocator(Install install) : _install(install) {
  if (install == Install::MainAndSafe || install == Install::MainOnly)
    _previousMain = SetMainAllocatorForTesting(this);
  if (install == Install::MainAndSafe || install == Install::SafeOnly)
    _previousSafe = SetSafeAllocatorForTesting(this);
}

CountingAllocator::~CountingAllocator() {
  if (_install == Install::MainAndSafe || _install == Install::MainOnly)
    SetMainAllocatorForTesting(_previousMain);
  if (_install == Install::MainAndSafe || _install == Install::SafeOnly)
    SetSafeAllocatorForTesting(_previousSafe);
}

int64_t CountingAllocator::Allocations() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _allocations;
}

int64_t CountingAllocator::Frees() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _frees;
}

int64_t CountingAllocator::BytesAllocated() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _bytesAllocated;
}

int64_t CountingAllocator::LiveBlocks() const {
  std::lock_guard<std::mutex> guard(_lock);
  return static_cast<int64_t>(_live.size());
}

int64_t CountingAllocator::BytesInUse() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _bytesInUse;
}

int64_t CountingAllocator::PeakBytesInUse() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _peakBytesInUse;
}

int64_t CountingAllocator::ForeignFrees() const {
  std::lock_guard<std::mutex> guard(_lock);
  return _foreignFrees;
}

int64_t CountingAllocator::BlockSize(const void *block) const {
  std::lock_guard<std::mutex> guard(_lock);
  auto found = _live.find(block);
  return found == _live.end() ? -1 : found->second;
}

void CountingAllocator::Reset() {
  std::lock_guard<std::mutex> guard(_lock);
  _allocations = _frees = _bytesAllocated = _foreignFrees = 0;
  _peakBytesInUse = _bytesInUse;
}

void CountingAllocator::FailAllocations(bool fail) {
  std::lock_guard<std::mutex> guard(_lock);
  _fail = fail;
}

void *CountingAllocator::Take(int32_t size) {
  if (size < 0)
    return nullptr;
  std::lock_guard<std::mutex> guard(_lock);
  if (_fail)
    return nullptr;
  void *block = malloc(static_cast<size_t>(size));
  if (block == nullptr)
    return nullptr;
  _live[block] = size;
  ++_allocations;
  _bytesAllocated += size;
  _bytesInUse += size;
  if (_bytesInUse > _peakBytesInUse)
    _peakBytesInUse = _bytesInUse;
  return block;
}

void CountingAllocator::Give(void *block) {
  if (block == nullptr)
    return;
  {
    std::lock_guard<std::mutex> guard(_lock);
    ++_frees;
    auto found = _live.find(block);
    if (found == _live.end()) {
      ++_foreignFrees;
    } else {
      _bytesInUse -= found->second;
      _live.erase(found);
    }
  }
  free(block);
}

void *CountingAllocator::Allocate(int32_t size) { return Take(size); }

void CountingAllocator::Free(void *block) { Give(block); }

void *CountingAllocator::AllocatePage(int32_t size, int32_t) { return Take(size); }

void CountingAllocator::FreePage(void *block, int32_t) { Give(block); }

} // namespace testkit
