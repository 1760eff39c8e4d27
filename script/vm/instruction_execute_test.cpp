#include <string>

#include "script/vm/vm_test_fixture.h"

namespace vmtest {
namespace {

int BodyCalls = 0;

GameValue CountingUnary(GameState &, const GameValue &) {
  ++BodyCalls;
  return GameValue(RefString("called"));
}
GameValue CountingBinary(GameState &, const GameValue &, const GameValue &) {
  ++BodyCalls;
  return GameValue(RefString("called"));
}
GameValue FirstOverload(GameState &, const GameValue &, const GameValue &) {
  return GameValue(RefString("first"));
}
GameValue SecondOverload(GameState &, const GameValue &, const GameValue &) {
  return GameValue(RefString("second"));
}

// A value kind that cannot copy itself.
const GameTypeType GTypeUncloneable{"UNCLONEABLE", nullptr, "uncloneable", 100};
class UncloneableData : public GameData {
public:
  GameType GetType() const override { return GameType(&GTypeUncloneable); }
  RefString GetText() const override { return RefString("uncloneable"); }
  bool IsEqualTo(const GameData *other) const override { return other == this; }
};

class InstructionTest : public VMTest {
protected:
  InstructionTest() {
    BodyCalls = 0;
    state.AddType(&GTypeUncloneable);
    state.AddUnaryOperator(GameFunction(GameString, "tUnary", CountingUnary, GameScalar));
    state.AddBinaryOperator(
        MakeBinaryOperator(GameString, "tBinary", 4, CountingBinary, GameScalar, GameScalar));
    state.AddBinaryOperator(
        MakeBinaryOperator(GameString, "tPick", 4, FirstOverload, GameScalar, GameAny));
    state.AddBinaryOperator(
        MakeBinaryOperator(GameString, "tPick", 4, SecondOverload, GameScalar, GameScalar));
  }

  Ref<GameInstruction> Const(const GameValue &value) {
    return new GameInstructionConst(Pos(), value);
  }
  Ref<GameInstruction> Number(float value) { return Const(GameValue(value)); }
  Ref<GameInstruction> Nil(const GameType &type) { return Const(GameValue(new GameDataNil(type))); }
  Ref<GameInstruction> Unary(const char *key) {
    return new GameInstructionFunction(Pos(), state.FindFunctions(key));
  }
  Ref<GameInstruction> Binary(const char *key) {
    return new GameInstructionOperator(Pos(), state.FindOperators(key));
  }
  Ref<GameInstruction> Variable(const char *name) {
    return new GameInstructionVariable(Pos(), RefString(name));
  }
  Ref<GameInstruction> Assign(const char *name, bool local = false) {
    return new GameInstructionAssignment(Pos(), RefString(name), local);
  }
  Ref<GameInstruction> Marker() { return new GameInstructionNewExpression(Pos()); }
  Ref<GameInstruction> Array(int32_t count) { return new GameInstructionArray(Pos(), count); }
};

TEST_F(InstructionTest, CommandsOnNilOfAMatchingTypeGiveNilOfTheirResultWithoutTheBody) {
  struct Case {
    const char *name;
    std::vector<Ref<GameInstruction>> list;
  } cases[] = {
      {"unary", {Nil(GameScalar), Unary("tunary")}},
      {"binary, nil left", {Nil(GameScalar), Number(1), Binary("tbinary")}},
      {"binary, nil right", {Number(1), Nil(GameScalar), Binary("tbinary")}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    GameInstructionList list;
    for (const Ref<GameInstruction> &instruction : c.list)
      list.Add(instruction);
    VMContext vm(false);
    EXPECT_EQ(RunLevel(vm, list), 1);
    ASSERT_EQ(vm.GetStack().Size(), 1);
    const GameValue &result = vm.GetStack()[0];
    EXPECT_TRUE(result.IsNil());
    EXPECT_TRUE(result.GetType() == GameString);
    EXPECT_EQ(BodyCalls, 0);
    EXPECT_EQ(state.GetLastError(), EvalOK);
  }
  // The same operands with data call the body.
  GameInstructionList list;
  list.Add(Number(1));
  list.Add(Unary("tunary"));
  EXPECT_STREQ(state.EvaluateCompiled("x", list, DefaultEvalFlags, nullptr).GetString(), "called");
  EXPECT_EQ(BodyCalls, 1);
}

TEST_F(InstructionTest, TheFirstRegisteredOfTwoMatchingOverloadsIsUsed) {
  GameInstructionList list;
  list.Add(Number(1));
  list.Add(Number(2));
  list.Add(Binary("tpick"));
  EXPECT_STREQ(state.EvaluateCompiled("x", list, DefaultEvalFlags, nullptr).GetString(), "first");
}

TEST_F(InstructionTest, ArrayTakesTheTopValuesInStackOrder) {
  GameInstructionList list;
  for (float value : {1.0f, 2.0f, 3.0f, 4.0f, 5.0f})
    list.Add(Number(value));
  list.Add(Array(3));
  VMContext vm(false);
  EXPECT_EQ(RunLevel(vm, list), 1);
  ASSERT_EQ(vm.GetStack().Size(), 3);
  EXPECT_STREQ(vm.GetStack()[2].GetText(), "[3,4,5]");
  EXPECT_EQ(vm.GetStack()[1].GetScalar(), 2.0f);
}

TEST_F(InstructionTest, WrongStackHeightsStopTheRunWithGen) {
  struct Case {
    const char *name;
    std::vector<Ref<GameInstruction>> list;
  } cases[] = {
      {"marker over two values", {Number(1), Number(2), Marker()}},
      {"assignment over two values", {Number(1), Number(2), Assign("_a")}},
      {"unary without operand", {Unary("tunary")}},
      {"binary with one operand", {Number(1), Binary("tbinary")}},
      {"array of more than the stack", {Number(1), Array(2)}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    state.SetError(EvalOK);
    GameInstructionList list;
    for (const Ref<GameInstruction> &instruction : c.list)
      list.Add(instruction);
    list.Add(Number(7)); // never reached
    VMContext vm(false);
    EXPECT_EQ(RunLevel(vm, list), 1);
    EXPECT_EQ(state.GetLastError(), EvalGen);
    EXPECT_EQ(vm.CallStackSize(), 1); // stopped, not finished
  }
  EXPECT_TRUE(Local("_a").IsNil());
}

TEST_F(InstructionTest, TwoValuesLeftAtTheEndGiveGenAndNil) {
  GameInstructionList list;
  list.Add(Number(1));
  list.Add(Number(2));
  GameValue result = state.EvaluateCompiled("1 2", list, DefaultEvalFlags, nullptr);
  EXPECT_FALSE(result.HasData());
  EXPECT_EQ(state.GetLastError(), EvalGen);
}

TEST_F(InstructionTest, TextsAreAssignedByCopyArraysBySharing) {
  Run("_t = \"abc\"; _u = _t; _a = [1]; _b = _a");
  ASSERT_EQ(state.GetLastError(), EvalOK);
  EXPECT_STREQ(Local("_u").GetString(), "abc");
  EXPECT_NE(Local("_t").GetData(), Local("_u").GetData());
  EXPECT_EQ(Local("_a").GetData(), Local("_b").GetData());
  Run("_a set [0, 5]");
  EXPECT_STREQ(Local("_b").GetText(), "[5]");
}

TEST_F(InstructionTest, UncloneableDataIsAssignedSharedWithALine) {
  GameValue value(new UncloneableData());
  GameInstructionList list;
  list.Add(Const(value));
  list.Add(Assign("_u"));
  state.EvaluateCompiled("x", list, DefaultEvalFlags, nullptr);
  EXPECT_EQ(Local("_u").GetData(), value.GetData());
  EXPECT_EQ(Debugs(), std::vector<std::string>{"Data not cloned: UNCLONEABLE"});
}

TEST_F(InstructionTest, CheckModeOnlyDerivesTypes) {
  struct Case {
    const char *name;
    std::vector<Ref<GameInstruction>> list;
    const GameType *result; // null: the run fails with error
    int32_t error;
  } cases[] = {
      {"nular", {Variable("pi")}, &GameScalar, EvalOK},
      {"unknown global", {Variable("nosuchvariable")}, &GameAny, EvalOK},
      {"unary", {Number(1), Unary("tunary")}, &GameString, EvalOK},
      {"binary", {Number(1), Number(2), Binary("tpick")}, &GameString, EvalOK},
      {"assignment of nothing",
       {Const(GameValue(new GameDataNothing())), Assign("_x")},
       nullptr,
       EvalType},
      {"marker over a number", {Number(1), Marker()}, nullptr, EvalType},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    state.SetError(EvalOK);
    state.SetCheckMode(true);
    GameInstructionList list;
    for (const Ref<GameInstruction> &instruction : c.list)
      list.Add(instruction);
    VMContext vm(false);
    RunLevel(vm, list);
    state.SetCheckMode(false);
    EXPECT_EQ(state.GetLastError(), c.error);
    if (c.result) {
      ASSERT_EQ(vm.GetStack().Size(), 1);
      EXPECT_TRUE(vm.GetStack()[0].IsNil());
      EXPECT_TRUE(vm.GetStack()[0].GetType() == *c.result);
    }
  }
  EXPECT_EQ(BodyCalls, 0);
  EXPECT_FALSE(Local("_x").HasData() && !Local("_x").IsNil());
}

TEST_F(InstructionTest, VariablesOfTheNamespaceHideNularsAndLocalsNeedASpace) {
  Run("pi = 3");
  EXPECT_EQ(Run("pi").GetScalar(), 3.0f);
  GetDefaultNamespace()->VarDelete("pi");
  EXPECT_FLOAT_EQ(Run("pi").GetScalar(), 3.1415927f);

  GameValue missing = Run("_missing", StrictEvalFlags);
  EXPECT_FALSE(missing.HasData());
  EXPECT_EQ(state.GetLastError(), EvalVar);
  EXPECT_STREQ(state.GetLastErrorText(), "Undefined variable _missing");
}

TEST_F(InstructionTest, DebugTexts) {
  struct Case {
    Ref<GameInstruction> instruction;
    const char *text;
    int32_t change; // over a stack of two values above the bottom
  } cases[] = {
      {Number(5), "const 5", 1},
      {Variable("_x"), "var _x", 1},
      {Unary("tunary"), "function tunary", 0},
      {Binary("tbinary"), "operator tbinary", -1},
      {Array(3), "array (3 items)", -2},
      {Assign("_x", true), "_x = ... (local)", -1},
      {Assign("x"), "x = ...", -1},
      {Marker(), "new command", -2},
  };
  VMContext vm(false);
  vm.GetStack().Add(GameValue(1.0f));
  vm.GetStack().Add(GameValue(2.0f));
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_STREQ(c.instruction->GetDebugText(), c.text);
    EXPECT_EQ(c.instruction->StackChange(vm), c.change);
  }
}

} // namespace
} // namespace vmtest
