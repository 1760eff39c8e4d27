// How the growable arrays move their items to new storage. Trivially copyable items move by a
// plain memory copy; any other item type must say how it moves, or the array does not compile.
// Item headers include only this small header to mark their types.
#pragma once

#include <type_traits>

enum class ItemRelocation {
  // Not marked: an array of such items fails to compile.
  Forbidden,
  // Survives a plain memory copy to another address (holds no pointer into itself, and nothing
  // points at it): RefString, Ref and records of them.
  Bitwise,
  // Must be rebuilt at its new address (move construction there, then destruction of the old
  // item): items registered by address, such as links in their target's list.
  PerItem,
};

// A type marks itself with a member
//   static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
// and a type one cannot edit with DECLARE_ITEM_RELOCATION(Type, Bitwise) at global scope.
template <class Type> struct ItemRelocationTraits {
  static constexpr ItemRelocation Kind = [] {
    if constexpr (requires { Type::ArrayRelocation; })
      return Type::ArrayRelocation;
    else if constexpr (std::is_trivially_copyable_v<Type>)
      return ItemRelocation::Bitwise;
    else
      return ItemRelocation::Forbidden;
  }();
};

#define DECLARE_ITEM_RELOCATION(Type, How)                                                         \
  template <> struct ItemRelocationTraits<Type> {                                                  \
    static constexpr ItemRelocation Kind = ItemRelocation::How;                                    \
  }

// The project's strings and reference holders hold one pointer each and move freely.
class RefString;
template <class Type> class Ref;
DECLARE_ITEM_RELOCATION(RefString, Bitwise);
template <class Type> struct ItemRelocationTraits<Ref<Type>> {
  static constexpr ItemRelocation Kind = ItemRelocation::Bitwise;
};
