#include "config/stringtable/stringtable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_hooks.h"
#include "testing/recording_log.h"

namespace {

using testkit::LogChannel;
using Lines = std::vector<std::string>;

class StringtableTest : public ::testing::Test {
protected:
  ~StringtableTest() override { ClearStringtables(); }

  static void Add(const char *context, float priority, const char *key, const char *text) {
    AddStringtableItem(FindOrCreateStringtableContext(context, priority, false), key, text);
  }
  static std::string S(const RefString &text) { return text.Data(); }

  testkit::RecordingLog log;
};

TEST_F(StringtableTest, ContextsArePrioritised) {
  Add("Global", 0, "STR_A", "global a");
  Add("Global", 0, "STR_B", "global b");
  Add("Mission", 2, "STR_A", "mission a");
  Add("Campaign", 1, "STR_B", "campaign b");
  Add("Temporary", 10, "STR_C", "temporary c");
  std::vector<std::string> order;
  for (int i = 0; i < GetStringtableContextCount(); ++i)
    order.push_back(GetStringtableContext(i).name.Data());
  EXPECT_EQ(order, (Lines{"Temporary", "Mission", "Campaign", "Global"}));

  EXPECT_EQ(S(LocalizeString("STR_A")), "mission a");
  EXPECT_EQ(S(LocalizeString("str_a")), "mission a");
  EXPECT_EQ(S(LocalizeString("STR_B")), "campaign b");
  RefString context;
  EXPECT_EQ(S(FindStringWithContext("Str_C", context)), "temporary c");
  EXPECT_EQ(S(context), "Temporary");
  RemoveStringtableContext("mission");
  RemoveStringtableContext("Nothing");
  EXPECT_EQ(S(LocalizeString("STR_A")), "global a");
  EXPECT_EQ(S(FindStringWithContext("STR_A", context)), "global a");
  EXPECT_EQ(S(context), "Global");
  EXPECT_TRUE(FindStringWithContext("STR_X", context).IsNull());
  EXPECT_TRUE(context.IsNull());
  EXPECT_TRUE(log.Entries().empty());
  EXPECT_TRUE(LocalizeString("STR_X").IsNull());
  EXPECT_TRUE(FindString("STR_Y").IsNull());
  EXPECT_EQ(log.Lines(LogChannel::Report), (Lines{"String STR_X not found"}));
}

TEST_F(StringtableTest, EqualPriorityKeepsTheOlderContextFirst) {
  Add("First", 1, "K", "first");
  Add("Second", 1, "K", "second");
  Add("Low", 0.5f, "K", "low");
  EXPECT_EQ(S(LocalizeString("K")), "first");
  // Reusing a context keeps its place and priority; clear empties it first.
  StringtableContext &first = FindOrCreateStringtableContext("FIRST", 7, true);
  EXPECT_EQ(first.priority, 1);
  EXPECT_EQ(first.items.ItemCount(), 0);
  EXPECT_EQ(first.items.BucketCount(), 15);
  EXPECT_EQ(S(LocalizeString("K")), "second");
}

TEST_F(StringtableTest, RepeatedKeyKeepsTheFirstText) {
  Add("Global", 0, "STR_A", "one");
  Add("Global", 0, "str_A", "two");
  EXPECT_EQ(S(LocalizeString("STR_A")), "one");
  EXPECT_EQ(log.Lines(LogChannel::Report), (Lines{"Item str_A listed twice"}));
}

TEST_F(StringtableTest, LocalizeText) {
  Add("Global", 0, "STR_A", "text a");
  const struct {
    const char *in;
    const char *out;
  } cases[] = {
      {"@STR_A", "text a"}, {"STR_A", "STR_A"}, {"", ""}, {"@", ""}, {"x@STR_A", "x@STR_A"}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(S(LocalizeText(c.in)), c.out);
  }
  EXPECT_EQ(S(LocalizeText(nullptr)), "");
  RefString context("stale");
  EXPECT_EQ(S(LocalizeTextWithContext("plain", context)), "plain");
  EXPECT_TRUE(context.IsNull());
  EXPECT_EQ(S(LocalizeTextWithContext("@STR_A", context)), "text a");
  EXPECT_EQ(S(context), "Global");
  log.Clear();
  EXPECT_TRUE(LocalizeTextWithContext("@STR_NONE", context).IsNull());
  EXPECT_TRUE(log.Entries().empty());
}

TEST_F(StringtableTest, LocalizeFormat) {
  Add("Global", 0, "STR_FMT", "%s of %s (100%%)");
  Add("Global", 0, "STR_THREE", "3");
  const struct {
    std::vector<std::pair<const char *, int>> items;
    const char *result;
  } cases[] = {
      {{{"STR_FMT", 1}, {"STR_THREE", 1}, {"5", 0}}, "3 of 5 (100%)"},
      {{{"a%db", 0}, {"x", 0}}, "adb"},
      {{{"%s %s", 0}, {"x", 0}}, "x "},
      {{{"%", 0}}, ""},
      {{{"a%", 0}}, "a"},
      {{{"%n%x%p", 0}, {"arg", 0}}, "nxp"},
      {{{"%s", 0}, {"%s%n", 0}}, "%s%n"},
      {{{"plain", 0}}, "plain"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.result);
    LocalizedStringList list;
    for (const auto &[text, kind] : c.items)
      AddLocalizedString(list, text, kind);
    EXPECT_EQ(S(LocalizeFormat(list)), c.result);
  }
  LocalizedStringList list;
  AddLocalizedString(list, "x", 0);
  AddLocalizedString(list, "y", 0);
  SetLocalizedString(list, "STR_THREE", 1);
  ASSERT_EQ(list.Size(), 1);
  EXPECT_EQ(S(list[0].GetLocalizedValue()), "3");
  // Forty arguments go beyond the inline buffer.
  LocalizedStringList many;
  std::string format, expected;
  AddLocalizedString(many, "", 0);
  for (int i = 0; i < 40; ++i) {
    format += "%s,";
    expected += std::to_string(i) + ",";
    AddLocalizedString(many, std::to_string(i).c_str(), 0);
  }
  many[0].text = format.c_str();
  EXPECT_EQ(S(LocalizeFormat(many)), expected);
  EXPECT_TRUE(log.Entries().empty());
  EXPECT_TRUE(LocalizeFormat(LocalizedStringList()).IsNull());
  EXPECT_EQ(log.Lines(LogChannel::Debug), (Lines{"No localization format string"}));
}

TEST_F(StringtableTest, RegisteredStrings) {
  EXPECT_EQ(RegisterString("STR_MONDAY"), -1);
  EXPECT_EQ(log.Lines(LogChannel::Report),
            (Lines{"Cannot register string STR_MONDAY - global stringtable not found"}));
  log.Clear();
  Add("Global", 0, "STR_MONDAY", "Monday");
  Add("Mission", 2, "STR_MONDAY", "mission Monday");
  EXPECT_EQ(RegisterString("str_monday"), 0);
  EXPECT_EQ(RegisterString("STR_UNKNOWN"), 1);
  EXPECT_EQ(RegisterString("STR_MONDAY"), 2);
  EXPECT_EQ(log.Lines(LogChannel::Report), (Lines{"Cannot register unknown string STR_UNKNOWN"}));
  // Only "Global" is asked, and the text is copied when registering.
  EXPECT_EQ(S(LocalizeStringById(0)), "Monday");
  EXPECT_EQ(S(LocalizeStringById(1)), "Missing string STR_UNKNOWN");
  ClearStringtables();
  Add("Global", 0, "STR_MONDAY", "changed");
  EXPECT_TRUE(LocalizeStringById(0).IsNull());
  EXPECT_EQ(RegisterString("STR_MONDAY"), 0);
  log.Clear();
  EXPECT_TRUE(LocalizeStringById(-1).IsNull());
  EXPECT_TRUE(LocalizeStringById(1).IsNull());
  EXPECT_EQ(log.Lines(LogChannel::Report),
            (Lines{"String id -1 is not registered", "String id 1 is not registered"}));
  ReleaseRegisteredStrings();
  EXPECT_TRUE(LocalizeStringById(0).IsNull());
  EXPECT_EQ(S(LocalizeString("STR_MONDAY")), "changed");
}

TEST_F(StringtableTest, LocalizeHookTranslates) {
  Add("Global", 0, "STR_A", "translated");
  LocalizeStringFunctions *before = LocalizeHook;
  InitStringtables();
  EXPECT_EQ(S(LocalizeHook->Localize("STR_A")), "translated");
  EXPECT_STREQ(CurrentLanguage.Data(), "English");
  ExitStringtables();
  EXPECT_EQ(LocalizeHook, before);
  EXPECT_EQ(S(LocalizeHook->Localize("STR_A")), "STR_A");
  EXPECT_EQ(GetStringtableContextCount(), 0);
}

} // namespace
