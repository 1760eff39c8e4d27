#include <string>
#include <vector>

#include "script/vm/vm_test_fixture.h"

namespace vmtest {
namespace {

using Lines = std::vector<std::string>;

// A level that asks to suspend on its first step and ends on the next.
class SuspendingLevel : public CallStackItem {
public:
  SuspendingLevel(CallStackItem *parent, GameState &state)
      : CallStackItem(parent, parent ? &parent->GetVariables() : nullptr, 0, state, "test", false) {
  }
  GameInstruction *Step(int32_t &status, GameState &) override {
    status = _asked ? StepFinished : StepSuspend;
    _asked = true;
    return nullptr;
  }
  const char *GetTypeName() const override { return "testSuspend"; }

private:
  bool _asked = false;
};

// Test commands that reach the running context as the control structures do.
const GameValue &BreakValue() {
  static GameValue value(42.0f);
  return value;
}

VMContext &Running(GameState &state) { return *state.GetVMContext(); }

// testCall code: runs the code in a data level above the caller's level.
GameValue CmdTestCall(GameState &state, const GameValue &code) {
  VMContext &vm = Running(state);
  CallStackItem *top = vm.GetTopLevel();
  vm.AddLevel(state,
              new CallStackItemData(top, &top->GetVariables(), vm.GetStack().Size() - 1, state,
                                    static_cast<GameDataCode *>(code.GetData()), false));
  return GameValue();
}
GameValue CmdTestBreakTo(GameState &state, const GameValue &scope) {
  Running(state).RequestBreak(scope.GetString(), false, BreakValue());
  return GameValue();
}
GameValue CmdTestBreakOut(GameState &state, const GameValue &scope) {
  Running(state).RequestBreak(scope.GetString(), true, BreakValue());
  return GameValue();
}
GameValue CmdTestScope(GameState &state, const GameValue &name) {
  Running(state).GetTopLevel()->SetScopeName(name.GetString());
  return GameValue();
}
GameValue CmdTestThrow(GameState &state, const GameValue &value) {
  Running(state).Throw(value);
  return GameValue();
}
GameValue CmdTestNothing(GameState &) { return GameValue(new GameDataNothing()); }
GameValue CmdTestLevels(GameState &state) {
  return GameValue(float(Running(state).CallStackSize()));
}
// Ends the whole run from inside an instruction, as terminating a running script does.
GameValue CmdTestTerminate(GameState &state) {
  Running(state).TruncateCallStack(0);
  Running(state).GetStack().Clear();
  return GameValue(1.0f);
}

// testFresh text: a code value that nothing else holds.
GameValue CmdTestFresh(GameState &state, const GameValue &text) {
  return GameValue(new GameDataCode(state, text.GetString(), state.GetNamespace()));
}

// testRecurse: evaluates its own code again until the machine refuses.
int DeepestNesting = 0;
int FirstRefusedAt = 0;
GameValue CmdTestRecurse(GameState &state, const GameValue &code) {
  int depth = state.GetEvaluationNesting();
  if (depth > DeepestNesting)
    DeepestNesting = depth;
  auto *data = static_cast<GameDataCode *>(code.GetData());
  GameValue self(code);
  state.VarSet("_self", self, false, true, nullptr);
  state.EvaluateCompiled(data->GetSourceText(), data->GetInstructions(), DefaultEvalFlags,
                         state.GetNamespace());
  if (state.GetLastError() == EvalStackOverflow && FirstRefusedAt == 0)
    FirstRefusedAt = depth + 1;
  return GameValue();
}

class LoopTest : public VMTest {
protected:
  LoopTest() {
    state.AddUnaryOperator(GameFunction(GameAny, "testCall", CmdTestCall, GameCode));
    state.AddUnaryOperator(GameFunction(GameNothing, "testBreakTo", CmdTestBreakTo, GameString));
    state.AddUnaryOperator(GameFunction(GameNothing, "testBreakOut", CmdTestBreakOut, GameString));
    state.AddUnaryOperator(GameFunction(GameNothing, "testScope", CmdTestScope, GameString));
    state.AddUnaryOperator(GameFunction(GameNothing, "testThrow", CmdTestThrow, GameAny));
    state.AddUnaryOperator(GameFunction(GameNothing, "testRecurse", CmdTestRecurse, GameCode));
    state.AddUnaryOperator(GameFunction(GameCode, "testFresh", CmdTestFresh, GameString));
    state.AddNularOperator(GameNular(GameNothing, "testNothing", CmdTestNothing));
    state.AddNularOperator(GameNular(GameScalar, "testLevels", CmdTestLevels));
    state.AddNularOperator(GameNular(GameScalar, "testTerminate", CmdTestTerminate));
  }
};

TEST_F(LoopTest, AnEmptyCallStackEndsAtOnce) {
  VMContext vm(false);
  EXPECT_EQ(Resume(vm), 1);
  EXPECT_EQ(state.GetLastError(), EvalOK);
}

TEST_F(LoopTest, SuspendingWhereItIsNotAllowedIsReportedAndTheLevelDropped) {
  VMContext vm(false);
  vm.AddLevel(state, new CallStackItemSimple(nullptr, state.GetLocalVariables(), 0, state, "t",
                                             false, SourceDoc(), Compile("5")));
  vm.AddLevel(state, new SuspendingLevel(vm.GetLevel(0), state));
  int32_t contexts = state.ContextCount();
  EXPECT_EQ(Resume(vm), 1);
  ASSERT_EQ(vm.GetStack().Size(), 1);
  EXPECT_EQ(vm.GetStack()[0].GetScalar(), 5.0f);
  EXPECT_EQ(state.GetLastError(), EvalOK);
  EXPECT_EQ(state.ContextCount(), contexts);
  ASSERT_FALSE(Reports().empty());
  EXPECT_EQ(Reports()[0], "Suspending not allowed in this context");
  EXPECT_EQ(Reports()[3], "  Error STR_EVAL_GEN");
}

TEST_F(LoopTest, AnInterruptSuspendsAfterTheStatementMarkerAndTheRunResumes) {
  VMContext vm(false);
  vm.SetCanSuspend(true);
  ScriptedInterrupt stop(true);
  GameInstructionList code = Compile("_a = 1; _a = _a + 1");
  EXPECT_EQ(RunLevel(vm, code, &stop), 0);
  EXPECT_FALSE(Local("_a").HasData() && !Local("_a").IsNil()); // only the marker ran
  EXPECT_EQ(Resume(vm, &stop), 0);
  EXPECT_EQ(Local("_a").GetScalar(), 1.0f);
  EXPECT_EQ(Resume(vm, &stop), 1);
  EXPECT_EQ(Local("_a").GetScalar(), 2.0f);
  EXPECT_EQ(stop.asked, 2);
}

TEST_F(LoopTest, BreaksAreStoppedByTheRightLevel) {
  struct Case {
    const char *text;
    float result;
  } cases[] = {
      // Unnamed, not out: the top level takes the value in place of the command's result.
      {"(testBreakTo \"\") + 1", 43.0f},
      // Unnamed with out: the body level is left, its parent takes the value.
      {"(testCall {testBreakOut \"\"; 7}) + 1", 43.0f},
      // Named (letter case ignored), not out: the named level continues after the command.
      {"(testCall {testScope \"Outer\"; testCall {testBreakTo \"OUTER\"; 7}; 8}) + 1", 9.0f},
      {"(testCall {testScope \"Outer\"; (testCall {testBreakTo \"OUTER\"; 7}) + 100}) + 1", 143.0f},
      // Named with out: the named level is left too.
      {"(testCall {testScope \"Outer\"; testCall {testBreakOut \"OUTER\"; 7}; 8}) + 1", 43.0f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    int32_t contexts = state.ContextCount();
    GameValue result = Run(c.text);
    EXPECT_EQ(state.GetLastError(), EvalOK);
    EXPECT_EQ(result.GetScalar(), c.result);
    EXPECT_EQ(state.ContextCount(), contexts);
  }
}

TEST_F(LoopTest, ABreakToAnUnknownNameEndsTheRunWithoutError) {
  VMContext vm(false);
  EXPECT_EQ(RunLevel(vm, Compile("testCall {testCall {testBreakTo \"nowhere\"}}; 5")), 1);
  EXPECT_EQ(vm.CallStackSize(), 0);
  EXPECT_EQ(state.GetLastError(), EvalOK);
}

TEST_F(LoopTest, AnUnhandledThrowEndsTheRunWithItsText) {
  int32_t contexts = state.ContextCount();
  GameValue result = Run("testCall {testThrow testNothing; 5}; 6");
  EXPECT_FALSE(result.HasData());
  EXPECT_EQ(state.GetLastError(), EvalUnhandledException);
  EXPECT_STREQ(state.GetLastErrorText(), "Unhandled exception: nothing");
  EXPECT_EQ(state.ContextCount(), contexts);
}

TEST_F(LoopTest, LevelsAreMadeOnlyByTheirExactKindName) {
  EXPECT_EQ(state.CreateCallStackItem("Simple", -1, true), nullptr);
  EXPECT_EQ(Reports(), Lines{"Unknown call stack item type: Simple"});
  Ref<CallStackItem> level(state.CreateCallStackItem("data", -1, true));
  ASSERT_NE(level, nullptr);
  EXPECT_STREQ(level->GetTypeName(), "data");
  EXPECT_TRUE(level->GetVariables().IsSerialize());
}

TEST_F(LoopTest, NestedEvaluationsStopAtTheCap) {
  DeepestNesting = FirstRefusedAt = 0;
  int32_t contexts = state.ContextCount();
  Run("testRecurse {testRecurse _self}; 1");
  EXPECT_EQ(DeepestNesting, MaxEvaluationNesting);
  EXPECT_EQ(FirstRefusedAt, MaxEvaluationNesting + 1);
  EXPECT_EQ(state.ContextCount(), contexts);
  EXPECT_EQ(state.GetEvaluationNesting(), 0);
  EXPECT_EQ(state.GetVMContext(), nullptr);
}

TEST_F(LoopTest, TooManyLevelsEndTheRun) {
  int32_t contexts = state.ContextCount();
  VMContext vm(false);
  GameValue code = Code("testCall _deeper");
  state.VarSet("_deeper", code, false, true, nullptr);
  EXPECT_EQ(RunLevel(vm, Compile("testCall _deeper; 5")), 1);
  EXPECT_EQ(state.GetLastError(), EvalStackOverflow);
  EXPECT_EQ(vm.CallStackSize(), MaxCallStackDepth);
  EXPECT_EQ(state.ContextCount(), contexts);
}

TEST_F(LoopTest, ACommandThatEmptiesTheRunningCallStack) {
  Ref<GameDataNamespace> outer(new GameDataNamespace(nullptr, RefString(), false, false));
  VMContext outerVm(false);
  state.SetNamespace(outer);
  state.SetVMContext(&outerVm);
  int32_t contexts = state.ContextCount();
  // The running code is held by its level alone, so ending the level frees it.
  GameValue result =
      Run("testCall {testCall (testFresh \"_levels = testLevels; testTerminate; 5\"); 6}; 7");
  EXPECT_EQ(state.ContextCount(), contexts);
  EXPECT_EQ(state.GetVMContext(), &outerVm);
  EXPECT_EQ(state.GetNamespace(), outer.GetRef());
  EXPECT_EQ(result.GetScalar(), 1.0f); // the command's own value is all that is left
  state.SetVMContext(nullptr);
  state.SetNamespace(nullptr);
}

} // namespace
} // namespace vmtest
