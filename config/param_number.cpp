#include "config/param_number.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <locale.h>

#include "core/containers/ref_string.h"

namespace {

// The C locale object; newlocale of "C" needs no allocation and is never freed.
locale_t CLocale() {
  static const locale_t locale = newlocale(LC_ALL_MASK, "C", locale_t(0));
  return locale;
}

RefString FormatNumber(const char *format, ...) __attribute__((format(printf, 1, 2)));
RefString FormatNumber(const char *format, ...) {
  // "%f" of the largest float has 46 characters.
  char buffer[64];
  va_list args;
  va_start(args, format);
  const locale_t previous = uselocale(CLocale());
  const int length = vsnprintf(buffer, sizeof(buffer), format, args);
  uselocale(previous);
  va_end(args);
  if (length < 0)
    return RefString();
  return RefString(buffer);
}

} // namespace

int32_t HexDigitValue(char c) {
  if (c >= '0' && c <= '9')
    return c - '0';
  if (c >= 'a' && c <= 'f')
    return c - 'a' + 10;
  if (c >= 'A' && c <= 'F')
    return c - 'A' + 10;
  return -1;
}

double ParseCDouble(const char *text, char **end) { return strtod_l(text, end, CLocale()); }

float NarrowToFloat(double value) {
  // Halfway between the largest float and the next power of two: below it a value rounds to the
  // largest float (the text "%.8g" prints for it lies a little above), from it on to infinity.
  constexpr double Overflow = 0x1.ffffffp127;
  if (value > FLT_MAX)
    return value < Overflow ? FLT_MAX : INFINITY;
  if (value < -FLT_MAX)
    return value > -Overflow ? -FLT_MAX : -INFINITY;
  return float(value);
}

bool ScanParamInt(const char *text, int32_t &value) {
  if (text == nullptr || *text == 0)
    return false;
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    const char *p = text + 2;
    if (*p == 0)
      return false;
    uint32_t result = 0;
    for (; *p != 0; ++p) {
      const int32_t digit = HexDigitValue(*p);
      if (digit < 0)
        return false;
      result = result * 16u + uint32_t(digit);
    }
    value = int32_t(result);
    return true;
  }
  char *end = nullptr;
  const long result = strtol_l(text, &end, 10, CLocale());
  if (end == text || *end != 0)
    return false;
  if (result > INT32_MAX)
    value = INT32_MAX;
  else if (result < INT32_MIN)
    value = INT32_MIN;
  else
    value = int32_t(result);
  return true;
}

bool ScanParamFloat(const char *text, float &value) {
  if (text == nullptr || *text == 0)
    return false;
  char *end = nullptr;
  const double result = ParseCDouble(text, &end);
  if (end != text && *end == 0) {
    value = NarrowToFloat(result);
    return true;
  }
  if (text[0] == 'd' && text[1] == 'b') {
    const double decibels = ParseCDouble(text + 2, nullptr);
    value = NarrowToFloat(pow(10.0, decibels * 0.05));
    return true;
  }
  return false;
}

namespace {

// The common forms read without the C library: an optional sign, then up to 9 digits (an
// integer) or up to 15 digits with one point (a float; the digits as an exact integer divided by
// an exact power of ten gives the correctly rounded double, as strtod does). Anything else,
// and an empty digit string, is left to the general path.
bool ClassifyPlainNumber(const char *text, ParamNumberKind &kind, int32_t &intValue,
                         float &floatValue) {
  static constexpr double Powers[16] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
  const char *p = text;
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+')
    ++p;
  int64_t digits = 0;
  int32_t count = 0;
  int32_t fraction = -1;
  for (;; ++p) {
    if (*p >= '0' && *p <= '9') {
      if (++count > 15)
        return false;
      digits = digits * 10 + (*p - '0');
      if (fraction >= 0)
        ++fraction;
    } else if (*p == '.' && fraction < 0) {
      fraction = 0;
    } else {
      break;
    }
  }
  if (*p != 0 || count == 0)
    return false;
  if (fraction < 0) {
    if (count > 9)
      return false;
    kind = ParamNumberKind::Int;
    intValue = int32_t(negative ? -digits : digits);
    return true;
  }
  const double value = double(digits) / Powers[fraction];
  kind = ParamNumberKind::Float;
  floatValue = NarrowToFloat(negative ? -value : value);
  return true;
}

} // namespace

ParamNumberKind ClassifyParamNumber(const char *text, int32_t &intValue, float &floatValue) {
  ParamNumberKind plain;
  if (text != nullptr && ClassifyPlainNumber(text, plain, intValue, floatValue))
    return plain;
  if (ScanParamInt(text, intValue)) {
    // A decimal integer beyond 32 bits keeps its value as a float instead of saturating, so
    // that it is written back as what was read.
    if ((intValue != INT32_MAX && intValue != INT32_MIN) ||
        (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')))
      return ParamNumberKind::Int;
    char *end = nullptr;
    const long long wide = strtoll_l(text, &end, 10, CLocale());
    if (wide >= INT32_MIN && wide <= INT32_MAX)
      return ParamNumberKind::Int;
    floatValue = NarrowToFloat(ParseCDouble(text, nullptr));
    return ParamNumberKind::Float;
  }
  if (ScanParamFloat(text, floatValue))
    return ParamNumberKind::Float;
  return ParamNumberKind::None;
}

int32_t RoundParamFloat(float value) {
  const double rounded = floor(double(value) + 0.5);
  if (std::isnan(rounded))
    return 0;
  if (rounded >= double(INT32_MAX))
    return INT32_MAX;
  if (rounded <= double(INT32_MIN))
    return INT32_MIN;
  return int32_t(rounded);
}

namespace {

// Whether the configuration reader turns the text into this float again (an integer text by its
// value as a float).
bool ReadsBackAs(const char *text, float value) {
  int32_t intValue = 0;
  float floatValue = 0.0f;
  switch (ClassifyParamNumber(text, intValue, floatValue)) {
  case ParamNumberKind::Int:
    return float(intValue) == value;
  case ParamNumberKind::Float:
    return floatValue == value && std::signbit(floatValue) == std::signbit(value);
  case ParamNumberKind::None:
    break;
  }
  return false;
}

} // namespace

RefString FormatParamInt(int32_t value) { return FormatNumber("%d", int(value)); }
RefString FormatParamFloat(float value) { return FormatNumber("%g", double(value)); }
RefString FormatParamFloatFixed(float value) { return FormatNumber("%f", double(value)); }
RefString FormatParamFloatExact(float value) {
  // Forms that a reader turns back into the same float: "-0" would read as the integer 0, and
  // "inf" is no number to every reader.
  if (value == 0.0f && std::signbit(value))
    return RefString("-0.0");
  if (std::isinf(value))
    return RefString(value > 0 ? "1e39" : "-1e39");
  if (std::isnan(value))
    return RefString("nan");
  // Eight significant digits are the usual form, but they do not single out every float: about
  // 1.5 % of them (111118114816 reads back as 111118106624, 10.0152025 as 10.015203) need a
  // ninth, and nine always suffice.
  RefString text = FormatNumber("%.8g", double(value));
  if (text.Data() != nullptr && ReadsBackAs(text.Data(), value))
    return text;
  return FormatNumber("%.9g", double(value));
}
