#include "script/registry.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/config_hooks.h"
#include "script/game_state.h"
#include "script/game_value.h"

namespace {

GameValue ReturnsSeven(GameState &) { return GameValue(7.0f); }
GameValue ReturnsArg(GameState &, const GameValue &arg) { return arg; }
GameValue ReturnsLeft(GameState &, const GameValue &left, const GameValue &) { return left; }

std::vector<std::string> TypeNames(const GameState &state) {
  std::vector<std::string> names;
  for (int32_t i = 0; i < state.TypeCount(); ++i)
    names.push_back(state.GetTypeRecord(i)->name);
  return names;
}

int32_t CountOverloads(const AutoArray<const GameFunctions *> &groups) {
  int32_t n = 0;
  for (const GameFunctions *group : groups)
    n += group->Size();
  return n;
}

int32_t CountOverloads(const AutoArray<const GameOperators *> &groups) {
  int32_t n = 0;
  for (const GameOperators *group : groups)
    n += group->Size();
  return n;
}

TEST(RegistryTest, CoreTablesHoldTheCoreSet) {
  GameState state;
  EXPECT_EQ(
      TypeNames(state),
      (std::vector<std::string>{"SCALAR", "BOOL", "ARRAY", "STRING", "NOTHING", "ANY", "NAMESPACE",
                                "IF", "WHILE", "FOR", "SWITCH", "EXCEPTION", "WITH", "CODE"}));

  AutoArray<const GameFunctions *> functions;
  state.GetFunctionGroups(functions);
  EXPECT_EQ(functions.Size(), 54);
  EXPECT_EQ(state.FunctionGroupCount(), 54);
  EXPECT_EQ(CountOverloads(functions), 56);

  AutoArray<const GameOperators *> operators;
  state.GetOperatorGroups(operators);
  EXPECT_EQ(operators.Size(), 39);
  EXPECT_EQ(state.OperatorGroupCount(), 39);
  EXPECT_EQ(CountOverloads(operators), 49);

  EXPECT_EQ(state.NularCount(), 6);

  const char *kinds[] = {"simple",   "data", "with",   "repeat", "arrayCount", "arrayForEach",
                         "forBASIC", "forC", "switch", "try",    "exitWith",   "waitUntil"};
  ASSERT_EQ(state.CallStackItemKindCount(), 12);
  for (int32_t i = 0; i < 12; ++i) {
    EXPECT_STREQ(state.GetCallStackItemKind(i).name, kinds[i]);
    EXPECT_EQ(state.GetCallStackItemKind(i).create, nullptr);
  }
}

TEST(RegistryTest, OverloadsKeepRegistrationOrderAndPriorities) {
  GameState state;
  struct Case {
    const char *key;
    int32_t index;
    const GameType *left; // null for unary commands
    const GameType *right;
    int32_t priority;
  } cases[] = {
      {"for", 0, nullptr, &GameString, 0},    {"for", 1, nullptr, &GameArray, 0},
      {"+", 0, nullptr, &GameScalar, 0},      {"+", 1, nullptr, &GameArray, 0},
      {"+", 0, &GameScalar, &GameScalar, 6},  {"+", 1, &GameString, &GameString, 6},
      {"+", 2, &GameArray, &GameArray, 6},    {"do", 0, &GameWhile, &GameCode, 4},
      {"do", 1, &GameWith, &GameCode, 4},     {"do", 2, &GameFor, &GameCode, 4},
      {"do", 3, &GameSwitch, &GameCode, 4},   {"select", 1, &GameArray, &GameBool, 4},
      {"^", 0, &GameScalar, &GameScalar, 9},  {"else", 0, &GameCode, &GameCode, 5},
      {"||", 0, &GameBool, &GameBool, 1},     {"and", 0, &GameBool, &GameBool, 2},
      {"==", 1, &GameString, &GameString, 3}, {"in", 0, &GameAny, &GameArray, 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.key) + " #" + std::to_string(c.index));
    if (!c.left) {
      const GameFunctions *group = state.FindFunctions(c.key);
      ASSERT_GT(group->Size(), c.index);
      EXPECT_TRUE((*group)[c.index].GetOperator()->GetArgType() == *c.right);
      continue;
    }
    const GameOperators *group = state.FindOperators(c.key);
    ASSERT_GT(group->Size(), c.index);
    const GameOperator &entry = (*group)[c.index];
    EXPECT_TRUE(entry.GetOperator()->GetLeftType() == *c.left);
    EXPECT_TRUE(entry.GetOperator()->GetRightType() == *c.right);
    EXPECT_EQ(entry.GetPriority(), c.priority);
  }
  // A string argument chooses the first "for", an array the second.
  const GameFunctions *forGroup = state.FindFunctions("for");
  EXPECT_EQ(forGroup->FindOverload(GameString), &(*forGroup)[0]);
  EXPECT_EQ(forGroup->FindOverload(GameArray), &(*forGroup)[1]);
  EXPECT_EQ(forGroup->FindOverload(GameScalar), nullptr);
  EXPECT_TRUE(forGroup->GetArgTypes() == GameStringOrArray);
}

TEST(RegistryTest, KeysAreLowerCaseAndLookupsExact) {
  GameState state;
  const GameFunctions *group = state.FindFunctions("isnil");
  ASSERT_EQ(group->Size(), 1);
  EXPECT_STREQ((*group)[0].GetName(), "isNil");
  EXPECT_STREQ((*group)[0].GetKey(), "isnil");
  EXPECT_EQ(state.FindFunctions("isNil")->Size(), 0);
  EXPECT_EQ(state.FindFunctions("nosuch"), state.FindFunctions("other"));
  EXPECT_EQ(state.FindOperators("nosuch")->Size(), 0);
  EXPECT_NE(state.FindNular("disableserialization"), nullptr);
  EXPECT_EQ(state.FindNular("nosuch"), nullptr);
  // A name without capitals shares its string with the key.
  GameFunction plain(GameScalar, "abc", ReturnsArg, GameScalar);
  EXPECT_EQ(plain.GetName().GetBlock(), plain.GetKey().GetBlock());
  EXPECT_STREQ(MakeCommandKey(RefString("AbC_\xC4Z")), "abc_\xC4z");
}

TEST(RegistryTest, SecondNularOfANameIsIgnored) {
  GameState state;
  const GameNular *pi = state.FindNular("pi");
  ASSERT_NE(pi, nullptr);
  state.AddNularOperator(GameNular(GameScalar, "PI", ReturnsSeven));
  EXPECT_EQ(state.NularCount(), 6);
  EXPECT_EQ(state.FindNular("pi"), pi);
  EXPECT_FLOAT_EQ(pi->GetOperator()->Evaluate(state).GetScalar(), 3.1415927f);
}

TEST(RegistryTest, SameArgumentTypeIsAppendedNotReplaced) {
  GameState state;
  state.AddUnaryOperator(GameFunction(GameScalar, "Sin", ReturnsArg, GameScalar));
  const GameFunctions *group = state.FindFunctions("sin");
  ASSERT_EQ(group->Size(), 2);
  EXPECT_STREQ((*group)[1].GetName(), "Sin");
  EXPECT_EQ((*group)[1].GetKey().GetBlock(), group->GetKey().GetBlock());
  EXPECT_EQ(group->FindOverload(GameScalar), &(*group)[0]);
}

TEST(RegistryTest, BodiesCanBeReplaced) {
  GameState state;
  EXPECT_TRUE(state.SetNularBody("disableserialization", ReturnsSeven));
  EXPECT_FLOAT_EQ(
      state.FindNular("disableserialization")->GetOperator()->Evaluate(state).GetScalar(), 7.0f);
  EXPECT_TRUE(state.SetUnaryBody("compile", GameString, ReturnsArg));
  GameValue text(RefString("x"));
  EXPECT_STREQ(
      (*state.FindFunctions("compile"))[0].GetOperator()->Evaluate(state, text).GetString(), "x");
  // Only the overload of exactly the given types changes.
  EXPECT_TRUE(state.SetBinaryBody("do", GameFor, GameCode, ReturnsLeft));
  const GameOperators *doGroup = state.FindOperators("do");
  EXPECT_EQ((*doGroup)[2].GetOperator()->GetFunction(), ReturnsLeft);
  EXPECT_NE((*doGroup)[1].GetOperator()->GetFunction(), ReturnsLeft);
  EXPECT_FALSE(state.SetUnaryBody("compile", GameStringOrArray, ReturnsArg));
  EXPECT_FALSE(state.SetBinaryBody("nosuch", GameFor, GameCode, ReturnsLeft));
  EXPECT_FALSE(state.SetNularBody("nosuch", ReturnsSeven));
}

CallStackItem *MakeNothing(CallStackItem *, GameVarSpace *, GameState *, bool) { return nullptr; }

TEST(RegistryTest, LevelKindFactoriesAreInstalledByName) {
  GameState state;
  EXPECT_EQ(state.FindCallStackItemFactory("data"), nullptr);
  EXPECT_TRUE(state.SetCallStackItemFactory("data", MakeNothing));
  EXPECT_EQ(state.FindCallStackItemFactory("data"), MakeNothing);
  EXPECT_EQ(state.FindCallStackItemFactory("simple"), nullptr);
  EXPECT_FALSE(state.SetCallStackItemFactory("Data", MakeNothing));
  EXPECT_FALSE(state.SetCallStackItemFactory("sleep", MakeNothing));
  state.AddCallStackItemKind("sleep", MakeNothing);
  EXPECT_EQ(state.FindCallStackItemFactory("sleep"), MakeNothing);
  EXPECT_EQ(state.CallStackItemKindCount(), 13);
}

TEST(RegistryTest, FreeIdentifiersAndNameLists) {
  GameState state;
  struct Case {
    const char *name;
    bool free;
  } cases[] = {{"sin", false}, {"_", true},     {"1abc", false},   {"myVar", true},
               {"a-b", false}, {"true", false}, {"select", false}, {"_x1", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(state.IsFreeIdentifier(c.name), c.free);
  }
  AutoArray<RefString> names;
  state.ListFunctionNames(names, [](const char *name) { return name[0] == 'f'; });
  std::vector<std::string> listed;
  for (const RefString &name : names)
    listed.push_back(name.Data());
  std::sort(listed.begin(), listed.end());
  EXPECT_EQ(listed, (std::vector<std::string>{"finite", "floor", "for"}));
  names.Clear();
  state.ListOperatorNames(names, [](const char *name) { return name[0] == 'd'; });
  ASSERT_EQ(names.Size(), 1);
  EXPECT_STREQ(names[0], "do");
  names.Clear();
  state.ListNularNames(names, [](const char *name) { return name[0] == 'd'; });
  ASSERT_EQ(names.Size(), 1);
  EXPECT_STREQ(names[0], "disableSerialization");
}

// Compiled code keeps group pointers; later registrations rebuild the tables and Compact moves
// every table item, while the groups themselves must stay where they are.
TEST(RegistryTest, GroupsStayPutThroughRebuildsAndCompact) {
  GameState state;
  const GameFunctions *plus = state.FindFunctions("+");
  const GameFunctions *forGroup = state.FindFunctions("for");
  const GameOperators *doGroup = state.FindOperators("do");
  const GameOperators *select = state.FindOperators("select");
  const GameNular *pi = state.FindNular("pi");

  char name[32];
  for (int32_t i = 0; i < 5000; ++i) {
    snprintf(name, sizeof name, "extra%d", int(i));
    switch (i % 3) {
    case 0:
      state.AddUnaryOperator(GameFunction(GameScalar, name, ReturnsArg, GameScalar));
      break;
    case 1:
      state.AddBinaryOperator(
          MakeBinaryOperator(GameScalar, name, 4, ReturnsLeft, GameScalar, GameScalar));
      break;
    default:
      state.AddNularOperator(GameNular(GameScalar, name, ReturnsSeven));
      break;
    }
  }
  // More overloads on held groups make their own arrays grow.
  for (int32_t i = 0; i < 100; ++i) {
    state.AddUnaryOperator(GameFunction(GameScalar, "+", ReturnsArg, GameNothing));
    state.AddBinaryOperator(
        MakeBinaryOperator(GameScalar, "do", 4, ReturnsLeft, GameNothing, GameCode));
  }
  state.Compact();

  EXPECT_EQ(state.FindFunctions("+"), plus);
  EXPECT_EQ(state.FindFunctions("for"), forGroup);
  EXPECT_EQ(state.FindOperators("do"), doGroup);
  EXPECT_EQ(state.FindOperators("select"), select);
  EXPECT_EQ(state.FindNular("pi"), pi);
  EXPECT_EQ(plus->Size(), 102);
  EXPECT_EQ(doGroup->Size(), 104);
  EXPECT_STREQ((*forGroup)[1].GetName(), "for");
  EXPECT_STREQ((*select)[0].GetKey(), "select");
  EXPECT_FLOAT_EQ(pi->GetOperator()->Evaluate(state).GetScalar(), 3.1415927f);
  EXPECT_EQ(state.FunctionGroupCount(), 54 + 1667);
  EXPECT_EQ(state.OperatorGroupCount(), 39 + 1667);
  EXPECT_EQ(state.NularCount(), 6 + 1666);
  EXPECT_EQ(state.FindFunctions("extra4998")->Size(), 1);
  ASSERT_EQ(state.FindOperators("extra4999")->Size(), 1);
  ASSERT_NE(state.FindNular("extra4997"), nullptr);
  EXPECT_EQ(state.TypeCount(), 14);
  EXPECT_EQ(state.CallStackItemKindCount(), 12);

  // Registering after Compact goes on working on the same groups.
  state.AddUnaryOperator(GameFunction(GameScalar, "for", ReturnsArg, GameScalar));
  EXPECT_EQ(state.FindFunctions("for"), forGroup);
  EXPECT_EQ(forGroup->Size(), 3);
}

} // namespace
