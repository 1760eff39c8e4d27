// A small registry of thread names by thread number (a pthread id, or a number handed out by
// `CreateThreadObject`). Written at start-up and when thread objects are created; any thread
// may look names up.
#pragma once

#include <cstdint>

#include "core/containers/item_relocation.h"
#include "core/containers/ref_string.h"

struct ThreadNameEntry {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  uint64_t number;
  int32_t identifier;
  RefString name;
};

// Keeps the first registration of a number; a null or empty name is kept as the null string.
void RegisterThreadName(uint64_t number, int32_t identifier, const char *name);
// The name, or the null string for an unknown number.
RefString GetThreadName(uint64_t number);
// The identifier, or -1 for an unknown number.
int32_t GetThreadNameId(uint64_t number);
// Empties the registry (at exit).
void ClearThreadNames();
