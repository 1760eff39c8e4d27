// `ByteBlock`: an owned heap block of bytes {data, signed 32-bit size}, allocated through
// `MainAllocator`. Digests, key contents and signatures are handed around as byte blocks. One
// owner; not shared between threads.
#pragma once

#include <cstdint>

class ByteBlock {
public:
  ByteBlock() = default;
  ~ByteBlock() { Free(); }
  ByteBlock(const ByteBlock &) = delete;
  ByteBlock &operator=(const ByteBlock &) = delete;
  ByteBlock(ByteBlock &&other) noexcept;
  ByteBlock &operator=(ByteBlock &&other) noexcept;

  // Frees the old content and makes room for `size` bytes (contents undefined). False (and an
  // empty block) when the memory cannot be had; a size of 0 or less gives an empty block.
  bool Allocate(int32_t size);
  // Frees the old content and copies `size` bytes in; false as `Allocate`.
  bool Assign(const void *data, int32_t size);
  void Free();

  uint8_t *Data() { return _data; }
  const uint8_t *Data() const { return _data; }
  int32_t Size() const { return _size; }

private:
  uint8_t *_data = nullptr;
  int32_t _size = 0;
};
