#include <memory>
#include <string>
#include <vector>

#include "config/archive/param_archive.h"
#include "config/archive/param_class_db.h"
#include "config/config_statics.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"
#include "script/vm/control_levels.h"
#include "script/vm/control_test_fixture.h"

namespace ctltest {
namespace {

using Lines = std::vector<std::string>;

// A state whose echo lines are kept, with the namespaces a script run uses.
class EchoState : public GameState {
public:
  EchoState() {
    InitScriptMachine(*this);
    mission = new GameDataNamespace(this, RefString("ctlMission"), true, false);
    other = new GameDataNamespace(this, RefString("ctlOther"), true, false);
  }
  void Echo(const char *text) override { echoes.push_back(text); }

  Lines echoes;
  Ref<GameDataNamespace> mission;
  Ref<GameDataNamespace> other;
};

// Answers true at the given question (counted from 1) and false otherwise.
class InterruptAt : public IEvalInterrupt {
public:
  explicit InterruptAt(int at) : _at(at) {}
  bool ShouldInterrupt() override { return ++asked == _at; }
  int asked = 0;

private:
  int _at;
};

struct Outcome {
  std::string value;
  Lines echoes;
  int32_t error = EvalOK;
};

class ControlArchiveTest : public ControlTest {
protected:
  ControlArchiveTest() {
    InitConfigStatics();
    InstallParamClassDbHook();
  }

  // A script run of text in s: one simple level with "_ns" holding the other namespace.
  std::unique_ptr<VMContext> Start(EchoState &s, const char *text) {
    auto vm = std::make_unique<VMContext>(true);
    vm->SetCanSuspend(true);
    vm->SetDoc(SourceDoc(RefString("test.sqf"), RefString(text)));
    vm->AddLevel(s, new CallStackItemSimple(nullptr, nullptr, 0, s, "test", true, vm->GetDoc(),
                                            true, nullptr));
    vm->GetLevel(0)->GetVariables().VarSet("_ns", GameValue(s.other.GetRef()), false);
    return vm;
  }
  int32_t Step(EchoState &s, VMContext &vm, IEvalInterrupt &interrupt) {
    s.SetNamespace(s.mission);
    int32_t result = vm.Evaluate(s, -1, nullptr, interrupt);
    s.SetNamespace(nullptr);
    return result;
  }
  Outcome Finish(EchoState &s, VMContext &vm) {
    EvalDoNotInterrupt never;
    int guard = 0;
    while (Step(s, vm, never) == 0 && ++guard < 100) {
    }
    Outcome outcome;
    outcome.value = vm.GetStack().Size() == 1
                        ? TextOf(vm.GetStack()[0])
                        : "stack size " + std::to_string(vm.GetStack().Size());
    outcome.echoes = s.echoes;
    outcome.error = s.GetLastError();
    return outcome;
  }

  std::string Save(EchoState &s, VMContext &vm) {
    ParamArchiveSave saving(1, &s);
    EXPECT_EQ(vm.Serialize(saving), 0);
    // The namespace's variables are saved by its owner, as a world save does.
    EXPECT_EQ(s.other->SerializeVariables(saving), 0);
    QOStrStream out;
    EXPECT_TRUE(saving.Save(out, false));
    return std::string(out.GetData(), out.GetLength());
  }
  int32_t Load(EchoState &s, const std::string &text, VMContext &vm) {
    QIStrStream in(text.data(), int(text.size()));
    ParamArchiveLoad loading;
    EXPECT_TRUE(loading.Load(in, false));
    loading.SetParams(&s);
    s.SetNamespace(s.mission);
    int32_t result = 0;
    for (int32_t pass = 1; pass <= 2 && result == 0; ++pass) {
      loading.SetPass(pass);
      result = vm.Serialize(loading);
      if (result == 0)
        result = s.other->SerializeVariables(loading);
    }
    s.SetNamespace(nullptr);
    return result;
  }

  // Runs text to its end once without a pause; then, for every statement marker it passes,
  // suspends there, saves, loads into a fresh state and finishes there: the outcome must be the
  // same.
  void CheckEverySuspension(const char *text) {
    SCOPED_TRACE(text);
    Outcome reference;
    int markers = 0;
    {
      EchoState s;
      auto vm = Start(s, text);
      InterruptAt count(-1);
      int guard = 0;
      while (Step(s, *vm, count) == 0 && ++guard < 100) {
      }
      markers = count.asked;
      reference = Finish(s, *vm);
    }
    EXPECT_EQ(reference.error, EvalOK);
    ASSERT_GT(markers, 2);
    for (int at = 1; at <= markers; ++at) {
      SCOPED_TRACE("suspended at marker " + std::to_string(at));
      std::string saved;
      Lines before;
      {
        EchoState s;
        auto vm = Start(s, text);
        InterruptAt stop(at);
        int guard = 0;
        while (stop.asked < at && Step(s, *vm, stop) == 0 && ++guard < 100) {
        }
        before = s.echoes;
        saved = Save(s, *vm);
      }
      EchoState fresh;
      fresh.echoes = before;
      VMContext loaded(true);
      ASSERT_EQ(Load(fresh, saved, loaded), 0) << saved;
      Outcome outcome = Finish(fresh, loaded);
      EXPECT_EQ(outcome.value, reference.value);
      EXPECT_EQ(outcome.echoes, reference.echoes);
      EXPECT_EQ(outcome.error, EvalOK);
    }
  }
};

TEST_F(ControlArchiveTest, EveryLevelResumesAfterSaveAndLoadAsIfNeverInterrupted) {
  const char *scripts[] = {
      "_n = 0; echo 'a'; waitUntil {_n = _n + 1; echo 'w'; _n > 2}; echo 'b'; _n",
      "_r = 0; for '_i' from 1 to 5 do {echo 'i'; if (_i == 3) exitWith {echo 'x'; _r = _i; "
      "_r * 2}}",
      "_r = try {echo 'a'; call {echo 'b'; throw 4}; echo 'never'} catch {echo 'c'; "
      "_exception + 1}; _r",
      "_r = switch 2 do {echo 's'; case 1: {echo 'one'; 1}; echo 't'; case 2: {echo 'two'; 20}}; "
      "_r + 1",
      "switch 1 do {case 1; echo 'm'; case 2: {echo 'seven'; 7}}",
      "switch 5 do {default {echo 'd'; 9}; echo 'q'; case 1: {1}}",
      "_s = 0; for [{echo 'i1'; _i = 0; echo 'i2'}, {echo 'c'; _i < 3}, {echo 'u'; "
      "_i = _i + 1}] do {echo 'b'; _s = _s + _i}; _s",
      "_s = 0; for '_i' from 1 to 3 do {echo 'b'; _s = _s + _i}; _s",
      "_s = 0; {echo 'e'; _s = _s + _x * _foreachindex} forEach [1, 2, 3]; _s",
      "{echo 'c'; _x > 1} count [1, 2, 3]",
      "_n = 0; while {echo 'w'; _n < 3} do {echo 'b'; _n = _n + 1}; _n",
      "with _ns do {echo 'a'; ctlG = 1; echo 'b'; ctlG = ctlG + 1}; "
      "[isNil 'ctlG', _ns getVariable 'ctlG']",
  };
  for (const char *text : scripts)
    CheckEverySuspension(text);
  EXPECT_TRUE(Reports().empty());
}

// Replaces the first occurrence of from after the first occurrence of after.
std::string Replace(std::string text, const std::string &after, const std::string &from,
                    const std::string &to) {
  size_t start = text.find(after);
  EXPECT_NE(start, std::string::npos) << after;
  size_t at = start == std::string::npos ? start : text.find(from, start);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos)
    text.replace(at, from.size(), to);
  return text;
}

TEST_F(ControlArchiveTest, CorruptedLevelKeysFailTheLoadCleanly) {
  struct Corruption {
    const char *script;
    int marker;
    const char *after, *from, *to;
  } corruptions[] = {
      {"{echo 'e'; _x} forEach [1, 2, 3]", 3, "typeName=\"arrayForEach\"", "i=", "i=-1"},
      {"{echo 'e'; _x} forEach [1, 2, 3]", 3, "class array", "\"ARRAY\"", "\"SCALAR\""},
      {"{echo 'e'; _x} forEach [1, 2, 3]", 3, "class code", "\"CODE\"", "\"STRING\""},
      {"{_x > 1} count [1, 2, 3]", 3, "typeName=\"arrayCount\"", "result=", "result=-1"},
      {"_n = 0; while {_n < 3} do {_n = _n + 1}", 3, "typeName=\"repeat\"", "iter=", "iter=-1"},
      {"_n = 0; while {_n < 3} do {_n = _n + 1}", 3, "class statement", "\"CODE\"", "\"BOOL\""},
      {"for [{_i = 0; _j = 1}, {_i < 3}, {_i = _i + 1}] do {}", 3, "typeName=\"forC\"",
       "ip=", "ip=9"},
  };
  for (const Corruption &c : corruptions) {
    SCOPED_TRACE(std::string(c.script) + " / " + c.to);
    std::string saved;
    {
      EchoState s;
      auto vm = Start(s, c.script);
      InterruptAt stop(c.marker);
      ASSERT_EQ(Step(s, *vm, stop), 0);
      saved = Save(s, *vm);
    }
    std::string bad = Replace(saved, c.after, c.from, c.to);
    ASSERT_NE(bad, saved);
    log.Clear();
    EchoState fresh;
    VMContext loaded(true);
    EXPECT_NE(Load(fresh, bad, loaded), 0) << bad;
    EXPECT_EQ(loaded.CallStackSize(), 0);
    EXPECT_EQ(loaded.GetStack().Size(), 0);
    Lines reports = Reports();
    ASSERT_EQ(reports.size(), 1u) << bad;
    EXPECT_EQ(reports[0].rfind("Saved call stack refused: ", 0), 0u) << reports[0];
  }

  // A phase outside a level's table ends that level: the loop runs no further body.
  std::string saved;
  {
    EchoState s;
    auto vm = Start(s, "_n = 0; while {_n < 3} do {echo 'b'; _n = _n + 1}; 5");
    InterruptAt stop(3);
    ASSERT_EQ(Step(s, *vm, stop), 0);
    saved = Save(s, *vm);
  }
  EchoState fresh;
  VMContext loaded(true);
  ASSERT_EQ(Load(fresh, Replace(saved, "typeName=\"repeat\"", "phase=", "phase=7"), loaded), 0);
  Finish(fresh, loaded);
  EXPECT_TRUE(fresh.echoes.empty());
}

TEST_F(ControlArchiveTest, AHalfLoadedWithGivesTheNamespaceBack) {
  std::string saved;
  {
    EchoState s;
    auto vm = Start(s, "with _ns do {ctlH = 1; ctlH = 2}");
    InterruptAt stop(2);
    ASSERT_EQ(Step(s, *vm, stop), 0);
    saved = Save(s, *vm);
  }
  ASSERT_NE(saved.find("typeName=\"with\""), std::string::npos);
  EchoState fresh;
  // Loaded fully, the with level makes its namespace current; freed, it gives it back.
  {
    VMContext loaded(true);
    fresh.SetNamespace(fresh.mission);
    QIStrStream in(saved.data(), int(saved.size()));
    ParamArchiveLoad loading;
    ASSERT_TRUE(loading.Load(in, false));
    loading.SetParams(&fresh);
    loading.SetPass(1);
    ASSERT_EQ(loaded.Serialize(loading), 0);
    loading.SetPass(2);
    ASSERT_EQ(loaded.Serialize(loading), 0);
    EXPECT_EQ(fresh.GetNamespace(), fresh.other.GetRef());
  }
  EXPECT_EQ(fresh.GetNamespace(), fresh.mission.GetRef());
}

} // namespace
} // namespace ctltest
