// Growable arrays with search: `FindArray` compares whole items (texts without regard to ASCII
// case), `FindArrayKey` compares a key that a traits class reads from each item. No lock; the
// owner serialises access.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_string.h"

// Equality used by `FindArray`: the items' own ==, for texts `StrCmpI`.
template <class Type> struct FindArrayTraits {
  static bool IsEqual(const Type &a, const Type &b) { return a == b; }
};
template <> struct FindArrayTraits<RefString> {
  static bool IsEqual(const RefString &a, const RefString &b) {
    return StrCmpI(a.Data(), b.Data()) == 0;
  }
};

template <class Type, class Allocator = MemAllocD>
class FindArray : public AutoArray<Type, Allocator> {
public:
  // Index of the first item equal to the value, scanning from 0; -1 when there is none.
  int32_t Find(const Type &value) const {
    for (int32_t i = 0; i < this->Size(); ++i)
      if (FindArrayTraits<Type>::IsEqual((*this)[i], value))
        return i;
    return -1;
  }
  // Adds the item unless an equal one is there; the new index, or -1 when it was there.
  int32_t AddUnique(const Type &item) {
    if (Find(item) >= 0)
      return -1;
    return this->Add(item);
  }
};

// Traits of `FindArrayKey`:
//   using KeyType = ...;
//   static KeyType GetKey(const Type &item);
//   static bool IsEqual(KeyType a, KeyType b);
template <class Type, class Traits, class Allocator = MemAllocD>
class FindArrayKey : public AutoArray<Type, Allocator> {
public:
  using KeyType = typename Traits::KeyType;

  // Index of the first item with the key, scanning from 0; -1 when there is none.
  int32_t FindKey(KeyType key) const {
    for (int32_t i = 0; i < this->Size(); ++i)
      if (Traits::IsEqual(Traits::GetKey((*this)[i]), key))
        return i;
    return -1;
  }
  // Index of the first item whose key equals the value's key; -1 when there is none.
  int32_t Find(const Type &value) const { return FindKey(Traits::GetKey(value)); }
  // Adds the item unless one with its key is there; the new index, or -1 when it was there.
  int32_t AddUnique(const Type &item) {
    if (Find(item) >= 0)
      return -1;
    return this->Add(item);
  }
  // Removes the first item with the key; false when there is none.
  bool DeleteKey(KeyType key) {
    int32_t index = FindKey(key);
    if (index < 0)
      return false;
    this->Delete(index);
    return true;
  }
};
