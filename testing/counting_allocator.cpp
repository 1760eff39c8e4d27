#include "testing/counting_allocator.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "core/memory/mem_functions_testing.h"
#include "core/threads/running_threads.h"

namespace testkit {

namespace {

// The counting allocator of the calling thread (`Install::ThisThread`), or null.
thread_local CountingAllocator *ThreadCounter = nullptr;

// What the allocator pointers lead to while a thread counts its own allocations: the calling
// thread's counter when it has one, else the allocator that was in place before. It is never
// destroyed, so a thread that read the pointer just before it was put back still finds it.
class ThreadCountingGate final : public MemFunctions {
public:
  constexpr explicit ThreadCountingGate(AllocatorPointer &pointer) : _pointer(pointer) {}

  // Leads the pointer here on the first counter and back with the last.
  void Enter() {
    // The gate knows where to pass calls on before any thread can reach it: another thread may
    // allocate through the pointer the moment it leads here.
    if (_users++ == 0) {
      _next.store(_pointer.Get(), std::memory_order_release);
      Exchange(this);
    }
  }
  void Leave() {
    if (--_users == 0)
      Exchange(_next.load(std::memory_order_acquire));
  }

  void *Allocate(int32_t size) override {
    CountingAllocator *counter = ThreadCounter;
    return counter != nullptr ? counter->Allocate(size) : Next()->Allocate(size);
  }
  void Free(void *block) override {
    CountingAllocator *counter = ThreadCounter;
    counter != nullptr ? counter->Free(block) : Next()->Free(block);
  }
  bool ResizeInPlace(void *block, int32_t size) override {
    return ThreadCounter != nullptr ? false : Next()->ResizeInPlace(block, size);
  }
  void *AllocatePage(int32_t size, int32_t alignment) override {
    CountingAllocator *counter = ThreadCounter;
    return counter != nullptr ? counter->AllocatePage(size, alignment)
                              : Next()->AllocatePage(size, alignment);
  }
  void FreePage(void *block, int32_t size) override {
    CountingAllocator *counter = ThreadCounter;
    counter != nullptr ? counter->FreePage(block, size) : Next()->FreePage(block, size);
  }
  int32_t PageSize() override { return Next()->PageSize(); }
  int64_t HeapInUse() override { return Next()->HeapInUse(); }
  bool MemoryErrorReported() override { return Next()->MemoryErrorReported(); }
  void CleanUp() override { Next()->CleanUp(); }
  void Lock() override { Next()->Lock(); }
  void Unlock() override { Next()->Unlock(); }
  void ThreadStarted() override { Next()->ThreadStarted(); }
  void ThreadEnded() override { Next()->ThreadEnded(); }

private:
  MemFunctions *Next() const { return _next.load(std::memory_order_acquire); }
  MemFunctions *Exchange(MemFunctions *target) {
    return &_pointer == &MainAllocator ? SetMainAllocatorForTesting(target)
                                       : SetSafeAllocatorForTesting(target);
  }

  AllocatorPointer &_pointer;
  // Only the installing threads change these (one counter per thread, nested or not).
  std::atomic<MemFunctions *> _next{nullptr};
  std::atomic<int32_t> _users{0};
};

constinit ThreadCountingGate MainGate{MainAllocator};
constinit ThreadCountingGate SafeGate{SafeAllocator};

// Changing the allocator pointers while another thread may use them leaves that thread with a
// pointer to an object about to go away: refused loudly.
void CheckSingleThreaded(const char *what) {
  const int32_t running = MultiThread::RunningThreadCount();
  if (running == 0)
    return;
  fprintf(stderr,
          "CountingAllocator %s while %d other thread(s) of the program run; use "
          "Install::ThisThread or stop the threads first\n",
          what, running);
  fflush(stderr);
  abort();
}

bool InstallsMain(CountingAllocator::Install install) {
  return install == CountingAllocator::Install::MainAndSafe ||
         install == CountingAllocator::Install::MainOnly;
}

bool InstallsSafe(CountingAllocator::Install install) {
  return install == CountingAllocator::Install::MainAndSafe ||
         install == CountingAllocator::Install::SafeOnly;
}

} // namespace

CountingAllocator::CountingAllocator(Install install) : _install(install) {
  if (install == Install::ThisThread) {
    _outerOfThread = ThreadCounter;
    ThreadCounter = this;
    MainGate.Enter();
    SafeGate.Enter();
    return;
  }
  if (InstallsMain(install) || InstallsSafe(install))
    CheckSingleThreaded("installed");
  if (InstallsMain(install))
    _previousMain = SetMainAllocatorForTesting(this);
  if (InstallsSafe(install))
    _previousSafe = SetSafeAllocatorForTesting(this);
}

CountingAllocator::~CountingAllocator() {
  if (_install == Install::ThisThread) {
    SafeGate.Leave();
    MainGate.Leave();
    ThreadCounter = _outerOfThread;
    return;
  }
  if (InstallsMain(_install) || InstallsSafe(_install))
    CheckSingleThreaded("removed");
  if (InstallsMain(_install))
    SetMainAllocatorForTesting(_previousMain);
  if (InstallsSafe(_install))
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
