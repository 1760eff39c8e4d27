// `RefArray`: a searchable array of references, items found by the object they hold. No lock;
// the owner serialises access (the objects' counts themselves are atomic).
#pragma once

#include "core/containers/find_array.h"
#include "core/containers/ref_count.h"

template <class Type> struct RefArrayKeyTraits {
  using KeyType = const Type *;
  static KeyType GetKey(const Ref<Type> &item) { return item.GetRef(); }
  static bool IsEqual(KeyType a, KeyType b) { return a == b; }
};

template <class Type, class Allocator = MemAllocD>
class RefArray : public FindArrayKey<Ref<Type>, RefArrayKeyTraits<Type>, Allocator> {};
