// Checks of printf templates that come from data (string tables, configuration files) against
// the arguments the caller passes with them; any thread.
#pragma once

// True when `format` holds exactly the conversions `kinds` lists, in that order ("%%" aside):
// 'f' a floating-point one (f F g G e E), 'd' a signed int one (d i), 'i' any int one (d i u o x
// X). Flags "-+ #0" and widths and precisions of at most three digits are allowed; a length
// modifier, '*', any other conversion or a template ending inside a conversion give false.
bool FormatTakesExactly(const char *format, const char *kinds);
