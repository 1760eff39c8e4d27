// Conversions between 8-bit text (UTF-8 wherever it is not plain ASCII) and the platform's
// 32-bit wide characters, in the calling convention of a code-page interface; 16-bit text from
// files to UTF-8; the lower-case test for names; the short text of a byte count. No state:
// every function may run on any thread.
#pragma once

#include <cstdint>

class RefString;

// Code pages: 65001 is UTF-8; 0 is the C library's current multibyte encoding.
constexpr int32_t CodePageUTF8 = 65001;
constexpr int32_t CodePageCLibrary = 0;

// Converts `sourceLength` bytes (negative: up to and including the terminator) into wide units.
// Answers the number of units the whole source gives; only those below `capacity` are stored
// (none with a null destination), so callers ask once with null and 0, then convert. UTF-8
// never fails: continuation bytes are not checked, and a stray or cut lead byte becomes one
// unit holding its sign-extended value. An undefined code page reports "Character code page
// not defined: %d" and answers 0. The flags are ignored.
int32_t ConvertMultiByteToWide(int32_t codePage, uint32_t flags, const char *source,
                               int32_t sourceLength, wchar_t *destination, int32_t capacity);

// Converts `sourceLength` wide units (negative: up to and including the terminator) into bytes,
// read as unsigned numbers (up to six UTF-8 bytes each). Answers the number of bytes the whole
// source needs; only those below `capacity` are stored, so a sequence may be cut in the middle.
// Other code pages as above.
int32_t ConvertWideToMultiByte(int32_t codePage, uint32_t flags, const wchar_t *source,
                               int32_t sourceLength, char *destination, int32_t capacity);

// Converts 16-bit little-endian units (`sourceSize` bytes, read in pairs) into UTF-8; each unit
// gives one to three bytes, surrogates each on their own. Answers the total number of bytes;
// only those below `capacity` are stored.
int32_t ConvertUTF16ToUTF8(const void *source, int32_t sourceSize, char *destination,
                           int32_t capacity);

// True when the text holds no letter A to Z (the null string counts as lower case).
bool IsLowerCase(const RefString &text);

// A byte count as "999 B", "9.5 KB", "10 KB", "1.0 MB", "10 MB" or "4.0 GB": never 1000 of a unit
// or 10.0. The decimal point is "." whatever the locale.
RefString FormatSize(uint32_t size);
