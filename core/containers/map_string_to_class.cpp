#include "core/containers/map_string_to_class.h"

#include <cstring>

#include "core/containers/ref_string.h"

uint32_t HashTextExact(const char *text) {
  uint32_t h = 0;
  if (text)
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(text); *c; ++c)
      h = h * 33 + *c;
  return h;
}

uint32_t HashTextFolded(const char *text) {
  uint32_t h = 0;
  if (text) {
    for (const unsigned char *c = reinterpret_cast<const unsigned char *>(text); *c; ++c) {
      uint32_t byte = *c;
      if (byte >= 'A' && byte <= 'Z')
        byte += 'a' - 'A';
      h = h * 33 + byte;
    }
  }
  return h;
}

int CompareTextExact(const char *a, const char *b) { return strcmp(a ? a : "", b ? b : ""); }

int CompareTextFolded(const char *a, const char *b) { return StrCmpI(a ? a : "", b ? b : ""); }

uint32_t NextPrimeSize(uint32_t n) {
  static constexpr uint32_t Primes[] = {
      5,       13,      31,      61,       127,      251,      509,    1021,   2039,
      4051,    8111,    16223,   32467,    64937,    129887,   259781, 519577, 1039169,
      2078339, 4156709, 8313433, 16626941, 33253889, 66507787, 0};
  const uint32_t *p = Primes;
  while (*p && *p < n)
    ++p;
  return *p;
}
