#include "core/threads/blockers.h"

#include <utility>

#include "core/memory/mem_functions.h"
#include "core/threads/sync_primitives.h"
#include "core/threads/thread_base.h"

namespace MultiThread {

BlockerSimpleBase::~BlockerSimpleBase() {
  if (_record.IsNull())
    delete _slot;
}

BlockerSimpleBase::BlockerSimpleBase(BlockerSimpleBase &&other) noexcept
    : IBlocker(), _slot(other._slot), _record(std::move(other._record)) {
  other._slot = nullptr;
}

BlockerSimpleBase &BlockerSimpleBase::operator=(BlockerSimpleBase &&other) noexcept {
  if (this != &other) {
    if (_record.IsNull())
      delete _slot;
    _slot = other._slot;
    other._slot = nullptr;
    _record = std::move(other._record);
  }
  return *this;
}

bool BlockerSimpleBase::Acquire(uint32_t timeoutMs) { return WaitForSingleSlot(_slot, timeoutMs); }

// ---- Events

namespace {

bool EventStartsSignalled(uint32_t type) { return type == 1 || type == 3; }
bool EventResetsAutomatically(uint32_t type) { return type == 0 || type == 1; }

} // namespace

EventBlocker::EventBlocker(uint32_t type)
    : BlockerSimpleBase(
          new PosixEvent(EventStartsSignalled(type), EventResetsAutomatically(type))) {}

PosixEvent *EventBlocker::GetEvent() const { return static_cast<PosixEvent *>(_slot); }

void EventBlocker::Set() { GetEvent()->Set(); }

void EventBlocker::Reset() { GetEvent()->Reset(); }

void EventBlocker::Pulse() { GetEvent()->Pulse(); }

// ---- Semaphores

SemaphoreBlocker::SemaphoreBlocker(int32_t maximum, int32_t count)
    : BlockerSimpleBase(new PosixSemaphore(maximum, count)) {}

PosixSemaphore *SemaphoreBlocker::GetSemaphore() const {
  return static_cast<PosixSemaphore *>(_slot);
}

void SemaphoreBlocker::Release() {
  Ref<PosixThread> record = GetCurrentThreadRecord();
  GetSemaphore()->Release(record);
}

// ---- Mutexes

MutexBlocker::MutexBlocker(bool initiallyOwned)
    : BlockerSimpleBase(
          new PosixMutex(initiallyOwned ? GetCurrentThreadRecord().GetRef() : nullptr)) {}

PosixMutex *MutexBlocker::GetMutex() const { return static_cast<PosixMutex *>(_slot); }

void MutexBlocker::Release() {
  Ref<PosixThread> record = GetCurrentThreadRecord();
  GetMutex()->Release(record);
}

// ---- Thread ends

ThreadBlocker::ThreadBlocker(ThreadBase &thread) : BlockerSimpleBase(nullptr) {
  _record = thread.GetRecord();
  if (_record.NotNull())
    _slot = _record->GetFinishedEvent();
}

bool ThreadBlocker::Acquire(uint32_t timeoutMs) {
  if (_slot == nullptr)
    return true;
  return WaitForSingleSlot(_slot, timeoutMs);
}

// ---- Several blockers

uint32_t WaitForMultipleBlockers(BlockerSimpleBase *const *blockers, uint32_t count, bool waitAll,
                                 uint32_t timeoutMs) {
  constexpr uint32_t LocalSlots = 16;
  BlockerSlot *local[LocalSlots] = {};
  BlockerSlot **slots = local;
  if (count > LocalSlots)
    slots = static_cast<BlockerSlot **>(
        AllocateChecked(MainAllocator, static_cast<int32_t>(count * sizeof(BlockerSlot *))));
  for (uint32_t i = 0; i < count; ++i)
    slots[i] = blockers[i] ? blockers[i]->GetSlot() : nullptr;
  uint32_t result = WaitForMultipleSlots(slots, count, waitAll, timeoutMs);
  if (slots != local)
    MainAllocator->Free(slots);
  return result;
}

} // namespace MultiThread
