#include "core/platform/number_text.h"

uint64_t TextToUInt64(const char *text) {
  uint64_t value = 0;
  if (text == nullptr)
    return 0;
  for (; *text >= '0' && *text <= '9'; ++text)
    value = value * 10 + static_cast<uint64_t>(*text - '0');
  return value;
}

char *Int64ToText(int64_t value, char *buffer, int radix) {
  if (buffer == nullptr || radix < 2 || radix > 10)
    return nullptr;
  // The magnitude in unsigned arithmetic, so INT64_MIN gives its full 19 digits.
  uint64_t magnitude = value < 0 ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  char digits[64];
  int n = 0;
  do {
    digits[n++] = static_cast<char>('0' + magnitude % static_cast<uint64_t>(radix));
    magnitude /= static_cast<uint64_t>(radix);
  } while (magnitude != 0);
  char *out = buffer;
  if (value < 0)
    *out++ = '-';
  while (n > 0)
    *out++ = digits[--n];
  *out = 0;
  return buffer;
}
