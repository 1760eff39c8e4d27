// Search of arrays of references to types loaded from configuration classes by the name of
// their class. The item type names its class with `GetClassName()` (a C string or a string; a
// missing name reads as ""). The owner of the array serialises access.
#pragma once

#include "core/containers/ref_array.h"
#include "core/containers/ref_string.h"

// The first non-null item whose class name equals name ignoring ASCII case; null when none.
template <class Type, class Allocator>
Type *FindByClassName(const RefArray<Type, Allocator> &array, const char *name) {
  for (int32_t i = 0; i < array.Size(); ++i) {
    Type *item = array[i].GetRef();
    if (item == nullptr)
      continue;
    const char *className = item->GetClassName();
    if (StrICmp(className ? className : "", name ? name : "") == 0)
      return item;
  }
  return nullptr;
}
