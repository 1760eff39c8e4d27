// Error texts for script tests: a fixed table of string-table keys and the texts they stand for,
// so tests see what a run passed. Test-only.
#pragma once

#include <cstddef>
#include <cstring>

#include "config/config_hooks.h"

namespace scripttest {

struct TextEntry {
  const char *key;
  const char *text;
};

// Answers a key from the table; a key not in it reads as itself.
class TableTexts : public LocalizeStringFunctions {
public:
  template <size_t N>
  explicit TableTexts(const TextEntry (&entries)[N]) : _entries(entries), _count(N) {}
  RefString Localize(const char *key) override {
    for (size_t i = 0; i < _count; ++i)
      if (strcmp(key, _entries[i].key) == 0)
        return RefString(_entries[i].text);
    return RefString(key);
  }

private:
  const TextEntry *_entries;
  size_t _count;
};

} // namespace scripttest
