#include "core/memory/scratch_stack.h"

#include <cassert>

#include "core/memory/mem_functions.h"
#include "core/memory/scratch_array.h"

namespace {

ScratchStack *GScratchStack = nullptr;

} // namespace

ScratchStack::ScratchStack(int32_t size) : _thread(pthread_self()) {
  if (size < 0)
    size = 0;
  if (size > 0)
    _base = static_cast<char *>(AllocateChecked(MainAllocator, size));
  _limit = size;
}

ScratchStack::~ScratchStack() {
  CheckThread();
  assert(_top == 0 && "a scratch block is still taken");
  if (_base != nullptr)
    MainAllocator->Free(_base);
}

void ScratchStack::CheckThread() const {
  assert(pthread_equal(pthread_self(), _thread) && "the scratch stack is main-thread only");
}

void *ScratchStack::Take(int32_t bytes, int32_t &savedTop) {
  CheckThread();
  const int64_t aligned = (int64_t(_top) + 7) & ~int64_t(7);
  if (bytes < 0 || aligned + bytes > _limit) {
    savedTop = -1;
    return nullptr;
  }
  savedTop = _top;
  _top = int32_t(aligned + bytes);
  return _base + aligned;
}

void ScratchStack::Restore(void *block, int32_t bytes, int32_t savedTop) {
  CheckThread();
  // Only the block at the top may go back: anything else would free a block still in use.
  assert(static_cast<char *>(block) + bytes == _base + _top &&
         "scratch blocks released out of order");
  assert(savedTop >= 0 && savedTop <= _top);
  (void)block;
  (void)bytes;
  _top = savedTop;
}

void InitScratchStack() {
  if (GScratchStack == nullptr)
    GScratchStack = new ScratchStack(ScratchStack::DefaultSize);
}

void ExitScratchStack() {
  delete GScratchStack;
  GScratchStack = nullptr;
}

ScratchStack *GetScratchStack() { return GScratchStack; }

ScratchStack *SetScratchStackForTesting(ScratchStack *stack) {
  ScratchStack *previous = GScratchStack;
  GScratchStack = stack;
  return previous;
}

void ScratchBlock::TakeBlock(int32_t bytes) {
  _blockInUse = false;
  _taken = true;
  ScratchStack *stack = GScratchStack;
  void *block = stack != nullptr ? stack->Take(bytes, _savedTop) : nullptr;
  if (block == nullptr) {
    _savedTop = -1;
    block = AllocateChecked(MainAllocator, bytes);
  }
  _block = block;
}

void ScratchBlock::GiveBackBlock(int32_t bytes) {
  if (_savedTop < 0)
    MainAllocator->Free(_block);
  else if (GScratchStack != nullptr)
    GScratchStack->Restore(_block, bytes, _savedTop);
  _block = nullptr;
  _savedTop = -1;
  _taken = false;
  _blockInUse = false;
}
