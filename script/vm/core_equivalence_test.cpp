// The execution core against recorded behaviour: a corpus of small programs generated from a
// fixed seed runs synchronously and as a script suspended after every statement, and what each
// gives (result, error code, text and position, echoes, log lines) must equal the table recorded
// from an earlier build (testing/fixtures/script/core_outputs.txt). Also: runs suspended at more
// than a hundred points across loops and calls, saved, loaded and finished; saves written by an
// earlier build; and the depths at which the call-stack cap stops endless recursion.
//
// To record the table again (only when a change of behaviour is intended), run the test with
// SCRIPT_CORE_RECORD set to the file to write and copy it over the fixture.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "config/archive/param_archive.h"
#include "config/archive/param_class_db.h"
#include "config/config_statics.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"
#include "script/vm/control_levels.h"
#include "script/vm/control_test_fixture.h"
#include "testing/fixtures.h"

namespace ctltest {
namespace {

using Lines = std::vector<std::string>;

// ---- the program generator

// Programs of loops, nested scopes, private, namespaces, arrays, strings, errors, exitWith,
// breakOut, switch, try/throw and call with _this. Loop counters are distinct per nesting depth
// and every loop has a constant bound, so every program ends.
class ProgramGenerator {
public:
  explicit ProgramGenerator(uint64_t seed) : _state(seed) {}

  std::string Program() {
    // Most variables start defined, so most programs run well past their first statements.
    std::string text = Pick(8) ? "_a = 1; _b = 2; _s = 0; cg1 = 3; cg2 = 4; _x = 1; _i = 2; " : "";
    int statements = 2 + Pick(5);
    for (int i = 0; i < statements; ++i)
      text += Statement(0);
    text += "[_a, _b, _s, _t, _r, cg1, cg2]";
    return text;
  }

private:
  int Pick(int n) {
    _state = _state * 6364136223846793005ULL + 1442695040888963407ULL;
    return int((_state >> 33) % uint64_t(n));
  }
  std::string Number() {
    static const char *const numbers[] = {"0", "1", "2", "3", "5", "7", "0.5", "-1", "10", "1e3"};
    return numbers[Pick(10)];
  }
  std::string Variable() {
    static const char *const names[] = {"_a", "_b", "_s", "cg1", "cg2", "_x", "_i", "_this"};
    return names[Pick(8)];
  }
  std::string Expr(int depth) {
    int kind = depth > 2 ? Pick(2) : Pick(14);
    switch (kind) {
    case 0:
      return Number();
    case 1:
      return Variable();
    case 2:
      return "(" + Expr(depth + 1) + " + " + Expr(depth + 1) + ")";
    case 3:
      return "(" + Expr(depth + 1) + " - " + Expr(depth + 1) + ")";
    case 4:
      return "(" + Expr(depth + 1) + " * " + Expr(depth + 1) + ")";
    case 5:
      return "(" + Expr(depth + 1) + (Pick(2) ? " / " : " % ") + Expr(depth + 1) + ")";
    case 6:
      return "([" + Expr(depth + 1) + ", " + Expr(depth + 1) + ", 4] select " + Number() + ")";
    case 7:
      return "(count [" + Expr(depth + 1) + ", 1])";
    case 8:
      return "(count toArray (str " + Expr(depth + 1) + "))";
    case 9:
      return "(parseNumber (\"1\" + str " + Expr(depth + 1) + "))";
    case 10:
      return "([" + Expr(depth + 1) + ", 2] call {(_this select 0) + (_this select 1)})";
    case 11:
      return "(if (" + Cond(depth + 1) + ") then {" + Expr(depth + 1) + "} else {" +
             Expr(depth + 1) + "})";
    case 12:
      return "(" + Expr(depth + 1) + " max " + Expr(depth + 1) + ")";
    default:
      return "(abs " + Expr(depth + 1) + ")";
    }
  }
  std::string Cond(int depth) {
    static const char *const compare[] = {" < ", " > ", " == ", " != ", " <= ", " >= "};
    switch (depth > 2 ? 0 : Pick(5)) {
    case 0:
      return Expr(depth + 1) + compare[Pick(6)] + Expr(depth + 1);
    case 1:
      return "!(" + Cond(depth + 1) + ")";
    case 2:
      return "(" + Cond(depth + 1) + ") && (" + Cond(depth + 1) + ")";
    case 3:
      return "(" + Cond(depth + 1) + ") || (" + Cond(depth + 1) + ")";
    default:
      return Pick(2) ? "true" : "false";
    }
  }
  std::string Block(int depth) {
    std::string text;
    int statements = 1 + Pick(3);
    for (int i = 0; i < statements; ++i)
      text += Statement(depth + 1);
    return text;
  }
  std::string Statement(int depth) {
    std::string n = std::to_string(depth);
    int kind = depth > 2 ? Pick(6) : Pick(24);
    switch (kind) {
    case 0:
      return "_a = " + Expr(0) + "; ";
    case 1:
      return "_s = _s + " + Expr(1) + "; ";
    case 2:
      return "echo str " + Expr(0) + "; ";
    case 3:
      return "cg1 = " + Expr(0) + "; ";
    case 4:
      return "private \"_b\"; _b = " + Expr(0) + "; ";
    case 5:
      return "_b = " + Expr(0) + "; ";
    case 6:
      return "if (" + Cond(0) + ") then {" + Block(depth) + "} else {" + Block(depth) + "}; ";
    case 7:
      return "for \"_i\" from " + std::to_string(Pick(3)) + " to " + std::to_string(Pick(5)) +
             (Pick(3) == 0 ? " step 2" : "") + " do {" + Block(depth) + "}; ";
    case 8:
      return "for [{_k" + n + " = 0}, {_k" + n + " < " + std::to_string(Pick(4)) + "}, {_k" + n +
             " = _k" + n + " + 1}] do {" + Block(depth) + "}; ";
    case 9:
      return "_w" + n + " = 0; while {_w" + n + " < " + std::to_string(Pick(4)) + "} do {_w" + n +
             " = _w" + n + " + 1; " + Block(depth) + "}; ";
    case 10:
      return "{" + Block(depth) + "_s = _s + _x * _forEachIndex} forEach [" + Expr(1) + ", 2, " +
             Expr(1) + "]; ";
    case 11:
      return "cg2 = {" + Cond(1) + "} count [1, 2, 3, " + Expr(1) + "]; ";
    case 12:
      return "switch (" + Number() + ") do {case 1: {" + Block(depth) + "}; case 2; case 3: {" +
             Block(depth) + "}; default {echo \"d\"}; }; ";
    case 13:
      return "_b = try {" + Block(depth) + "if (" + Cond(0) + ") then {throw " + Expr(1) +
             "}; 1} catch {echo (\"e\" + str _exception); _exception}; ";
    case 14:
      return "if (" + Cond(0) + ") exitWith {" + Expr(0) + "}; ";
    case 15:
      return "_b = call {scopeName \"q" + n + "\"; " + Block(depth) + "if (" + Cond(0) +
             ") then {breakOut \"q" + n + "\"}; 5}; ";
    case 16:
      return "_a = [" + Expr(1) + ", " + Expr(1) + "] call {private \"_s\"; _s = 1; " +
             Block(depth) + "_this}; ";
    case 17:
      return "with testNs do {cg1 = " + Expr(1) + "; " + Block(depth) + "}; ";
    case 18:
      return "_r = [1, " + Expr(1) + ", \"x\"]; _r set [" + std::to_string(Pick(5)) + ", " +
             Expr(1) + "]; _r resize " + std::to_string(Pick(4)) + "; _r = _r + [" + Expr(1) +
             "]; echo str (" + Expr(1) + " in _r); _s = _s + count _r; ";
    case 19:
      return "_t = toUpper (\"ab\" + str " + Expr(1) + "); echo _t; _t = _t + str _s; ";
    case 20:
      return "call {" + Block(depth) + "}; ";
    case 21: {
      static const char *const faults[] = {"_a = \"x\" - 1; ",       "_a = [1] select \"y\"; ",
                                           "throw \"up\"; ",         "assert false; ",
                                           "_a = 1 +* 2; ",          "_a = (1 / 0); ",
                                           "_a = _nothere + 1; ",    "_a = [1, 2] select 9; ",
                                           "_b = compile \"1 +\"; ", "_a = {1} + 2; "};
      return faults[Pick(10)];
    }
    case 22:
      return "_a = {if (_x > 1) exitWith {_x * 2}; _x} forEach [1, " + Number() + "]; ";
    default:
      return "for \"_i\" from 1 to 3 do {scopeName \"f" + n + "\"; " + Block(depth) +
             "if (_i == 2) then {breakTo \"f" + n + "\"}; _s = _s + 1}; ";
    }
  }

  uint64_t _state;
};

// Programs written out: recursion near the call-stack cap and the cap itself.
const char *const Fixed[] = {
    "fr = {if (_this > 0) then {(_this - 1) call fr} else {0}}; 500 call fr",
    "fr = {if (_this > 0) then {(_this - 1) call fr} else {0}}; 1300 call fr",
    "fr = {if (_this > 0) then {(_this - 1) call fr} else {0}}; 1400 call fr",
    "fr = {if (_this > 0) then {(_this - 1) call fr} else {0}}; 2100 call fr",
    "fd = 0; ff = {fd = fd + 1; call ff}; call ff; fd",
    "fd = 0; ff = {fd = fd + 1; for \"_i\" from 1 to 1 do {call ff}}; call ff; fd",
    "fd = 0; ff = {fd = fd + 1; _n = 0; while {_n < 1} do {_n = _n + 1; call ff}}; call ff; fd",
    "fib = {if (_this < 2) then {_this} else {((_this - 1) call fib) + ((_this - 2) call fib)}}; "
    "12 call fib",
    "_s = \"\"; for \"_i\" from 1 to 50 do {_s = _s + str _i}; count _s",
    "_s = 0; {_s = _s + _x} forEach [1, 2, 3, 4]; [_s, {_x > 2} count [1, 2, 3, 4]]",
};

constexpr int GeneratedCount = 2100;
constexpr uint64_t Seed = 0x5eed2026;

std::string Escape(const std::string &text) {
  std::string out;
  for (char c : text) {
    if (c == '\n')
      out += "\\n";
    else if (c == '\\')
      out += "\\\\";
    else
      out += c;
  }
  return out;
}

uint32_t Fnv(const std::string &text) {
  uint32_t hash = 2166136261u;
  for (unsigned char c : text)
    hash = (hash ^ c) * 16777619u;
  return hash;
}

// Answers true at every statement marker: a scheduled run suspends after each statement.
class AlwaysInterrupt : public IEvalInterrupt {
public:
  bool ShouldInterrupt() override { return true; }
};

class EchoingState : public GameState {
public:
  EchoingState() {
    InitScriptMachine(*this);
    ns = new GameDataNamespace(nullptr, RefString(), false, false);
    AddNularOperator(GameNular(GameNamespace, "testNs", TestNs));
  }
  void Echo(const char *text) override { echoes.push_back(text); }
  static GameValue TestNs(GameState &state) {
    return GameValue(static_cast<EchoingState &>(state).ns.GetRef());
  }

  Lines echoes;
  Ref<GameDataNamespace> ns;
};

// Error texts that show every argument, so the table records what each error passed.
constexpr scripttest::TextEntry CoreTexts[] = {
    {"STR_EVAL_GEN", "Generic error"},
    {"STR_EVAL_TYPE", "Type %s, expected %s"},
    {"STR_EVAL_DIM", "Dim %d, expected %d"},
    {"STR_EVAL_FOREIGN", "Foreign: %s"},
    {"STR_EVAL_VAR", "Undefined variable %s"},
    {"STR_EVAL_DIV_ZERO", "Zero divisor"},
    {"STR_EVAL_NUM", "Number expected"},
    {"STR_EVAL_SEMICOLON", "Missing ;"},
    {"STR_EVAL_SCOPE_NAME_DEFINED_TWICE", "Scope name twice %d"},
    {"STR_EVAL_UNHANDLED_EXCEPTION", "Unhandled exception: %s"},
    {"STR_EVAL_STACK OVERFLOW", "Stack overflow"},
    {"STR_EVAL_TYPESCALAR", "Number"},
    {"STR_EVAL_TYPEBOOL", "Bool"},
    {"STR_EVAL_TYPEARRAY", "Array"},
    {"STR_EVAL_TYPESTRING", "String"},
    {"STR_EVAL_TYPECODE", "Code"},
    {"STR_EVAL_TYPENOTHING", "Nothing"},
    {"STR_EVAL_TYPEANY", "Anything"},
    {"STR_EVAL_TYPENAMESPACE", "Namespace"},
};

class CoreEquivalenceTest : public ControlTest {
public:
  CoreEquivalenceTest() {
    // The configuration statics' first start-up installs its own texts; ours go in after it.
    InitConfigStatics();
    InstallParamClassDbHook();
    _previousTexts = LocalizeHook;
    LocalizeHook = &_texts;
  }
  ~CoreEquivalenceTest() override { LocalizeHook = _previousTexts; }

  std::string Outcome(EchoingState &s, const std::string &value, const std::string &text) {
    std::string out = value + " | " + std::to_string(s.GetLastError()) + " " +
                      s.GetLastErrorText().Data() + " @" +
                      std::to_string(s.GetLastErrorPosition(text.c_str())) + "\n";
    for (const std::string &line : s.echoes)
      out += "echo " + Escape(line) + "\n";
    for (testkit::LogChannel channel :
         {testkit::LogChannel::Report, testkit::LogChannel::Debug, testkit::LogChannel::Warning})
      for (const std::string &line : log.Lines(channel))
        out += "log " + Escape(line) + "\n";
    s.echoes.clear();
    log.Clear();
    s.SetError(EvalOK);
    GetDefaultNamespace()->Reset();
    s.ns->Reset();
    return out;
  }

  // What one program gives run synchronously, then as a script suspended after every statement.
  std::string RunBoth(EchoingState &s, const std::string &text) {
    std::string out;
    {
      GameVarSpace local(nullptr, false);
      s.BeginContext(&local);
      GameValue value = s.EvaluateMultiple(text.c_str(), DefaultEvalFlags, nullptr);
      out += "sync " + Escape(value.GetDescription().Data()) + " ";
      out += Outcome(s, "", text);
      s.EndContext();
    }
    {
      VMContext vm(true);
      vm.SetCanSuspend(true);
      vm.SetDoc(SourceDoc(RefString("p.sqf"), RefString(text.c_str())));
      vm.AddLevel(s, new CallStackItemSimple(nullptr, nullptr, 0, s, "test", true, vm.GetDoc(),
                                             true, nullptr));
      AlwaysInterrupt every;
      int pauses = 0;
      s.SetNamespace(GetDefaultNamespace());
      while (vm.Evaluate(s, -1, nullptr, every) == 0 && ++pauses < 100000) {
      }
      s.SetNamespace(nullptr);
      std::string value = vm.GetStack().Size() == 1
                              ? Escape(vm.GetStack()[0].GetDescription().Data())
                              : "stack " + std::to_string(vm.GetStack().Size());
      out += "script " + std::to_string(pauses) + " ";
      out += Outcome(s, value, text);
    }
    return out;
  }

private:
  scripttest::TableTexts _texts{CoreTexts};
  LocalizeStringFunctions *_previousTexts = nullptr;
};

// The corpus runs in four shards (programs i with i % 4 == shard), each its own suite, so the
// test runner spreads them over its jobs. Recording runs every program in the first shard.
constexpr int Shards = 4;

void CheckGeneratedPrograms(CoreEquivalenceTest &test, int shard) {
  EchoingState s;
  std::vector<std::string> programs;
  ProgramGenerator generator(Seed);
  for (int i = 0; i < GeneratedCount; ++i)
    programs.push_back(generator.Program());
  for (const char *text : Fixed)
    programs.push_back(text);

  const char *record = std::getenv("SCRIPT_CORE_RECORD");
  if (record && shard != 0)
    GTEST_SKIP() << "recording runs in the first shard";
  auto inShard = [&](size_t i) { return record || int(i % Shards) == shard; };
  std::vector<std::string> outcomes(programs.size());
  for (size_t i = 0; i < programs.size(); ++i) {
    if (inShard(i)) {
      outcomes[i] = "#" + std::to_string(i) + " " + std::to_string(Fnv(programs[i])) + "\n" +
                    test.RunBoth(s, programs[i]);
    }
  }

  if (record) {
    std::ofstream file(record, std::ios::binary);
    for (const std::string &outcome : outcomes)
      file << outcome;
    GTEST_SKIP() << "recorded into " << record;
  }

  std::ifstream file(testkit::FixturePath("script/core_outputs.txt"), std::ios::binary);
  ASSERT_TRUE(file.good());
  std::stringstream whole;
  whole << file.rdbuf();
  std::vector<std::string> recorded;
  std::string line, current;
  while (std::getline(whole, line)) {
    if (!line.empty() && line[0] == '#' && !current.empty()) {
      recorded.push_back(current);
      current.clear();
    }
    current += line + "\n";
  }
  if (!current.empty())
    recorded.push_back(current);
  ASSERT_EQ(recorded.size(), outcomes.size());
  int differing = 0;
  for (size_t i = 0; i < outcomes.size() && differing < 10; ++i) {
    if (!inShard(i) || outcomes[i] == recorded[i])
      continue;
    ++differing;
    ADD_FAILURE() << "program " << i << ": " << programs[i] << "\nrecorded:\n"
                  << recorded[i] << "now:\n"
                  << outcomes[i];
  }
}

class CoreEquivalenceShard0 : public CoreEquivalenceTest {};
class CoreEquivalenceShard1 : public CoreEquivalenceTest {};
class CoreEquivalenceShard2 : public CoreEquivalenceTest {};
class CoreEquivalenceShard3 : public CoreEquivalenceTest {};
TEST_F(CoreEquivalenceShard0, GeneratedProgramsGiveTheRecordedOutcomes) {
  CheckGeneratedPrograms(*this, 0);
}
TEST_F(CoreEquivalenceShard1, GeneratedProgramsGiveTheRecordedOutcomes) {
  CheckGeneratedPrograms(*this, 1);
}
TEST_F(CoreEquivalenceShard2, GeneratedProgramsGiveTheRecordedOutcomes) {
  CheckGeneratedPrograms(*this, 2);
}
TEST_F(CoreEquivalenceShard3, GeneratedProgramsGiveTheRecordedOutcomes) {
  CheckGeneratedPrograms(*this, 3);
}

// ---- look-ups and overload choices remembered by compiled code

TEST_F(CoreEquivalenceTest, RememberedLookUpsFollowEveryChange) {
  struct Case {
    const char *text;
    const char *result;
  } cases[] = {
      // One compiled read, reached through different chains of spaces.
      {"_f = {_v}; _v = 1; _a = call _f; _b = call {private '_v'; _v = 2; call _f}; "
       "_c = call _f; [_a, _b, _c]",
       "[1,2,1]"},
      // Body spaces made again for every element (often at the same address).
      {"_r = []; {_r = _r + [_x * 10]} forEach [1, 2, 3]; _r", "[10,20,30]"},
      {"_r = []; for '_i' from 1 to 3 do {_f = {_i}; _r = _r + [call _f]}; _r", "[1,2,3]"},
      // A global variable made after the read found the nular command hides it from then on.
      {"_f = {pi}; _a = floor call _f; pi = 5; _b = call _f; pi = nil; [_a, _b]", "[3,5]"},
      // A local made by an inner block hides the outer one only inside it.
      {"_v = 1; _w = 0; _f = {_v = _v + 1}; call _f; call {private '_v'; _v = 10; call _f; _w = "
       "_v}; "
       "[_v, _w]",
       "[2,11]"},
      // A variable removed and made again.
      {"gv = 1; _f = {gv}; _a = call _f; gv = nil; _b = isNil {call _f}; gv = 3; "
       "[_a, _b, call _f]",
       "[1,true,3]"},
      // One operation meeting operands of other types.
      {"_f = {_this + _this}; [1 call _f, 'a' call _f, [1] call _f, 2 call _f]",
       "[2,\"aa\",[1,1],4]"},
      {"_f = {+ _this}; [1 call _f, [2] call _f, 3 call _f]", "[1,[2],3]"},
      // A namespace entered between two runs of the same read.
      {"cgv = 1; _f = {cgv}; _a = call _f; _b = with testNs do {cgv = 2; call _f}; "
       "[_a, _b, call _f]",
       "[1,2,1]"},
  };
  EchoingState s;
  GameVarSpace local(nullptr, false);
  s.BeginContext(&local);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    GameValue value = s.EvaluateMultiple(c.text, DefaultEvalFlags, nullptr);
    EXPECT_EQ(TextOf(value), c.result);
    EXPECT_EQ(s.GetLastError(), EvalOK) << s.GetLastErrorText().Data();
    s.SetError(EvalOK);
    GetDefaultNamespace()->Reset();
    s.ns->Reset();
  }
  s.EndContext();
  EXPECT_TRUE(Reports().empty()) << Reports()[0];
}

// ---- loop bodies run again in the level they ended in

TEST_F(CoreEquivalenceTest, LoopBodiesSeeWhatANewBodyWould) {
  struct Case {
    const char *text;
    const char *result;
    size_t shown; // errors shown by the run
  } cases[] = {
      // The body changes the counter: the next value follows from it, or the loop ends.
      {"_r = []; for '_i' from 1 to 6 do {_r = _r + [_i]; _i = _i + 1}; _r", "[1,3,5]", 0},
      {"_r = []; for '_i' from 1 to 5 do {_r = _r + [_i]; if (_i == 3) then {_i = 'a'}}; _r",
       "[1,2,3]", 0},
      // Locals of a body are gone in the next one; the loop's value is the last body's.
      {"_r = []; for '_i' from 1 to 3 do {_r = _r + [isNil {_t}]; _t = _i}; _r", "[true,true,true]",
       0},
      {"_r = []; {_r = _r + [isNil {_t}, _foreachindex]; _t = _x} forEach [5, 6]; _r",
       "[true,0,true,1]", 0},
      {"_v = for '_i' from 1 to 3 do {_i * 10}; _v", "30", 0},
      {"_v = {_x + 1} forEach [1, 2]; _v", "3", 0},
      {"_i = 0; _v = while {_i < 3} do {_i = _i + 1; _i * 10}; [_i, _v]", "[3,30]", 0},
      // Nested loops, exitWith and the array growing under forEach.
      {"_r = 0; for '_i' from 1 to 3 do {for '_j' from 1 to 3 do {_r = _r + _i * _j}}; _r", "36",
       0},
      {"_r = 0; for '_i' from 1 to 10 do {if (_i > 3) exitWith {}; _r = _r + _i}; _r", "6", 0},
      {"_a = [1, 2]; _n = 0; {_n = _n + 1; if (_n < 4) then {_a set [count _a, _x]}} forEach _a; "
       "[_n, count _a]",
       "[5,5]", 0},
      // A condition that is not true/false, and the cap of a run that may not pause.
      {"_i = 0; while {_i} do {_i = 1}; _i", "0", 1},
      {"_i = 0; while {true} do {_i = _i + 1}; _i", "10000", 0},
  };
  EchoingState s;
  GameVarSpace local(nullptr, false);
  s.BeginContext(&local);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    size_t shown = ShownErrors().size();
    GameValue value = s.EvaluateMultiple(c.text, DefaultEvalFlags, nullptr);
    EXPECT_EQ(TextOf(value), c.result);
    EXPECT_EQ(ShownErrors().size() - shown, c.shown);
    s.SetError(EvalOK);
    GetDefaultNamespace()->Reset();
  }
  s.EndContext();
}

// ---- the call-stack cap

TEST_F(CoreEquivalenceTest, EndlessRecursionStopsAtTheSameDepth) {
  struct Case {
    const char *text;
    const char *depth; // the counter when 31 ended the run
  } cases[] = {
      {"fd = 0; ff = {fd = fd + 1; call ff}; call ff; fd", "4095"},
      {"fd = 0; ff = {fd = fd + 1; for \"_i\" from 1 to 1 do {call ff}}; call ff; fd", "1365"},
      {"fd = 0; ff = {fd = fd + 1; {call ff} forEach [1]}; call ff; fd", "1365"},
      {"fd = 0; ff = {fd = fd + 1; if (true) then {call ff}}; call ff; fd", "2048"},
      {"fd = 0; ff = {fd = fd + 1; _n = 0; while {_n < 1} do {_n = _n + 1; call ff}}; call ff; fd",
       "1365"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    Run(c.text);
    EXPECT_EQ(state.GetLastError(), EvalStackOverflow);
    state.SetError(EvalOK);
    GameValue depth;
    GetDefaultNamespace()->VarGet("fd", depth);
    EXPECT_EQ(TextOf(depth), c.depth);
    GetDefaultNamespace()->Reset();
  }
  // Just under the cap the recursion completes.
  EXPECT_EQ(Eval("fr = {if (_this > 0) then {(_this - 1) call fr} else {7}}; 2040 call fr"), "7");
  EXPECT_EQ(state.GetLastError(), EvalOK);
  GetDefaultNamespace()->Reset();
}

// ---- saving at many points

class CoreSaveTest : public CoreEquivalenceTest {
protected:
  std::unique_ptr<VMContext> Start(EchoingState &s, const char *text) {
    auto vm = std::make_unique<VMContext>(true);
    vm->SetCanSuspend(true);
    vm->SetDoc(SourceDoc(RefString("save.sqf"), RefString(text)));
    vm->AddLevel(s, new CallStackItemSimple(nullptr, nullptr, 0, s, "test", true, vm->GetDoc(),
                                            true, nullptr));
    return vm;
  }
  // Runs to the end; the final value's text.
  std::string Finish(EchoingState &s, VMContext &vm) {
    EvalDoNotInterrupt never;
    s.SetNamespace(GetDefaultNamespace());
    int guard = 0;
    while (vm.Evaluate(s, -1, nullptr, never) == 0 && ++guard < 1000) {
    }
    s.SetNamespace(nullptr);
    return vm.GetStack().Size() == 1 ? TextOf(vm.GetStack()[0])
                                     : "stack " + std::to_string(vm.GetStack().Size());
  }
  std::string Save(EchoingState &s, VMContext &vm) {
    ParamArchiveSave saving(1, &s);
    EXPECT_EQ(vm.Serialize(saving), 0);
    EXPECT_EQ(GetDefaultNamespace()->SerializeVariables(saving), 0);
    QOStrStream out;
    EXPECT_TRUE(saving.Save(out, false));
    return std::string(out.GetData(), size_t(out.GetLength()));
  }
  int32_t Load(EchoingState &s, const std::string &text, VMContext &vm) {
    QIStrStream in(text.data(), int(text.size()));
    ParamArchiveLoad loading;
    EXPECT_TRUE(loading.Load(in, false));
    loading.SetParams(&s);
    s.SetNamespace(GetDefaultNamespace());
    int32_t result = 0;
    for (int32_t pass = 1; pass <= 2 && result == 0; ++pass) {
      loading.SetPass(pass);
      result = vm.Serialize(loading);
      if (result == 0)
        result = GetDefaultNamespace()->SerializeVariables(loading);
    }
    s.SetNamespace(nullptr);
    return result;
  }
};

// Suspends at the at-th statement marker (counted from 1).
class InterruptAt : public IEvalInterrupt {
public:
  explicit InterruptAt(int at) : _at(at) {}
  bool ShouldInterrupt() override { return ++asked == _at; }
  int asked = 0;

private:
  int _at;
};

const char *const SaveScripts[] = {
    "_s = 0; for \"_i\" from 1 to 6 do {_s = _s + _i; echo str _s}; "
    "_t = [1, 2, 3] call {private \"_u\"; _u = 0; {_u = _u + _x; echo str _u} forEach _this; _u}; "
    "[_s, _t]",
    "gf = {if (_this < 2) then {_this} else {((_this - 1) call gf) + ((_this - 2) call gf)}}; "
    "_r = 6 call gf; echo str _r; _r",
    "_n = 0; _log = \"\"; while {_n < 5} do {_n = _n + 1; _log = _log + str _n; "
    "if (_n == 3) then {echo _log}}; "
    "_c = {_x > 2} count [1, 2, 3, 4, 5]; [_n, _log, _c]",
    "_r = []; for [{_k = 0}, {_k < 4}, {_k = _k + 1}] do {_r = _r + [_k * _k]; "
    "switch (_k) do {case 1: {echo \"one\"}; case 2: {echo \"two\"}; default {echo \"d\"}}}; _r",
    "_e = try {for \"_i\" from 1 to 3 do {echo str _i; if (_i == 2) then {throw _i * 7}}; 0} "
    "catch {echo \"caught\"; _exception}; "
    "_x2 = call {scopeName \"w\"; for \"_j\" from 1 to 4 do {if (_j == 3) then "
    "{breakOut \"w\"}; echo str _j}; 9}; [_e, _x2]",
};

TEST_F(CoreSaveTest, SuspendedAtAHundredPointsSavedLoadedAndFinished) {
  int points = 0;
  for (const char *text : SaveScripts) {
    SCOPED_TRACE(text);
    std::string reference;
    Lines referenceEchoes;
    int markers = 0;
    {
      EchoingState s;
      auto vm = Start(s, text);
      InterruptAt count(-1);
      s.SetNamespace(GetDefaultNamespace());
      int guard = 0;
      while (vm->Evaluate(s, -1, nullptr, count) == 0 && ++guard < 1000) {
      }
      s.SetNamespace(nullptr);
      markers = count.asked;
      reference = Finish(s, *vm);
      referenceEchoes = s.echoes;
      EXPECT_EQ(s.GetLastError(), EvalOK);
      GetDefaultNamespace()->Reset();
    }
    ASSERT_GT(markers, 10);
    for (int at = 1; at <= markers; ++at) {
      SCOPED_TRACE("suspended at marker " + std::to_string(at));
      std::string saved;
      Lines before;
      {
        EchoingState s;
        auto vm = Start(s, text);
        InterruptAt stop(at);
        s.SetNamespace(GetDefaultNamespace());
        int guard = 0;
        while (stop.asked < at && vm->Evaluate(s, -1, nullptr, stop) == 0 && ++guard < 1000) {
        }
        s.SetNamespace(nullptr);
        if (vm->CallStackSize() == 0)
          continue; // ended before this marker came
        before = s.echoes;
        saved = Save(s, *vm);
        GetDefaultNamespace()->Reset();
      }
      EchoingState fresh;
      fresh.echoes = before;
      VMContext loaded(true);
      ASSERT_EQ(Load(fresh, saved, loaded), 0) << (Reports().empty() ? saved : Reports()[0]);
      EXPECT_EQ(Finish(fresh, loaded), reference);
      EXPECT_EQ(fresh.echoes, referenceEchoes);
      EXPECT_EQ(fresh.GetLastError(), EvalOK);
      GetDefaultNamespace()->Reset();
      ++points;
    }
  }
  EXPECT_GE(points, 100);
  EXPECT_TRUE(Reports().empty()) << Reports()[0];
}

// Saves written by an earlier build of the machine (testing/fixtures/script/saves/), each of a
// script suspended inside loops and calls, load and run on to the recorded end.
struct SavedFixture {
  const char *file;
  int script; // index in SaveScripts
  int marker; // where it was suspended
};
const SavedFixture SavedFixtures[] = {
    {"for_call.txt", 0, 9},     {"recursion.txt", 1, 40}, {"while_count.txt", 2, 12},
    {"forc_switch.txt", 3, 10}, {"try_break.txt", 4, 9},
};

TEST_F(CoreSaveTest, SavesFromAnEarlierBuildLoadAndRunOn) {
  const char *record = std::getenv("SCRIPT_CORE_RECORD_SAVES");
  for (const SavedFixture &fixture : SavedFixtures) {
    SCOPED_TRACE(fixture.file);
    const char *text = SaveScripts[fixture.script];
    std::string reference;
    Lines referenceEchoes;
    {
      EchoingState s;
      auto vm = Start(s, text);
      reference = Finish(s, *vm);
      referenceEchoes = s.echoes;
      GetDefaultNamespace()->Reset();
    }
    if (record) {
      EchoingState s;
      auto vm = Start(s, text);
      InterruptAt stop(fixture.marker);
      s.SetNamespace(GetDefaultNamespace());
      vm->Evaluate(s, -1, nullptr, stop);
      s.SetNamespace(nullptr);
      std::ofstream out(std::string(record) + "/" + fixture.file, std::ios::binary);
      out << Save(s, *vm);
      GetDefaultNamespace()->Reset();
      continue;
    }
    std::ifstream file(testkit::FixturePath(std::string("script/saves/") + fixture.file),
                       std::ios::binary);
    ASSERT_TRUE(file.good());
    std::stringstream saved;
    saved << file.rdbuf();
    EchoingState fresh;
    VMContext loaded(true);
    ASSERT_EQ(Load(fresh, saved.str(), loaded), 0);
    EXPECT_EQ(Finish(fresh, loaded), reference);
    // The echoes after the save point are the tail of the uninterrupted run's.
    ASSERT_LE(fresh.echoes.size(), referenceEchoes.size());
    EXPECT_FALSE(fresh.echoes.empty());
    EXPECT_TRUE(std::equal(fresh.echoes.rbegin(), fresh.echoes.rend(), referenceEchoes.rbegin()));
    GetDefaultNamespace()->Reset();
  }
  EXPECT_TRUE(Reports().empty()) << Reports()[0];
}

} // namespace
} // namespace ctltest
