// Per-vertex arrays that are either their items or a run of one repeated item, and their binary
// form in model files: int32 length, a byte (1 run, 0 items), then the run's value or the
// items (a block transfer, compressed when the caller asks and the block is large enough).
// One thread at a time.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/containers/auto_array.h"
#include "files/streams/ls_error.h"
#include "files/streams/serialize_bin_stream.h"

template <class Type> class CompactArray {
  static_assert(sizeof(Type) == 4, "compact arrays hold 32-bit items");

public:
  explicit CompactArray(Type value = Type()) : _value(value) {}

  // Items plus run length; item i is the stored item below the items' count, else the value.
  int32_t Size() const { return _items.Size() + _runLength; }
  bool IsCompressed() const { return _runLength > 0; }
  int32_t RunLength() const { return _runLength; }
  const Type &Value() const { return _value; }
  const AutoArray<Type> &Items() const { return _items; }
  int32_t Capacity() const { return _items.Capacity(); }

  const Type &Get(int32_t i) const { return i < _items.Size() ? _items[i] : _value; }
  const Type &operator[](int32_t i) const { return Get(i); }
  // Writing one item expands a run first.
  Type &Set(int32_t i) {
    Expand();
    return _items[i];
  }
  // The run's value (runs only change their value, not their length).
  void SetValue(const Type &value) { _value = value; }

  // A run becomes run-length copies of its value.
  void Expand() {
    if (_runLength <= 0)
      return;
    const int32_t n = _runLength;
    _runLength = 0;
    _items.Realloc(n);
    _items.Resize(n);
    for (int32_t i = 0; i < n; i++)
      _items[i] = _value;
  }
  // A non-empty array of equal items becomes a run of that item.
  void Compress() {
    const int32_t n = _items.Size();
    if (n == 0)
      return;
    for (int32_t i = 1; i < n; i++)
      if (std::memcmp(&_items[i], &_items[0], sizeof(Type)) != 0)
        return;
    _value = _items[0];
    _items.Clear();
    _runLength = n;
  }
  // A run of n copies of value; the items are freed.
  void SetRun(const Type &value, int32_t n) {
    _items.Clear();
    _value = value;
    _runLength = n > 0 ? n : 0;
  }
  int32_t Add(const Type &item) {
    Expand();
    return _items.Add(item);
  }
  // Sets the length: a run changes its run length, items are resized.
  void Resize(int32_t n) {
    if (n < 0)
      n = 0;
    if (_runLength > 0)
      _runLength = n;
    else
      _items.Resize(n);
  }
  // Capacity of the items (a run holds none).
  void Realloc(int32_t n) { _items.Realloc(n); }
  void Reserve(int32_t n) {
    if (_items.Capacity() < n)
      _items.Realloc(n);
  }
  void Compact() { _items.Realloc(_items.Size()); }
  void Clear() {
    _items.Clear();
    _runLength = 0;
  }

  bool operator==(const CompactArray &o) const {
    if (_runLength != o._runLength || _items.Size() != o._items.Size())
      return false;
    if (_runLength > 0 && std::memcmp(&_value, &o._value, sizeof(Type)) != 0)
      return false;
    return _items.Size() == 0 ||
           std::memcmp(_items.Data(), o._items.Data(), sizeof(Type) * _items.Size()) == 0;
  }

  // Loads or saves the binary form. A length the rest of the input cannot hold records
  // LSUnsupportedFormat and leaves the array empty.
  void SerializeBin(SerializeBinStream &f, bool compressed) {
    if (f.IsSaving()) {
      int32_t length = Size();
      uint8_t run = _runLength > 0 ? 1 : 0;
      f.TransferValue(length);
      f.TransferValue(run);
      if (run)
        f.TransferValue(_value);
      else if (length > 0)
        f.TransferBinary(_items.Data(), length * int32_t(sizeof(Type)), compressed);
      return;
    }
    int32_t length = 0;
    uint8_t run = 0;
    f.TransferValue(length);
    f.TransferValue(run);
    if (f.GetError() != LSOK) {
      Clear();
      return;
    }
    if (run == 1) {
      Type value{};
      f.TransferValue(value);
      SetRun(value, length);
      if (length < 0)
        f.SetError(LSUnsupportedFormat);
      return;
    }
    Clear();
    if (run != 0 || length < 0 || length > INT32_MAX / int32_t(sizeof(Type)) ||
        !f.CanHold(length * int32_t(sizeof(Type)), compressed)) {
      f.SetError(LSUnsupportedFormat);
      return;
    }
    _items.Realloc(length);
    _items.Resize(length);
    if (length > 0)
      f.TransferBinary(_items.Data(), length * int32_t(sizeof(Type)), compressed);
  }

private:
  AutoArray<Type> _items;
  Type _value;
  int32_t _runLength = 0;
};
