#include "settings/file_names.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Text(const RefString &text) { return text.IsNull() ? "(null)" : text.Data(); }

TEST(FileNames, EscapingTable) {
  struct Case {
    std::string plain;
    std::string encoded;
  } cases[] = {
      {"Player One.cfg", "Player%20One%2ecfg"},
      {"100%", "100%%"},
      {"\xE9t\xE9", "%e9t%e9"},
      {"AZaz09!#$&'()+,-=[]^_{}~@", "AZaz09!#$&'()+,-=[]^_{}~@"},
      {"a/b\\c:d*e?f\"g<h>i|j;k`l", "a%2fb%5cc%3ad%2ae%3ff%22g%3ch%3ei%7cj%3bk%60l"},
      {"\x01\x7f\x80\xff", "%01%7f%80%ff"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.plain);
    EXPECT_EQ(Text(EncodeFileName(c.plain.c_str())), c.encoded);
    EXPECT_EQ(Text(DecodeFileName(c.encoded.c_str())), c.plain);
  }
  EXPECT_TRUE(EncodeFileName("").IsNull());
  EXPECT_TRUE(EncodeFileName(nullptr).IsNull());
  EXPECT_TRUE(DecodeFileName("").IsNull());
}

TEST(FileNames, EncodingStopsAt4095Characters) {
  // 1,365 escapes of three characters fill 4,095; the next one no longer fits.
  EXPECT_EQ(Text(EncodeFileName(std::string(2000, ' ').c_str())), [] {
    std::string expected;
    for (int i = 0; i < 1365; ++i)
      expected += "%20";
    return expected;
  }());
  // After 4,093 plain characters an escape of three does not fit, "%%" does.
  std::string plain(4093, 'a');
  EXPECT_EQ(Text(EncodeFileName((plain + " ").c_str())), plain);
  EXPECT_EQ(Text(EncodeFileName((plain + "%x").c_str())), plain + "%%");
  EXPECT_EQ(Text(EncodeFileName((plain + "bcd").c_str())), plain + "bc");
}

TEST(FileNames, DecodingOddEscapesStaysInsideTheText) {
  struct Case {
    std::string encoded;
    std::string plain;
  } cases[] = {
      {"abc%", "abc%"},
      {"%4", "%4"},
      {"%zz", "%zz"},
      {"%4G", "%4G"},
      // Escapes hold lower-case digits only, as the encoder writes them.
      {"%4A", "%4A"},
      {"%4a%4b", "JK"},
      {"%41%42", "AB"},
      {"%%%41", "%A"},
      {"%%%", "%%"},
      {"%", "%"},
      // A zero byte would end the text early.
      {"%00x", "%00x"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.encoded);
    EXPECT_EQ(Text(DecodeFileName(c.encoded.c_str())), c.plain);
  }
  // A long text has no fixed area to overflow.
  std::string longText(10000, 'x');
  longText += "%7e%";
  EXPECT_EQ(Text(DecodeFileName(longText.c_str())), std::string(10000, 'x') + "~%");
}

TEST(FileNames, UserFolderHooks) {
  RefString name("Alpha");
  EXPECT_EQ(GetProfileFolderName(name).GetBlock(), name.GetBlock());
  EXPECT_STREQ(GetPlatformUserDirectory().Data(), ".");
  char buffer[8] = "zzzzzzz";
  EXPECT_FALSE(GetUserDirectoryBuf(buffer));
  EXPECT_STREQ(buffer, ".");
  SetProfilesDirectory("anything");
}

} // namespace
