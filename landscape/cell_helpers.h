// Small helpers of the per-square object lists: a set of at most seven ints and the filter by
// which object queries pick objects of a square. Values; main thread.
#pragma once

#include <cstdint>

class Object;

// A count and at most seven ints.
class SmallIntSet {
public:
  static constexpr int32_t Capacity = 7;

  // The index of the value, or -1.
  int32_t Find(int32_t value) const;
  // The index of the value, appended when missing; -1 when seven other values are held.
  int32_t FindOrAdd(int32_t value);
  int32_t Size() const { return _count; }
  int32_t operator[](int32_t index) const { return _values[index]; }

private:
  int32_t _count = 0;
  int32_t _values[Capacity] = {};
};

// Which objects a query takes: not the excluded one, of the kinds in `kindMask` (object kind
// bits), and with `bySize` only those whose (bounding radius x scale)^2 reaches the size.
struct ObjectFilter {
  const Object *excluded = nullptr;
  bool bySize = false;
  uint32_t kindMask = 0xFF;

  // Whether the object passes for squared size `size2`; false for null.
  bool Accept(const Object *object, float size2) const;
};
