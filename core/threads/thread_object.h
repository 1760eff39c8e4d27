// A thread object that runs a plain function with one argument, and `CreateThreadObject`,
// which makes, starts and names one. The creator owns the object and deletes it once the
// thread has ended (a `delete` of a running object waits for it).
#pragma once

#include <cstdint>

#include "core/threads/thread_base.h"

class ThreadObject : public MultiThread::ThreadBase {
public:
  using Function = int32_t (*)(void *argument);
  // Function and argument, in a block of their own that the body frees before the call.
  struct CallBlock {
    Function function;
    void *argument;
  };
  using Trampoline = int32_t (*)(CallBlock *block);

  // Thread kind 1.
  ThreadObject(uint32_t stackSize, Function function, void *argument);
  ~ThreadObject() override;

  // Calls the function through the trampoline; the thread's exit code is 0 whatever the
  // function gives.
  int32_t Run() override;

  // The number under which `CreateThreadObject` registered the name (0 for none).
  uint64_t GetThreadNumber() const { return _threadNumber; }
  void SetThreadNumber(uint64_t number) { _threadNumber = number; }

private:
  Trampoline _trampoline;
  CallBlock *_callBlock;
  uint64_t _threadNumber = 0;
};

// Makes and starts a thread object running function(argument) and registers `name` with
// `identifier` under the next thread number (43521, 43522, ...). Null when the thread cannot
// be started.
ThreadObject *CreateThreadObject(uint32_t stackSize, ThreadObject::Function function,
                                 void *argument, int32_t identifier, const char *name);
