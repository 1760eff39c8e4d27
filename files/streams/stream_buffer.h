// The reference-counted byte blocks that streams read and write through (`QIStreamBuffer` and
// its wrapping and page-sized kinds) and `BufferPiece`, the result of every read of a file
// buffer. Blocks are shared between the file server's worker, its cache and the streams; their
// counts are atomic, their bytes are written only before a block is shared.
#pragma once

#include <cstdint>

#include "core/containers/item_relocation.h"
#include "core/containers/ref_count.h"

// One block of bytes owned by the block (allocated and freed through `MainAllocator`).
class QIStreamBuffer : public RefCount {
public:
  // An empty block: no data, size 0.
  QIStreamBuffer() = default;
  // A block of `size` bytes, contents undefined; a size of 0 or less gives an empty block.
  explicit QIStreamBuffer(int32_t size);
  ~QIStreamBuffer() override;
  QIStreamBuffer(const QIStreamBuffer &) = delete;
  QIStreamBuffer &operator=(const QIStreamBuffer &) = delete;

  char *Data() const { return _data; }
  int32_t Size() const { return _size; }

  // Changes the size to `newSize`, keeping the first `keep` bytes (at most both sizes); nothing
  // when the size does not change. With `keep` 0 the old bytes are simply dropped.
  void Resize(int32_t newSize, int32_t keep);

  double GetMemoryUsed() const override { return _size; }

protected:
  char *_data = nullptr;
  int32_t _size = 0;
};

// A block over the caller's memory: the caller keeps ownership, the block never frees it.
class QIStreamBufferTemp final : public QIStreamBuffer {
public:
  QIStreamBufferTemp(const void *data, int32_t size);
  ~QIStreamBufferTemp() override;
};

// Exactly one page of the allocator's page size, from `AllocatePage`; made by the file server's
// reader. When the page cannot be allocated the block is empty (size 0) and the creator checks.
class QIStreamBufferPage final : public QIStreamBuffer {
public:
  QIStreamBufferPage();
  ~QIStreamBufferPage() override;
};

// A piece of a file: the block, the file position of its first byte (negative for a window
// whose block begins before the window) and the count of valid bytes from the block's start.
// A piece that does not reach past the asked position holds no data for it.
struct BufferPiece {
  Ref<QIStreamBuffer> buffer;
  int64_t start = 0;
  int32_t size = 0;

  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  // The valid bytes of the piece at the file position `pos`, or 0 when it holds none there
  // (never more than the block holds).
  int32_t AvailableAt(int64_t pos) const;
  // The address of the byte at `pos`; only when `AvailableAt(pos)` is positive.
  const char *DataAt(int64_t pos) const { return buffer->Data() + (pos - start); }
};
