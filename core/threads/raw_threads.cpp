#include "core/threads/raw_threads.h"

bool StartThread(ThreadHandle *handle, unsigned stackSize, ThreadEntry entry, void *argument) {
  (void)stackSize;
  if (entry == nullptr)
    return false;
  pthread_t thread;
  if (pthread_create(&thread, nullptr, entry, argument) != 0)
    return false;
  if (handle != nullptr)
    *handle = thread;
  else
    pthread_detach(thread); // nobody can join it, so its resources go when it ends
  return true;
}

bool SetThreadPriority(ThreadHandle handle, int priority) {
  (void)handle;
  (void)priority;
  return true;
}

bool JoinThread(ThreadHandle handle, void **result) { return pthread_join(handle, result) == 0; }

bool DetachThread(ThreadHandle handle) { return pthread_detach(handle) == 0; }

ThreadHandle CurrentThreadId(ThreadHandle *id) {
  pthread_t self = pthread_self();
  if (id != nullptr)
    *id = self;
  return self;
}
