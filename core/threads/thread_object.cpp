#include "core/threads/thread_object.h"

#include <atomic>

#include "core/memory/mem_functions.h"
#include "core/threads/thread_names.h"

namespace {

// Thread numbers of created objects: incremented before each use, so the first is 43521.
std::atomic<uint32_t> ThreadNumberCounter{0xAA00};

int32_t StandardTrampoline(ThreadObject::CallBlock *block) {
  MainAllocator->ThreadStarted();
  ThreadObject::Function function = block->function;
  void *argument = block->argument;
  MainAllocator->Free(block);
  int32_t result = function(argument);
  MainAllocator->ThreadEnded();
  return result;
}

} // namespace

ThreadObject::ThreadObject(uint32_t stackSize, Function function, void *argument)
    : ThreadBase(1, stackSize), _trampoline(StandardTrampoline) {
  _callBlock = static_cast<CallBlock *>(AllocateChecked(MainAllocator, sizeof(CallBlock)));
  _callBlock->function = function;
  _callBlock->argument = argument;
}

ThreadObject::~ThreadObject() {
  // A block the body never took (the thread was not started).
  if (_callBlock != nullptr)
    MainAllocator->Free(_callBlock);
}

int32_t ThreadObject::Run() {
  CallBlock *block = _callBlock;
  _callBlock = nullptr;
  if (block != nullptr)
    _trampoline(block);
  return 0;
}

ThreadObject *CreateThreadObject(uint32_t stackSize, ThreadObject::Function function,
                                 void *argument, int32_t identifier, const char *name) {
  ThreadObject *object = new ThreadObject(stackSize, function, argument);
  if (!object->Start()) {
    delete object;
    return nullptr;
  }
  uint32_t number = ThreadNumberCounter.fetch_add(1) + 1;
  object->SetThreadNumber(number);
  RegisterThreadName(number, identifier, name);
  return object;
}
