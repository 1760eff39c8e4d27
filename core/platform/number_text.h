// 64-bit numbers to and from text in the C locale's digits. Pure functions; any thread.
#pragma once

#include <cstdint>

// Value of the decimal digits at the start of the text: no sign, no leading blanks, stops at
// the first non-digit, wraps modulo 2^64. 0 for null, empty or a non-digit first character.
uint64_t TextToUInt64(const char *text);
// Writes the value in the radix (2 to 10) with a leading "-" when negative, terminated, and
// returns the buffer. Null, writing nothing, for a null buffer or another radix. The buffer
// needs room for 66 characters in radix 2 and 21 in radix 10.
char *Int64ToText(int64_t value, char *buffer, int radix);
