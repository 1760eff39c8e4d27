// Test fixture of the script machine: a GameState with the machine installed, a recording log,
// error texts that show their arguments, a caller context with a local variable space, and
// helpers that compile text and run hand-built instruction lists. Test-only.
#pragma once

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/config_hooks.h"
#include "script/base/eval_interrupt.h"
#include "script/game_state.h"
#include "script/game_variable.h"
#include "script/instruction.h"
#include "script/source_doc.h"
#include "script/text_table_test_util.h"
#include "script/vm/call_stack_item.h"
#include "script/vm/vm_context.h"
#include "script/vm/vm_init.h"
#include "testing/recording_log.h"

namespace vmtest {

// Error texts with their arguments, so tests see what a run passed.
inline constexpr scripttest::TextEntry ArgumentTexts[] = {
    {"STR_EVAL_VAR", "Undefined variable %s"},
    {"STR_EVAL_TYPE", "Type %s, expected %s"},
    {"STR_EVAL_UNHANDLED_EXCEPTION", "Unhandled exception: %s"},
    {"STR_EVAL_TYPESCALAR", "Number"},
    {"STR_EVAL_TYPEBOOL", "Bool"},
    {"STR_EVAL_TYPEARRAY", "Array"},
    {"STR_EVAL_TYPESTRING", "String"},
    {"STR_EVAL_TYPENOTHING", "Nothing"},
    {"STR_EVAL_TYPEANY", "Anything"},
};

// An interrupt object that answers as told and counts the questions.
class ScriptedInterrupt : public IEvalInterrupt {
public:
  explicit ScriptedInterrupt(bool answer) : answer(answer) {}
  bool ShouldInterrupt() override {
    ++asked;
    return answer;
  }
  bool answer;
  int asked = 0;
};

class VMTest : public ::testing::Test {
protected:
  VMTest() : _local(nullptr, false) {
    _previousTexts = LocalizeHook;
    LocalizeHook = &_texts;
    InitScriptMachine(state);
    state.BeginContext(&_local);
  }
  ~VMTest() override {
    state.EndContext();
    LocalizeHook = _previousTexts;
  }

  SourceDocPos Pos(const char *text = "test") const {
    return SourceDocPos(RefString(), 1, RefString(text), 0);
  }
  GameInstructionList Compile(const char *text) {
    SourceDoc doc{RefString(), RefString(text)};
    SourceDocPos position(doc);
    GameInstructionList code;
    EXPECT_TRUE(state.CompileMultiple(doc, position, code, false, nullptr)) << text;
    return code;
  }
  GameValue Run(const char *text, const EvalFlags &flags = DefaultEvalFlags) {
    GameInstructionList code = Compile(text);
    return state.EvaluateCompiled(text, code, flags, nullptr);
  }
  // A code value compiled from text.
  GameValue Code(const char *text) {
    auto *code = new GameDataCode(RefString(text));
    code->GetInstructions() = Compile(text);
    code->SetCompiled(true);
    return GameValue(code);
  }

  // Runs list in vm as the single level at base 0 (as the entry points do), under the default
  // namespace, without the result rules of the entry points; answers the loop's result.
  int32_t RunLevel(VMContext &vm, const GameInstructionList &list,
                   IEvalInterrupt *interrupt = nullptr) {
    if (vm.CallStackSize() == 0)
      vm.AddLevel(state,
                  new CallStackItemSimple(nullptr, state.GetLocalVariables(), 0, state,
                                          "Expression evaluation", false, vm.GetDoc(), list));
    return Resume(vm, interrupt);
  }
  int32_t Resume(VMContext &vm, IEvalInterrupt *interrupt = nullptr, int32_t base = 0) {
    EvalDoNotInterrupt never;
    GameDataNamespace *previous = state.GetNamespace();
    state.SetNamespace(GetDefaultNamespace());
    int32_t result = vm.Evaluate(state, base, nullptr, interrupt ? *interrupt : never);
    state.SetNamespace(previous);
    return result;
  }

  GameValue Local(const char *name) {
    GameValue value;
    _local.VarGet(name, value);
    return value;
  }

  std::vector<std::string> Reports() const { return log.Lines(testkit::LogChannel::Report); }
  std::vector<std::string> Debugs() const { return log.Lines(testkit::LogChannel::Debug); }

  testkit::RecordingLog log;
  GameState state;

private:
  scripttest::TableTexts _texts{ArgumentTexts};
  LocalizeStringFunctions *_previousTexts;
  GameVarSpace _local;
};

} // namespace vmtest
