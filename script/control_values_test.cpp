#include "script/control_values.h"

#include <string>

#include <gtest/gtest.h>

#include "script/game_state.h"
#include "script/game_variable.h"
#include "testing/recording_log.h"

namespace {

TEST(ControlValuesTest, TextsTypesAndClones) {
  GameState state;
  GameValue code(new GameDataCode(RefString("x > 1")));
  GameDataNamespace *ns = new GameDataNamespace(nullptr, RefString(), false, false);
  GameValue nsValue(ns);
  struct Case {
    GameValue value;
    GameType type;
    const char *text;
    const char *typeName;
  } cases[] = {
      {GameValue(new GameDataIf(true)), GameIf, "true", "if"},
      {GameValue(new GameDataWhile(code.GetData())), GameWhile, "{x > 1}", "while"},
      {GameValue(new GameDataWith(ns)), GameWith, "namespace", "with"},
      {GameValue(new GameDataForClass(RefString("_i"))), GameFor, "ForType <invisible>", "ForType"},
      {GameValue(new GameDataSwitch(GameValue(3.0f))), GameSwitch, "3", "Switch <invisible>"},
      {GameValue(new GameDataException()), GameException, "ExceptionType <invisible>",
       "GameExceptionHelpType"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typeName);
    EXPECT_TRUE(c.value.GetType() == c.type);
    EXPECT_STREQ(c.value.GetText(), c.text);
    EXPECT_STREQ(c.value.GetData()->GetTypeName(), c.typeName);
    EXPECT_TRUE(state.IsControlStructureType(c.type));
    GameValue copy;
    copy.Duplicate(c.value);
    EXPECT_TRUE(copy.GetType() == c.type);
    EXPECT_STREQ(copy.GetText(), c.text);
  }
  // Create functions of the records make the initial states.
  for (const GameType &type : {GameIf, GameWhile, GameFor, GameSwitch, GameException, GameWith}) {
    GameValue made = state.CreateGameValue(type);
    ASSERT_TRUE(made.HasData());
    EXPECT_TRUE(made.GetType() == type);
  }
  auto *forValue = static_cast<GameDataForClass *>(state.CreateGameData(GameFor, nullptr));
  GameValue holdFor(forValue);
  EXPECT_EQ(forValue->_step, 1.0f);
  EXPECT_EQ(forValue->_from, 0.0f);
  EXPECT_FALSE(forValue->_initCode.HasData());
}

TEST(ControlValuesTest, Equality) {
  InitScriptCore();
  GameValue codeA(new GameDataCode(RefString("a"))), codeB(new GameDataCode(RefString("a")));
  GameValue codeC(new GameDataCode(RefString("c")));
  EXPECT_TRUE(GameValue(new GameDataWhile(codeA.GetData()))
                  .IsEqualTo(GameValue(new GameDataWhile(codeB.GetData()))));
  EXPECT_FALSE(GameValue(new GameDataWhile(codeA.GetData()))
                   .IsEqualTo(GameValue(new GameDataWhile(codeC.GetData()))));
  EXPECT_TRUE(GameValue(new GameDataWhile()).IsEqualTo(GameValue(new GameDataWhile())));
  EXPECT_FALSE(
      GameValue(new GameDataWhile(codeA.GetData())).IsEqualTo(GameValue(new GameDataWhile())));
  EXPECT_TRUE(GameValue(new GameDataIf(true)).IsEqualTo(GameValue(new GameDataIf(true))));
  EXPECT_FALSE(GameValue(new GameDataIf(true)).IsEqualTo(GameValue(true)));
  EXPECT_FALSE(GameValue(new GameDataForClass()).IsEqualTo(GameValue(new GameDataForClass())));

  // A cloned exception value holds no thrown value.
  auto *exception = new GameDataException(nullptr, codeA);
  exception->_thrown = GameValue(1.0f);
  GameValue original(exception), copy;
  copy.Duplicate(original);
  auto *cloned = static_cast<GameDataException *>(copy.GetData());
  EXPECT_FALSE(cloned->_thrown.HasData());
  EXPECT_EQ(cloned->_tryCode.GetData(), codeA.GetData());
}

} // namespace
