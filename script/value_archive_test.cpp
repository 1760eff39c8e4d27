#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "script/archive_test_fixture.h"
#include "script/control_values.h"
#include "script/game_state.h"
#include "script/game_variable.h"
#include "testing/recording_log.h"

namespace {

// Writes a hand-made value entry: class "data" with the given "type" names (and "nil").
struct HandMadeValue : SerializeClass {
  std::vector<const char *> names;
  bool nil = false;
  int32_t Serialize(ParamArchive &archive) override {
    ParamArchive data;
    EXPECT_TRUE(archive.OpenSubclass("data", data));
    if (nil) {
      bool flag = true;
      data.Serialize("nil", flag, 1);
    } else {
      float number = 0.0f;
      data.Serialize("value", number, 1);
    }
    archivetest::WriteTypeNames(data, names);
    archive.CloseSubclass(data);
    return 0;
  }
};

class ValueArchiveTest : public archivetest::ValueArchiveFixture {};

TEST_F(ValueArchiveTest, SimpleValuesRoundTripOverTwoPasses) {
  struct Case {
    GameValue value;
    const char *text;
  } cases[] = {
      {GameValue(2.5f), "2.5"},
      {GameValue(true), "true"},
      {GameValue(RefString("abc")), "\"abc\""},
      {GameValue(new GameDataNil(GameStringOrArray)), "array string"},
      {GameValue(new GameDataNil(GameAny)), "any"},
      {GameValue(new GameDataIf(true)), "true"},
      {GameValue(new GameDataForClass()), "ForType <invisible>"},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.text);
    RoundTrip([&](ParamArchive &ar) { ASSERT_EQ(ar.Serialize("Value", c.value, 1), 0); },
              [&](ParamArchive &ar, bool) {
                GameValue loaded;
                ASSERT_EQ(ar.Serialize("Value", loaded, 1), 0);
                EXPECT_STREQ(loaded.GetText(), c.text);
                EXPECT_TRUE(loaded.GetType() == c.value.GetType());
                ar.SetPass(2);
                GameData *before = loaded.GetData();
                ASSERT_EQ(ar.Serialize("Value", loaded, 1), 0);
                EXPECT_EQ(loaded.GetData(), before);
                EXPECT_TRUE(loaded.GetType() == c.value.GetType());
              });
  }
  EXPECT_TRUE(_log.Lines(testkit::LogChannel::Report).empty());
}

TEST_F(ValueArchiveTest, NothingAndNoDataLoadWithoutData) {
  for (GameValue value : {GameValue(), GameValue(new GameDataNothing()), GameValue::Nothing()}) {
    RoundTrip(
        [&](ParamArchive &ar) {
          ASSERT_EQ(ar.Serialize("Value", value, 1), 0);
          EXPECT_STREQ(value.GetText(), "<null>");
        },
        [&](ParamArchive &ar, bool) {
          GameValue loaded(1.0f);
          ASSERT_EQ(ar.Serialize("Value", loaded, 1), 0);
          EXPECT_FALSE(loaded.HasData());
          ParamArchive data;
          ASSERT_TRUE(ar.OpenSubclass("Value", data));
          ParamArchive inner;
          ASSERT_TRUE(data.OpenSubclass("data", inner));
          GameType stored;
          ASSERT_EQ(inner.Serialize("type", stored, 1), 0);
          EXPECT_TRUE(stored == GameNothing);
        });
  }
}

TEST_F(ValueArchiveTest, StoredTypeNames) {
  struct Case {
    std::vector<const char *> names;
    bool nil;
    const char *text; // of the loaded value
    std::vector<std::string> report;
  } cases[] = {
      {{"X", "SCALAR"}, false, "0", {"Unknown variable type X"}},
      {{"ARRAY", "STRING"}, true, "array string", {}},
      {{"scalar", ""}, true, "any", {}},
      {{"X"}, false, "<null>", {"Unknown variable type X"}},
  };
  for (Case &c : cases) {
    SCOPED_TRACE(c.text);
    RoundTrip(
        [&](ParamArchive &ar) {
          HandMadeValue value;
          value.names = c.names;
          value.nil = c.nil;
          ASSERT_EQ(ar.Serialize("Value", value, 1), 0);
        },
        [&](ParamArchive &ar, bool) {
          _log.Clear();
          GameValue loaded;
          ASSERT_EQ(ar.Serialize("Value", loaded, 1), 0);
          EXPECT_STREQ(loaded.GetText(), c.text);
          EXPECT_EQ(_log.Lines(testkit::LogChannel::Report), c.report);
        });
  }
}

TEST_F(ValueArchiveTest, NamespacesReloadByName) {
  GameDataNamespace *mission = new GameDataNamespace(&_state, RefString("mission"), true, true);
  GameValue value(mission);
  RoundTrip([&](ParamArchive &ar) { ASSERT_EQ(ar.Serialize("Value", value, 1), 0); },
            [&](ParamArchive &ar, bool) {
              GameValue loaded;
              ASSERT_EQ(ar.Serialize("Value", loaded, 1), 0);
              EXPECT_EQ(loaded.GetNamespace(), mission);
            });
  GameDataNamespace *gone = new GameDataNamespace(&_state, RefString("gone"), true, false);
  GameValue goneValue(gone);
  RoundTrip(
      [&](ParamArchive &ar) {
        ASSERT_EQ(ar.Serialize("Value", goneValue, 1), 0);
        goneValue = GameValue(); // the namespace is released and leaves the list
      },
      [&](ParamArchive &ar, bool) {
        GameValue loaded(1.0f);
        ASSERT_EQ(ar.Serialize("Value", loaded, 1), 0);
        EXPECT_FALSE(loaded.HasData());
        goneValue = GameValue(new GameDataNamespace(&_state, RefString("gone"), true, false));
      });
  goneValue = GameValue();
  mission->Release();
}

TEST_F(ValueArchiveTest, PassTwoChecksTypesAndNames) {
  GameValue value(3.0f);
  GameVariable variable(RefString("score"), GameValue(1.0f), true);
  RoundTrip(
      [&](ParamArchive &ar) {
        ASSERT_EQ(ar.Serialize("Value", value, 1), 0);
        ParamArchive child;
        ASSERT_TRUE(ar.OpenSubclass("Var", child));
        ASSERT_EQ(variable.Serialize(child), 0);
        ar.CloseSubclass(child);
      },
      [&](ParamArchive &ar, bool) {
        _log.Clear();
        ar.SetPass(2);
        GameValue changed(true);
        EXPECT_EQ(ar.Serialize("Value", changed, 1), ParamArchive::StructureCode());
        auto lines = _log.Lines(testkit::LogChannel::Report);
        ASSERT_EQ(lines.size(), 1u);
        const std::string tail = ": Value type not matching: STR_EVAL_TYPESCALAR != "
                                 "STR_EVAL_TYPEBOOL";
        ASSERT_GE(lines[0].size(), tail.size());
        EXPECT_EQ(lines[0].substr(lines[0].size() - tail.size()), tail);

        _log.Clear();
        GameVariable renamed(RefString("other"), GameValue(1.0f), false);
        ParamArchive child;
        ASSERT_TRUE(ar.OpenSubclass("Var", child));
        EXPECT_EQ(renamed.Serialize(child), ParamArchive::StructureCode());
        lines = _log.Lines(testkit::LogChannel::Report);
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].substr(0, 37), "Variable name changed: other!=score i");

        GameVariable same(RefString("SCORE"), GameValue(1.0f), true);
        ParamArchive again;
        ASSERT_TRUE(ar.OpenSubclass("Var", again));
        EXPECT_EQ(same.Serialize(again), 0);
      });
}

TEST_F(ValueArchiveTest, VariableSpaceWithFortyVariablesRoundTrips) {
  GameVarSpace saved(true);
  for (int i = 0; i < 40; ++i) {
    std::string name = "_v" + std::to_string(i);
    GameValue value;
    if (i % 3 == 0)
      value = GameValue(float(i));
    else if (i % 3 == 1)
      value = GameValue(RefString(name.c_str()));
    saved.VarSet(name.c_str(), value, i % 2 == 0);
  }
  RoundTrip([&](ParamArchive &ar) { ASSERT_EQ(ar.Serialize("Space", saved, 1), 0); },
            [&](ParamArchive &ar, bool) {
              GameVarSpace loaded(true);
              ASSERT_EQ(ar.Serialize("Space", loaded, 1), 0);
              ar.SetPass(2);
              ASSERT_EQ(ar.Serialize("Space", loaded, 1), 0);
              ASSERT_EQ(loaded.GetVariables().ItemCount(), 40);
              for (int i = 0; i < 40; ++i) {
                std::string name = "_v" + std::to_string(i);
                SCOPED_TRACE(name);
                GameValue want, got;
                ASSERT_TRUE(saved.VarGet(name.c_str(), want));
                ASSERT_TRUE(loaded.VarGet(name.c_str(), got));
                EXPECT_STREQ(got.GetText(), want.GetText());
                EXPECT_EQ(loaded.GetVariables().Find(name.c_str())->_readOnly, i % 2 == 0);
              }
            });
}

} // namespace

namespace {

// A table that grew and then lost most of its variables still loads in the stored order, so
// the second pass meets the same names.
TEST_F(ValueArchiveTest, ShrunkSpaceRoundTripsOverTwoPasses) {
  GameVarSpace saved(true);
  for (int i = 0; i < 200; ++i)
    saved.VarSet(("_v" + std::to_string(i)).c_str(), GameValue(float(i)), false);
  for (int i = 0; i < 190; ++i)
    ASSERT_TRUE(saved.VarDelete(("_v" + std::to_string(i)).c_str()));
  RoundTrip([&](ParamArchive &ar) { ASSERT_EQ(ar.Serialize("Space", saved, 1), 0); },
            [&](ParamArchive &ar, bool) {
              GameVarSpace loaded(true);
              ASSERT_EQ(ar.Serialize("Space", loaded, 1), 0);
              ar.SetPass(2);
              EXPECT_EQ(ar.Serialize("Space", loaded, 1), 0);
              EXPECT_EQ(loaded.GetVariables().ItemCount(), 10);
              GameValue value;
              EXPECT_TRUE(loaded.VarGet("_v195", value));
              EXPECT_STREQ(value.GetText(), "195");
            });
}

} // namespace
