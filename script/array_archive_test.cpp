// The saved form of array values: "type", then the elements as a list under "value".
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "script/archive_test_fixture.h"
#include "script/game_value_test_util.h"

namespace {

using testkit::LogChannel;

using scripttest::Arr;

GameValue Nested(int32_t depth) {
  GameValue value(1.0f);
  for (int32_t i = 0; i < depth; ++i)
    value = Arr({value});
  return value;
}

// Writes an array entry by hand: "value" holds `items` as its count and `depth` nested arrays
// of one element each, a number innermost.
struct HandMadeArray : SerializeClass {
  int32_t depth = 1;
  int32_t items = 1;

  void WriteLevel(ParamArchive &holder, int32_t level) {
    ParamArchive data;
    EXPECT_TRUE(holder.OpenSubclass("data", data));
    if (level == depth) {
      archivetest::WriteTypeNames(data, {"SCALAR"});
      float number = 7.0f;
      data.Serialize("value", number, 1);
    } else {
      archivetest::WriteTypeNames(data, {"ARRAY"});
      ParamArchive list;
      EXPECT_TRUE(data.OpenSubclass("value", list));
      int32_t count = level == 0 ? items : 1;
      list.Serialize("items", count, 1);
      ParamArchive item;
      EXPECT_TRUE(list.OpenSubclass("Item0", item, true));
      WriteLevel(item, level + 1);
      list.CloseSubclass(item);
      data.CloseSubclass(list);
    }
    holder.CloseSubclass(data);
  }
  int32_t Serialize(ParamArchive &archive) override {
    WriteLevel(archive, 0);
    return 0;
  }
};

class ArrayArchiveTest : public archivetest::ValueArchiveFixture {};

TEST_F(ArrayArchiveTest, NestedArrayRoundTripsOverTwoPasses) {
  GameValue inner = Arr({GameValue(RefString("x")), GameValue(false)});
  GameValue value = Arr({GameValue(1.0f), inner, Arr({}), GameValue(),
                         GameValue(new GameDataNil(GameScalar)), Arr({inner})});
  const char *text = "[1,[\"x\",false],[],<null>,scalar,[[\"x\",false]]]";
  RoundTrip([&](ParamArchive &ar) { ASSERT_EQ(ar.Serialize("Value", value, 1), 0); },
            [&](ParamArchive &ar, bool) {
              GameValue loaded;
              ASSERT_EQ(ar.Serialize("Value", loaded, 1), 0);
              EXPECT_STREQ(loaded.GetText(), text);
              EXPECT_TRUE(loaded.GetType() == GameArray);
              ar.SetPass(2);
              GameData *before = loaded.GetData();
              const GameData *nested = loaded.GetArray()[1].GetData();
              ASSERT_EQ(ar.Serialize("Value", loaded, 1), 0);
              EXPECT_EQ(loaded.GetData(), before);
              EXPECT_EQ(loaded.GetArray()[1].GetData(), nested);
              EXPECT_STREQ(loaded.GetText(), text);
            });
  EXPECT_TRUE(_log.Lines(LogChannel::Report).empty());
}

TEST_F(ArrayArchiveTest, SecondPassChecksTheElementCount) {
  GameValue value = Arr({GameValue(1.0f), GameValue(2.0f)});
  RoundTrip([&](ParamArchive &ar) { ASSERT_EQ(ar.Serialize("Value", value, 1), 0); },
            [&](ParamArchive &ar, bool) {
              GameValue loaded;
              ASSERT_EQ(ar.Serialize("Value", loaded, 1), 0);
              loaded.GetData()->GetArray().Add(GameValue(3.0f));
              ar.SetPass(2);
              _log.Clear();
              EXPECT_EQ(ar.Serialize("Value", loaded, 1), ParamArchive::StructureCode());
              std::vector<std::string> report = _log.Lines(LogChannel::Report);
              ASSERT_EQ(report.size(), 1u);
              EXPECT_NE(report[0].find(": Item count not matching: 2!=3"), std::string::npos)
                  << report[0];
            });
}

TEST_F(ArrayArchiveTest, CountBeyondTheStoredElementsFails) {
  HandMadeArray made;
  made.items = 1000000;
  RoundTrip([&](ParamArchive &ar) { ASSERT_EQ(ar.Serialize("Value", made, 1), 0); },
            [&](ParamArchive &ar, bool) {
              GameValue loaded;
              EXPECT_EQ(ar.Serialize("Value", loaded, 1), ParamArchive::StructureCode());
            });
}

TEST_F(ArrayArchiveTest, NestingIsBoundedAt1024) {
  // Configuration files nest far less deep than this, so the tree is read where it was written.
  auto saveAndLoad = [&](SerializeClass &save, GameValue &loaded) {
    ParamArchiveSave saving(1, &_state);
    EXPECT_EQ(saving.Serialize("Value", save, 1), 0);
    ParamArchiveLoad loading(saving);
    loading.SetParams(&_state);
    loading.SetPass(1);
    return loading.Serialize("Value", loaded, 1);
  };

  // 1024 arrays deep saves and loads.
  GameValue deepest = Nested(1024);
  GameValue loaded;
  ASSERT_EQ(saveAndLoad(deepest, loaded), 0);
  int32_t depth = 0;
  for (GameValue v = loaded; v.GetType() == GameArray; v = v.GetArray()[0])
    ++depth;
  EXPECT_EQ(depth, 1024);
  EXPECT_TRUE(_log.Lines(LogChannel::Report).empty());

  // One more fails to save with the structure code.
  GameValue tooDeep = Nested(1025);
  ParamArchiveSave saving(1, &_state);
  EXPECT_EQ(saving.Serialize("Value", tooDeep, 1), ParamArchive::StructureCode());
  std::vector<std::string> report = _log.Lines(LogChannel::Report);
  ASSERT_EQ(report.size(), 1u);
  EXPECT_NE(report[0].find(": Array nested deeper than 1024"), std::string::npos) << report[0];

  // A stored one fails to load.
  HandMadeArray made;
  made.depth = 1025;
  GameValue refused;
  EXPECT_EQ(saveAndLoad(made, refused), ParamArchive::StructureCode());

  // Failures leave the depth count balanced: a flat array still saves and loads.
  GameValue flat = Arr({GameValue(1.0f)});
  GameValue flatLoaded;
  EXPECT_EQ(saveAndLoad(flat, flatLoaded), 0);
  EXPECT_STREQ(flatLoaded.GetText(), "[1]");
}

} // namespace
