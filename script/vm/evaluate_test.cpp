#include <string>
#include <vector>

#include "script/vm/vm_test_fixture.h"

namespace vmtest {
namespace {

using Lines = std::vector<std::string>;

// The three report lines of an error shown for a short text.
Lines Shown(const std::string &text, const std::string &from, const std::string &message) {
  return {"Error in expression <" + text + ">", "  Error position: <" + from + ">",
          "  Error " + message};
}

class EvaluateTest : public VMTest {};

TEST_F(EvaluateTest, TextEntryPoints) {
  EXPECT_EQ(state.EvaluateMultiple("1;2", DefaultEvalFlags, nullptr).GetScalar(), 2.0f);
  EXPECT_EQ(state.Evaluate("1 + 2", DefaultEvalFlags, nullptr).GetScalar(), 3.0f);
  state.Execute("_e = 5", DefaultEvalFlags, nullptr);
  EXPECT_EQ(Local("_e").GetScalar(), 5.0f);
  EXPECT_TRUE(state.EvaluateBool("1 < 2", DefaultEvalFlags, nullptr));
  EXPECT_EQ(state.GetLastError(), EvalOK);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(EvaluateTest, NothingRunsWhileTheCallersContextHoldsAnError) {
  state.SetError(EvalDivZero);
  GameValue result = state.EvaluateMultiple("_x = 1; 2", DefaultEvalFlags, nullptr);
  EXPECT_FALSE(result.HasData());
  EXPECT_FALSE(Local("_x").HasData() && !Local("_x").IsNil());
  EXPECT_EQ(state.GetLastError(), EvalDivZero);
  EXPECT_TRUE(state.Evaluate("2", DefaultEvalFlags, nullptr).GetType() == GameAny);

  // The bottom context (no local space) forgets an old error and runs.
  GameState bare;
  bare.SetError(EvalDivZero);
  EXPECT_EQ(bare.EvaluateMultiple("2", DefaultEvalFlags, nullptr).GetScalar(), 2.0f);
}

TEST_F(EvaluateTest, ACompileErrorIsReportedOnceAndByEvaluateMultipleAlsoInCheckMode) {
  EXPECT_FALSE(state.EvaluateMultiple("1 +", DefaultEvalFlags, nullptr).HasData());
  EXPECT_NE(state.GetLastError(), EvalOK);
  EXPECT_EQ(Reports().size(), 3u); // shown by the compiler, not again
  log.Clear();

  EXPECT_FALSE(state.CheckEvaluate("1 +", nullptr));
  EXPECT_TRUE(Reports().empty());
  EXPECT_FALSE(state.CheckExecute("1 +", nullptr));
  EXPECT_EQ(Reports().size(), 3u);
}

TEST_F(EvaluateTest, BooleanAndStatementResultsAreTypeChecked) {
  EXPECT_FALSE(state.EvaluateBool("1", DefaultEvalFlags, nullptr));
  EXPECT_EQ(state.GetLastError(), EvalType);
  EXPECT_EQ(Reports(), Shown("1", "1", "Type Number, expected Bool"));
  log.Clear();

  EXPECT_FALSE(state.CheckEvaluateBool("1", nullptr));
  EXPECT_EQ(state.GetLastError(), EvalType);
  EXPECT_FALSE(state.IsCheckMode());

  // A statement result matters only in check mode.
  state.SetError(EvalOK);
  state.Execute("1", DefaultEvalFlags, nullptr);
  EXPECT_EQ(state.GetLastError(), EvalOK);
  EXPECT_FALSE(state.CheckExecute("1", nullptr));
  EXPECT_EQ(state.GetLastError(), EvalType);
  EXPECT_TRUE(state.CheckExecute("_a = 1", nullptr));
  EXPECT_TRUE(state.CheckEvaluate("1 + 2", nullptr));
}

TEST_F(EvaluateTest, WithoutANamespaceAndTheDefaultForbiddenTheRunHasNone) {
  state.SetUseDefaultNamespace(false);
  GameValue result = state.Evaluate("1", DefaultEvalFlags, nullptr);
  state.SetUseDefaultNamespace(true);
  EXPECT_EQ(result.GetScalar(), 1.0f);
  ASSERT_FALSE(Debugs().empty());
  EXPECT_EQ(Debugs()[0], "Global namespace not passed during: 1");
}

TEST_F(EvaluateTest, CompiledStatementAndConditionResults) {
  struct Case {
    bool check;
    int32_t executeError, boolError;
  } cases[] = {{false, EvalOK, EvalOK}, {true, EvalType, EvalType}};
  GameInstructionList number = Compile("5");
  for (const Case &c : cases) {
    SCOPED_TRACE(c.check ? "check mode" : "normal");
    state.SetError(EvalOK);
    state.SetCheckMode(c.check);
    state.ExecuteCompiled("5", number, DefaultEvalFlags, nullptr);
    EXPECT_EQ(state.GetLastError(), c.executeError);
    state.SetError(EvalOK);
    EXPECT_FALSE(state.EvaluateCompiledBool("5", number, DefaultEvalFlags, nullptr));
    EXPECT_EQ(state.GetLastError(), c.boolError);
    state.SetCheckMode(false);
  }
  state.SetError(EvalOK);
  GameInstructionList condition = Compile("1 < 2");
  EXPECT_TRUE(state.EvaluateCompiledBool("1 < 2", condition, DefaultEvalFlags, nullptr));
  state.ExecuteCompiled("1 < 2", condition, DefaultEvalFlags, nullptr);
  EXPECT_EQ(state.GetLastError(), EvalOK);
}

TEST_F(EvaluateTest, LocalsStayInTheCallersSpaceAndThePreviousRunIsRestored) {
  Ref<GameDataNamespace> outer(new GameDataNamespace(nullptr, RefString(), false, false));
  VMContext outerVm(false);
  state.SetNamespace(outer);
  state.SetVMContext(&outerVm);

  Run("_new = 7");
  EXPECT_EQ(Local("_new").GetScalar(), 7.0f);
  EXPECT_EQ(state.GetNamespace(), outer.GetRef());
  EXPECT_EQ(state.GetVMContext(), &outerVm);

  Run("[1] select 5"); // an error
  EXPECT_EQ(state.GetLastError(), EvalDivZero);
  EXPECT_EQ(state.GetNamespace(), outer.GetRef());
  EXPECT_EQ(state.GetVMContext(), &outerVm);

  state.SetVMContext(nullptr);
  state.SetNamespace(nullptr);
}

// A local variable whose name lacks "_" (config expressions set such names) hides the global of
// that name from compiled reads while it lives, whichever way it is added, removed or dropped.
TEST_F(EvaluateTest, ALocalWithAGlobalNameHidesTheGlobalWhileItLives) {
  GetDefaultNamespace()->VarSet("shade", GameValue(1.0f), false);
  const int64_t before = VarBankType::GlobalNamesInSpaces();
  const auto read = [this] { return state.Evaluate("shade", DefaultEvalFlags, nullptr).GetText(); };
  EXPECT_STREQ(read(), "1");
  {
    GameVarSpace space(state.GetLocalVariables(), false);
    state.BeginContext(&space);
    state.VarSetLocal("shade", GameValue(2.0f), false, true);
    EXPECT_EQ(VarBankType::GlobalNamesInSpaces(), before + 1);
    EXPECT_STREQ(read(), "2");
    EXPECT_TRUE(space.VarDelete("shade"));
    EXPECT_EQ(VarBankType::GlobalNamesInSpaces(), before);
    EXPECT_STREQ(read(), "1");
    space.VarSetHere("shade", GameValue(3.0f), false);
    space.VarSetHere("_own", GameValue(4.0f), false);
    EXPECT_STREQ(read(), "3");
    space.GetVariables().Empty();
    EXPECT_EQ(VarBankType::GlobalNamesInSpaces(), before);
    EXPECT_STREQ(read(), "1");
    space.VarSetHere("shade", GameValue(5.0f), false);
    EXPECT_STREQ(read(), "5");
    state.EndContext();
  }
  EXPECT_EQ(VarBankType::GlobalNamesInSpaces(), before);
  EXPECT_STREQ(read(), "1");
  GetDefaultNamespace()->VarDelete("shade");
  EXPECT_EQ(state.GetLastError(), EvalOK);
}

TEST_F(EvaluateTest, ANewLocalWithoutACallerSpaceIsANamespaceError) {
  GameState bare;
  GameInstructionList code = Compile("_x = 1");
  GameValue result = bare.EvaluateCompiled("_x = 1", code, DefaultEvalFlags, nullptr);
  EXPECT_FALSE(result.HasData());
  EXPECT_EQ(bare.GetLastError(), EvalNamespace);
}

TEST_F(EvaluateTest, IsNilOfCodeRunsItInASpaceOfItsOwn) {
  EXPECT_TRUE(Run("isNil {_nothing}").GetBool());
  EXPECT_FALSE(Run("isNil {_inner = 1; _inner}").GetBool());
  EXPECT_FALSE(Local("_inner").HasData() && !Local("_inner").IsNil());
  EXPECT_TRUE(Run("isNil \"_nothing\"").GetBool());
  EXPECT_EQ(state.GetLastError(), EvalOK);
}

TEST_F(EvaluateTest, ScriptNameNamesTheRunOnce) {
  VMContext vm(false);
  RunLevel(vm, Compile("scriptName \"first\"; scriptName \"second\""));
  EXPECT_STREQ(vm.GetScriptName(), "first");
}

TEST_F(EvaluateTest, DisableSerializationReachesEveryLevel) {
  VMContext vm(true);
  vm.AddLevel(state, new CallStackItemSimple(nullptr, nullptr, 0, state, "test", true, SourceDoc(),
                                             GameInstructionList()));
  CallStackItem *bottom = vm.GetLevel(0);
  vm.AddLevel(state, new CallStackItemSimple(bottom, &bottom->GetVariables(), 0, state, "test",
                                             true, SourceDoc(), Compile("disableSerialization")));
  ASSERT_TRUE(bottom->GetVariables().IsSerialize());
  EXPECT_EQ(Resume(vm, nullptr, 1), 1);
  EXPECT_FALSE(vm.IsSerialize());
  ASSERT_EQ(vm.CallStackSize(), 0);

  VMContext direct(true);
  direct.AddLevel(state, new CallStackItemData(nullptr, nullptr, 0, state, nullptr, true));
  direct.DisableSerialization();
  EXPECT_FALSE(direct.GetLevel(0)->GetVariables().IsSerialize());
}

} // namespace
} // namespace vmtest
