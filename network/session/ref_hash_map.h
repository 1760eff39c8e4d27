// `RefHashMap`: open addressing with linear probing from a key to a value holding counted
// references, the keys kept in an array of their own beside the values. Slot counts, load (one
// half) and the insertion and rebuild rules are those of `RefHashTable`; two key values are
// reserved as the empty and the removed marker and are never stored. Storing the traits' empty
// value removes the key. Not locked itself: the owner takes `TableLock()` around each operation.
#pragma once

#include <cassert>
#include <cstdint>
#include <utility>

#include "core/containers/auto_array.h"
#include "core/threads/critical_section.h"
#include "network/transport/ref_hash_table.h"

// Traits: `KeyType`, `ValueType` (default-constructed = the empty value), `EmptyKey()`,
// `RemovedKey()`, `Home(key)` (the number whose remainder by the slot count is the home slot)
// and `IsEmpty(value)`.
template <class Traits> class RefHashMap {
public:
  using KeyType = typename Traits::KeyType;
  using ValueType = typename Traits::ValueType;

  RefHashMap() = default;
  ~RefHashMap() { Free(); }
  RefHashMap(const RefHashMap &) = delete;
  RefHashMap &operator=(const RefHashMap &) = delete;

  static bool IsReserved(KeyType key) {
    return key == Traits::EmptyKey() || key == Traits::RemovedKey();
  }

  // The stored value of the key (borrowed until the next change), or null; a reserved key and
  // an empty table find nothing.
  ValueType *Find(KeyType key) {
    uint32_t index = 0;
    return FindIndex(key, index) ? &_values[int32_t(index)] : nullptr;
  }
  // Stores the value under the key, replacing an older one; the empty value removes the key.
  // A reserved key is a programmer's error: asserted, and nothing is stored.
  bool Put(KeyType key, ValueType value);
  // Frees the key's slot and resets its value to the empty value; false when absent.
  bool Remove(KeyType key);
  // Empties every slot (keeping the capacity).
  void Clear();
  // Empties the table and gives the slots back.
  void Free();
  // Calls `op(key, value)` for every stored pair in slot order; `op` must not change the table.
  template <class Op> void ForEach(Op op) {
    for (uint32_t i = 0; i < _capacity; ++i) {
      if (!IsReserved(_keys[int32_t(i)]))
        op(_keys[int32_t(i)], _values[int32_t(i)]);
    }
  }

  CriticalSection &TableLock() const { return _tableLock; }
  uint32_t Used() const { return _used; }
  uint32_t Capacity() const { return _capacity; }
  uint32_t Removed() const { return _removed; }

private:
  static constexpr float MaxLoad = 0.5f;

  uint32_t HomeSlot(KeyType key) const { return uint32_t(Traits::Home(key) % _capacity); }
  bool FindIndex(KeyType key, uint32_t &index) const;
  bool FindEmpty(KeyType key, uint32_t &index) const;
  void Rebuild(uint32_t n);

  uint32_t _used = 0;
  uint32_t _capacity = 0;
  uint32_t _removed = 0;
  uint32_t _threshold = 0;
  AutoArray<KeyType> _keys;
  AutoArray<ValueType> _values;
  mutable CriticalSection _tableLock;
};

template <class Traits> bool RefHashMap<Traits>::FindIndex(KeyType key, uint32_t &index) const {
  if (_used == 0 || IsReserved(key))
    return false;
  uint32_t i = HomeSlot(key);
  for (uint32_t n = 0; n < _capacity; ++n) {
    const KeyType at = _keys[int32_t(i)];
    if (at == Traits::EmptyKey())
      return false;
    if (at == key) {
      index = i;
      return true;
    }
    if (++i == _capacity)
      i = 0;
  }
  return false;
}

template <class Traits> bool RefHashMap<Traits>::FindEmpty(KeyType key, uint32_t &index) const {
  if (_capacity == 0)
    return false;
  uint32_t i = HomeSlot(key);
  for (uint32_t n = 0; n < _capacity; ++n) {
    if (_keys[int32_t(i)] == Traits::EmptyKey()) {
      index = i;
      return true;
    }
    if (++i == _capacity)
      i = 0;
  }
  return false;
}

template <class Traits> bool RefHashMap<Traits>::Put(KeyType key, ValueType value) {
  if (IsReserved(key)) {
    assert(!"RefHashMap: a reserved key is never stored");
    return false;
  }
  if (Traits::IsEmpty(value)) {
    Remove(key);
    return true;
  }
  if (_capacity == 0)
    Rebuild(2);
  if (_capacity == 0)
    return false;
  uint32_t i = HomeSlot(key);
  bool passedRemoved = false;
  uint32_t lastRemoved = 0;
  bool foundEmpty = false;
  for (uint32_t n = 0; n < _capacity; ++n) {
    const KeyType at = _keys[int32_t(i)];
    if (at == Traits::EmptyKey()) {
      foundEmpty = true;
      break;
    }
    if (at == key) {
      // The old value goes after the slot holds the new one: its end may take other locks.
      [[maybe_unused]] ValueType old = std::move(_values[int32_t(i)]);
      _values[int32_t(i)] = std::move(value);
      return true;
    }
    if (at == Traits::RemovedKey()) {
      passedRemoved = true;
      lastRemoved = i;
    }
    if (++i == _capacity)
      i = 0;
  }
  if (passedRemoved) {
    i = lastRemoved;
    --_removed;
  } else {
    if (_used + _removed + 1 >= _threshold) {
      const uint32_t n = RefHashGrowTarget(_used, _removed);
      if (n != 0)
        Rebuild(n);
      foundEmpty = FindEmpty(key, i);
    }
    if (!foundEmpty)
      return false;
  }
  _keys[int32_t(i)] = key;
  _values[int32_t(i)] = std::move(value);
  ++_used;
  return true;
}

template <class Traits> bool RefHashMap<Traits>::Remove(KeyType key) {
  uint32_t i = 0;
  if (!FindIndex(key, i))
    return false;
  [[maybe_unused]] ValueType old = std::move(_values[int32_t(i)]);
  _values[int32_t(i)] = ValueType();
  _keys[int32_t(i)] = Traits::RemovedKey();
  --_used;
  ++_removed;
  return true;
}

template <class Traits> void RefHashMap<Traits>::Rebuild(uint32_t n) {
  if (n < _used)
    return;
  const uint32_t capacity = RefHashCapacityFor(n, MaxLoad);
  if (capacity == 0)
    return;
  AutoArray<KeyType> oldKeys;
  AutoArray<ValueType> oldValues;
  oldKeys.Move(_keys);
  oldValues.Move(_values);
  _keys.Realloc(int32_t(capacity));
  _keys.Resize(int32_t(capacity));
  _values.Realloc(int32_t(capacity));
  _values.Resize(int32_t(capacity));
  for (uint32_t i = 0; i < capacity; ++i)
    _keys[int32_t(i)] = Traits::EmptyKey();
  _capacity = capacity;
  for (int32_t i = 0; i < oldKeys.Size(); ++i) {
    if (IsReserved(oldKeys[i]))
      continue;
    uint32_t target = 0;
    if (FindEmpty(oldKeys[i], target)) {
      _keys[int32_t(target)] = oldKeys[i];
      _values[int32_t(target)] = std::move(oldValues[i]);
    }
  }
  _threshold = RefHashThreshold(capacity, MaxLoad);
  _removed = 0;
}

template <class Traits> void RefHashMap<Traits>::Clear() {
  if (_used == 0 && _removed == 0)
    return;
  // The values go once the table is consistent again.
  AutoArray<ValueType> old;
  old.Move(_values);
  _values.Realloc(int32_t(_capacity));
  _values.Resize(int32_t(_capacity));
  for (uint32_t i = 0; i < _capacity; ++i)
    _keys[int32_t(i)] = Traits::EmptyKey();
  _used = 0;
  _removed = 0;
}

template <class Traits> void RefHashMap<Traits>::Free() {
  AutoArray<KeyType> oldKeys;
  AutoArray<ValueType> oldValues;
  oldKeys.Move(_keys);
  oldValues.Move(_values);
  _used = 0;
  _removed = 0;
  _capacity = 0;
  _threshold = 0;
}
