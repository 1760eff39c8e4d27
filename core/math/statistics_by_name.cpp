#include "core/math/statistics_by_name.h"

#include <cstring>

#include "core/log/frame_functions.h"
#include "core/memory/mem_functions.h"

bool MemAllocCLibArray::ResizeStorage(void *data, int32_t count, size_t itemSize) {
  return MemAllocCLib::ResizeInPlace(data, ArrayStorageBytes(count, itemSize));
}

void *MemAllocCLibArray::AllocateStorage(int32_t count, size_t itemSize, int32_t &capacity) {
  int32_t size = ArrayStorageBytes(count, itemSize);
  void *block = MemAllocCLib::Allocate(size);
  if (block == nullptr)
    OutOfMemory(size);
  capacity = static_cast<int32_t>(static_cast<size_t>(size) / itemSize);
  return block;
}

void MemAllocCLibArray::FreeStorage(void *data) { MemAllocCLib::Free(data); }

void StatisticsByName::Add(const char *name, int32_t amount) {
  char key[MaxNameLength + 1];
  size_t length = strnlen(name != nullptr ? name : "", MaxNameLength);
  memcpy(key, name != nullptr ? name : "", length);
  key[length] = 0;
  for (int32_t i = 0; i < _items.Size(); ++i) {
    if (strcmp(_items[i].name, key) == 0) {
      _items[i].count = static_cast<int32_t>(static_cast<uint32_t>(_items[i].count) +
                                             static_cast<uint32_t>(amount));
      return;
    }
  }
  Item item;
  memset(&item, 0, sizeof item);
  memcpy(item.name, key, length + 1);
  item.count = amount;
  _items.Add(item);
}

float SecondsBetween(int32_t later, int32_t earlier) {
  return static_cast<float>(static_cast<double>(static_cast<int64_t>(later) - earlier) * 0.001);
}
