// Counters keyed by a short name, filled by the network message pool with per-message-name
// counts for its diagnostics, and the difference of two millisecond stamps. The records are
// held on the C library heap, outside the allocator's figures. No lock: one owner thread.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/containers/auto_array.h"

// Array storage straight from the C library heap (through MemAllocCLib).
class MemAllocCLibArray {
public:
  static constexpr bool InlineStorage = false;

protected:
  static int32_t GrowAmount(int32_t capacity) { return ArrayGrowAmount(capacity); }
  static bool ResizeStorage(void *data, int32_t count, size_t itemSize);
  static void *AllocateStorage(int32_t count, size_t itemSize, int32_t &capacity);
  static void FreeStorage(void *data);
  static bool KeepsStorage(const void *data) { return (void)data, false; }
  void ResetAllocator() {}
};

class StatisticsByName {
public:
  // A name keeps at most this many characters.
  static constexpr int MaxNameLength = 111;

  struct Item {
    char name[124]; // terminated, at most MaxNameLength characters
    int32_t count;
  };

  // Adds the amount to the record of the name (its first 111 characters), made with count 0
  // when missing.
  void Add(const char *name, int32_t amount);

  int32_t Size() const { return _items.Size(); }
  const Item &operator[](int32_t i) const { return _items[i]; }
  int32_t GetDivisor() const { return _divisor; }
  void SetDivisor(int32_t divisor) { _divisor = divisor; }

private:
  AutoArray<Item, MemAllocCLibArray> _items;
  int32_t _divisor = 0;
};

// (later - earlier) * 0.001 seconds, the difference taken in 64 bits so it cannot overflow.
float SecondsBetween(int32_t later, int32_t earlier);
