#include "script/game_variable.h"

#include <functional>
#include <new>
#include <string>

#include <gtest/gtest.h>

#include "script/game_state.h"
#include "testing/recording_log.h"

namespace {

// A value that cannot be stored in save archives.
class UnsavableData : public GameDataNothing {
public:
  bool CanSerialize() const override { return false; }
};

class GameVariableTest : public ::testing::Test {
protected:
  void SetUp() override { GetDefaultNamespace()->Reset(); }
  void TearDown() override { GetDefaultNamespace()->Reset(); }
  GameState _state;
  testkit::RecordingLog _log;
};

TEST_F(GameVariableTest, InnerBlocksShareOrHideOuterVariables) {
  GameVarSpace outer(false);
  _state.BeginContext(&outer);
  _state.VarSet("_x", GameValue(1.0f), false, false, nullptr);
  {
    GameVarSpace inner(&outer, false);
    _state.BeginContext(&inner);
    _state.VarSet("_X", GameValue(2.0f), false, false, nullptr);
    _state.EndContext();
  }
  EXPECT_STREQ(_state.VarGet("_x", nullptr).GetText(), "2");
  {
    GameVarSpace inner(&outer, false);
    _state.BeginContext(&inner);
    _state.VarLocal("_x");
    _state.VarSet("_x", GameValue(3.0f), false, false, nullptr);
    EXPECT_STREQ(_state.VarGet("_x", nullptr).GetText(), "3");
    _state.EndContext();
  }
  EXPECT_STREQ(_state.VarGet("_x", nullptr).GetText(), "2");
  _state.VarSet("_Abc", GameValue(4.0f), false, false, nullptr);
  EXPECT_STREQ(_state.VarGet("_abc", nullptr).GetText(), "4");
  EXPECT_EQ(outer.GetVariables().ItemCount(), 2);
  {
    GameVarSpace inner(&outer, false);
    _state.BeginContext(&inner);
    _state.VarSetLocal("_abc", GameValue(5.0f), false, false);
    EXPECT_EQ(inner.GetVariables().ItemCount(), 1);
    _state.EndContext();
  }
  EXPECT_STREQ(_state.VarGet("_abc", nullptr).GetText(), "4");
  EXPECT_EQ(_state.GetLastError(), EvalOK);
  _state.EndContext();
}

TEST_F(GameVariableTest, ErrorsWithoutLocalSpaceOrForGlobalLocal) {
  GameValue value = _state.VarGet("_x", nullptr);
  EXPECT_TRUE(value.IsNil());
  EXPECT_EQ(_state.GetLastError(), EvalNamespace);
  _state.SetError(EvalOK);
  _state.VarSet("_x", GameValue(1.0f), false, false, nullptr);
  EXPECT_EQ(_state.GetLastError(), EvalNamespace);
  _state.SetError(EvalOK);

  GameVarSpace space(false);
  _state.BeginContext(&space);
  _state.VarSetLocal("global", GameValue(1.0f), false, false);
  EXPECT_EQ(_state.GetLastError(), EvalBadVar);
  EXPECT_EQ(space.GetVariables().ItemCount(), 0);
  _state.EndContext();
}

TEST_F(GameVariableTest, GlobalsGoToTheNamespace) {
  GameDataNamespace *mission = new GameDataNamespace(&_state, RefString("Mission"), false, true);
  _state.VarSet("Score", GameValue(9.0f), false, false, mission);
  _state.VarSet("Score", GameValue(1.0f), false, false, nullptr);
  EXPECT_STREQ(_state.VarGet("score", mission).GetText(), "9");
  EXPECT_STREQ(_state.VarGet("SCORE", nullptr).GetText(), "1");
  EXPECT_TRUE(_state.VarGet("missing", mission).IsNil());
  EXPECT_EQ(_state.FindNamespace("mission"), mission);
  EXPECT_EQ(_state.FindNamespace("DEFAULT"), GetDefaultNamespace());
  EXPECT_EQ(_state.FindNamespace("other"), nullptr);

  _state.SetUseDefaultNamespace(false);
  EXPECT_TRUE(_state.VarGet("score", nullptr).IsNil());
  EXPECT_EQ(_state.GetLastError(), EvalNamespace);
  _state.SetUseDefaultNamespace(true);
  _state.SetError(EvalOK);

  // A released namespace leaves the list.
  mission->Release();
  EXPECT_EQ(_state.FindNamespace("mission"), nullptr);
}

TEST_F(GameVariableTest, DeletingTheLastVariableLeavesAUsableTable) {
  GameDataNamespace *ns = GetDefaultNamespace();
  _state.VarSet("a", GameValue(1.0f), false, false, nullptr);
  EXPECT_FALSE(_state.VarDelete("b", nullptr));
  EXPECT_TRUE(_state.VarDelete("a", nullptr));
  EXPECT_EQ(ns->GetVariables().ItemCount(), 0);
  EXPECT_EQ(ns->GetVariables().BucketCount(), 15);
  _state.VarSet("c", GameValue(2.0f), false, false, nullptr);
  EXPECT_STREQ(_state.VarGet("c", nullptr).GetText(), "2");

  GameVarSpace space(false);
  _state.BeginContext(&space);
  _state.VarSet("_l", GameValue(1.0f), false, false, nullptr);
  EXPECT_TRUE(_state.VarDelete("_l", nullptr));
  _state.VarSet("_m", GameValue(3.0f), false, false, nullptr);
  EXPECT_STREQ(_state.VarGet("_m", nullptr).GetText(), "3");
  _state.EndContext();
}

// A compiled name's cache answers a search through a chain of spaces only while no table has
// changed: after each change below the search finds what an uncached one finds.
TEST_F(GameVariableTest, ChainCacheFollowsEveryChangeOfTheSpaces) {
  GameVarSpace outer(false);
  outer.VarSet("_v", GameValue(1.0f), false);
  GameVarSpace middle(&outer, false);
  GameVarSpace inner(&middle, false);
  VarName key{RefString("_v")};
  VarLookupCache cache;
  auto found = [&](const GameVarSpace &from) {
    const GameVariable *cached = from.FindCached(key, cache);
    const GameVariable *plain = from.Find("_v");
    EXPECT_EQ(cached, plain);
    return cached ? std::string(cached->_value.GetText()) : std::string("none");
  };
  struct Step {
    const char *what;
    std::function<void()> change;
    const GameVarSpace *from;
    const char *expected;
  };
  const Step steps[] = {
      {"first search", [] {}, &inner, "1"},
      {"cached search", [] {}, &inner, "1"},
      {"value changed in place", [&] { outer.VarSet("_v", GameValue(5.0f), false); }, &inner, "5"},
      {"hidden in the middle", [&] { middle.VarSetHere("_v", GameValue(2.0f), false); }, &inner,
       "2"},
      {"hidden in the inner space", [&] { inner.VarSetHere("_v", GameValue(3.0f), false); }, &inner,
       "3"},
      {"searched from the middle", [] {}, &middle, "2"},
      {"searched from the inner space again", [] {}, &inner, "3"},
      {"inner one deleted", [&] { inner.VarDelete("_v"); }, &inner, "2"},
      {"middle one emptied", [&] { middle.GetVariables().Empty(); }, &inner, "5"},
      {"outer one rehashed", [&] { outer.GetVariables().Rehash(31); }, &inner, "5"},
      {"another name added outside", [&] { outer.VarSet("_w", GameValue(7.0f), false); }, &inner,
       "5"},
      {"outer one deleted", [&] { outer.VarDelete("_v"); }, &inner, "none"},
      {"outer one back", [&] { outer.VarSet("_v", GameValue(8.0f), false); }, &inner, "8"},
  };
  for (const Step &step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    EXPECT_EQ(found(*step.from), step.expected);
  }
  // A space made where an ended one was is searched anew.
  alignas(GameVarSpace) unsigned char storage[sizeof(GameVarSpace)];
  auto *first = new (storage) GameVarSpace(&outer, false);
  first->VarSetHere("_v", GameValue(4.0f), false);
  EXPECT_EQ(found(*first), "4");
  first->~GameVarSpace();
  auto *second = new (storage) GameVarSpace(&outer, false);
  EXPECT_EQ(found(*second), "8");
  second->~GameVarSpace();
}

// An emptied table (storage kept) fills in the order a cleared one does, and caches miss.
TEST_F(GameVariableTest, EmptiedTablesRefillAsClearedOnes) {
  const char *names[] = {"_a", "_b", "_c", "_d", "_e", "_f", "_g", "_h", "_i", "_j"};
  GameVarSpace emptied(false), cleared(false);
  for (const char *name : names) {
    emptied.VarSet(name, GameValue(1.0f), false);
    cleared.VarSet(name, GameValue(1.0f), false);
  }
  VarName key{RefString("_c")};
  VarLookupCache cache;
  ASSERT_NE(emptied.FindCached(key, cache), nullptr);
  emptied.GetVariables().Empty();
  cleared.GetVariables().Clear(true);
  EXPECT_EQ(emptied.GetVariables().ItemCount(), 0);
  EXPECT_EQ(emptied.FindCached(key, cache), nullptr);
  for (int i = 9; i >= 0; i -= 2) {
    emptied.VarSet(names[i], GameValue(float(i)), false);
    cleared.VarSet(names[i], GameValue(float(i)), false);
  }
  auto order = [](GameVarSpace &space) {
    std::string text;
    space.GetVariables().ForEach([&](GameVariable *item, VarBankType *, void *) {
      text += std::string(item->GetKey()) + "=" + item->_value.GetText().Data() + " ";
    });
    return text;
  };
  EXPECT_EQ(order(emptied), order(cleared));
  EXPECT_EQ(order(emptied).size(), 5u * 5u);
}

TEST_F(GameVariableTest, UnsavableValuesWarnInSerializingSpaces) {
  GameValue unsavable(new UnsavableData());
  GameVarSpace saved(true), unsaved(false);
  saved.VarSet("_u", unsavable, false);
  unsaved.VarSet("_u", unsavable, false);
  GetDefaultNamespace()->VarSet("g", unsavable, false);
  EXPECT_EQ(_log.Lines(testkit::LogChannel::Warning),
            (std::vector<std::string>{
                "Variable '_u' does not support serialization. Call 'disableSerialization' in "
                "the current script (maybe '') if you need to use it.",
                "Variable 'g' does not support serialization and should not be stored in the "
                "mission namespace."}));
  GameValue read;
  EXPECT_TRUE(saved.VarGet("_u", read));
  EXPECT_EQ(read.GetData(), unsavable.GetData());
}

TEST_F(GameVariableTest, ContextsGrowShrinkAndCarryStackOverflow) {
  GameVarSpace space(false);
  int32_t base = _state.ContextCount();
  for (int i = 0; i < 70; ++i)
    _state.BeginContext(&space);
  EXPECT_GT(_state.ContextCapacity(), 64);
  for (int i = 0; i < 70; ++i)
    _state.EndContext();
  EXPECT_EQ(_state.ContextCount(), base);
  EXPECT_EQ(_state.ContextCapacity(), 64);

  _state.BeginContext(&space);
  _state.SetError(EvalStackOverflow);
  _state.EndContext();
  EXPECT_EQ(_state.ContextCount(), base);
  EXPECT_EQ(_state.GetLastError(), EvalStackOverflow);
  _state.SetError(EvalHandled);
  EXPECT_EQ(_state.GetLastError(), EvalHandled);
  _state.SetError(EvalOK);
}

TEST_F(GameVariableTest, ErrorsFirstWinsAndHandledClears) {
  _state.SetError(6);
  _state.SetError(EvalDim);
  EXPECT_EQ(_state.GetLastError(), 6);
  _state.SetError(EvalHandled);
  EXPECT_EQ(_state.GetLastError(), EvalHandled);
  _state.SetError(EvalOK);
  EXPECT_EQ(_state.GetLastError(), EvalOK);
}

TEST(GameStateLifetimeTest, NamespaceOutlivesItsState) {
  GameValue kept;
  {
    GameState state;
    kept = GameValue(new GameDataNamespace(&state, RefString("late"), false, false));
    EXPECT_NE(state.FindNamespace("late"), nullptr);
  }
  kept = GameValue(); // must not touch the gone state
}

TEST(GameStateDeathTest, EmptyContextStackIsFatal) {
  EXPECT_DEATH(
      {
        GameState state;
        state.EndContext();
        state.EndContext();
      },
      "GameState context stack underflow");
}

} // namespace
