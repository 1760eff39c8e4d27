// Numbers in configuration texts: whether a text reads as an integer or a float, the rounding of
// floats to integers, and the texts of numbers. Everything works in the C locale whatever the
// process locale is. Pure functions; any thread.
#pragma once

#include <cstdint>

class RefString;

enum class ParamNumberKind { None, Int, Float };

// True when the whole text is a decimal integer (strtol, base 10, saturating to 32 bits) or "0x"
// / "0X" followed by one or more hexadecimal digits and nothing else (wrapping in 32 bits).
bool ScanParamInt(const char *text, int32_t &value);
// True when the whole text is a C strtod number (exponents, hexadecimal floats, inf and nan in
// any case), or "db" followed by a number of decibels (whatever comes after it): 10^(n * 0.05),
// so "db" followed by letters is 1.0.
bool ScanParamFloat(const char *text, float &value);
// The integer test first, then the float test; an empty or null text is neither. A decimal
// integer beyond the 32-bit range is a float of its value.
ParamNumberKind ClassifyParamNumber(const char *text, int32_t &intValue, float &floatValue);

// The value of a hexadecimal digit ("0"-"9", "a"-"f", "A"-"F"); -1 for any other character.
int32_t HexDigitValue(char c);
// strtod in the C locale: the number the text begins with (0 when none); *end, when end is
// given, points past it or at the text itself when there is none.
double ParseCDouble(const char *text, char **end);
// A double as float, rounded to nearest; what rounds beyond the float range is the infinity of
// that sign (never undefined).
float NarrowToFloat(double value);

// floor(x + 0.5) as int32: halves round up (2.5 -> 3, -2.5 -> -2), NaN gives 0 and values beyond
// the int32 range saturate.
int32_t RoundParamFloat(float value);

// "%d", "%g" and "%f" of a number.
RefString FormatParamInt(int32_t value);
RefString FormatParamFloat(float value);
RefString FormatParamFloatFixed(float value);
// "%.8g", or "%.9g" when eight digits do not read back as the same float: the text always reads
// back as this float (an integral value within eight or nine digits as an integer of that value).
// Negative zero is "-0.0", infinity "1e39" or "-1e39" (beyond the float range: read back as
// infinity), NaN "nan".
RefString FormatParamFloatExact(float value);
