#include "core/containers/format_check.h"

#include <cstring>

namespace {

// Skips at most three digits; false when there are more.
bool SkipShortNumber(const char *&p) {
  int digits = 0;
  while (*p >= '0' && *p <= '9') {
    ++p;
    ++digits;
  }
  return digits <= 3;
}

bool ConversionFits(char conversion, char kind) {
  switch (kind) {
  case 'f':
    return std::strchr("fFgGeE", conversion) != nullptr;
  case 'd':
    return conversion == 'd' || conversion == 'i';
  case 'i':
    return std::strchr("diuoxX", conversion) != nullptr;
  default:
    return false;
  }
}

} // namespace

bool FormatTakesExactly(const char *format, const char *kinds) {
  if (format == nullptr || kinds == nullptr)
    return false;
  const char *next = kinds;
  for (const char *p = format; *p != 0; ++p) {
    if (*p != '%')
      continue;
    ++p;
    if (*p == '%')
      continue;
    while (*p != 0 && std::strchr("-+ #0", *p) != nullptr)
      ++p;
    if (!SkipShortNumber(p))
      return false;
    if (*p == '.') {
      ++p;
      if (!SkipShortNumber(p))
        return false;
    }
    if (*p == 0 || *next == 0 || !ConversionFits(*p, *next))
      return false;
    ++next;
  }
  return *next == 0;
}
