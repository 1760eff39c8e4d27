#include "core/log/text_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "core/containers/ref_string.h"
#include "testing/recording_log.h"

namespace {

using testkit::LogChannel;
using testkit::RecordingLog;

constexpr wchar_t Untouched = wchar_t(0x5A5A5A5A);

std::vector<uint32_t> Units(const std::vector<wchar_t> &wide, size_t count) {
  std::vector<uint32_t> units;
  for (size_t i = 0; i < count && i < wide.size(); ++i)
    units.push_back(uint32_t(wide[i]));
  return units;
}

TEST(ConvertMultiByteToWideTest, Utf8KnownAnswers) {
  struct Case {
    const char *name;
    std::string bytes;
    int32_t length; // -1: up to and including the terminator
    int32_t capacity;
    std::vector<uint32_t> stored;
    int32_t answer;
  };
  const Case cases[] = {
      {"letter and terminator", "A", -1, 8, {0x41, 0}, 2},
      {"euro sign", "\xE2\x82\xAC", 3, 8, {0x20AC}, 1},
      {"cut two-byte lead at the end", "a\xC3", 2, 8, {0x61, 0xFFFFFFC3}, 2},
      {"cut three-byte lead", "\xE2\x82", 2, 8, {0xFFFFFFE2, 0xFFFFFF82}, 2},
      {"stray continuation", "\x80", 1, 8, {0xFFFFFF80}, 1},
      {"0xFF starts nothing", "\xFF", 1, 8, {0xFFFFFFFF}, 1},
      {"continuation bytes are not checked", "\xC3\x41", 2, 8, {0xC1}, 1},
      {"six bytes", "\xFC\x84\x80\x80\x80\x80", 6, 8, {0x04000000}, 1},
      {"five bytes", "\xF8\x88\x80\x80\x80", 5, 8, {0x200000}, 1},
      {"four bytes", "\xF0\x9F\x98\x80", 4, 8, {0x1F600}, 1},
      {"zero inside the length", std::string("a\0b", 3), 3, 8, {0x61, 0, 0x62}, 3},
      {"capacity cuts the stores, not the answer",
       "\xE2\x82\xAC"
       "AB",
       5,
       2,
       {0x20AC, 0x41},
       3},
      {"empty length", "abc", 0, 8, {}, 0},
      {"terminator only", "", -1, 8, {0}, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ConvertMultiByteToWide(CodePageUTF8, 0, c.bytes.data(), c.length, nullptr, 0),
              c.answer);
    std::vector<wchar_t> wide(size_t(c.capacity) + 1, Untouched);
    EXPECT_EQ(
        ConvertMultiByteToWide(CodePageUTF8, 0, c.bytes.data(), c.length, wide.data(), c.capacity),
        c.answer);
    EXPECT_EQ(Units(wide, c.stored.size()), c.stored);
    // Nothing is written at or beyond the capacity, nor beyond the units produced.
    for (size_t i = c.stored.size(); i < wide.size(); ++i)
      EXPECT_EQ(wide[i], Untouched) << "unit " << i;
  }
}

TEST(ConvertWideToMultiByteTest, Utf8KnownAnswers) {
  struct Case {
    uint32_t unit;
    std::string bytes;
  };
  const Case cases[] = {
      {0x41, "A"},
      {0x7F, "\x7F"},
      {0x80, "\xC2\x80"},
      {0x7FF, "\xDF\xBF"},
      {0x800, "\xE0\xA0\x80"},
      {0x20AC, "\xE2\x82\xAC"},
      {0xD800, "\xED\xA0\x80"},
      {0xFFFF, "\xEF\xBF\xBF"},
      {0x10000, "\xF0\x90\x80\x80"},
      {0x10FFFF, "\xF4\x8F\xBF\xBF"},
      {0x1FFFFF, "\xF7\xBF\xBF\xBF"},
      {0x200000, "\xF8\x88\x80\x80\x80"},
      {0x3FFFFFF, "\xFB\xBF\xBF\xBF\xBF"},
      {0x04000000, "\xFC\x84\x80\x80\x80\x80"},
      {0x7FFFFFFF, "\xFD\xBF\xBF\xBF\xBF\xBF"},
      // Read unsigned; the six-byte lead keeps one bit, so bit 31 is lost.
      {0xFFFFFF80, "\xFD\xBF\xBF\xBF\xBE\x80"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.unit);
    const wchar_t unit = wchar_t(c.unit);
    char bytes[8];
    std::fill(std::begin(bytes), std::end(bytes), '#');
    EXPECT_EQ(ConvertWideToMultiByte(CodePageUTF8, 0, &unit, 1, nullptr, 0),
              int32_t(c.bytes.size()));
    ASSERT_EQ(ConvertWideToMultiByte(CodePageUTF8, 0, &unit, 1, bytes, 8), int32_t(c.bytes.size()));
    EXPECT_EQ(std::string(bytes, c.bytes.size()), c.bytes);
    EXPECT_EQ(bytes[c.bytes.size()], '#');
  }

  // A buffer too small cuts the sequence in the middle and still tells the full size.
  const wchar_t euro = 0x20AC;
  char two[3] = {'#', '#', '#'};
  EXPECT_EQ(ConvertWideToMultiByte(CodePageUTF8, 0, &euro, 1, two, 2), 3);
  EXPECT_EQ(std::string(two, 3), "\xE2\x82#");

  // Length -1 converts up to and including the terminator.
  char text[8];
  EXPECT_EQ(ConvertWideToMultiByte(CodePageUTF8, 0, L"a\x20AC", -1, text, 8), 5);
  EXPECT_EQ(std::string(text, 5), std::string("a\xE2\x82\xAC\0", 5));
  EXPECT_EQ(ConvertWideToMultiByte(CodePageUTF8, 0, L"abc", 0, text, 8), 0);
  EXPECT_EQ(ConvertWideToMultiByte(CodePageUTF8, 0, nullptr, -1, text, 8), 0);
  EXPECT_EQ(ConvertMultiByteToWide(CodePageUTF8, 0, nullptr, -1, nullptr, 0), 0);
}

TEST(TextConversionTest, EveryCodePointRoundTripsThroughUtf8) {
  std::vector<wchar_t> all;
  int64_t expectedBytes = 0;
  for (uint32_t u = 0; u <= 0x10FFFF; ++u) {
    if (u >= 0xD800 && u <= 0xDFFF)
      continue;
    all.push_back(wchar_t(u));
    expectedBytes += u < 0x80 ? 1 : u < 0x800 ? 2 : u < 0x10000 ? 3 : 4;
  }
  const int32_t count = int32_t(all.size());
  const int32_t bytes = ConvertWideToMultiByte(CodePageUTF8, 0, all.data(), count, nullptr, 0);
  ASSERT_EQ(bytes, expectedBytes);
  std::string utf8(size_t(bytes), '\0');
  ASSERT_EQ(ConvertWideToMultiByte(CodePageUTF8, 0, all.data(), count, utf8.data(), bytes), bytes);

  ASSERT_EQ(ConvertMultiByteToWide(CodePageUTF8, 0, utf8.data(), bytes, nullptr, 0), count);
  std::vector<wchar_t> back(all.size());
  ASSERT_EQ(ConvertMultiByteToWide(CodePageUTF8, 0, utf8.data(), bytes, back.data(), count), count);
  for (size_t i = 0; i < all.size(); ++i)
    ASSERT_EQ(uint32_t(back[i]), uint32_t(all[i])) << "unit " << i;
}

TEST(TextConversionTest, UndefinedCodePageIsReportedAndConvertsNothing) {
  RecordingLog log;
  wchar_t wide[4] = {Untouched, Untouched, Untouched, Untouched};
  EXPECT_EQ(ConvertMultiByteToWide(1252, 0, "abc", -1, wide, 4), 0);
  EXPECT_EQ(wide[0], Untouched);
  char bytes[4] = {'#', '#', '#', '#'};
  EXPECT_EQ(ConvertWideToMultiByte(-1, 0, L"abc", -1, bytes, 4), 0);
  EXPECT_EQ(bytes[0], '#');
  const std::vector<testkit::LogEntry> entries = log.Entries();
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].channel, LogChannel::Report);
  EXPECT_EQ(entries[0].format, "Character code page not defined: %d");
  EXPECT_EQ(entries[0].text, "Character code page not defined: 1252");
  EXPECT_EQ(entries[1].text, "Character code page not defined: -1");
}

// The C library's conversions in the "C" locale the test process runs in.
TEST(TextConversionTest, CodePageZeroUsesTheCLibrary) {
  EXPECT_EQ(ConvertMultiByteToWide(CodePageCLibrary, 0, "abc", -1, nullptr, 0), 4);
  wchar_t wide[6] = {Untouched, Untouched, Untouched, Untouched, Untouched, Untouched};
  EXPECT_EQ(ConvertMultiByteToWide(CodePageCLibrary, 0, "abc", -1, wide, 6), 4);
  EXPECT_EQ(Units(std::vector<wchar_t>(wide, wide + 4), 4),
            (std::vector<uint32_t>{'a', 'b', 'c', 0}));
  // A result that fills the capacity is not terminated and is the answer itself.
  std::fill(std::begin(wide), std::end(wide), Untouched);
  EXPECT_EQ(ConvertMultiByteToWide(CodePageCLibrary, 0, "abc", -1, wide, 3), 3);
  EXPECT_EQ(wide[3], Untouched);
  EXPECT_EQ(ConvertMultiByteToWide(CodePageCLibrary, 0, "", -1, wide, 6), 0);
  // The source length bounds the read: these two bytes have no terminator.
  const char unterminated[2] = {'x', 'y'};
  EXPECT_EQ(ConvertMultiByteToWide(CodePageCLibrary, 0, unterminated, 2, wide, 6), 3);
  EXPECT_EQ(wide[1], L'y');
  EXPECT_EQ(wide[2], 0);

  EXPECT_EQ(ConvertWideToMultiByte(CodePageCLibrary, 0, L"abc", -1, nullptr, 0), 4);
  char bytes[6] = {'#', '#', '#', '#', '#', '#'};
  EXPECT_EQ(ConvertWideToMultiByte(CodePageCLibrary, 0, L"abc", -1, bytes, 6), 4);
  EXPECT_STREQ(bytes, "abc");
  std::fill(std::begin(bytes), std::end(bytes), '#');
  EXPECT_EQ(ConvertWideToMultiByte(CodePageCLibrary, 0, L"abc", -1, bytes, 2), 2);
  EXPECT_EQ(std::string(bytes, 3), "ab#");
  const wchar_t wideUnterminated[2] = {L'p', L'q'};
  EXPECT_EQ(ConvertWideToMultiByte(CodePageCLibrary, 0, wideUnterminated, 2, bytes, 6), 3);
  EXPECT_STREQ(bytes, "pq");
}

TEST(ConvertUTF16ToUTF8Test, UnitsAndSurrogatesEachGiveTheirOwnBytes) {
  // "A", U+00E9, U+20AC, then U+1F600 as a surrogate pair, little-endian, plus one odd byte.
  const uint8_t source[] = {0x41, 0x00, 0xE9, 0x00, 0xAC, 0x20, 0x3D, 0xD8, 0x00, 0xDE, 0x7A};
  const std::string expected = "A\xC3\xA9\xE2\x82\xAC\xED\xA0\xBD\xED\xB8\x80";
  EXPECT_EQ(ConvertUTF16ToUTF8(source, sizeof(source), nullptr, 0), int32_t(expected.size()));
  char bytes[16];
  std::fill(std::begin(bytes), std::end(bytes), '#');
  ASSERT_EQ(ConvertUTF16ToUTF8(source, sizeof(source), bytes, 16), int32_t(expected.size()));
  EXPECT_EQ(std::string(bytes, expected.size()), expected);
  EXPECT_EQ(bytes[expected.size()], '#');
  // Cut in the middle of the euro sign.
  std::fill(std::begin(bytes), std::end(bytes), '#');
  EXPECT_EQ(ConvertUTF16ToUTF8(source, sizeof(source), bytes, 5), int32_t(expected.size()));
  EXPECT_EQ(std::string(bytes, 6), "A\xC3\xA9\xE2\x82#");
  EXPECT_EQ(ConvertUTF16ToUTF8(source, 1, bytes, 16), 0);
  EXPECT_EQ(ConvertUTF16ToUTF8(source, -4, bytes, 16), 0);
}

TEST(IsLowerCaseTest, OnlyTheLettersAToZCount) {
  struct Case {
    const char *text;
    bool lower;
  };
  const Case cases[] = {
      {nullptr, true}, {"config.bin", true}, {"Config.bin", false},  {"\xC4x", true},
      {"abcZ", false}, {"@[`{", true},       {"data\\A.pbo", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    EXPECT_EQ(IsLowerCase(RefString(c.text)), c.lower);
  }
}

struct SizeCase {
  uint32_t size;
  const char *text;
};

const SizeCase SizeCases[] = {
    {0, "0 B"},
    {999, "999 B"},
    {1000, "1.0 KB"},
    {1280, "1.2 KB"}, // 1.25 exactly: rounds to even as printf does
    {9727, "9.5 KB"},
    {9728, "10 KB"},
    {1023487, "999 KB"},
    {1023488, "1.0 MB"},
    {9961471, "9.5 MB"},
    {9961472, "10 MB"},
    {1048051680, "999 MB"},
    {1048051711, "999 MB"},
    {1048051712, "1.0 GB"},
    {4294967295u, "4.0 GB"},
};

void ExpectSizeTexts() {
  for (const SizeCase &c : SizeCases) {
    SCOPED_TRACE(c.size);
    EXPECT_STREQ(FormatSize(c.size).Data(), c.text);
  }
}

TEST(FormatSizeTest, ThresholdsAndUnits) { ExpectSizeTexts(); }

TEST(FormatSizeTest, AgreesWithPrintfInTheCLocale) {
  const uint32_t seed = 31337;
  std::mt19937 random(seed);
  for (int i = 0; i < 20000; ++i) {
    // Spread over every magnitude.
    const uint32_t size = uint32_t(random() >> (random() % 32));
    char expected[64];
    const double count = size;
    if (size <= 999)
      snprintf(expected, sizeof(expected), "%d B", int(size));
    else if (size <= 9727)
      snprintf(expected, sizeof(expected), "%.1f KB", count / 1024);
    else if (size <= 1023487)
      snprintf(expected, sizeof(expected), "%.0f KB", count / 1024);
    else if (size <= 9961471)
      snprintf(expected, sizeof(expected), "%.1f MB", count / 1048576);
    else if (size <= 1048051711)
      snprintf(expected, sizeof(expected), "%.0f MB", count / 1048576);
    else
      snprintf(expected, sizeof(expected), "%.1f GB", count / 1073741824);
    ASSERT_STREQ(FormatSize(size).Data(), expected) << size << ", seed " << seed;
  }
}

TEST(FormatSizeTest, DecimalPointIgnoresTheProcessLocale) {
  const char *candidates[] = {"de_DE.UTF-8", "de_DE.utf8",  "fr_FR.UTF-8", "fr_FR.utf8",
                              "ru_RU.UTF-8", "nl_NL.UTF-8", "it_IT.UTF-8", "es_ES.UTF-8",
                              "pt_BR.UTF-8", "de_DE",       "fr_FR"};
  const std::string previous = setlocale(LC_ALL, nullptr);
  const char *chosen = nullptr;
  for (const char *name : candidates) {
    if (setlocale(LC_ALL, name) && localeconv()->decimal_point[0] == ',') {
      chosen = name;
      break;
    }
  }
  if (!chosen) {
    setlocale(LC_ALL, previous.c_str());
    GTEST_SKIP() << "no locale with a decimal comma is installed";
  }
  SCOPED_TRACE(chosen);
  ExpectSizeTexts();
  setlocale(LC_ALL, previous.c_str());
}

} // namespace
