// The scratch stack: one block from which short-lived per-call buffers (the result lists of
// the collision and contact queries) borrow their storage, taken at the top and given back in
// reverse order. The program makes it by an explicit init at start-up and frees it at exit.
// No lock: main thread only (the thread that made it; checked in debug builds).
#pragma once

#include <pthread.h>

#include <cstdint>

class ScratchStack {
public:
  // The program's stack: 1 MiB.
  static constexpr int32_t DefaultSize = 1048576;

  // A block of `size` bytes (at least 0) through `MainAllocator`; the top starts at 0 and the
  // limit is the size. The calling thread becomes the only one that may use it.
  explicit ScratchStack(int32_t size);
  ~ScratchStack();
  ScratchStack(const ScratchStack &) = delete;
  ScratchStack &operator=(const ScratchStack &) = delete;

  char *Base() const { return _base; }
  int32_t Top() const { return _top; }
  int32_t Limit() const { return _limit; }

  // `bytes` from the top rounded up to a multiple of 8: the block, with `savedTop` the top
  // before the rounding; null (top unchanged, `savedTop` -1) when the block would pass the limit.
  void *Take(int32_t bytes, int32_t &savedTop);
  // Gives back the block `Take` answered for `bytes`: the top becomes `savedTop` exactly.
  // Blocks go back in the reverse order of `Take`; another order is a programming error
  // (asserted in debug builds).
  void Restore(void *block, int32_t bytes, int32_t savedTop);

private:
  void CheckThread() const;

  char *_base = nullptr;
  int32_t _top = 0;
  int32_t _limit = 0;
  pthread_t _thread;
};

// Makes the program's stack (`DefaultSize`) on the calling thread; a second call does nothing.
void InitScratchStack();
// Frees it; every buffer must have given its block back. Nothing without a stack.
void ExitScratchStack();
// The installed stack, or null (before the init, after the exit): buffers then take their
// blocks from the heap.
ScratchStack *GetScratchStack();
// Tests: installs another stack (null: none) and answers the previous one; the caller owns both.
ScratchStack *SetScratchStackForTesting(ScratchStack *stack);
