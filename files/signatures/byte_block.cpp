#include "files/signatures/byte_block.h"

#include <cstring>

#include "core/memory/mem_functions.h"

ByteBlock::ByteBlock(ByteBlock &&other) noexcept : _data(other._data), _size(other._size) {
  other._data = nullptr;
  other._size = 0;
}

ByteBlock &ByteBlock::operator=(ByteBlock &&other) noexcept {
  if (this != &other) {
    Free();
    _data = other._data;
    _size = other._size;
    other._data = nullptr;
    other._size = 0;
  }
  return *this;
}

bool ByteBlock::Allocate(int32_t size) {
  Free();
  if (size <= 0)
    return true;
  _data = static_cast<uint8_t *>(MainAllocator->Allocate(size));
  if (_data == nullptr)
    return false;
  _size = size;
  return true;
}

bool ByteBlock::Assign(const void *data, int32_t size) {
  if (!Allocate(size))
    return false;
  if (_size > 0)
    std::memcpy(_data, data, size_t(_size));
  return true;
}

void ByteBlock::Free() {
  if (_data != nullptr)
    MainAllocator->Free(_data);
  _data = nullptr;
  _size = 0;
}
