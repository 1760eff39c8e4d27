#include "script/source_doc.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

SourceDocPos At(const char *text, const char *file = "") {
  return SourceDocPos(SourceDoc(RefString(file), RefString(text)));
}

TEST(SourceDocPosTest, EmptyDocumentReadsNul) {
  SourceDocPos pos = At("");
  EXPECT_EQ(pos.GetChar(), 0);
  EXPECT_EQ(pos.line, 1);
  pos.SkipWhiteSpace();
  EXPECT_EQ(pos.offset, 0);
  EXPECT_EQ(pos.line, 1);
  EXPECT_EQ(pos.PeekIdentifier().GetLength(), 0);
  float number = 0;
  EXPECT_FALSE(pos.ReadNumber(number));
  SourceDocPos defaulted;
  EXPECT_EQ(defaulted.GetChar(), 0);
  EXPECT_EQ(defaulted.line, 1);
}

TEST(SourceDocPosTest, SkipWhiteSpaceCountsLinesAndReadsMarkers) {
  struct Case {
    const char *text;
    int32_t offset; // where the reader stops
    int32_t line;
    const char *file;
  } cases[] = {
      {"a\n\n  b", 5, 3, ""}, // read from after the a
      {"\r\n\t\v\f x", 6, 2, ""},
      {"#line 40 \"x.sqf\" 2\nfoo", 19, 40, "x.sqf"},
      {"  #line 7 \"\"\nfoo", 13, 7, ""},
      {"#line40 \"x.sqf\"\nfoo", 0, 1, ""},          // no blank after #line: no marker
      {"#line 40 x.sqf\nfoo", 0, 1, ""},             // no quote
      {"#line 40 \"x.sqf\nfoo", 0, 1, ""},           // no closing quote
      {"#line 40 \"x.sqf\"", 0, 1, ""},              // no line feed
      {"#line \"x.sqf\"\nfoo", 0, 1, ""},            // no digits
      {"#line 4x \"x.sqf\"\nfoo", 0, 1, ""},         // digits not followed by a blank
      {"#line 2147483648 \"x.sqf\"\nfoo", 0, 1, ""}, // beyond 2^31 - 1
      {"#line 2147483647 \"x.sqf\"\nfoo", 25, 2147483647, "x.sqf"},
      {"#LINE 4 \"x.sqf\"\nfoo", 0, 1, ""}, // exact case only
      {"#line 3 \"a\"\n#line 9 \"b\"\n\nz", 25, 10, "b"},
      {"\x80 a", 0, 1, ""}, // bytes above 0x7f are no blanks
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    SourceDocPos pos = At(c.text, "");
    if (c.text[0] == 'a')
      pos.Advance(1);
    pos.SkipWhiteSpace();
    EXPECT_EQ(pos.offset, c.offset);
    EXPECT_EQ(pos.line, c.line);
    EXPECT_STREQ(pos.fileName, c.file);
  }
}

TEST(SourceDocPosTest, RejectedMarkerChangesNothing) {
  SourceDocPos pos = At("#line 12 \"m.sqf\"", "orig.sqf");
  pos.line = 5;
  EXPECT_FALSE(pos.ReadLineDirective());
  EXPECT_EQ(pos.offset, 0);
  EXPECT_EQ(pos.line, 5);
  EXPECT_STREQ(pos.fileName, "orig.sqf");
}

TEST(SourceDocPosTest, MarkerKeepsTheSameFileNameString) {
  SourceDocPos pos = At("#line 3 \"a.sqf\"\n#line 9 \"a.sqf\"\nx", "a.sqf");
  RefStringBlock *block = pos.fileName.GetBlock();
  pos.SkipWhiteSpace();
  EXPECT_EQ(pos.line, 9);
  EXPECT_EQ(pos.fileName.GetBlock(), block);
}

TEST(SourceDocPosTest, PeekIdentifierAndChars) {
  SourceDocPos pos = At("_abc9 + x");
  EXPECT_STREQ(pos.PeekIdentifier(), "_abc9");
  EXPECT_EQ(pos.PeekIdentifierLength(), 5);
  EXPECT_EQ(pos.offset, 0);
  char buffer[3];
  pos.Advance(6);
  EXPECT_EQ(pos.PeekChars(buffer, 2), 1); // stops before the blank
  EXPECT_STREQ(buffer, "+");
  SourceDocPos pair = At(">=1");
  EXPECT_EQ(pair.PeekChars(buffer, 2), 2);
  EXPECT_STREQ(buffer, ">=");
  SourceDocPos end = At("");
  EXPECT_EQ(end.PeekChars(buffer, 2), 0);
  EXPECT_STREQ(buffer, "");
  SourceDocPos high = At("\xe4x");
  EXPECT_EQ(high.PeekIdentifierLength(), 0);
}

TEST(SourceDocPosTest, Numbers) {
  struct Case {
    const char *text;
    bool read;
    float value;
    int32_t offset;
  } cases[] = {
      {"0x1F", true, 31.0f, 4},
      {"0xFFFFFFFF", true, -1.0f, 10},
      {"0x80000000", true, -2147483648.0f, 10},
      {"0x123456789", true, float(int32_t(0x23456789)), 11}, // wraps in 32 bits
      {"$ff", true, 255.0f, 3},
      {"$FFz", true, 255.0f, 3},
      {"0xg", false, 0.0f, 0},
      {"$g", false, 0.0f, 0},
      {"1.5e2", true, 150.0f, 5},
      {".5;", true, 0.5f, 2},
      {"0X1F", true, 31.0f, 4}, // a hexadecimal float of the C library
      {"12abc", true, 12.0f, 2},
      {"1e40", true, INFINITY, 4},
      {".", false, 0.0f, 0},
      {"#", false, 0.0f, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    SourceDocPos pos = At(c.text);
    float value = 0.0f;
    EXPECT_EQ(pos.ReadNumber(value), c.read);
    if (c.read) {
      EXPECT_EQ(value, c.value);
    }
    EXPECT_EQ(pos.offset, c.offset);
  }
}

TEST(SourceDocPosTest, QuotedTexts) {
  struct Case {
    const char *text;
    bool read;
    const char *value;
    int32_t offset;
    int32_t line;
    const char *file;
  } cases[] = {
      {"'it''s' x", true, "it's", 7, 1, ""},
      {"\"a\"\"b\"", true, "a\"b", 6, 1, ""},
      {"\"\"", true, "", 2, 1, ""},
      {"''''", true, "'", 4, 1, ""},
      {"\"a'b\"", true, "a'b", 5, 1, ""},
      {"\"a\nb\"", true, "a\nb", 5, 2, ""},
      {"\"a#b\"", true, "a#b", 5, 1, ""},
      {"\"a\n#line 30 \"q.sqf\"\nb\"", true, "a\nb", 22, 30, "q.sqf"},
      {"\"abc", false, "abc", 4, 1, ""},
      {"\"", false, "", 1, 1, ""},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    SourceDocPos pos = At(c.text);
    RefString value;
    EXPECT_EQ(pos.ReadString(value), c.read);
    EXPECT_STREQ(value, c.value);
    EXPECT_EQ(pos.offset, c.offset);
    EXPECT_EQ(pos.line, c.line);
    EXPECT_STREQ(pos.fileName, c.file);
  }
}

TEST(SourceDocPosTest, SingleSegmentTextIsOneAllocationOfTheRightText) {
  // The one-segment path builds the result straight from the source.
  SourceDocPos pos = At("\"hello\" rest");
  RefString value;
  ASSERT_TRUE(pos.ReadString(value));
  EXPECT_EQ(value.GetLength(), 5);
  EXPECT_EQ(value.GetRefCount(), 1);
}

TEST(SourceDocPosTest, Blocks) {
  struct Case {
    const char *text; // read from after the opening brace
    bool read;
    const char *value;
    int32_t offset;
    int32_t line;
  } cases[] = {
      {"a = \"}\"; {b} } tail", true, "a = \"}\"; {b} ", 14, 1},
      {"'}' '{' }", true, "'}' '{' ", 9, 1},
      {"x\n{\n}\n}", true, "x\n{\n}\n", 7, 4},
      {"a\n#line 50 \"b.sqf\"\nc}", true, "a\nc", 21, 50},
      {"\"s\n#line 9 \"t\"\nu\"}", true, "\"s\nu\"", 18, 9},
      {"a # b}", true, "a # b", 6, 1},
      {"", false, "", 0, 1},
      {"{}", false, "{}", 2, 1},
      {"\"}", false, "\"}", 2, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    SourceDocPos pos = At(c.text);
    RefString value;
    EXPECT_EQ(pos.ReadBlock(value), c.read);
    if (c.read) {
      EXPECT_STREQ(value, c.value);
    }
    EXPECT_EQ(pos.offset, c.offset);
    EXPECT_EQ(pos.line, c.line);
  }
}

} // namespace
