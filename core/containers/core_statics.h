// The core's static objects in one fixed order, built by `main` and by every test process
// before anything else runs, and taken down in reverse after everything else:
//   1. the allocator and the frame functions (constant data), the network log, and the memory
//      limit with the start-up cap of 1024 MiB;
//   2. the heads of the module init list and of the two free-on-demand lists, the shared-string
//      bank with its empty string, the shared null `LLink` and soft-link trackers, and the
//      enumerations' "not found" item and "ERROR" name;
//   3. the thread library (thread-local key, start-up hook, "Main Thread" name); after
//      `InitCoreStatics` returns, the modules' own explicit inits, which may register in the
//      lists of stage 2 and build shared strings and links.
// Main thread only.
#pragma once

// Stages 1 and 2 and the core's part of stage 3. A second call without `ExitCoreStatics` in
// between does nothing.
void InitCoreStatics();
// The reverse order: the thread library, "ERROR", the null trackers' global references (trackers
// still held elsewhere live on), the bank's empty string and the bank itself (cleared twice;
// strings still held survive as plain blocks), the list heads (emptied without releasing any
// cache), the net log.
void ExitCoreStatics();
bool CoreStaticsReady();
