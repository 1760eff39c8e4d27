// Memory of configuration trees: while a load runs (a `ParamArenaScope` is open), entries, array
// items and their arrays are cut from large chunks instead of one heap block each; outside a
// load they come from the heap. A chunk goes back to the heap when the load that cut it has
// ended and the last block in it has been released, so a tree is given back a chunk at a time
// and an entry that outlives its tree (a merge or a handle holds it) keeps its chunk alive.
// Every block carries a small header naming its chunk. A scope cuts blocks on its own thread
// only; blocks may be released on any thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/containers/auto_array.h"

struct ParamArenaChunk;

namespace paramarena {

// A block of at least size bytes (8-byte aligned), never null: from the open scope's chunk, else
// from MainAllocator.
void *Allocate(size_t size);
// Gives a block of Allocate back; null is ignored.
void Free(void *block);
// True when the block now holds size bytes where it lies (always for a size it already holds).
bool ResizeInPlace(void *block, size_t size);
// Whether the block was cut from a chunk (tests and memory reports).
bool InChunk(const void *block);
// Chunks alive in the process: cut by a scope and not yet released.
int32_t LiveChunks();

} // namespace paramarena

// While an object of this class lives, allocations of tree objects on its thread come from
// chunks of its own; scopes nest (the inner one cuts its own chunks).
class ParamArenaScope {
public:
  ParamArenaScope();
  ParamArenaScope(const ParamArenaScope &) = delete;
  ParamArenaScope &operator=(const ParamArenaScope &) = delete;
  ~ParamArenaScope();

private:
  friend void *paramarena::Allocate(size_t size);
  friend bool paramarena::ResizeInPlace(void *block, size_t size);
  // Starts a new chunk with room for at least size bytes; false when the block should rather
  // come from the heap.
  bool NewChunk(size_t size);
  void CloseChunk();

  ParamArenaScope *_outer;
  ParamArenaChunk *_chunk = nullptr;
  char *_next = nullptr;
  char *_end = nullptr;
  // Blocks cut from the open chunk.
  int64_t _cut = 0;
  int32_t _chunkSize;
};

// Storage policy of `AutoArray` for the arrays inside configuration trees: blocks of the arena,
// growing from 4 items by doubling (short arrays are the rule).
class MemAllocParamArena {
public:
  static constexpr bool InlineStorage = false;

protected:
  static int32_t GrowAmount(int32_t capacity) { return capacity < 4 ? 4 : capacity; }
  static bool ResizeStorage(void *data, int32_t count, size_t itemSize) {
    return paramarena::ResizeInPlace(data, size_t(ArrayStorageBytes(count, itemSize)));
  }
  static void *AllocateStorage(int32_t count, size_t itemSize, int32_t &capacity) {
    capacity = count;
    return paramarena::Allocate(size_t(ArrayStorageBytes(count, itemSize)));
  }
  static void FreeStorage(void *data) { paramarena::Free(data); }
  static bool KeepsStorage(const void *data) { return (void)data, false; }
  void ResetAllocator() {}
};
