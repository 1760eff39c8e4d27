// Comparison functions handed to `QSort`: negative when the first item sorts first. Plain
// functions; any thread.
#pragma once

#include <cstdint>
#include <type_traits>

class RefString;

// Compares the leading 32-bit integers of two items (by sign; no overflow for any values).
int CompareFirstIntRaw(const void *a, const void *b);
// Items whose first field is an int32, such as {start offset, length} pairs.
template <class Item> int CompareFirstInt(const Item *a, const Item *b) {
  static_assert(std::is_trivially_copyable_v<Item> && sizeof(Item) >= sizeof(int32_t),
                "items lead with a 32-bit integer");
  return CompareFirstIntRaw(a, b);
}
// strcmp of the two texts; a null string reads as "".
int CompareRefStrings(const RefString *a, const RefString *b);
