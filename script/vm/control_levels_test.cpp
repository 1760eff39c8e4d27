#include <string>
#include <vector>

#include "script/control_values.h"
#include "script/vm/control_levels.h"
#include "script/vm/control_test_fixture.h"

namespace ctltest {
namespace {

using Lines = std::vector<std::string>;

// A script text, its result's text, the error left in the caller's context and the error lines
// shown by the levels that ran.
struct Case {
  const char *text;
  const char *result;
  int32_t error;
  Lines shown;
};

void RunCases(ControlTest &test, GameState &state, const Case *cases, size_t count,
              testkit::RecordingLog &log) {
  for (size_t i = 0; i < count; ++i) {
    const Case &c = cases[i];
    SCOPED_TRACE(c.text);
    log.Clear();
    EXPECT_EQ(test.Eval(c.text), c.result);
    EXPECT_EQ(state.GetLastError(), c.error);
    EXPECT_EQ(test.ShownErrors(), c.shown);
    state.SetError(EvalOK);
  }
}

class ControlConditionalTest : public ControlTest {};

TEST_F(ControlConditionalTest, ThenElseAndExitWith) {
  const Case cases[] = {
      {"if true then {1}", "1", EvalOK, {}},
      {"_a = 0; _r = if false then {_a = 1; 1}; [_r, _a]", "[<null>,0]", EvalOK, {}},
      {"_a = 0; _r = if false then {_a = 1; 1} else {2}; [_r, _a]", "[2,0]", EvalOK, {}},
      {"if true then {1} else {_a = 5; 2}", "1", EvalOK, {}},
      {"if false then [{1}]", "nil", EvalDim, {"Error Dim 1, expected 2"}},
      {"if true then [{1}, 2]", "nil", EvalType, {"Error Type Number, expected code"}},
      {"_v = 1; if true then {_v = 2}; _v", "2", EvalOK, {}},
      {"_v = 1; if true then {private '_v'; _v = 5}; _v", "1", EvalOK, {}},
      {"if true then {_new = 3}; isNil '_new'", "true", EvalOK, {}},
      {"for '_i' from 1 to 10 do {if (_i == 3) exitWith {_i * 10}}", "30", EvalOK, {}},
      {"_a = 0; if false exitWith {_a = 1}; _a = _a + 2; _a", "2", EvalOK, {}},
      // Outside a loop exitWith leaves the level that executed it.
      {"_r = call {if true exitWith {5}; 6}; _r", "5", EvalOK, {}},
      {"_q = 0; _r = call {if true exitWith {_q = 1}; 6}; [_r, _q]", "[<null>,1]", EvalOK, {}},
      {"_r = call {if true exitWith {_q2 = 1}; 6}; isNil '_q2'", "true", EvalOK, {}},
  };
  RunCases(*this, state, cases, std::size(cases), log);
}

class ControlLoopTest : public ControlTest {};

TEST_F(ControlLoopTest, BasicForVisits) {
  const Case cases[] = {
      {"_r = []; for '_i' from 1 to 3 do {_r = _r + [_i]}; _r", "[1,2,3]", EvalOK, {}},
      {"_r = []; for '_i' from 3 to 1 step -1 do {_r = _r + [_i]}; _r", "[3,2,1]", EvalOK, {}},
      {"_r = []; for '_i' from 1 to 1 do {_r = _r + [_i]}; _r", "[1]", EvalOK, {}},
      {"_r = []; for '_i' from 2 to 1 do {_r = _r + [_i]}; _r", "[]", EvalOK, {}},
      {"for '_i' from 2 to 1 do {1}", "nil", EvalOK, {}},
      {"for '_I' from 1 to 4 do {_i * 2}", "8", EvalOK, {}},
      {"_r = []; for '_i' from 1 to 10 do {_r = _r + [_i]; _i = _i + 1}; _r",
       "[1,3,5,7,9]",
       EvalOK,
       {}},
      {"_r = []; for '_i' from 0 to 1 step 0.25 do {_r = _r + [_i]}; _r",
       "[0,0.25,0.5,0.75,1]",
       EvalOK,
       {}},
      // A text ends the loop quietly; a nil reads as 0 and the loop goes on.
      {"_n = 0; for '_i' from 1 to 10 do {_n = _n + 1; _i = 'x'}; _n", "1", EvalOK, {}},
      {"_r = []; for '_i' from 1 to 3 do {_r = _r + [_i]; if (count _r == 1) then {_i = nil}}; _r",
       "[1,1,2,3]",
       EvalOK,
       {}},
  };
  RunCases(*this, state, cases, std::size(cases), log);
}

TEST_F(ControlLoopTest, OtherLoops) {
  const Case cases[] = {
      {"_n = 0; for [{_i = 0}, {_i < 3}, {}] do {_i = _i + 1; _n = _n + 1}; _n", "3", EvalOK, {}},
      {"_r = []; for [{_i = 0}, {_i < 3}, {_i = _i + 1}] do {_r = _r + [_i]}; _r",
       "[0,1,2]",
       EvalOK,
       {}},
      {"for [{_i = 0}, {_i < 3}, {_i = _i + 1}] do {_i * 2}", "4", EvalOK, {}},
      {"for [{_i = 0}, {_i < 0}, {}] do {1}", "nil", EvalOK, {}},
      // What the init code declares lives in the loop, not in the caller.
      {"for [{_k = 0}, {_k < 1}, {_k = _k + 1}] do {}; isNil '_k'", "true", EvalOK, {}},
      {"for [{}, {}]", "nil", EvalDim, {"Error Dim 2, expected 3"}},
      {"for [{}, 1, {}]", "nil", EvalType, {"Error Type Number, expected code"}},
      {"for [{_i = 0}, {_i}, {}] do {}", "nil", EvalOK, {"Error Type Number, expected Bool"}},
      {"_n = 0; while {_n < 4} do {_n = _n + 1}; _n", "4", EvalOK, {}},
      {"_n = 0; while {_n < 4} do {_n = _n + 1; _n * 10}", "40", EvalOK, {}},
      {"while {false} do {1}", "nil", EvalOK, {}},
      {"_n = 0; while {_n = _n + 1; 1} do {}; _n",
       "1",
       EvalOK,
       {"Error Type Number, expected Bool"}},
      {"_r = []; {_r = _r + [[_x, _foreachindex]]} forEach [5, 6, 7]; _r",
       "[[5,0],[6,1],[7,2]]",
       EvalOK,
       {}},
      {"{_x * 2} forEach [1, 2]", "4", EvalOK, {}},
      {"{1} forEach []", "nil", EvalOK, {}},
      // Elements appended by the body are visited; removed ones are not.
      {"_a = [1]; _n = 0; {_n = _n + 1; if (_n < 5) then {_a set [count _a, _n]}} forEach _a; _n",
       "5",
       EvalOK,
       {}},
      {"_a = [1, 2, 3, 4]; _n = 0; {_n = _n + 1; _a resize 2} forEach _a; _n", "2", EvalOK, {}},
      {"{_x > 1} count [1, 2, 3]", "2", EvalOK, {}},
      {"{} count [1, 2]", "0", EvalOK, {}},
      {"{1} count [1]", "nil", EvalOK, {"Error Type Number, expected Bool"}},
      {"{_x > 1} count []", "0", EvalOK, {}},
      {"_r = []; for '_i' from 1 to 3 do {if (_i == 2) exitWith {_r = _r + ['x']}; _r = _r + "
       "[_i]}; _r",
       "[1,\"x\"]",
       EvalOK,
       {}},
      {"{if (_x == 2) exitWith {'two'}; _x} forEach [1, 2, 3]", "\"two\"", EvalOK, {}},
      {"{if (_x == 2) exitWith {true}; false} count [1, 2, 3]", "true", EvalOK, {}},
      {"_n = 0; while {true} do {_n = _n + 1; if (_n == 7) exitWith {_n}}", "7", EvalOK, {}},
      {"for [{_i = 0}, {true}, {_i = _i + 1}] do {if (_i == 3) exitWith {_i}}", "3", EvalOK, {}},
  };
  RunCases(*this, state, cases, std::size(cases), log);
}

// A loop or a caller runs its bodies one after the other in one reused level: each body still
// starts with an empty space of its own, holding only what it is given.
TEST_F(ControlLoopTest, EveryBodyStartsWithAFreshSpace) {
  const Case cases[] = {
      {"_r = []; for '_i' from 1 to 3 do {_r = _r + [isNil '_p']; private '_p'; _p = _i}; _r",
       "[true,true,true]",
       EvalOK,
       {}},
      {"_r = []; {_r = _r + [isNil '_q']; _q = _x} forEach [1, 2]; _r", "[true,true]", EvalOK, {}},
      // A value written over a given local is given again by the next body.
      {"_r = []; {_r = _r + [_x]; _x = 9} forEach [1, 2]; _r", "[1,2]", EvalOK, {}},
      {"_r = []; {_r = _r + [_x]; _x = 9} count [1, 2]; _r", "[1,2]", EvalOK, {}},
      // _this of a call does not reach the branch its caller opens next.
      {"_r = [1] call {_this}; if true then {isNil '_this'}", "true", EvalOK, {}},
      {"_r = []; for '_i' from 1 to 2 do {_r = _r + [_i call {_this}, call {isNil '_this'}]}; _r",
       "[1,true,2,true]",
       EvalOK,
       {}},
      {"_r = []; for '_i' from 1 to 2 do {_r = _r + [try {throw _i} catch {_exception}]}; _r",
       "[1,2]",
       EvalOK,
       {}},
      // The scope name the first body took is not the second one's: the break finds no level.
      {"_r = []; {_r = _r + [_x]; if (_x == 2) then {breakTo 'b'}; scopeName 'b'} forEach [1, 2]; "
       "_r",
       "nil",
       EvalOK,
       {}},
  };
  RunCases(*this, state, cases, std::size(cases), log);
}

TEST_F(ControlLoopTest, SynchronousWhileStopsAfterItsLimitAndOtherLoopsRunToTheEnd) {
  EXPECT_EQ(Eval("_n = 0; while {true} do {_n = _n + 1}; _n"), "10000");
  EXPECT_EQ(state.GetLastError(), EvalOK);
  EXPECT_TRUE(Reports().empty());

  GameArrayType items;
  for (int i = 0; i < 20000; ++i)
    items.Add(GameValue(float(i)));
  state.VarSetLocal("_big", GameValue(new GameDataArray(items)), false, false);
  EXPECT_EQ(Eval("_n = 0; {_n = _n + 1} forEach _big; _n"), "20000");
  EXPECT_EQ(Eval("_n = 0; for '_i' from 1 to 20000 do {_n = _n + 1}; _n"), "20000");
  EXPECT_TRUE(Reports().empty());
}

TEST_F(ControlLoopTest, ASuspendableWhilePausesAfterEveryLimitAndResumes) {
  VMContext vm(true);
  vm.SetCanSuspend(true);
  vm.SetDoc(SourceDoc(RefString(), RefString("_n = 0; while {_n < 25000} do {_n = _n + 1}; _n")));
  vm.AddLevel(state, new CallStackItemSimple(nullptr, nullptr, 0, state, "test", true, vm.GetDoc(),
                                             true, nullptr));
  std::vector<float> atPause;
  int32_t result = 0;
  while ((result = Resume(vm, nullptr, -1)) == 0) {
    GameValue n;
    vm.GetLevel(0)->GetVariables().VarGet("_n", n);
    atPause.push_back(n.GetScalar());
    ASSERT_LT(atPause.size(), 5u);
  }
  EXPECT_EQ(atPause, (std::vector<float>{10000.0f, 20000.0f}));
  ASSERT_EQ(vm.GetStack().Size(), 1);
  EXPECT_EQ(vm.GetStack()[0].GetScalar(), 25000.0f);

  GameArrayType items;
  items.Resize(20000);
  VMContext each(true);
  each.SetCanSuspend(true);
  each.SetDoc(SourceDoc(RefString(), RefString("_n = 0; {_n = _n + 1} forEach _big; _n")));
  each.AddLevel(state, new CallStackItemSimple(nullptr, nullptr, 0, state, "test", true,
                                               each.GetDoc(), true, nullptr));
  each.GetLevel(0)->GetVariables().VarSet("_big", GameValue(new GameDataArray(items)), false);
  EXPECT_EQ(Resume(each, nullptr, -1), 1);
  ASSERT_EQ(each.GetStack().Size(), 1);
  EXPECT_EQ(each.GetStack()[0].GetScalar(), 20000.0f);
  EXPECT_TRUE(Reports().empty());
}

class ControlSwitchTest : public ControlTest {};

TEST_F(ControlSwitchTest, CasesDefaultsAndBreaks) {
  const Case cases[] = {
      {"switch 2 do {case 1: {10}; case 2: {20}; case 3: {30}}", "20", EvalOK, {}},
      {"_a = 0; _r = switch 2 do {case 2: {20}; _a = 1}; [_r, _a]", "[20,0]", EvalOK, {}},
      {"_r = []; switch 2 do {case 1: {_r = _r + ['a']}; case 2: {_r = _r + ['b']}; "
       "case 2: {_r = _r + ['c']}}; _r",
       "[\"b\"]",
       EvalOK,
       {}},
      {"switch 5 do {case 1: {1}; default {9}}", "9", EvalOK, {}},
      {"switch 5 do {case 1: {1}}", "true", EvalOK, {}},
      {"switch 1 do {case 1; case 2: {7}}", "7", EvalOK, {}},
      {"switch 5 do {default {9}; case 1: {1}}", "9", EvalOK, {}},
      {"switch 'b' do {case 'a': {1}; case 'b': {2}}", "2", EvalOK, {}},
      {"_q = 0; switch 1 do {case 1: {_q = 1}}; _q", "1", EvalOK, {}},
      {"switch 1 do {___switch = 5}",
       "nil",
       EvalOK,
       {"Error Foreign: Unable to evaluate switch block"}},
      {"switch 1 do {case 1: {switch 2 do {case 2: {'in'}}}}", "\"in\"", EvalOK, {}},
      // Outside a switch body these do nothing.
      {"case 1", "nil", EvalOK, {}},
      {"default {1}", "nil", EvalOK, {}},
      {"(switch 1) : {1}", "nil", EvalOK, {}},
  };
  RunCases(*this, state, cases, std::size(cases), log);
}

TEST_F(ControlSwitchTest, ScopeNamesAndNamedBreaks) {
  const Case cases[] = {
      {"scopeName 'a'; scopeName 'b'",
       "nil",
       EvalScopeNameDefinedTwice,
       {"Error Scope name twice 0"}},
      {"scopeName 'a'; scopeName 'A'; 1", "1", EvalOK, {}},
      {"_n = 0; _r = call {scopeName 'a'; for '_i' from 1 to 3 do {_n = _n + 1; breakTo 'a'}; 5}; "
       "[_r, _n]",
       "[5,1]",
       EvalOK,
       {}},
      {"_n = 0; for '_i' from 1 to 3 do {scopeName 'loop'; _n = _n + 1; breakOut 'LOOP'}; _n",
       "1",
       EvalOK,
       {}},
  };
  RunCases(*this, state, cases, std::size(cases), log);

  // Leaving a named outer level: both loops go, and the level below receives nil.
  log.Clear();
  Run("_r = 7; _n = 0; _r = call {scopeName 'outer'; for '_i' from 1 to 3 do "
      "{for '_j' from 1 to 3 do {_n = _n + 1; breakOut 'outer'}}; 5}; _after = 1");
  EXPECT_EQ(state.GetLastError(), EvalOK);
  EXPECT_EQ(TextOf(Local("_r")), "nil");
  EXPECT_EQ(TextOf(Local("_n")), "1");
  EXPECT_EQ(TextOf(Local("_after")), "1");

  // An unknown name removes every level without an error.
  Run("_n = 0; call {for '_i' from 1 to 3 do {breakTo 'nowhere'}}; _n = 1");
  EXPECT_EQ(state.GetLastError(), EvalOK);
  EXPECT_EQ(TextOf(Local("_n")), "0");
  EXPECT_TRUE(Reports().empty());
}

class ControlTryTest : public ControlTest {};

TEST_F(ControlTryTest, ThrowsReachTheNearestCatch) {
  const Case cases[] = {
      {"try {throw 5} catch {_exception + 1}", "6", EvalOK, {}},
      {"try {1} catch {2}", "1", EvalOK, {}},
      {"try {call {call {call {throw 'deep'}}}; 1} catch {_exception}", "\"deep\"", EvalOK, {}},
      {"try {try {throw 1} catch {throw (_exception + 1)}} catch {_exception * 10}",
       "20",
       EvalOK,
       {}},
      {"_n = 0; try {for '_i' from 1 to 5 do {_n = _n + 1; if (_i == 2) then {throw _n}}} "
       "catch {_exception * 100}",
       "200",
       EvalOK,
       {}},
      {"throw 1", "nil", EvalUnhandledException, {"Error Unhandled exception: 1"}},
      {"try {throw 1} catch {}", "nil", EvalOK, {}},
  };
  RunCases(*this, state, cases, std::size(cases), log);

  Run("throw [1, 'a']");
  EXPECT_EQ(state.GetLastError(), EvalUnhandledException);
  EXPECT_STREQ(state.GetLastErrorText(), "Unhandled exception: [1,\"a\"]");
  state.SetError(EvalOK);

  // The thrown value stays in the context after a catch.
  VMContext vm(false);
  EXPECT_EQ(RunLevel(vm, Compile("try {throw 5} catch {}")), 1);
  EXPECT_FALSE(vm.IsExceptionThrown());
  EXPECT_EQ(TextOf(vm.GetExceptionValue()), "5");
}

TEST_F(ControlTryTest, WithRunsInItsNamespaceAndRestoresThePreviousOneOnEveryWayOut) {
  Ref<GameDataNamespace> other(new GameDataNamespace(&state, RefString("ctlOther"), false, false));
  state.VarSetLocal("_ns", GameValue(other.GetRef()), false, false);
  GameDataNamespace *standard = GetDefaultNamespace();
  struct WayOut {
    const char *text;
    const char *name;
  } ways[] = {
      {"with _ns do {ctlA = 1}; ctlA = 2", "ctla"},
      {"try {with _ns do {ctlB = 1; throw 0; ctlB = 3}} catch {}; ctlB = 2", "ctlb"},
      {"for '_i' from 1 to 3 do {with _ns do {ctlC = 1; if true exitWith {}; ctlC = 3}}; ctlC = 2",
       "ctlc"},
      {"call {scopeName 's'; with _ns do {ctlD = 1; breakOut 's'; ctlD = 3}}; ctlD = 2", "ctld"},
  };
  for (const WayOut &way : ways) {
    SCOPED_TRACE(way.text);
    GameDataNamespace *before = state.GetNamespace();
    Run(way.text);
    EXPECT_EQ(state.GetLastError(), EvalOK);
    EXPECT_EQ(state.GetNamespace(), before);
    GameValue inner, outer;
    ASSERT_TRUE(other->VarGet(way.name, inner));
    ASSERT_TRUE(standard->VarGet(way.name, outer));
    EXPECT_EQ(TextOf(inner), "1");
    EXPECT_EQ(TextOf(outer), "2");
    standard->VarDelete(way.name);
  }
  EXPECT_EQ(Eval("with _ns do {ctlA}"), "1");
  EXPECT_TRUE(Reports().empty());
}

TEST_F(ControlTryTest, CallGivesThisReadOnlyAndEndlessRecursionStopsAtTheCap) {
  EXPECT_EQ(Eval("_this = 1; _r = [2, 3] call {_this select 1}; [_r, _this]"), "[3,1]");

  int32_t contexts = state.ContextCount();
  GameDataNamespace *before = state.GetNamespace();
  Run("ctlF = {call ctlF}; call ctlF");
  EXPECT_EQ(state.ContextCount(), contexts);
  EXPECT_EQ(state.GetNamespace(), before);
  EXPECT_EQ(state.GetLastError(), EvalStackOverflow);
  // Reported once, where it happened, not again by each of the 4096 contexts it closes.
  EXPECT_EQ(ShownErrors(), std::vector<std::string>{"Error Stack overflow"});
  state.SetError(EvalOK);
  GetDefaultNamespace()->VarDelete("ctlf");
}

TEST_F(ControlTryTest, WaitUntilWaitsForTrue) {
  VMContext vm(true);
  vm.SetCanSuspend(true);
  vm.SetDoc(SourceDoc(RefString(), RefString("_n = 0; waitUntil {_n = _n + 1; _n > 2}; _n * 10")));
  vm.AddLevel(state, new CallStackItemSimple(nullptr, nullptr, 0, state, "test", true, vm.GetDoc(),
                                             true, nullptr));
  EXPECT_EQ(Resume(vm, nullptr, -1), 0);
  EXPECT_EQ(Resume(vm, nullptr, -1), 0);
  EXPECT_EQ(Resume(vm, nullptr, -1), 1);
  ASSERT_EQ(vm.GetStack().Size(), 1);
  EXPECT_EQ(vm.GetStack()[0].GetScalar(), 30.0f);

  // Where the run may not suspend, a false condition is refused and the level dropped.
  EXPECT_EQ(Eval("waitUntil {nil}; 4"), "4");
  EXPECT_EQ(Reports()[0], "Suspending not allowed in this context");
  log.Clear();
  EXPECT_EQ(Eval("waitUntil {true}"), "true");
  EXPECT_TRUE(Reports().empty());
}

} // namespace
} // namespace ctltest
