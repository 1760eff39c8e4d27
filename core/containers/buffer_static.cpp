#include "core/containers/buffer_static.h"

void *MemAllocStaticStorage::AllocateStorage(int32_t count, size_t itemSize, int32_t &capacity) {
  int32_t bytes = ArrayStorageBytes(count, itemSize);
  if (_storage && _storage->_block && !_storage->_inUse && bytes <= _storage->_size) {
    _storage->_inUse = true;
    capacity = int32_t(size_t(_storage->_size) / itemSize);
    return _storage->_block;
  }
  return MemAllocD::AllocateStorage(count, itemSize, capacity);
}

void MemAllocStaticStorage::FreeStorage(void *data) {
  if (_storage && data && data == _storage->_block)
    _storage->_inUse = false;
  else
    MemAllocD::FreeStorage(data);
}
