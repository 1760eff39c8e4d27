#include "core/containers/ref_string.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/log/frame_functions.h"
#include "core/log/frame_functions_testing.h"
#include "testing/counting_allocator.h"

namespace {

TEST(RefString, EmptyTextsAreTheNullString) {
  testkit::CountingAllocator counting;
  struct Case {
    const char *name;
    RefString value;
  } cases[] = {
      {"default", RefString()},
      {"null text", RefString(nullptr)},
      {"empty text", RefString("")},
      {"zero characters", RefString("abc", 0)},
      {"negative count", RefString("abc", -3)},
      {"prefix of empty", RefString("", 5)},
      {"null prefix", RefString(nullptr, 5)},
      {"two empty joined", RefString("") + RefString()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(c.value.IsNull());
    EXPECT_STREQ(c.value.Data(), "");
    EXPECT_NE(c.value.Data(), nullptr);
    EXPECT_EQ(c.value.GetLength(), 0);
    EXPECT_EQ(c.value.GetRefCount(), 0);
  }
  EXPECT_EQ(counting.Allocations(), 0);
}

TEST(RefString, BlockHoldsCountSizeAndText) {
  testkit::CountingAllocator counting;
  {
    RefString text("abc");
    ASSERT_NE(text.GetBlock(), nullptr);
    EXPECT_EQ(text.GetBlock()->count, 1);
    EXPECT_EQ(text.GetBlock()->size, 4);
    EXPECT_STREQ(text, "abc");
    EXPECT_EQ(counting.BlockSize(text.GetBlock()), 12);

    RefString prefix("abcdef", 2);
    EXPECT_STREQ(prefix, "ab");
    EXPECT_EQ(prefix.GetBlock()->size, 3);
    EXPECT_EQ(prefix.GetLength(), 2);

    RefString joined = prefix + RefString();
    EXPECT_STREQ(joined, "ab");
    EXPECT_NE(joined.GetBlock(), prefix.GetBlock());
    EXPECT_EQ(joined.GetRefCount(), 1);
    EXPECT_STREQ(RefString("ab") + RefString("cd"), "abcd");
    EXPECT_EQ(counting.LiveBlocks(), 3);
  }
  EXPECT_EQ(counting.LiveBlocks(), 0);
  EXPECT_EQ(counting.Frees(), counting.Allocations());
}

TEST(RefString, CopiesShareOneBlockAndTheLastReleaseFreesIt) {
  testkit::CountingAllocator counting;
  RefString a("text");
  RefString b = a;
  RefString c;
  c = b;
  EXPECT_EQ(counting.Allocations(), 1);
  EXPECT_EQ(a.GetBlock(), c.GetBlock());
  EXPECT_EQ(a.GetRefCount(), 3);
  const RefString &same = c;
  c = same; // self-assignment keeps the block alive
  c.Assign(c.GetBlock());
  EXPECT_EQ(a.GetRefCount(), 3);
  RefString moved(std::move(b));
  EXPECT_TRUE(b.IsNull());
  EXPECT_EQ(a.GetRefCount(), 3);
  RefString fromBlock = RefString::FromBlock(a.GetBlock());
  EXPECT_EQ(a.GetRefCount(), 4);
  fromBlock.Release();
  moved.Release();
  c.Release();
  EXPECT_EQ(a.GetRefCount(), 1);
  EXPECT_EQ(counting.Frees(), 0);
  a = "other";
  EXPECT_EQ(counting.Frees(), 1);
  a.Release();
  a.Release(); // a null string releases nothing
  EXPECT_EQ(counting.Frees(), 2);
  EXPECT_EQ(counting.LiveBlocks(), 0);
}

// Answers each "%" with "<n>" and consumes one character when one follows; records where it
// was asked.
class RecordingArgs final : public ITextArgs {
public:
  explicit RecordingArgs(const char *text) : _text(text) {}
  RefString FormatArg(const char **position) override {
    offsets.push_back(*position - _text);
    char arg[16];
    snprintf(arg, sizeof arg, "<%zu>", offsets.size());
    if (**position)
      ++*position;
    return RefString(arg);
  }
  std::vector<ptrdiff_t> offsets;

private:
  const char *_text;
};

TEST(SubstituteArgs, PercentSignsAreArgumentsOrEscapes) {
  struct Case {
    const char *text;
    const char *expected;
    std::vector<ptrdiff_t> asked;
  } cases[] = {
      {"ab%%", "ab%", {}},
      {"a%b", "a<1>", {2}},
      {"a%", "a<1>", {2}},
      {"%1 and %2.", "<1> and <2>.", {1, 8}},
      {"%%%x%%", "%<1>%", {3}},
      {"plain", "plain", {}},
      {"", "", {}},
      {"%%", "%", {}},
  };
  testkit::CountingAllocator counting;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    RecordingArgs args(c.text);
    RefString result = SubstituteArgs(c.text, args);
    EXPECT_STREQ(result, c.expected);
    EXPECT_EQ(args.offsets, c.asked);
    EXPECT_EQ(result.IsNull(), *c.expected == 0);
    EXPECT_EQ(result.GetRefCount(), *c.expected ? 1 : 0);
  }
  // Every intermediate block and every argument went back.
  EXPECT_EQ(counting.LiveBlocks(), 0);
}

TEST(SubstituteArgs, TextWithoutPercentGivesANewBlock) {
  RefString text("no arguments");
  RecordingArgs args(text);
  RefString result = SubstituteArgs(text, args);
  EXPECT_STREQ(result, "no arguments");
  EXPECT_NE(result.GetBlock(), text.GetBlock());
  EXPECT_EQ(text.GetRefCount(), 1);
}

TEST(CStringHelpers, FoldOnlyAsciiLettersAndCompareSigned) {
  struct Case {
    const char *a;
    const char *b;
    int n; // -1: StrCmpI, else StrNICmp with this count
    int sign;
  } cases[] = {
      {"ABC", "abd", -1, -1},   {"abc", "ABC", -1, 0},    {"abc", "ab", -1, 1},
      {"", "", -1, 0},          {"ABCx", "abcy", 3, 0},   {"ABCx", "abcy", 4, -1},
      {"abc", "xyz", 0, 0},     {"abc", "xyz", -1, -1},   {"ab", "ABC", 10, -1},
      {"\xC4", "a", -1, -1}, // bytes above 127 are negative: below every ASCII byte
      {"\xC4", "\x01", -1, -1}, {"\xC4", "\xE4", -1, -1}, // no folding above 127
      {"[", "A", -1, -1},                                 // '[' (0x5B) against folded 'a' (0x61)
      {"_", "a", -1, -1},       {nullptr, "", -1, 0},     // a null text reads as ""
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message() << (c.a ? c.a : "(null)") << " vs " << c.b << " n=" << c.n);
    int result = c.n < 0 ? StrCmpI(c.a, c.b) : StrNICmp(c.a, c.b, c.n);
    EXPECT_EQ((result > 0) - (result < 0), c.sign);
    if (c.n < 0) {
      EXPECT_EQ(StrICmp(c.a, c.b), result);
    }
  }
  EXPECT_EQ(StrNICmp("abc", "xyz", -4), 0);
  EXPECT_EQ(StrCmpI("ABC", "abd"), 'c' - 'd');
}

TEST(CStringHelpers, EndsWithAndLower) {
  struct Case {
    const char *text;
    const char *suffix;
    bool expected;
  } cases[] = {
      {nullptr, "", true},   {nullptr, nullptr, true}, {"", nullptr, true},
      {nullptr, "a", false}, {"", "a", false},         {"abc", "bc", true},
      {"abc", "abc", true},  {"bc", "abc", false},     {"abc", "BC", false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(::testing::Message()
                 << (c.text ? c.text : "(null)") << " / " << (c.suffix ? c.suffix : "(null)"));
    EXPECT_EQ(StrEndsWith(c.text, c.suffix), c.expected);
  }

  char text[] = "AbC\xC4[Z]09";
  EXPECT_EQ(StrLwr(text), text);
  EXPECT_STREQ(text, "abc\xC4[z]09");
}

TEST(CStringHelpers, StrDupUsesTheCHeap) {
  testkit::CountingAllocator counting;
  EXPECT_EQ(StrDup(nullptr), nullptr);
  char *copy = StrDup("copy me");
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, "copy me");
  free(copy);
  EXPECT_EQ(counting.Allocations(), 0);
}

class FatalToStderr final : public AppFrameFunctions {
public:
  void FatalErrorMessage(const char *format, va_list args) override {
    vfprintf(stderr, format, args);
    fputc('\n', stderr);
  }
};

TEST(RefStringDeathTest, FailedAllocationIsFatal) {
  EXPECT_DEATH(
      {
        FatalToStderr sink;
        SetFrameFunctionsForTesting(&sink);
        testkit::CountingAllocator counting;
        counting.FailAllocations(true);
        RefString text("abc");
      },
      "Out of memory \\(12 bytes\\)");
}

} // namespace
