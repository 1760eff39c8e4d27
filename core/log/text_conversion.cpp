#include "core/log/text_conversion.h"

#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "core/containers/ref_string.h"
#include "core/log/frame_functions.h"

namespace {

int32_t ClampCount(int64_t count) { return count > INT32_MAX ? INT32_MAX : int32_t(count); }

int32_t UndefinedCodePage(int32_t codePage) {
  ReportLog("Character code page not defined: %d", codePage);
  return 0;
}

// The UTF-8 sequence length a lead byte announces and the payload bits it carries; 0 for a
// byte that starts no sequence (a continuation byte, 0xFE, 0xFF).
struct Lead {
  int32_t length;
  uint32_t bits;
};

Lead ReadLead(uint8_t byte) {
  if (byte < 0x80)
    return {1, byte};
  if ((byte & 0xE0) == 0xC0)
    return {2, byte & 0x1Fu};
  if ((byte & 0xF0) == 0xE0)
    return {3, byte & 0x0Fu};
  if ((byte & 0xF8) == 0xF0)
    return {4, byte & 0x07u};
  if ((byte & 0xFC) == 0xF8)
    return {5, byte & 0x03u};
  if ((byte & 0xFE) == 0xFC)
    return {6, byte & 0x01u};
  return {0, 0};
}

int32_t UTF8ToWide(const char *source, int32_t sourceLength, wchar_t *destination,
                   int32_t capacity) {
  if (sourceLength < 0)
    sourceLength = ClampCount(int64_t(strlen(source)) + 1);
  if (sourceLength <= 0)
    return 0;
  if (!destination || capacity < 0)
    capacity = 0;
  int32_t count = 0;
  for (int32_t at = 0; at < sourceLength;) {
    const uint8_t byte = uint8_t(source[at]);
    const Lead lead = ReadLead(byte);
    uint32_t unit;
    if (lead.length >= 1 && lead.length <= sourceLength - at) {
      unit = lead.bits;
      for (int32_t k = 1; k < lead.length; ++k)
        unit = unit << 6 | (uint8_t(source[at + k]) & 0x3Fu);
      at += lead.length;
    } else {
      // A stray byte or a sequence cut by the end: the byte itself, sign-extended.
      unit = uint32_t(int32_t(int8_t(byte)));
      ++at;
    }
    if (count < capacity)
      destination[count] = wchar_t(unit);
    ++count;
  }
  return count;
}

int32_t WideToUTF8(const wchar_t *source, int32_t sourceLength, char *destination,
                   int32_t capacity) {
  if (sourceLength < 0)
    sourceLength = ClampCount(int64_t(wcslen(source)) + 1);
  if (sourceLength <= 0)
    return 0;
  if (!destination || capacity < 0)
    capacity = 0;
  int64_t count = 0;
  auto put = [&](uint32_t byte) {
    if (count < capacity)
      destination[count] = char(byte);
    ++count;
  };
  for (int32_t i = 0; i < sourceLength; ++i) {
    const uint32_t u = uint32_t(source[i]);
    if (u <= 0x7F) {
      put(u);
      continue;
    }
    // Number of continuation bytes, the lead's prefix and how many payload bits it keeps.
    int32_t continuations;
    uint32_t prefix, leadMask;
    if (u <= 0x7FF)
      continuations = 1, prefix = 0xC0, leadMask = 0x1F;
    else if (u <= 0xFFFF)
      continuations = 2, prefix = 0xE0, leadMask = 0x0F;
    else if (u <= 0x1FFFFF)
      continuations = 3, prefix = 0xF0, leadMask = 0x07;
    else if (u <= 0x3FFFFFF)
      continuations = 4, prefix = 0xF8, leadMask = 0x03;
    else
      continuations = 5, prefix = 0xFC, leadMask = 0x01;
    put(prefix | ((u >> (6 * continuations)) & leadMask));
    for (int32_t k = continuations - 1; k >= 0; --k)
      put(0x80 | ((u >> (6 * k)) & 0x3F));
  }
  return ClampCount(count);
}

// The answer of the C library conversions: a result below the capacity gets a terminating
// zero (when there is a destination) and counts it.
int32_t CLibraryAnswer(size_t result, bool hasDestination, int32_t capacity, auto terminate) {
  if (result == size_t(-1))
    return -1;
  if (result == 0)
    return 0;
  const int32_t count =
      ClampCount(int64_t(result > size_t(INT32_MAX) ? size_t(INT32_MAX) : result));
  if (hasDestination && count >= capacity)
    return count;
  if (hasDestination)
    terminate(count);
  return ClampCount(int64_t(count) + 1);
}

// The source length bounds the read (negative: up to and including the terminator), so an
// unterminated source is never read past its end.
size_t SourceLimit(const char *source, int32_t sourceLength) {
  return sourceLength < 0 ? strlen(source) + 1 : size_t(sourceLength);
}

size_t SourceLimit(const wchar_t *source, int32_t sourceLength) {
  return sourceLength < 0 ? wcslen(source) + 1 : size_t(sourceLength);
}

} // namespace

int32_t ConvertMultiByteToWide(int32_t codePage, uint32_t, const char *source, int32_t sourceLength,
                               wchar_t *destination, int32_t capacity) {
  if (codePage != CodePageUTF8 && codePage != CodePageCLibrary)
    return UndefinedCodePage(codePage);
  if (!source)
    return 0;
  if (codePage == CodePageUTF8)
    return UTF8ToWide(source, sourceLength, destination, capacity);
  const size_t room = destination && capacity > 0 ? size_t(capacity) : 0;
  mbstate_t state{};
  const char *read = source;
  const size_t result =
      mbsnrtowcs(destination, &read, SourceLimit(source, sourceLength), room, &state);
  return CLibraryAnswer(result, destination != nullptr, capacity,
                        [&](int32_t count) { destination[count] = 0; });
}

int32_t ConvertWideToMultiByte(int32_t codePage, uint32_t, const wchar_t *source,
                               int32_t sourceLength, char *destination, int32_t capacity) {
  if (codePage != CodePageUTF8 && codePage != CodePageCLibrary)
    return UndefinedCodePage(codePage);
  if (!source)
    return 0;
  if (codePage == CodePageUTF8)
    return WideToUTF8(source, sourceLength, destination, capacity);
  const size_t room = destination && capacity > 0 ? size_t(capacity) : 0;
  mbstate_t state{};
  const wchar_t *read = source;
  const size_t result =
      wcsnrtombs(destination, &read, SourceLimit(source, sourceLength), room, &state);
  return CLibraryAnswer(result, destination != nullptr, capacity,
                        [&](int32_t count) { destination[count] = 0; });
}

int32_t ConvertUTF16ToUTF8(const void *source, int32_t sourceSize, char *destination,
                           int32_t capacity) {
  if (!source || sourceSize < 2)
    return 0;
  if (!destination || capacity < 0)
    capacity = 0;
  const uint8_t *bytes = static_cast<const uint8_t *>(source);
  int64_t count = 0;
  auto put = [&](uint32_t byte) {
    if (count < capacity)
      destination[count] = char(byte);
    ++count;
  };
  for (int32_t i = 0; i < sourceSize / 2; ++i) {
    const uint32_t u = uint32_t(bytes[2 * i]) | uint32_t(bytes[2 * i + 1]) << 8;
    if (u < 0x80) {
      put(u);
    } else if (u < 0x800) {
      put(0xC0 | u >> 6);
      put(0x80 | (u & 0x3F));
    } else {
      put(0xE0 | u >> 12);
      put(0x80 | ((u >> 6) & 0x3F));
      put(0x80 | (u & 0x3F));
    }
  }
  return ClampCount(count);
}

bool IsLowerCase(const RefString &text) {
  for (const char *c = text.Data(); *c; ++c)
    if (*c >= 'A' && *c <= 'Z')
      return false;
  return true;
}

namespace {

// The value with a fixed number of decimals and the unit; to_chars writes "." in every locale.
RefString FormatUnits(double value, int precision, const char *unit) {
  char number[64];
  const std::to_chars_result written = std::to_chars(number, number + sizeof(number) - 1, value,
                                                     std::chars_format::fixed, precision);
  *written.ptr = 0;
  return FormatString("%s %s", number, unit);
}

} // namespace

RefString FormatSize(uint32_t size) {
  // Each threshold is the largest count that still prints below 9.5 or 999.5 of its unit. The
  // count is scaled in double: as a float it would round above 2^24 and 1,048,051,711 would
  // print as 1000 MB.
  if (size <= 999)
    return FormatString("%d B", int32_t(size));
  const double count = size;
  if (size <= 9727)
    return FormatUnits(count * 0x1p-10f, 1, "KB");
  if (size <= 1023487)
    return FormatUnits(count * 0x1p-10f, 0, "KB");
  if (size <= 9961471)
    return FormatUnits(count * 0x1p-20f, 1, "MB");
  if (size <= 1048051711)
    return FormatUnits(count * 0x1p-20f, 0, "MB");
  return FormatUnits(count * 0x1p-30f, 1, "GB");
}
