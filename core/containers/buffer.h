// `Buffer`: a counted, fixed-size array of plain items (a count and an owned block) for records
// that are sized once and rarely change, such as the index lists of model levels. Blocks come
// from and go back to `MainAllocator`. No lock; the owner serialises access.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "core/containers/item_relocation.h"
#include "core/containers/ref_count.h"
#include "core/memory/mem_functions.h"

template <class Type> class Buffer : public RefCount {
  static_assert(std::is_trivially_copyable_v<Type>, "buffers hold plain items");

public:
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  Buffer() = default;
  // count zeroed items (none for count <= 0).
  explicit Buffer(int32_t count) { Init(count); }
  // A copy of count items (none for count <= 0).
  Buffer(const Type *data, int32_t count) { Copy(data, count); }
  Buffer(const Buffer &other) : RefCount() { Copy(other._data, other._count); }
  Buffer(Buffer &&other) noexcept : RefCount() { Take(other); }
  Buffer &operator=(const Buffer &other) {
    if (this != &other)
      Copy(other._data, other._count);
    return *this;
  }
  Buffer &operator=(Buffer &&other) noexcept {
    if (this != &other) {
      Clear();
      Take(other);
    }
    return *this;
  }
  ~Buffer() override { Clear(); }

  // Frees the block; the count becomes 0.
  void Clear() {
    if (_data != nullptr)
      MainAllocator->Free(_data);
    _data = nullptr;
    _count = 0;
  }
  // A new block of count zeroed items.
  void Init(int32_t count) {
    Clear();
    if (count <= 0)
      return;
    _data = NewBlock(count);
    std::memset(static_cast<void *>(_data), 0, sizeof(Type) * size_t(count));
    _count = count;
  }
  // A new block holding a copy of count items.
  void Copy(const Type *data, int32_t count) {
    if (count <= 0 || data == nullptr) {
      Clear();
      return;
    }
    Type *block = NewBlock(count);
    std::memcpy(static_cast<void *>(block), data, sizeof(Type) * size_t(count));
    Clear();
    _data = block;
    _count = count;
  }
  // A new block of count items keeping the first ones; new items are zeroed.
  void Resize(int32_t count) {
    if (count <= 0) {
      Clear();
      return;
    }
    if (count == _count)
      return;
    Type *block = NewBlock(count);
    const int32_t keep = count < _count ? count : _count;
    if (keep > 0)
      std::memcpy(static_cast<void *>(block), _data, sizeof(Type) * size_t(keep));
    std::memset(static_cast<void *>(block + keep), 0, sizeof(Type) * size_t(count - keep));
    Clear();
    _data = block;
    _count = count;
  }

  int32_t Size() const { return _count; }
  bool Empty() const { return _count == 0; }
  Type *Data() { return _data; }
  const Type *Data() const { return _data; }
  Type &operator[](int32_t i) { return _data[i]; }
  const Type &operator[](int32_t i) const { return _data[i]; }
  Type *begin() { return _data; }
  Type *end() { return _data + _count; }
  const Type *begin() const { return _data; }
  const Type *end() const { return _data + _count; }

  // Bytes of the block.
  double GetMemoryUsed() const override { return double(sizeof(Type)) * _count; }

private:
  static Type *NewBlock(int32_t count) {
    const int64_t bytes = int64_t(sizeof(Type)) * count;
    if (bytes > INT32_MAX)
      OutOfMemory(bytes);
    return static_cast<Type *>(AllocateChecked(MainAllocator, static_cast<int32_t>(bytes)));
  }
  void Take(Buffer &other) {
    _data = other._data;
    _count = other._count;
    other._data = nullptr;
    other._count = 0;
  }

  int32_t _count = 0;
  Type *_data = nullptr;
};
