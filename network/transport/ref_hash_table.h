// `RefHashTable`: open addressing with linear probing over counted references, prime slot
// counts and a fixed maximum load; `RefHashSet` is the 0.5-load form the transport keeps its
// peers, channels and pooled messages in. The table owns one reference to each object it holds.
// Its recursive lock is taken by the owner around every operation; `Walk` takes it itself and
// releases it around each call, so a visited object may remove itself.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_count.h"
#include "core/threads/critical_section.h"

// Slot count for `n` objects at `maxLoad`: the prime size not below floor(n / maxLoad + 1);
// 0 when none is large enough.
uint32_t RefHashCapacityFor(uint32_t n, float maxLoad);
// floor(capacity * maxLoad) + 1: used + removed reaching it makes an insert rebuild first.
uint32_t RefHashThreshold(uint32_t capacity, float maxLoad);
// How many objects the rebuild an insert triggers makes room for (0 when it would overflow):
// used + 1 without removed markers, used + 6 for 1 to 5 of them, else used + 1 + removed / 2.
uint32_t RefHashGrowTarget(uint32_t used, uint32_t removed);

// Traits: `using KeyType = uint32_t` or `uint64_t`, and `static KeyType GetKey(const Type *)`.
// The slot of a key is key modulo capacity, unsigned.
template <class Type, class Traits> class RefHashTable {
public:
  using KeyType = typename Traits::KeyType;

  explicit RefHashTable(float maxLoad) : _maxLoad(maxLoad) {}
  ~RefHashTable() { Free(); }
  RefHashTable(const RefHashTable &) = delete;
  RefHashTable &operator=(const RefHashTable &) = delete;

  // The removed marker; pointer values up to 3 are never objects.
  static Type *RemovedMarker() { return reinterpret_cast<Type *>(uintptr_t(1)); }
  static bool IsObject(const Type *slot) { return reinterpret_cast<uintptr_t>(slot) > 3; }

  // The stored object with that key (borrowed: the table keeps it alive), or null.
  Type *Find(KeyType key) const {
    uint32_t index = 0;
    return FindIndex(key, index) ? _slots[int32_t(index)] : nullptr;
  }
  // Stores the object, replacing one with an equal key; false only when no slot could be had.
  bool Insert(Type *object);
  // Turns the slot of the key into the removed marker; false when the key is absent.
  bool Remove(KeyType key);
  // Makes room for `n` objects; nothing when `n` is below `used`.
  void Rebuild(uint32_t n);
  // Empties every slot (keeping the capacity); a table with used 0 is left as it is.
  void Clear();
  // Releases every object and gives the slots back.
  void Free();
  // Empties the table (keeping the capacity) and hands its references to `out`, so the caller
  // can drop them once it no longer holds the lock: an object's end may take other locks.
  void TakeAll(AutoArray<Ref<Type>> &out);
  // Calls `op(Type *)` on every stored object in slot order with the lock released around each
  // call; the caller must not hold the lock.
  template <class Op> void Walk(Op op);
  // Calls `op(Type *)` on every stored object under the lock the caller holds; `op` must not
  // change the table.
  template <class Op> void ForEachLocked(Op op) const {
    for (uint32_t i = 0; i < _capacity; ++i) {
      if (IsObject(_slots[int32_t(i)]))
        op(_slots[int32_t(i)]);
    }
  }

  CriticalSection &TableLock() const { return _tableLock; }
  uint32_t Used() const { return _used; }
  uint32_t Capacity() const { return _capacity; }
  uint32_t Removed() const { return _removed; }
  uint32_t Threshold() const { return _threshold; }
  // Counts every change of the stored objects or their slots (wraps): a reader that kept the
  // slots knows whether they still hold.
  uint32_t Changes() const { return _changes; }
  float MaxLoad() const { return _maxLoad; }
  // The raw slot: null (empty), the removed marker or an object.
  Type *SlotAt(uint32_t index) const { return _slots[int32_t(index)]; }

private:
  uint32_t HomeSlot(KeyType key) const { return uint32_t(key % KeyType(_capacity)); }
  bool FindIndex(KeyType key, uint32_t &index) const;
  // The first empty slot on the probe sequence of the key.
  bool FindEmpty(KeyType key, uint32_t &index) const;

  uint32_t _used = 0;
  uint32_t _capacity = 0;
  uint32_t _removed = 0;
  float _maxLoad;
  uint32_t _threshold = 0;
  uint32_t _changes = 0;
  AutoArray<Type *> _slots;
  mutable CriticalSection _tableLock;
};

// The transport's tables: maximum load one half.
template <class Type, class Traits> class RefHashSet : public RefHashTable<Type, Traits> {
public:
  RefHashSet() : RefHashTable<Type, Traits>(0.5f) {}
};

template <class Type, class Traits>
bool RefHashTable<Type, Traits>::FindIndex(KeyType key, uint32_t &index) const {
  if (_used == 0)
    return false;
  uint32_t i = HomeSlot(key);
  for (uint32_t n = 0; n < _capacity; ++n) {
    Type *slot = _slots[int32_t(i)];
    if (!slot)
      return false;
    if (IsObject(slot) && Traits::GetKey(slot) == key) {
      index = i;
      return true;
    }
    if (++i == _capacity)
      i = 0;
  }
  return false;
}

template <class Type, class Traits>
bool RefHashTable<Type, Traits>::FindEmpty(KeyType key, uint32_t &index) const {
  if (_capacity == 0)
    return false;
  uint32_t i = HomeSlot(key);
  for (uint32_t n = 0; n < _capacity; ++n) {
    if (!_slots[int32_t(i)]) {
      index = i;
      return true;
    }
    if (++i == _capacity)
      i = 0;
  }
  return false;
}

template <class Type, class Traits> bool RefHashTable<Type, Traits>::Insert(Type *object) {
  if (!IsObject(object))
    return false;
  if (_capacity == 0)
    Rebuild(2);
  if (_capacity == 0)
    return false;
  const KeyType key = Traits::GetKey(object);
  uint32_t i = HomeSlot(key);
  bool passedRemoved = false;
  uint32_t lastRemoved = 0;
  bool foundEmpty = false;
  for (uint32_t n = 0; n < _capacity; ++n) {
    Type *slot = _slots[int32_t(i)];
    if (!slot) {
      foundEmpty = true;
      break;
    }
    if (IsObject(slot)) {
      if (Traits::GetKey(slot) == key) {
        // Store first, release after: the old object's end may reach back into the table.
        object->AddRef();
        _slots[int32_t(i)] = object;
        ++_changes;
        slot->Release();
        return true;
      }
    } else {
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
      uint32_t n = RefHashGrowTarget(_used, _removed);
      if (n != 0)
        Rebuild(n);
      foundEmpty = FindEmpty(key, i);
    }
    if (!foundEmpty)
      return false;
  }
  object->AddRef();
  _slots[int32_t(i)] = object;
  ++_used;
  ++_changes;
  return true;
}

template <class Type, class Traits> bool RefHashTable<Type, Traits>::Remove(KeyType key) {
  uint32_t i = 0;
  if (!FindIndex(key, i))
    return false;
  Type *object = _slots[int32_t(i)];
  _slots[int32_t(i)] = RemovedMarker();
  --_used;
  ++_removed;
  ++_changes;
  object->Release();
  return true;
}

template <class Type, class Traits> void RefHashTable<Type, Traits>::Rebuild(uint32_t n) {
  if (n < _used)
    return;
  uint32_t capacity = RefHashCapacityFor(n, _maxLoad);
  if (capacity == 0)
    return;
  AutoArray<Type *> old;
  old.Move(_slots);
  _slots.Realloc(int32_t(capacity));
  _slots.Resize(int32_t(capacity));
  for (uint32_t i = 0; i < capacity; ++i)
    _slots[int32_t(i)] = nullptr;
  _capacity = capacity;
  for (int32_t i = 0; i < old.Size(); ++i) {
    Type *object = old[i];
    if (!IsObject(object))
      continue;
    // The new array has room for every object: an empty slot is always found.
    uint32_t target = 0;
    if (FindEmpty(Traits::GetKey(object), target))
      _slots[int32_t(target)] = object;
  }
  _threshold = RefHashThreshold(capacity, _maxLoad);
  _removed = 0;
  ++_changes;
}

template <class Type, class Traits> void RefHashTable<Type, Traits>::Clear() {
  if (_used == 0)
    return;
  // The objects are released after the table is consistent again.
  AutoArray<Type *> old;
  old.Copy(_slots.Data(), _slots.Size());
  for (uint32_t i = 0; i < _capacity; ++i)
    _slots[int32_t(i)] = nullptr;
  _used = 0;
  _removed = 0;
  ++_changes;
  for (int32_t i = 0; i < old.Size(); ++i) {
    if (IsObject(old[i]))
      old[i]->Release();
  }
}

template <class Type, class Traits>
void RefHashTable<Type, Traits>::TakeAll(AutoArray<Ref<Type>> &out) {
  for (uint32_t i = 0; i < _capacity; ++i) {
    Type *object = _slots[int32_t(i)];
    _slots[int32_t(i)] = nullptr;
    if (IsObject(object)) {
      out.Add(Ref<Type>(object));
      object->Release();
    }
  }
  _used = 0;
  _removed = 0;
  ++_changes;
}

template <class Type, class Traits> void RefHashTable<Type, Traits>::Free() {
  AutoArray<Type *> old;
  old.Move(_slots);
  _used = 0;
  _removed = 0;
  _capacity = 0;
  _threshold = 0;
  ++_changes;
  for (int32_t i = 0; i < old.Size(); ++i) {
    if (IsObject(old[i]))
      old[i]->Release();
  }
}

template <class Type, class Traits>
template <class Op>
void RefHashTable<Type, Traits>::Walk(Op op) {
  _tableLock.Lock();
  for (uint32_t i = 0; i < _capacity; ++i) {
    Type *object = _slots[int32_t(i)];
    if (!IsObject(object))
      continue;
    Ref<Type> hold(object);
    _tableLock.Unlock();
    op(object);
    hold.Release();
    _tableLock.Lock();
  }
  _tableLock.Unlock();
}
