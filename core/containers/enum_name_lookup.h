// The name lookup each enumeration has of its own: the name of a value in the enumeration's
// table, or "ERROR" (`EnumErrorName`) for a value the table lacks. An enumeration takes part by
// declaring, beside it (found by argument-dependent lookup),
//   const EnumName *EnumNameRows(MyEnum);
// which gives its table. Tables are constant data; any thread.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/containers/enum_names.h"

// The name of the first row with the value; "ERROR" when no row before the end row has it.
const char *GetEnumNameOrError(const EnumName *table, int32_t value);

template <class Enum>
requires std::is_enum_v<Enum>
const char *GetEnumName(Enum value) {
  return GetEnumNameOrError(EnumNameRows(value), static_cast<int32_t>(value));
}
