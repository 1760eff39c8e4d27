// The names of one load, interned through a small table in front of the shared-string bank: a
// configuration repeats a few hundred member names thousands of times, and the table answers
// them from memory that stays in the cache instead of a walk through the whole bank. Main
// thread only (the bank's thread).
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/shared_string.h"

class ParamNameTable {
public:
  ParamNameTable() = default;
  ParamNameTable(const ParamNameTable &) = delete;
  ParamNameTable &operator=(const ParamNameTable &) = delete;

  // The interned name of the first length characters of text (no terminator needed); valid
  // until the next call.
  const SharedString &Intern(const char *text, int32_t length);

private:
  // Direct-mapped: a newer name of the same slot replaces the older one.
  static constexpr int32_t SlotCount = 1024;
  struct Slot {
    static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
    SharedString name;
    uint32_t hash = 0;
  };

  AutoArray<Slot> _slots;
  // The null string: what "" interns as.
  SharedString _empty;
};
