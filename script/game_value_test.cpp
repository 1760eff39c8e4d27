#include "script/game_value.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "script/game_state.h"
#include "script/game_value_test_util.h"
#include "script/game_variable.h"
#include "testing/counting_allocator.h"
#include "testing/recording_log.h"

namespace {

class GameValueTest : public ::testing::Test {
protected:
  void SetUp() override { InitScriptCore(); }
  testkit::RecordingLog _log;
};

using scripttest::Arr;

TEST_F(GameValueTest, Texts) {
  GameValue selfHolding = Arr({GameValue(1.0f)});
  selfHolding.GetData()->GetArray().Add(selfHolding);
  struct Case {
    GameValue value;
    const char *text;
    const char *typeName;
  } cases[] = {
      {GameValue(0.5f), "0.5", "float"},
      {GameValue(1e6f), "1e+06", "float"},
      {GameValue(5.0f), "5", "float"},
      {GameValue(true), "true", "bool"},
      {GameValue(RefString("a\"b")), "\"a\"b\"", "string"},
      {Arr({GameValue(1.0f), Arr({GameValue(2.0f), GameValue(3.0f)}), GameValue(RefString("x"))}),
       "[1,[2,3],\"x\"]", "array"},
      {Arr({GameValue(), GameValue(new GameDataNothing())}), "[<null>,nothing]", "array"},
      {selfHolding, "[1,...]", "array"},
      {GameValue(new GameDataNil(GameStringOrArray)), "array string", "void"},
      {GameValue(new GameDataNil(GameAny)), "any", "void"},
      {GameValue(new GameDataNothing()), "nothing", "nothing"},
      {GameValue(new GameDataCode(RefString("a = 1"))), "{a = 1}", "code"},
      {GameValue(new GameDataNamespace(nullptr, RefString(), false, false)), "Namespace",
       "namespace"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_STREQ(c.value.GetText(), c.text);
    EXPECT_STREQ(c.value.GetData()->GetTypeName(), c.typeName);
  }
  EXPECT_STREQ(GameValue().GetText(), "<null>");
  EXPECT_STREQ(GameValue().GetDescription(), "<null>");
  EXPECT_TRUE(GameValue().GetType() == GameAny);
  EXPECT_STREQ(GameValue(5.0f).GetDescription(), "float 5");
  selfHolding.GetData()->GetArray().Clear(); // break the cycle
  EXPECT_TRUE(_log.Entries().empty());
}

TEST_F(GameValueTest, Equality) {
  struct Case {
    GameValue a, b;
    bool equal;
  } cases[] = {
      {GameValue(1.0f), GameValue(1.0f), true},
      {GameValue(1.0f), GameValue(2.0f), false},
      {GameValue(RefString("a")), GameValue(RefString("a")), true},
      {GameValue(RefString("a")), GameValue(RefString("A")), false},
      {GameValue(true), GameValue(1.0f), false},
      {Arr({GameValue(1.0f)}), Arr({GameValue(1.0f)}), false},
      {GameValue(), GameValue(), false},
      {GetGlobalNil(), GetGlobalNil(), false},
      {GameValue(new GameDataCode(RefString("x"))), GameValue(new GameDataCode(RefString("x"))),
       true},
  };
  int i = 0;
  for (const Case &c : cases) {
    SCOPED_TRACE(i++);
    EXPECT_EQ(c.a.IsEqualTo(c.b), c.equal);
  }
}

// Numbers and booleans are held without a block; each must answer exactly as the block of the
// same value does, and compare with values that hold a block.
TEST_F(GameValueTest, InlineNumbersAndBooleansAnswerAsTheirBlocks) {
  struct Case {
    GameValue inlined;
    GameValue block;
  } cases[] = {
      {GameValue(0.5f), GameValue(new GameDataScalar(0.5f))},
      {GameValue(-3.0f), GameValue(new GameDataScalar(-3.0f))},
      {GameValue(1e6f), GameValue(new GameDataScalar(1e6f))},
      {GameValue(0.0f), GameValue(new GameDataScalar(0.0f))},
      {GameValue(true), GameValue(new GameDataBool(true))},
      {GameValue(false), GameValue(new GameDataBool(false))},
  };
  for (const Case &c : cases) {
    const GameValue &a = c.inlined, &b = c.block;
    SCOPED_TRACE(b.GetDescription().Data());
    EXPECT_EQ(a.GetHeldData(), nullptr);
    EXPECT_TRUE(a.HasData());
    EXPECT_FALSE(a.IsNil());
    EXPECT_TRUE(a.GetType() == b.GetType());
    EXPECT_STREQ(a.GetText(), b.GetText());
    EXPECT_STREQ(a.GetDescription(), b.GetDescription());
    EXPECT_EQ(a.GetScalar(), b.GetScalar());
    EXPECT_TRUE(a.IsEqualTo(b));
    EXPECT_TRUE(b.IsEqualTo(a));
    EXPECT_TRUE(a.IsEqualTo(a));
    EXPECT_STREQ(Arr({a, a}).GetText(), Arr({b, b}).GetText());
    GameValue copy;
    copy.Duplicate(a);
    EXPECT_TRUE(copy.IsEqualTo(b));
    EXPECT_EQ(copy.GetHeldData(), nullptr);
    // Asking for the block makes one of the same kind, and the value then holds it.
    GameValue asked = a;
    GameData *data = asked.GetData();
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(asked.GetHeldData(), data);
    EXPECT_STREQ(data->GetTypeName(), b.GetData()->GetTypeName());
    EXPECT_STREQ(data->GetText(), b.GetText());
    EXPECT_TRUE(asked.IsEqualTo(a));
  }
  EXPECT_FALSE(GameValue(1.0f).IsEqualTo(GameValue(new GameDataScalar(2.0f))));
  EXPECT_FALSE(GameValue(true).IsEqualTo(GameValue(new GameDataScalar(1.0f))));
  EXPECT_FALSE(GameValue(1.0f).IsEqualTo(GetGlobalNil()));
  EXPECT_TRUE(_log.Entries().empty());

  // A moved value has nothing left; other kinds assigned over a number replace it.
  GameValue from(2.0f);
  GameValue to(std::move(from));
  EXPECT_FALSE(from.HasData());
  EXPECT_EQ(to.GetScalar(), 2.0f);
  from = std::move(to);
  EXPECT_FALSE(to.HasData());
  from = RefString("s");
  EXPECT_TRUE(from.GetType() == GameString);
  from = 4.0f;
  EXPECT_TRUE(from.GetType() == GameScalar);
  EXPECT_EQ(from.GetHeldData(), nullptr);
  // A number read as a boolean logs as its block does.
  EXPECT_FALSE(GameValue(1.0f).GetBool());
  EXPECT_EQ(_log.Lines(testkit::LogChannel::Debug),
            std::vector<std::string>{"Bad conversion: bool"});
}

// Nothing held inline answers every reading as a GameDataNothing block does, and making,
// copying, testing and comparing it allocates nothing.
TEST_F(GameValueTest, InlineNothingAnswersAsItsBlock) {
  const GameValue block(new GameDataNothing());
  int64_t allocations = 0;
  GameValue a;
  {
    testkit::CountingAllocator counting(testkit::CountingAllocator::Install::ThisThread);
    a = GameValue::Nothing();
    GameValue copy = a;
    GameValue moved(std::move(copy));
    GameValue duplicated;
    duplicated.Duplicate(moved);
    EXPECT_TRUE(duplicated.IsHeldNothing());
    EXPECT_TRUE(duplicated.GetType() == GameNothing);
    EXPECT_EQ(duplicated.SingleType(), &GTypeNothing);
    EXPECT_FALSE(duplicated.IsEqualTo(moved));
    allocations = counting.Allocations();
  }
  EXPECT_EQ(allocations, 0);
  EXPECT_EQ(a.GetHeldData(), nullptr);
  EXPECT_TRUE(a.HasData());
  EXPECT_FALSE(a.IsNil());
  EXPECT_TRUE(a.GetType() == block.GetType());
  EXPECT_EQ(a.SingleType(), block.SingleType());
  EXPECT_STREQ(a.GetText(), block.GetText());
  EXPECT_STREQ(a.GetDescription(), block.GetDescription());
  EXPECT_STREQ(Arr({a, GameValue()}).GetText(), Arr({block, GameValue()}).GetText());
  // Never equal, to itself, to the block or to anything else.
  EXPECT_FALSE(a.IsEqualTo(a));
  EXPECT_FALSE(a.IsEqualTo(block));
  EXPECT_FALSE(block.IsEqualTo(a));
  EXPECT_FALSE(a.IsEqualTo(GameValue(0.0f)));
  EXPECT_FALSE(a.IsEqualTo(GameValue(false)));
  EXPECT_TRUE(GameState().CreateGameValue(GameNothing).IsHeldNothing());
  EXPECT_TRUE(_log.Entries().empty());

  // Conversions log as the block's do.
  const auto convert = [](const GameValue &value) {
    (void)value.GetScalar();
    (void)value.GetBool();
    (void)value.GetString();
    (void)value.GetArray();
  };
  convert(block);
  std::vector<std::string> expected = _log.Lines(testkit::LogChannel::Debug);
  EXPECT_EQ(expected.size(), 4u);
  _log.Clear();
  convert(GameValue::Nothing());
  EXPECT_EQ(_log.Lines(testkit::LogChannel::Debug), expected);

  // Asking for the block makes one, and the value then holds it.
  GameValue asked = GameValue::Nothing();
  GameData *data = asked.GetData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(asked.GetHeldData(), data);
  EXPECT_STREQ(data->GetTypeName(), "nothing");
  EXPECT_TRUE(asked.GetType() == GameNothing);
}

TEST_F(GameValueTest, BadConversionsLogAndNilStaysSilent) {
  GameValue text(RefString("t"));
  EXPECT_EQ(text.GetScalar(), 0.0f);
  EXPECT_FALSE(text.GetBool());
  EXPECT_EQ(GameValue(1.0f).GetArray().Size(), 0);
  EXPECT_TRUE(GameValue(1.0f).GetString().IsNull());
  EXPECT_EQ(_log.Lines(testkit::LogChannel::Debug),
            (std::vector<std::string>{"Bad conversion: scalar", "Bad conversion: bool",
                                      "Bad conversion: array", "Bad conversion: string"}));
  _log.Clear();
  GameValue nil = GetGlobalNil();
  EXPECT_EQ(nil.GetScalar(), 0.0f);
  EXPECT_EQ(nil.GetArray().Size(), 0);
  EXPECT_TRUE(nil.IsNil());
  EXPECT_EQ(GameValue(true).GetScalar(), 1.0f);
  EXPECT_TRUE(_log.Entries().empty());
}

TEST_F(GameValueTest, DuplicateCopiesArraysAndRefusesNamespaces) {
  GameValue inner = Arr({GameValue(2.0f)});
  GameValue outer = Arr({inner, GameValue(RefString("s"))});
  GameValue copy;
  copy.Duplicate(outer);
  EXPECT_STREQ(copy.GetText(), "[[2],\"s\"]");
  EXPECT_NE(copy.GetArray()[0].GetData(), inner.GetData());
  inner.GetData()->GetArray().Add(GameValue(3.0f));
  EXPECT_STREQ(copy.GetText(), "[[2],\"s\"]");

  GameValue ns(new GameDataNamespace(nullptr, RefString("n"), false, false));
  GameValue nsCopy;
  nsCopy.Duplicate(ns);
  EXPECT_TRUE(nsCopy.IsNil());
  EXPECT_TRUE(nsCopy.GetType() == GameAny);
  EXPECT_EQ(_log.Lines(testkit::LogChannel::Debug),
            std::vector<std::string>{"Data not cloned: namespace Namespace"});
  GameValue none;
  none.Duplicate(GameValue());
  EXPECT_FALSE(none.HasData());
}

TEST_F(GameValueTest, ContainsArrayFollowsNesting) {
  GameValue target = Arr({GameValue(1.0f)});
  GameValue holder = Arr({GameValue(2.0f), Arr({Arr({target})})});
  EXPECT_TRUE(ContainsArray(target.GetArray(), holder));
  EXPECT_TRUE(ContainsArray(target.GetArray(), target));
  EXPECT_FALSE(ContainsArray(holder.GetArray(), target));
  EXPECT_FALSE(ContainsArray(target.GetArray(), GameValue(1.0f)));
  // A cycle that does not reach the target ends the walk.
  GameValue loop = Arr({});
  loop.GetData()->GetArray().Add(loop);
  EXPECT_FALSE(ContainsArray(target.GetArray(), loop));
  loop.GetData()->GetArray().Clear();
}

TEST_F(GameValueTest, DeepNestingNeverOverflowsTheStack) {
  const int depth = 100000;
  GameValue innermost = Arr({GameValue(7.0f)});
  GameValue top = innermost;
  for (int i = 0; i < depth; ++i)
    top = Arr({top});
  std::string text(top.GetText());
  EXPECT_EQ(text.substr(0, 3), "[[[");
  EXPECT_NE(text.find("..."), std::string::npos);
  EXPECT_LT(text.size(), 4000u);

  GameValue copy;
  copy.Duplicate(top);
  EXPECT_TRUE(copy.GetData()->IsArray());
  auto lines = _log.Lines(testkit::LogChannel::Debug);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].substr(0, 25), "Data not cloned: array [[");

  EXPECT_TRUE(ContainsArray(innermost.GetArray(), top));
  top = GameValue();
  copy = GameValue();
  EXPECT_STREQ(innermost.GetText(), "[7]");
}

} // namespace
