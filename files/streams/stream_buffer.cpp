#include "files/streams/stream_buffer.h"

#include <cstring>

#include "core/memory/mem_functions.h"

QIStreamBuffer::QIStreamBuffer(int32_t size) {
  if (size > 0) {
    _data = static_cast<char *>(AllocateChecked(MainAllocator, size));
    _size = size;
  }
}

QIStreamBuffer::~QIStreamBuffer() {
  if (_data != nullptr)
    MainAllocator->Free(_data);
  _data = nullptr;
  _size = 0;
}

void QIStreamBuffer::Resize(int32_t newSize, int32_t keep) {
  if (newSize < 0)
    newSize = 0;
  if (newSize == _size)
    return;
  char *fresh =
      newSize > 0 ? static_cast<char *>(AllocateChecked(MainAllocator, newSize)) : nullptr;
  if (keep > _size)
    keep = _size;
  if (keep > newSize)
    keep = newSize;
  if (keep > 0)
    std::memcpy(fresh, _data, size_t(keep));
  if (_data != nullptr)
    MainAllocator->Free(_data);
  _data = fresh;
  _size = newSize;
}

QIStreamBufferTemp::QIStreamBufferTemp(const void *data, int32_t size) {
  _data = static_cast<char *>(const_cast<void *>(data));
  _size = data != nullptr && size > 0 ? size : 0;
}

QIStreamBufferTemp::~QIStreamBufferTemp() {
  // The memory is the caller's: forget it before the base would free it.
  _data = nullptr;
  _size = 0;
}

QIStreamBufferPage::QIStreamBufferPage() {
  int32_t page = MainAllocator->PageSize();
  _data = static_cast<char *>(MainAllocator->AllocatePage(page, page));
  _size = _data != nullptr ? page : 0;
}

QIStreamBufferPage::~QIStreamBufferPage() {
  if (_data != nullptr)
    MainAllocator->FreePage(_data, _size);
  _data = nullptr;
  _size = 0;
}

int32_t BufferPiece::AvailableAt(int64_t pos) const {
  if (buffer.IsNull() || buffer->Data() == nullptr || pos < start)
    return 0;
  int64_t offset = pos - start;
  int64_t valid = size < buffer->Size() ? size : buffer->Size();
  if (offset >= valid)
    return 0;
  return int32_t(valid - offset);
}
