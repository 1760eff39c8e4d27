#include "core/platform/wildcard.h"

#include <fnmatch.h>
#include <random>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(MatchWildcard, Table) {
  struct Case {
    const char *text;
    const char *pattern;
    bool match;
  } cases[] = {
      {"", "*", true},
      {"", "?", false},
      {"", "", true},
      {"", "**", true},
      {"a", "", false},
      {"*abc", "*", true},
      {"a*b", "a*", true}, // a "*" in the pattern is always a wildcard
      {"ABC", "a?c", true},
      {"abc", "A*C", true},
      {"abXYZc", "ab*c", true},
      {"abc", "ab*d", false},
      {"ab", "ab*", true},
      {"ab", "?", false},
      {"x.pbo", "*.PBO", true},
      {"x.pbo.bak", "*.pbo", false},
      {"aab", "*ab", true},
      {"mississippi", "*sip*", true},
      {"mississippi", "m*iss*ppi", true},
      {"mississippi", "m*iss*ppx", false},
      {"\xC4", "\xE4", false}, // only ASCII letters fold
      {"\xC4", "\xC4", true},
      {"\xC4x", "?X", true},
      {nullptr, "*", true},
      {"a", nullptr, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << '"' << (c.text ? c.text : "(null)") << "\" vs \""
                                    << (c.pattern ? c.pattern : "(null)") << '"');
    EXPECT_EQ(MatchWildcard(c.text, c.pattern), c.match);
  }
}

// fnmatch without FNM_PATHNAME and FNM_PERIOD, case-folded in the C locale, is the same
// language for texts and patterns without "[" and "\".
TEST(MatchWildcard, AgreesWithFnmatchOnRandomCases) {
  const unsigned seed = 4711;
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937 random(seed);
  const char textBytes[] = {'a', 'A', 'b', 'B', '.', '/', '*', '?', '\xC4', '\xE4'};
  const char patternBytes[] = {'a', 'A', 'b', 'B', '.', '/', '*', '*', '?', '\xC4', '\xE4'};
  for (int round = 0; round < 100000; ++round) {
    std::string text, pattern;
    for (size_t n = random() % 9; n > 0; --n)
      text += textBytes[random() % sizeof textBytes];
    for (size_t n = random() % 7; n > 0; --n)
      pattern += patternBytes[random() % sizeof patternBytes];
    bool expected = fnmatch(pattern.c_str(), text.c_str(), FNM_CASEFOLD) == 0;
    ASSERT_EQ(MatchWildcard(text.c_str(), pattern.c_str()), expected)
        << "round " << round << " text \"" << text << "\" pattern \"" << pattern << '"';
  }
}

// Each "*" of a backtracking matcher would try every split point: this input would never end.
// The scan that returns only to the last "*" finishes it in text x pattern steps.
TEST(MatchWildcard, ManyStarsAgainstLongTextStayLinear) {
  std::string text(4096, 'a');
  EXPECT_FALSE(MatchWildcard(text.c_str(), "*a*a*a*a*b"));
  EXPECT_TRUE(MatchWildcard((text + "b").c_str(), "*a*a*a*a*b"));
  std::string big(1 << 20, 'a');
  EXPECT_FALSE(MatchWildcard(big.c_str(), "*a*a*a*a*a*a*a*a*b"));
}

} // namespace
