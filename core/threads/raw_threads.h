// Raw thread calls with which the network layer starts and joins its receive threads.
// Thread objects with their own life cycle are built elsewhere and do not use these.
#pragma once

#include <pthread.h>

// The platform's thread identifier, stored whole (never narrowed).
using ThreadHandle = pthread_t;
using ThreadEntry = void *(*)(void *argument);

// Starts entry(argument) with the platform's default attributes; the stack size is accepted
// and not applied. Stores the handle when `handle` is not null; without a place for it the
// thread is detached, since nobody can join it. False for a null entry or when the start
// fails (nothing is stored then).
bool StartThread(ThreadHandle *handle, unsigned stackSize, ThreadEntry entry, void *argument);
// Accepted and ignored: the server runs its threads at the default priority. Always true.
bool SetThreadPriority(ThreadHandle handle, int priority);
// Waits for the thread to end; stores its result when `result` is not null. True on success.
bool JoinThread(ThreadHandle handle, void **result);
// Lets a thread that nobody will join free its resources when it ends. True on success.
bool DetachThread(ThreadHandle handle);
// The calling thread's identifier, also stored into `id` when it is not null.
ThreadHandle CurrentThreadId(ThreadHandle *id);
