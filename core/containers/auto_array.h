// The growable array `AutoArray` over an item type and a storage policy: `MemAllocD` (the
// heap), `MemAllocSA` (an attached outside buffer first) and `MemAllocLocal` (an inline buffer
// first). An array has no lock; its owner serialises access. Items relocate as their
// `ItemRelocationTraits` say (a plain memory copy for almost all of them).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "core/containers/item_relocation.h"
#include "core/containers/qsort.h"

// Non-template core shared by every instance.
// Growth of `MemAllocD` and `MemAllocSA` arrays: 32 while below 64, else half the capacity.
int32_t ArrayGrowAmount(int32_t capacity);
// Growth of `MemAllocLocal` arrays: half the capacity, at least 1.
int32_t ArrayGrowAmountLocal(int32_t capacity);
// Bytes for `count` items; an overflowing size is reported as out of memory (fatal).
int32_t ArrayStorageBytes(int32_t count, size_t itemSize);
// Writes "Array index out of range" through `DebugLog` with "%s".
void ArrayIndexOutOfRange();

// Heap storage from `MainAllocator`; growth first tries to resize in place.
class MemAllocD {
public:
  // The array object may itself be moved in memory: its storage lies outside it.
  static constexpr bool InlineStorage = false;

protected:
  static int32_t GrowAmount(int32_t capacity) { return ArrayGrowAmount(capacity); }
  // True when the block now holds `count` items where it lies.
  static bool ResizeStorage(void *data, int32_t count, size_t itemSize);
  // Storage for at least `count` (> 0) items, never null; `capacity` receives how many fit.
  static void *AllocateStorage(int32_t count, size_t itemSize, int32_t &capacity);
  static void FreeStorage(void *data);
  // True when `data` belongs to this array object and cannot be handed to another array.
  static bool KeepsStorage(const void *data) { return (void)data, false; }
  void ResetAllocator() {}
};

// Heap storage with an attached outside buffer (often on the owner's stack) that is used first
// while it is free and large enough. The buffer must be aligned for the item type and outlive
// the array's use of it.
class MemAllocSA : public MemAllocD {
public:
  // Attaches a buffer; call before the first growth.
  void SetStorage(void *buffer, int32_t bytes) {
    _buffer = buffer;
    _bufferSize = bytes;
    _bufferUsed = false;
  }
  bool StorageInUse() const { return _bufferUsed; }

protected:
  static bool ResizeStorage(void *data, int32_t count, size_t itemSize) {
    return (void)data, (void)count, (void)itemSize, false;
  }
  void *AllocateStorage(int32_t count, size_t itemSize, int32_t &capacity);
  void FreeStorage(void *data);
  bool KeepsStorage(const void *data) const { return data != nullptr && data == _buffer; }
  void ResetAllocator() { SetStorage(nullptr, 0); }
  void ForgetStorage() { SetStorage(nullptr, 0); }

private:
  void *_buffer = nullptr;
  int32_t _bufferSize = 0;
  bool _bufferUsed = false;
};

// An inline buffer of N items inside the array object, used first; the heap policy `Fallback`
// beyond it. Such an array must not be moved in memory as a whole.
template <class Type, int N, class Fallback = MemAllocD> class MemAllocLocal : public Fallback {
  static_assert(N > 0, "the inline buffer holds at least one item");

public:
  static constexpr bool InlineStorage = true;

  MemAllocLocal() = default;
  // A copy has its own buffer, free.
  MemAllocLocal(const MemAllocLocal &) : Fallback() {}
  MemAllocLocal &operator=(const MemAllocLocal &) { return *this; }

protected:
  static int32_t GrowAmount(int32_t capacity) { return ArrayGrowAmountLocal(capacity); }
  bool ResizeStorage(void *data, int32_t count, size_t itemSize) {
    if (data == _local)
      return count <= N;
    return Fallback::ResizeStorage(data, count, itemSize);
  }
  void *AllocateStorage(int32_t count, size_t itemSize, int32_t &capacity) {
    if (!_localUsed && count <= N) {
      _localUsed = true;
      capacity = N;
      return _local;
    }
    return Fallback::AllocateStorage(count, itemSize, capacity);
  }
  void FreeStorage(void *data) {
    if (data == _local)
      _localUsed = false;
    else
      Fallback::FreeStorage(data);
  }
  bool KeepsStorage(const void *data) const { return data == _local; }
  void ResetAllocator() { _localUsed = false; }

private:
  alignas(Type) unsigned char _local[N * sizeof(Type)];
  bool _localUsed = false;
};

// A pointer to the first item (null without storage) and the item count. Element access is
// unchecked: callers keep indexes below the count.
template <class Type> class Array {
public:
  int32_t Size() const { return _n; }
  Type *Data() { return _data; }
  const Type *Data() const { return _data; }
  Type &operator[](int32_t i) { return _data[i]; }
  const Type &operator[](int32_t i) const { return _data[i]; }
  Type *begin() { return _data; }
  Type *end() { return _data + _n; }
  const Type *begin() const { return _data; }
  const Type *end() const { return _data + _n; }

protected:
  Type *_data = nullptr;
  int32_t _n = 0;
};

// Invariants: 0 <= count <= capacity; the data pointer is null exactly when the capacity is 0.
// A new slot is default-initialised (plain data stays undefined), copies go through the item's
// copy operations, and relocation moves the items without running them.
template <class Type, class Allocator = MemAllocD>
class AutoArray : public Array<Type>, protected Allocator {
  using Array<Type>::_data;
  using Array<Type>::_n;

public:
  static constexpr ItemRelocation ArrayRelocation =
      Allocator::InlineStorage ? ItemRelocation::Forbidden : ItemRelocation::Bitwise;

  AutoArray() = default;
  explicit AutoArray(int32_t capacity) { Realloc(capacity); }
  AutoArray(const AutoArray &other) : Array<Type>(), Allocator() {
    Copy(other.Data(), other.Size());
  }
  AutoArray(AutoArray &&other) noexcept : Array<Type>(), Allocator() { Move(other); }
  AutoArray &operator=(const AutoArray &other) {
    if (this != &other)
      Copy(other.Data(), other.Size());
    return *this;
  }
  AutoArray &operator=(AutoArray &&other) noexcept {
    Move(other);
    return *this;
  }
  ~AutoArray() { Clear(); }

  // Forgets everything without releasing it: for arrays placed in raw memory.
  void Init() {
    _data = nullptr;
    _n = 0;
    _maxN = 0;
    Allocator::ResetAllocator();
  }

  int32_t Capacity() const { return _maxN; }

  // Sets the capacity to n (negative counts as 0); items at n and beyond are destroyed. With an
  // attached or inline buffer the capacity may come out larger (the whole buffer).
  void Realloc(int32_t n);
  // Reallocates to `proposal` when the capacity is below `minimum` or above `proposal`.
  void Reserve(int32_t minimum, int32_t proposal) {
    if (_maxN < minimum || _maxN > proposal)
      Realloc(proposal);
  }
  // Sets the count to n (negative counts as 0), constructing or destroying items.
  void Resize(int32_t n);
  // Copies the item in at the end (an item of this array itself is copied before the array
  // grows); returns its index.
  // The common case (room left) is inline; growing is out of line.
  int32_t Add(const Type &item) {
    if (_n < _maxN) [[likely]] {
      ::new (static_cast<void *>(_data + _n)) Type(item);
      return _n++;
    }
    return AddGrowing(item);
  }
  int32_t Add(Type &&item) {
    if (_n < _maxN) [[likely]] {
      ::new (static_cast<void *>(_data + _n)) Type(std::move(item));
      return _n++;
    }
    return AddGrowing(std::move(item));
  }
  // A new default item at the end; returns its index.
  int32_t Append();
  // Removes n items from index i; a range outside the array logs "Array index out of range"
  // and changes nothing.
  void Delete(int32_t index, int32_t n = 1);
  // Removes the last item; nothing when empty. Always inline: value stacks pop in their
  // innermost loops.
  [[gnu::always_inline]] void DeleteLast() {
    if (_n > 0) {
      DestroyRange(_data + _n - 1, _data + _n);
      --_n;
    }
  }
  // Destroys every item and releases the storage.
  void Clear();
  // Makes this array a copy of n items; the capacity grows only when it is below n.
  void Copy(const Type *source, int32_t n);
  // Clears this array and takes the other's items; the other is left empty.
  void Move(AutoArray &other);
  // Sorts with compare(const Type *, const Type *), negative when the first sorts first.
  template <class Compare> void QSort(Compare compare) { ::QSort(_data, _n, compare); }

private:
  static void Relocate(Type *to, Type *from, int32_t n);
  static void DestroyRange(Type *from, Type *to) {
    if constexpr (!std::is_trivially_destructible_v<Type>)
      for (; from < to; ++from)
        from->~Type();
  }
  void Grow() {
    int64_t proposal = int64_t(_n) + Allocator::GrowAmount(_maxN);
    Reserve(_n + 1, proposal > INT32_MAX ? INT32_MAX : int32_t(proposal));
  }
  [[gnu::noinline]] int32_t AddGrowing(const Type &item);
  [[gnu::noinline]] int32_t AddGrowing(Type &&item);
  bool Holds(const Type &item) const {
    auto address = reinterpret_cast<uintptr_t>(&item);
    return address >= reinterpret_cast<uintptr_t>(_data) &&
           address < reinterpret_cast<uintptr_t>(_data + _n);
  }

  int32_t _maxN = 0;
};

// An `AutoArray` that uses an attached buffer first (a stack buffer for per-frame lists).
template <class Type> class StaticArrayAuto : public AutoArray<Type, MemAllocSA> {
public:
  StaticArrayAuto() = default;
  StaticArrayAuto(void *buffer, int32_t bytes) { SetStorage(buffer, bytes); }
  ~StaticArrayAuto() { ReleaseStorage(); }

  // Attaches a buffer; call before the first growth.
  void SetStorage(void *buffer, int32_t bytes) { MemAllocSA::SetStorage(buffer, bytes); }
  bool StorageInUse() const { return MemAllocSA::StorageInUse(); }
  // At the end of the buffer's scope: clears the array, then forgets the buffer.
  void ReleaseStorage() {
    this->Clear();
    MemAllocSA::ForgetStorage();
  }
};

template <class Type, class Allocator>
void AutoArray<Type, Allocator>::Relocate(Type *to, Type *from, int32_t n) {
  constexpr ItemRelocation kind = ItemRelocationTraits<Type>::Kind;
  static_assert(kind != ItemRelocation::Forbidden,
                "AutoArray items must be trivially copyable or marked relocatable "
                "(see core/containers/item_relocation.h)");
  if (n <= 0)
    return;
  if constexpr (kind == ItemRelocation::Bitwise) {
    std::memcpy(static_cast<void *>(to), static_cast<const void *>(from), size_t(n) * sizeof(Type));
  } else {
    for (int32_t i = 0; i < n; ++i)
      ::new (static_cast<void *>(to + i)) Type(std::move(from[i]));
    DestroyRange(from, from + n);
  }
}

template <class Type, class Allocator> void AutoArray<Type, Allocator>::Realloc(int32_t n) {
  if (n < 0)
    n = 0;
  if (n == _maxN)
    return;
  if (n < _n) {
    DestroyRange(_data + n, _data + _n);
    _n = n;
  }
  if (_data && n > 0 && Allocator::ResizeStorage(_data, n, sizeof(Type))) {
    _maxN = n;
    return;
  }
  int32_t capacity = 0;
  Type *storage = nullptr;
  if (n > 0)
    storage = static_cast<Type *>(Allocator::AllocateStorage(n, sizeof(Type), capacity));
  Relocate(storage, _data, _n);
  if (_data)
    Allocator::FreeStorage(_data);
  _data = storage;
  _maxN = capacity;
}

template <class Type, class Allocator> void AutoArray<Type, Allocator>::Resize(int32_t n) {
  if (n < 0)
    n = 0;
  if (n > _maxN) {
    int64_t proposal = int64_t(n) + Allocator::GrowAmount(_maxN) - 1;
    Reserve(n, proposal > INT32_MAX ? INT32_MAX : int32_t(proposal));
  }
  for (int32_t i = _n; i < n; ++i)
    ::new (static_cast<void *>(_data + i)) Type;
  if (n < _n)
    DestroyRange(_data + n, _data + _n);
  _n = n;
}

template <class Type, class Allocator>
int32_t AutoArray<Type, Allocator>::AddGrowing(const Type &item) {
  if (Holds(item)) {
    Type copy(item);
    Grow();
    ::new (static_cast<void *>(_data + _n)) Type(std::move(copy));
    return _n++;
  }
  Grow();
  ::new (static_cast<void *>(_data + _n)) Type(item);
  return _n++;
}

template <class Type, class Allocator> int32_t AutoArray<Type, Allocator>::AddGrowing(Type &&item) {
  if (Holds(item)) {
    Type copy(std::move(item));
    Grow();
    ::new (static_cast<void *>(_data + _n)) Type(std::move(copy));
    return _n++;
  }
  Grow();
  ::new (static_cast<void *>(_data + _n)) Type(std::move(item));
  return _n++;
}

template <class Type, class Allocator> int32_t AutoArray<Type, Allocator>::Append() {
  if (_n >= _maxN)
    Grow();
  ::new (static_cast<void *>(_data + _n)) Type;
  return _n++;
}

template <class Type, class Allocator>
void AutoArray<Type, Allocator>::Delete(int32_t index, int32_t n) {
  if (index < 0 || n < 0 || int64_t(index) + n > _n) {
    ArrayIndexOutOfRange();
    return;
  }
  if (n == 0)
    return;
  if constexpr (ItemRelocationTraits<Type>::Kind == ItemRelocation::PerItem) {
    for (int32_t i = index; i < _n - n; ++i)
      _data[i] = std::move(_data[i + n]);
    DestroyRange(_data + _n - n, _data + _n);
  } else {
    static_assert(ItemRelocationTraits<Type>::Kind == ItemRelocation::Bitwise,
                  "AutoArray items must be trivially copyable or marked relocatable "
                  "(see core/containers/item_relocation.h)");
    DestroyRange(_data + index, _data + index + n);
    std::memmove(static_cast<void *>(_data + index), static_cast<const void *>(_data + index + n),
                 size_t(_n - index - n) * sizeof(Type));
  }
  _n -= n;
}

template <class Type, class Allocator> void AutoArray<Type, Allocator>::Clear() {
  DestroyRange(_data, _data + _n);
  if (_data)
    Allocator::FreeStorage(_data);
  _data = nullptr;
  _n = 0;
  _maxN = 0;
}

template <class Type, class Allocator>
void AutoArray<Type, Allocator>::Copy(const Type *source, int32_t n) {
  if (n < 0)
    n = 0;
  if (source == _data && n == _n)
    return;
  if (_maxN < n)
    Realloc(n);
  int32_t common = n < _n ? n : _n;
  for (int32_t i = 0; i < common; ++i)
    _data[i] = source[i];
  for (int32_t i = common; i < n; ++i)
    ::new (static_cast<void *>(_data + i)) Type(source[i]);
  if (n < _n)
    DestroyRange(_data + n, _data + _n);
  _n = n;
}

template <class Type, class Allocator> void AutoArray<Type, Allocator>::Move(AutoArray &other) {
  if (&other == this)
    return;
  Clear();
  if (other._data && other.KeepsStorage(other._data)) {
    // The other's items lie in its own buffer: they move into storage of this array.
    Realloc(other._n);
    Relocate(_data, other._data, other._n);
    _n = other._n;
    other.FreeStorage(other._data);
  } else {
    _data = other._data;
    _n = other._n;
    _maxN = other._maxN;
  }
  other._data = nullptr;
  other._n = 0;
  other._maxN = 0;
}
