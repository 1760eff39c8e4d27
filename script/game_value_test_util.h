// Builders of script values for tests. Test-only.
#pragma once

#include <initializer_list>

#include "script/game_value.h"

namespace scripttest {

// A new array value holding the items (the items' data is shared, not copied).
inline GameValue Arr(std::initializer_list<GameValue> items) {
  GameArrayType array;
  for (const GameValue &item : items)
    array.Add(item);
  return GameValue(array);
}

} // namespace scripttest
