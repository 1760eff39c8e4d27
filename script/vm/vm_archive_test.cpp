#include <string>
#include <vector>

#include "config/archive/param_archive.h"
#include "config/archive/param_class_db.h"
#include "config/config_statics.h"
#include "core/platform/class_entry.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"
#include "script/vm/vm_test_fixture.h"

namespace vmtest {
namespace {

using Lines = std::vector<std::string>;

// Replaces the first occurrence of from (after the first occurrence of after, when given).
std::string Replace(std::string text, const std::string &from, const std::string &to,
                    const std::string &after = "") {
  size_t start = after.empty() ? 0 : text.find(after);
  EXPECT_NE(start, std::string::npos) << after;
  size_t at = text.find(from, start);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos)
    text.replace(at, from.size(), to);
  return text;
}

class ArchiveTest : public VMTest {
protected:
  ArchiveTest() {
    InitConfigStatics();
    InstallParamClassDbHook();
  }

  std::string Save(VMContext &vm) {
    ParamArchiveSave saving(1, &state);
    EXPECT_EQ(vm.Serialize(saving), 0);
    QOStrStream out;
    EXPECT_TRUE(saving.Save(out, false));
    return std::string(out.GetData(), out.GetLength());
  }
  // Both passes; the first failing pass's code.
  int32_t Load(const std::string &text, VMContext &vm) {
    QIStrStream in(text.data(), int(text.size()));
    ParamArchiveLoad loading;
    EXPECT_TRUE(loading.Load(in, false));
    loading.SetParams(&state);
    loading.SetPass(1);
    if (int32_t error = vm.Serialize(loading))
      return error;
    loading.SetPass(2);
    return vm.Serialize(loading);
  }

  // A script half-way through "_a = 1; _a = _a + 1; _a * 10" with a data level above it and two
  // values on the stack.
  void BuildRunning(VMContext &vm) {
    vm.SetCanSuspend(true);
    const char *text = "_a = 1; _a = _a + 1; _a * 10";
    vm.SetDoc(SourceDoc(RefString("script.sqf"), RefString(text)));
    vm.AddLevel(state, new CallStackItemSimple(nullptr, nullptr, 0, state, "test", true,
                                               vm.GetDoc(), true, nullptr));
    ScriptedInterrupt stop(true);
    ASSERT_EQ(Resume(vm, &stop, -1), 0);
    ASSERT_EQ(Resume(vm, &stop, -1), 0); // "_a = 1" done, the second marker executed
    CallStackItem *bottom = vm.GetLevel(0);
    GameValue code = Code("_b");
    vm.AddLevel(state, new CallStackItemData(bottom, &bottom->GetVariables(), 0, state,
                                             static_cast<GameDataCode *>(code.GetData()), true));
    vm.GetStack().Add(GameValue(RefString("kept")));
    vm.GetStack().Add(GameValue(3.0f));
  }
};

TEST_F(ArchiveTest, ARunningContextResumesAfterSaveAndLoad) {
  VMContext vm(true);
  BuildRunning(vm);
  vm.GetTopLevel()->SetScopeName(RefString("inner"));
  std::string text = Save(vm);

  VMContext loaded(true);
  ASSERT_EQ(Load(text, loaded), 0) << text;
  ASSERT_EQ(loaded.CallStackSize(), 2);
  EXPECT_TRUE(loaded.CanSuspend());
  EXPECT_STREQ(loaded.GetDoc().fileName, "script.sqf");
  EXPECT_STREQ(loaded.GetTopLevel()->GetScopeName(), "inner");
  EXPECT_EQ(loaded.GetTopLevel()->GetParent(), loaded.GetLevel(0));
  EXPECT_STREQ(static_cast<CallStackItemData *>(loaded.GetTopLevel())->GetCode()->GetText(),
               "{_b}");
  ASSERT_EQ(loaded.GetStack().Size(), 2);
  EXPECT_STREQ(loaded.GetStack()[0].GetString(), "kept");
  EXPECT_EQ(Save(loaded), text);

  // The data level finishes; the simple level goes on from its saved position with its
  // variables.
  loaded.TruncateCallStack(1);
  loaded.GetStack().Clear();
  EXPECT_EQ(Resume(loaded, nullptr, -1), 1);
  EXPECT_EQ(state.GetLastError(), EvalOK);
  ASSERT_EQ(loaded.GetStack().Size(), 1);
  EXPECT_EQ(loaded.GetStack()[0].GetScalar(), 20.0f);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(ArchiveTest, EmptyStacksAreNotWritten) {
  VMContext vm(true);
  std::string text = Save(vm);
  EXPECT_EQ(text.find("callStack"), std::string::npos) << text;
  EXPECT_EQ(text.find("class stack"), std::string::npos) << text;
  VMContext loaded(true);
  loaded.GetStack().Add(GameValue(1.0f));
  ASSERT_EQ(Load(text, loaded), 0);
  EXPECT_EQ(loaded.CallStackSize(), 0);
  EXPECT_EQ(loaded.GetStack().Size(), 0);
}

TEST_F(ArchiveTest, LevelsSaveTheIndexOfTheirParent) {
  VMContext vm(true);
  vm.AddLevel(state, new CallStackItemSimple(nullptr, nullptr, 0, state, "test", true, SourceDoc(),
                                             GameInstructionList()));
  for (int i = 1; i < 10; ++i) {
    CallStackItem *below = vm.GetTopLevel();
    vm.AddLevel(state,
                new CallStackItemData(below, &below->GetVariables(), 0, state, nullptr, true));
  }
  std::string text = Save(vm);
  VMContext loaded(true);
  ASSERT_EQ(Load(text, loaded), 0);
  ASSERT_EQ(loaded.CallStackSize(), 10);
  EXPECT_EQ(loaded.GetLevel(0)->GetParent(), nullptr);
  for (int i = 1; i < 10; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(loaded.GetLevel(i)->GetParent(), loaded.GetLevel(i - 1));
    EXPECT_EQ(loaded.GetLevel(i)->GetVariables().GetParent(),
              &loaded.GetLevel(i - 1)->GetVariables());
    EXPECT_EQ(static_cast<CallStackItemData *>(loaded.GetLevel(i))->GetCode(), nullptr);
  }
  for (int i = 1; i < 10; ++i)
    EXPECT_NE(text.find("parent=" + std::to_string(i - 1) + ";"), std::string::npos) << i;
  EXPECT_NE(text.find("parent=-1;"), std::string::npos);
}

TEST_F(ArchiveTest, AValueStackWithoutItemsLoadsByPosition) {
  VMContext vm(true);
  vm.GetStack().Add(GameValue(1.0f));
  vm.GetStack().Add(GameValue(RefString("two")));
  std::string text = Replace(Save(vm), "items=2;", "", "class stack");
  VMContext loaded(true);
  ASSERT_EQ(Load(text, loaded), 0) << text;
  ASSERT_EQ(loaded.GetStack().Size(), 2);
  EXPECT_EQ(loaded.GetStack()[0].GetScalar(), 1.0f);
  EXPECT_STREQ(loaded.GetStack()[1].GetString(), "two");
}

TEST_F(ArchiveTest, CodeValuesCompileAgainOnLoad) {
  VMContext vm(true);
  vm.GetStack().Add(Code("1 + 2"));
  vm.GetStack().Add(GameValue(new GameDataCode(RefString("1 +"))));
  std::string text = Save(vm);
  VMContext loaded(true);
  const size_t reportsBefore = Reports().size();
  ASSERT_EQ(Load(text, loaded), 0);
  // The code that no longer compiles is kept as text without reporting the compiler's error.
  EXPECT_EQ(Reports().size(), reportsBefore);
  auto *good = static_cast<GameDataCode *>(loaded.GetStack()[0].GetData());
  auto *bad = static_cast<GameDataCode *>(loaded.GetStack()[1].GetData());
  EXPECT_TRUE(good->IsCompiled());
  EXPECT_EQ(state
                .EvaluateCompiled(good->GetSourceText(), good->GetInstructions(), DefaultEvalFlags,
                                  nullptr)
                .GetScalar(),
            3.0f);
  EXPECT_FALSE(bad->IsCompiled());
  EXPECT_EQ(bad->GetInstructions().Size(), 0);
  EXPECT_STREQ(bad->GetSourceText(), "1 +");
  EXPECT_EQ(state.GetLastError(), EvalOK);
}

TEST_F(ArchiveTest, ACorruptedSaveFailsWholeWithOneLine) {
  VMContext vm(true);
  BuildRunning(vm);
  CallStackItem *data = vm.GetTopLevel();
  vm.AddLevel(state, new CallStackItemData(data, &data->GetVariables(), 1, state, nullptr, true));
  const std::string good = Save(vm);
  const std::string item2 = "class Item2";
  struct Case {
    const char *name;
    std::string text;
    std::string line;
  } cases[] = {
      {"parent above the level", Replace(good, "parent=1;", "parent=5;", item2),
       "Saved call stack refused: item 2 has parent 5"},
      {"no type name", Replace(good, "typeName=\"data\";", "", item2),
       "Saved call stack refused: item 2 has no type name"},
      {"unknown type", Replace(good, "typeName=\"data\";", "typeName=\"Data\";", item2),
       "Unknown call stack item type: Data"},
      {"stack bottom below 0", Replace(good, "stackBottom=1;", "stackBottom=-1;", item2),
       "Saved call stack refused: item 2 has stack bottom -1 over 2 values"},
      {"stack bottom beyond the stack", Replace(good, "stackBottom=1;", "stackBottom=3;", item2),
       "Saved call stack refused: item 2 has stack bottom 3 over 2 values"},
      {"stack last below 0", Replace(good, "stackLast=2;", "stackLast=-4;", item2),
       "Saved call stack refused: item 2 has stack last -4"},
      {"ip past the list", Replace(good, "ip=4;", "ip=40;", "class Item0"),
       "Saved call stack refused: item 0 has instruction position 40 of 12"},
      {"no item count", Replace(good, "items=3;", "", "class callStack"),
       "Saved call stack refused: no item count"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    VMContext loaded(true);
    VMContext *previous = state.GetVMContext();
    EXPECT_NE(Load(c.text, loaded), 0);
    EXPECT_EQ(Reports(), Lines{c.line}) << c.text;
    EXPECT_EQ(loaded.CallStackSize(), 0);
    EXPECT_EQ(loaded.GetStack().Size(), 0);
    EXPECT_EQ(state.GetVMContext(), previous);
  }
}

} // namespace
} // namespace vmtest
