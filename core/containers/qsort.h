// In-place quicksort without recursion: an explicit stack of pending ranges, the smaller side
// of each partition first, selection sort for ranges of up to 8 items. Not stable. Items are
// swapped through their own move operations, so reference counts stay right after every
// swap. No lock; the caller owns the items.
#pragma once

#include <cassert>
#include <cstdint>
#include <utility>

// Sorts items[0 .. count-1]; compare(const Type *a, const Type *b) returns a signed integer,
// negative when a sorts before b.
template <class Type, class Compare> void QSort(Type *items, int32_t count, Compare compare) {
  if (count < 2)
    return;
  using std::swap;
  // The larger side is pushed and the smaller one sorted first, so the stack never holds more
  // than log2(count / 8) ranges.
  constexpr int StackSize = 30;
  Type *loStack[StackSize];
  Type *hiStack[StackSize];
  int depth = 0;
  Type *lo = items;
  Type *hi = items + count - 1;
  for (;;) {
    const intptr_t size = hi - lo + 1;
    if (size <= 8) {
      // Selection sort: the greatest item (the first of equals) goes to the end.
      while (hi > lo) {
        Type *max = lo;
        for (Type *p = lo + 1; p <= hi; ++p)
          if (compare(p, max) > 0)
            max = p;
        if (max != hi)
          swap(*max, *hi);
        --hi;
      }
    } else {
      // The middle item is the pivot, parked at lo during the partition.
      swap(lo[size / 2], *lo);
      Type *lower = lo;
      Type *upper = hi + 1;
      for (;;) {
        do
          ++lower;
        while (lower <= hi && compare(lower, lo) <= 0);
        do
          --upper;
        while (upper > lo && compare(upper, lo) >= 0);
        if (upper < lower)
          break;
        swap(*lower, *upper);
      }
      if (upper != lo)
        swap(*lo, *upper);
      // [lo, upper-1] sorts at or below the pivot, [lower, hi] at or above it.
      if (upper - 1 - lo >= hi - lower) {
        if (lo + 1 < upper) {
          assert(depth < StackSize);
          loStack[depth] = lo;
          hiStack[depth] = upper - 1;
          ++depth;
        }
        if (lower < hi) {
          lo = lower;
          continue;
        }
      } else {
        if (lower < hi) {
          assert(depth < StackSize);
          loStack[depth] = lower;
          hiStack[depth] = hi;
          ++depth;
        }
        if (lo + 1 < upper) {
          hi = upper - 1;
          continue;
        }
      }
    }
    if (depth == 0)
      return;
    --depth;
    lo = loStack[depth];
    hi = hiStack[depth];
  }
}
