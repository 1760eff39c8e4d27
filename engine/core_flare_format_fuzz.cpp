// The flare masks' format from content: the check decides whether the text is used as a printf
// template with one int; every accepted text is formatted with the sixteen mask numbers.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "engine/core_data.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const std::string format(reinterpret_cast<const char *>(data), size);
  if (!IsSingleIntFormat(format.c_str()))
    return 0;
  char name[1024];
  for (int i = 0; i < 16; ++i) {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(name, sizeof(name), format.c_str(), i);
#pragma GCC diagnostic pop
  }
  return 0;
}
