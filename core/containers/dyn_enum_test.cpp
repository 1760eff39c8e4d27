#include "core/containers/dyn_enum.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/containers/enum_names.h"
#include "core/containers/ref_string.h"
#include "testing/recording_log.h"

namespace {

using testkit::LogChannel;
using testkit::RecordingLog;

TEST(DynEnum, NamesReceiveConsecutiveValuesOnce) {
  DynEnum names;
  struct Case {
    const char *name;
    int32_t value;
  };
  const Case cases[] = {{"a", 0}, {"b", 1}, {"a", 0}, {"A", 2}, {"", 3}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(names.AddValue(SharedString(c.name)), c.value);
  }
  EXPECT_STREQ(names.GetName(1).Data(), "b");
  EXPECT_EQ(names.GetValue("a"), 0);
  EXPECT_EQ(names.GetValue("A"), 2);
  EXPECT_EQ(names.GetValue("c"), -1);
  EXPECT_EQ(names.Size(), 4);
  EXPECT_FALSE(names.IsClosed());
  // A value outside the list names nothing.
  EXPECT_TRUE(names.GetName(4).IsNull());
  EXPECT_TRUE(names.GetName(-1).IsNull());
}

TEST(DynEnum, AnEmptyEnumerationFindsNothing) {
  DynEnum names;
  EXPECT_EQ(names.GetValue("a"), -1);
  EXPECT_EQ(names.GetValue(""), -1);
  EXPECT_EQ(names.GetValue(nullptr), -1);
  EXPECT_EQ(names.GetValueNoCase("A"), -1);
}

TEST(DynEnum, AddingAfterCloseIsReportedAndGoesAfterTheEndItem) {
  RecordingLog log;
  DynEnum names;
  names.AddValue(SharedString("walk"));
  names.AddValue(SharedString("run"));
  names.Close();
  EXPECT_TRUE(names.IsClosed());
  EXPECT_EQ(names.Size(), 3);
  EXPECT_EQ(names.GetValue("crawl"), -1);
  EXPECT_TRUE(log.Entries().empty());

  EXPECT_EQ(names.AddValue(SharedString("crawl")), 3);
  EXPECT_EQ(log.Lines(LogChannel::Debug),
            std::vector<std::string>{"DynEnum has already been closed, cannot add more items"});
  EXPECT_EQ(log.Entries()[0].format, "%s");
  EXPECT_EQ(names.GetValue("crawl"), 3);
  EXPECT_STREQ(names.GetName(3).Data(), "crawl");
  // A name already present still answers its value, after the same line.
  log.Clear();
  EXPECT_EQ(names.AddValue(SharedString("run")), 1);
  EXPECT_EQ(log.Count(LogChannel::Debug), 1u);
  // The lower-case entry point does not check.
  log.Clear();
  EXPECT_EQ(names.AddValueLowerCase("Jump"), 4);
  EXPECT_TRUE(log.Entries().empty());

  names.Clear();
  EXPECT_FALSE(names.IsClosed());
  EXPECT_EQ(names.GetValue("walk"), -1);
  EXPECT_EQ(names.AddValue(SharedString("swim")), 0);
  EXPECT_EQ(names.BucketCount(), 15);
}

TEST(DynEnum, LowerCaseNamesAreFoundWhateverTheCaseOfTheQuery) {
  DynEnum names;
  EXPECT_EQ(names.AddValueLowerCase("move"), 0);
  EXPECT_EQ(names.AddValueLowerCase("MOVE"), 0);
  EXPECT_EQ(names.GetValueNoCase("MOVE"), 0);
  EXPECT_EQ(names.GetValueNoCase("Move"), 0);
  EXPECT_EQ(names.GetValue("MOVE"), -1);
  EXPECT_EQ(names.GetValue("move"), 0);
  // Only A-Z fold; other bytes stay.
  EXPECT_EQ(names.AddValueLowerCase("\xC4X"), 1);
  EXPECT_STREQ(names.GetName(1).Data(), "\xC4x");
  EXPECT_EQ(names.GetValueNoCase("\xE4X"), -1);
}

TEST(DynEnum, LongNamesAreCutTo255CharactersForTheCaseFreeForms) {
  DynEnum names;
  const std::string longName(300, 'Q');
  EXPECT_EQ(names.AddValueLowerCase(longName.c_str()), 0);
  EXPECT_EQ(names.GetName(0).GetLength(), 255);
  EXPECT_EQ(names.GetValueNoCase(longName.c_str()), 0);
  EXPECT_EQ(names.GetValueNoCase(std::string(255, 'q').c_str()), 0);
}

TEST(DynEnum, ThreeHundredNamesAreAllFoundAfterTheTableGrows) {
  DynEnum names;
  std::vector<std::string> texts;
  for (int i = 0; i < 300; ++i)
    texts.push_back("name" + std::to_string(i));
  for (int i = 0; i < 240; ++i)
    ASSERT_EQ(names.AddValue(SharedString(texts[i].c_str())), i);
  EXPECT_EQ(names.BucketCount(), 15);
  names.AddValue(SharedString(texts[240].c_str()));
  EXPECT_EQ(names.BucketCount(), 31);
  for (int i = 241; i < 300; ++i)
    names.AddValue(SharedString(texts[i].c_str()));
  for (int i = 0; i < 300; ++i) {
    SCOPED_TRACE(texts[i]);
    EXPECT_EQ(names.GetValue(texts[i].c_str()), i);
    EXPECT_STREQ(names.GetName(i).Data(), texts[i].c_str());
  }
}

TEST(DynEnum, InitAddsInOrderAndCloses) {
  const char *const moves[] = {"stand", "crouch", "stand", "prone"};
  DynEnum names;
  names.AddValue(SharedString("old"));
  names.Init(moves, 4);
  EXPECT_EQ(names.GetValue("old"), -1);
  EXPECT_EQ(names.GetValue("prone"), 2);
  EXPECT_TRUE(names.IsClosed());
  EXPECT_EQ(names.Size(), 4);
  EXPECT_EQ(names.GetName(3).Data(), EnumNotFound.name.Data());
}

TEST(EnumNames, ValuesAreFoundByNameWithoutRegardToCase) {
  static const EnumName table[] = {{1, "Alpha"}, {2, "Beta"}, {2, "Beta2"}, {0, nullptr}};
  struct Case {
    const char *text;
    int32_t value;
  };
  const Case cases[] = {{"BETA", 2},          {"alpha", 1},    {"Beta2", 2},
                        {"Gamma", INT32_MIN}, {"", INT32_MIN}, {nullptr, INT32_MIN},
                        {"Alph", INT32_MIN}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    EXPECT_EQ(GetEnumValue(table, c.text), c.value);
  }
  EXPECT_EQ(GetEnumValue(table, RefString("beta")), 2);
  EXPECT_EQ(GetEnumValue(table, RefString()), INT32_MIN);
}

TEST(EnumNames, NamesAreFoundByValueAndAMissingValueGivesTheEmptyName) {
  // An empty name ends the table as a null one does.
  static const EnumName table[] = {{1, "Alpha"}, {2, "Beta"}, {2, "Second"}, {3, ""}, {4, "After"}};
  EXPECT_STREQ(GetEnumName(table, 2), "Beta");
  EXPECT_STREQ(GetEnumName(table, 1), "Alpha");
  EXPECT_STREQ(GetEnumName(table, 3), "");
  EXPECT_STREQ(GetEnumName(table, 4), "");
  EXPECT_EQ(GetEnumValue(table, "After"), INT32_MIN);
  EXPECT_STREQ(EnumErrorName.Data(), "ERROR");
}

struct Made {
  int32_t kind;
  std::string name;
};

TEST(DynEnumFactory, MakesObjectsByNameAndNothingForAnUnknownName) {
  DynEnumFactory<Made> factory;
  EXPECT_EQ(factory.Create(RefString("bold")), nullptr);
  EXPECT_EQ(factory.Register("bold",
                             [](DynEnumFactory<Made> &, const RefString &name) {
                               return new Made{0, name.Data()};
                             }),
            0);
  EXPECT_EQ(factory.Register("size",
                             [](DynEnumFactory<Made> &f, const RefString &name) {
                               return new Made{f.Names().GetValue(name), name.Data()};
                             }),
            1);
  Made *bold = factory.Create(RefString("bold"));
  ASSERT_NE(bold, nullptr);
  EXPECT_EQ(bold->kind, 0);
  EXPECT_EQ(bold->name, "bold");
  Made *size = factory.Create(RefString("size"));
  ASSERT_NE(size, nullptr);
  EXPECT_EQ(size->kind, 1);
  EXPECT_EQ(factory.Create(RefString("Bold")), nullptr);
  EXPECT_EQ(factory.Create(RefString()), nullptr);
  // A name entered without a creator makes nothing.
  factory.Names().AddValue(SharedString("plain"));
  EXPECT_EQ(factory.Create(RefString("plain")), nullptr);
  delete bold;
  delete size;
}

} // namespace
