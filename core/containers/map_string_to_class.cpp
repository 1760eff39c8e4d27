#include "core/containers/map_string_to_class.h"

#include <cstring>

#include "core/containers/ref_string.h"

uint32_t HashTextExact(const char *text) {
  return text == nullptr ? 0 : HashTextExact(text, std::strlen(text));
}

uint32_t HashTextExact(const char *text, size_t length) {
  // h * 33 + c over the bytes, eight at a time: h * 33^8 + c0 * 33^7 + ... + c7, which is the
  // same value modulo 2^32 with one dependent multiplication per eight bytes.
  constexpr uint32_t P1 = 33, P2 = P1 * 33, P3 = P2 * 33, P4 = P3 * 33, P5 = P4 * 33, P6 = P5 * 33,
                     P7 = P6 * 33, P8 = P7 * 33;
  const auto *c = reinterpret_cast<const unsigned char *>(text);
  const size_t n = length;
  uint32_t h = 0;
  size_t i = 0;
  for (; i + 8 <= n; i += 8)
    h = h * P8 + c[i] * P7 + c[i + 1] * P6 + c[i + 2] * P5 + c[i + 3] * P4 + c[i + 4] * P3 +
        c[i + 5] * P2 + c[i + 6] * P1 + c[i + 7];
  for (; i < n; ++i)
    h = h * 33 + c[i];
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
