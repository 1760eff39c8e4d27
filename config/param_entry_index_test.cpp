#include "config/param_entry_index.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/config_test_fixture.h"
#include "config/param_file.h"
#include "config/param_value.h"

namespace {

using configtest::ConfigTest;
using configtest::StubSource;
using testkit::LogChannel;

using Strings = std::vector<std::string>;

class ParamEntryIndexTest : public ConfigTest {};

TEST_F(ParamEntryIndexTest, BucketCountsFollowTheGrowthRule) {
  struct Case {
    int32_t entries;
    int32_t buckets;
  };
  const Case cases[] = {{0, 15}, {1, 15}, {240, 15}, {241, 31}, {496, 31}, {497, 63}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.entries);
    ParamClass cls("c");
    for (int32_t i = 0; i < c.entries; ++i)
      cls.Add(("e" + std::to_string(i)).c_str(), i);
    ParamEntryIndex index(cls);
    EXPECT_EQ(index.BucketCount(), c.buckets);
    EXPECT_EQ(index.ItemCount(), c.entries);
    // Growing one by one ends at the same count.
    ParamEntryIndex grown;
    for (int32_t i = 0; i < c.entries; ++i)
      grown.Add(SharedString(("e" + std::to_string(i)).c_str()), i);
    EXPECT_EQ(grown.BucketCount(), c.buckets);
    for (int32_t i = 0; i < c.entries; i += 37)
      EXPECT_EQ(index.Find(("E" + std::to_string(i)).c_str()), i);
  }
}

TEST_F(ParamEntryIndexTest, HashIsTimes33OverFoldedBytes) {
  EXPECT_EQ(ParamEntryIndex::BucketOf("", 15), 0);
  // "ab": (97 * 33 + 98) % 15 = 3299 % 15 = 14.
  EXPECT_EQ(ParamEntryIndex::BucketOf("ab", 15), 14);
  EXPECT_EQ(ParamEntryIndex::BucketOf("AB", 15), 14);
}

TEST_F(ParamEntryIndexTest, FindsWithoutCaseAndFollowsDeletions) {
  ParamClass cls("c");
  const char *names[] = {"First", "Second", "ClassName", "Fourth", "Fifth"};
  for (const char *name : names)
    cls.AddClass(name);
  cls.OptimizeFind();
  ASSERT_TRUE(cls.HasIndex());
  EXPECT_EQ(cls.IndexOf("CLASSNAME"), 2);
  EXPECT_EQ(cls.FindEntry("classname")->GetName().Data(), std::string("ClassName"));
  cls.Delete("classNAME");
  EXPECT_EQ(cls.IndexOf("ClassName"), -1);
  EXPECT_EQ(cls.IndexOf("fourth"), 2);
  EXPECT_EQ(cls.IndexOf("FIFTH"), 3);
  EXPECT_STREQ(cls.FindEntry("Fifth")->GetName().Data(), "Fifth");
  // New entries join the index.
  cls.Add("late", 1);
  EXPECT_EQ(cls.IndexOf("LATE"), 4);
  EXPECT_TRUE(log.Entries().empty());
}

TEST_F(ParamEntryIndexTest, RemovingTheLastPairResetsTheTable) {
  ParamEntryIndex index;
  for (int32_t i = 0; i < 300; ++i)
    index.Add(SharedString(("n" + std::to_string(i)).c_str()), i);
  EXPECT_EQ(index.BucketCount(), 31);
  EXPECT_FALSE(index.Remove("missing"));
  for (int32_t i = 299; i >= 0; --i)
    EXPECT_TRUE(index.Remove(("N" + std::to_string(i)).c_str()));
  EXPECT_EQ(index.BucketCount(), 15);
  EXPECT_EQ(index.ItemCount(), 0);
  EXPECT_EQ(index.Find("n1"), -1);
  // A pair of an existing name takes the new name and position.
  index.Add(SharedString("x"), 1);
  index.Add(SharedString("X"), 4);
  EXPECT_EQ(index.ItemCount(), 1);
  EXPECT_EQ(index.Find("x"), 4);
}

TEST_F(ParamEntryIndexTest, TwinNamesStayFindableAfterADeletion) {
  ParamClass cls("c");
  cls.Add("a", 1);
  cls.AddEntry(new ParamValueInt("twin"));
  cls.Add("b", 2);
  auto *second = new ParamValueInt("TWIN");
  second->SetValue(7);
  cls.AddEntry(second);
  cls.OptimizeFind();
  cls.Delete("twin"); // the index answers the later twin; Delete takes that one
  ASSERT_EQ(cls.GetEntryCount(), 3);
  EXPECT_EQ(cls.IndexOf("twin"), 1);
  EXPECT_EQ(cls.IndexOf("b"), 2);
  cls.Delete("twin");
  EXPECT_EQ(cls.IndexOf("twin"), -1);
  EXPECT_EQ(cls.IndexOf("b"), 1);
}

TEST_F(ParamEntryIndexTest, OracleOfRandomChanges) {
  const uint32_t seed = 20240612;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 random(seed);
  Strings pool;
  for (int32_t i = 0; i < 80; ++i)
    pool.push_back("Name" + std::to_string(i * 7919 % 1000));
  auto anyCase = [&](const std::string &name) {
    std::string result = name;
    for (char &ch : result)
      if (random() % 2)
        ch = char(std::toupper(static_cast<unsigned char>(ch)));
    return result;
  };
  ParamClass indexed("indexed");
  ParamClass plain("plain");
  indexed.OptimizeFind();
  for (int32_t step = 0; step < 1500; ++step) {
    const std::string name = anyCase(pool[random() % pool.size()]);
    const uint32_t op = random() % 5;
    for (ParamClass *cls : {&indexed, &plain}) {
      switch (op) {
      case 0:
        cls->Add(name.c_str(), int32_t(step));
        break;
      case 1:
        cls->Add(name.c_str(), float(step)); // deletes, then appends
        break;
      case 2:
        cls->Add(name.c_str(), "text");
        break;
      case 3:
        cls->AddClass(name.c_str());
        break;
      default:
        cls->Delete(name.c_str());
        break;
      }
    }
    ASSERT_EQ(indexed.GetEntryCount(), plain.GetEntryCount()) << "step " << step;
    for (const std::string &probe : pool)
      ASSERT_EQ(indexed.IndexOf(probe.c_str()), plain.IndexOf(probe.c_str()))
          << "step " << step << " name " << probe;
  }
  // The table grew with the class and the lookups saw every name in its place.
  EXPECT_GT(indexed.GetEntryCount(), 20);
}

TEST_F(ParamEntryIndexTest, RestorableClassesKeepTheirLinearSearch) {
  Ref<StubSource> unloading(new StubSource("a", true));
  ParamFile file;
  file.SetName("cfg");
  ParamClass *sub = file.AddClass("Sub");
  sub->Add("x", 1);
  file.SetSource(unloading, true);
  sub->OptimizeFind();
  EXPECT_FALSE(sub->HasIndex());
  EXPECT_EQ(Lines(LogChannel::Report),
            Strings{"cfg/Sub/: Cannot optimize entry find for restorable classes"});
  // The root has no parent, so it can be indexed.
  file.OptimizeFind();
  EXPECT_TRUE(file.HasIndex());
  // A source that never unloads does not stop it.
  Ref<StubSource> fixed(new StubSource("b", false));
  sub->SetSource(fixed, false);
  sub->OptimizeFind();
  EXPECT_TRUE(sub->HasIndex());
  EXPECT_EQ(sub->IndexOf("X"), 0);
}

} // namespace
