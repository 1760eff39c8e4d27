// How many threads the thread library started are still running: checks that something may
// only happen while the program runs a single thread (teardown, test set-up) read it.
#pragma once

#include <cstdint>

namespace MultiThread {

// Threads started by `ThreadBase::Start` (job threads, the file server's worker, thread
// objects) whose body has not ended yet. Threads attached with `RunningThread` do not count.
int32_t RunningThreadCount();

} // namespace MultiThread
