#include "config/param_arena.h"

#include <sanitizer/asan_interface.h>

#include <atomic>
#include <new>

#include "core/memory/mem_functions.h"

// The head of every chunk; blocks follow it.
// While a scope cuts blocks from the chunk it counts them itself; `live` only counts releases
// down (so it stays at or below 0) until the scope closes the chunk and adds what it cut. The
// release that brings `live` to 0 after that, or the close when nothing is left, frees the
// chunk. A tree may so be released on another thread than the one that loaded it.
struct alignas(16) ParamArenaChunk {
  std::atomic<int64_t> live;
  // Bytes of the chunk, its head included.
  int32_t size;
};

namespace {

using Chunk = ParamArenaChunk;

// Before every block: where its chunk begins (0: a heap block) and the bytes it holds.
struct BlockHeader {
  uint32_t chunkOffset;
  uint32_t size;
};
static_assert(sizeof(BlockHeader) == 8, "blocks stay 8-byte aligned");

// Chunks grow from the first size to the largest; blocks above a quarter of the largest come
// from the heap. Chunks stay below the C library's threshold for mapping blocks of their own,
// so that released chunks are reused without page faults.
constexpr int32_t FirstChunkSize = 4096;
constexpr int32_t LargestChunkSize = 65536;
constexpr size_t LargestChunkBlock = LargestChunkSize / 4;
static_assert(sizeof(ParamArenaChunk) + LargestChunkBlock <= size_t(LargestChunkSize),
              "the largest block fits a chunk of the largest size");

constinit thread_local ParamArenaScope *Current = nullptr;
constinit std::atomic<int32_t> ChunksAlive{0};

size_t RoundUp(size_t size) { return (size + 7) & ~size_t(7); }

BlockHeader *HeaderOf(const void *block) {
  return reinterpret_cast<BlockHeader *>(const_cast<char *>(static_cast<const char *>(block))) - 1;
}

Chunk *ChunkOf(BlockHeader *header) {
  return reinterpret_cast<Chunk *>(reinterpret_cast<char *>(header) - header->chunkOffset);
}

// The chunk's size is kept in front of its blocks for the address sanitizer: released blocks
// and the unused rest of a chunk are poisoned, so that a use after release is still caught.
void ReleaseChunk(Chunk *chunk) {
  ChunksAlive.fetch_sub(1, std::memory_order_relaxed);
  ASAN_UNPOISON_MEMORY_REGION(chunk, size_t(chunk->size));
  MainAllocator->Free(chunk);
}

} // namespace

namespace paramarena {

void *Allocate(size_t size) {
  size = RoundUp(size == 0 ? 1 : size);
  ParamArenaScope *scope = Current;
  if (scope != nullptr) {
    const size_t needed = sizeof(BlockHeader) + size;
    if (size_t(scope->_end - scope->_next) >= needed || scope->NewChunk(needed)) {
      ASAN_UNPOISON_MEMORY_REGION(scope->_next, needed);
      auto *header = reinterpret_cast<BlockHeader *>(scope->_next);
      header->chunkOffset = uint32_t(scope->_next - reinterpret_cast<char *>(scope->_chunk));
      header->size = uint32_t(size);
      scope->_next += needed;
      ++scope->_cut;
      return header + 1;
    }
  }
  if (size > size_t(INT32_MAX) - sizeof(BlockHeader))
    OutOfMemory(-1);
  auto *header = static_cast<BlockHeader *>(
      AllocateChecked(MainAllocator, int32_t(sizeof(BlockHeader) + size)));
  header->chunkOffset = 0;
  header->size = size > UINT32_MAX ? UINT32_MAX : uint32_t(size);
  return header + 1;
}

void Free(void *block) {
  if (block == nullptr)
    return;
  BlockHeader *header = HeaderOf(block);
  if (header->chunkOffset == 0) {
    MainAllocator->Free(header);
    return;
  }
  Chunk *chunk = ChunkOf(header);
  ASAN_POISON_MEMORY_REGION(block, header->size);
  if (chunk->live.fetch_sub(1, std::memory_order_acq_rel) == 1)
    ReleaseChunk(chunk);
}

bool ResizeInPlace(void *block, size_t size) {
  BlockHeader *header = HeaderOf(block);
  if (size <= header->size)
    return true;
  // The newest block of the open chunk may grow into the chunk's free rest.
  ParamArenaScope *scope = Current;
  if (header->chunkOffset == 0 || scope == nullptr || ChunkOf(header) != scope->_chunk)
    return false;
  char *start = static_cast<char *>(block);
  size = RoundUp(size);
  if (start + header->size != scope->_next || size > size_t(scope->_end - start))
    return false;
  ASAN_UNPOISON_MEMORY_REGION(start + header->size, size - header->size);
  scope->_next = start + size;
  header->size = uint32_t(size);
  return true;
}

bool InChunk(const void *block) { return block != nullptr && HeaderOf(block)->chunkOffset != 0; }

int32_t LiveChunks() { return ChunksAlive.load(std::memory_order_relaxed); }

} // namespace paramarena

ParamArenaScope::ParamArenaScope() : _outer(Current), _chunkSize(FirstChunkSize) { Current = this; }

ParamArenaScope::~ParamArenaScope() {
  CloseChunk();
  Current = _outer;
}

bool ParamArenaScope::NewChunk(size_t size) {
  if (size > LargestChunkBlock)
    return false;
  CloseChunk();
  // The chunk holds its head and the block: a block larger than the next chunk size would
  // otherwise run past the chunk's end (and every later block with it).
  int32_t chunkSize = _chunkSize;
  while (size_t(chunkSize) < sizeof(Chunk) + size)
    chunkSize *= 2;
  if (_chunkSize < LargestChunkSize)
    _chunkSize *= 2;
  _chunk = static_cast<Chunk *>(AllocateChecked(MainAllocator, chunkSize));
  new (&_chunk->live) std::atomic<int64_t>(0);
  _chunk->size = chunkSize;
  _cut = 0;
  ChunksAlive.fetch_add(1, std::memory_order_relaxed);
  _next = reinterpret_cast<char *>(_chunk) + sizeof(Chunk);
  _end = reinterpret_cast<char *>(_chunk) + chunkSize;
  ASAN_POISON_MEMORY_REGION(_next, size_t(_end - _next));
  return true;
}

void ParamArenaScope::CloseChunk() {
  if (_chunk == nullptr)
    return;
  if (_chunk->live.fetch_add(_cut, std::memory_order_acq_rel) + _cut == 0)
    ReleaseChunk(_chunk);
  _chunk = nullptr;
  _next = _end = nullptr;
}
