#include "core/containers/auto_array.h"

#include "core/log/frame_functions.h"
#include "core/memory/mem_functions.h"

int32_t ArrayGrowAmount(int32_t capacity) { return capacity < 64 ? 32 : capacity / 2; }

int32_t ArrayGrowAmountLocal(int32_t capacity) {
  int32_t grow = capacity / 2;
  return grow < 1 ? 1 : grow;
}

int32_t ArrayStorageBytes(int32_t count, size_t itemSize) {
  uint64_t bytes = uint64_t(count < 0 ? 0 : count) * itemSize;
  if (bytes > uint64_t(INT32_MAX))
    OutOfMemory(int64_t(bytes > uint64_t(INT64_MAX) ? INT64_MAX : bytes));
  return int32_t(bytes);
}

void ArrayIndexOutOfRange() { DebugLog("%s", "Array index out of range"); }

bool MemAllocD::ResizeStorage(void *data, int32_t count, size_t itemSize) {
  return MainAllocator->ResizeInPlace(data, ArrayStorageBytes(count, itemSize));
}

void *MemAllocD::AllocateStorage(int32_t count, size_t itemSize, int32_t &capacity) {
  void *data = AllocateChecked(MainAllocator, ArrayStorageBytes(count, itemSize));
  capacity = count;
  return data;
}

void MemAllocD::FreeStorage(void *data) { MainAllocator->Free(data); }

void *MemAllocSA::AllocateStorage(int32_t count, size_t itemSize, int32_t &capacity) {
  int32_t bytes = ArrayStorageBytes(count, itemSize);
  if (_buffer && !_bufferUsed && bytes <= _bufferSize) {
    _bufferUsed = true;
    capacity = int32_t(size_t(_bufferSize) / itemSize);
    return _buffer;
  }
  return MemAllocD::AllocateStorage(count, itemSize, capacity);
}

void MemAllocSA::FreeStorage(void *data) {
  if (data && data == _buffer)
    _bufferUsed = false;
  else
    MemAllocD::FreeStorage(data);
}
