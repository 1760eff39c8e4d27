#include "script/game_type.h"

#include <cstdint>
#include <random>

#include <gtest/gtest.h>

#include "script/game_state.h"
#include "testing/recording_log.h"

namespace {

const GameTypeType *const CoreRecords[] = {
    &GTypeScalar, &GTypeBool,      &GTypeArray, &GTypeString, &GTypeNothing,
    &GTypeAny,    &GTypeNamespace, &GTypeIf,    &GTypeWhile,  &GTypeFor,
    &GTypeSwitch, &GTypeException, &GTypeWith,  &GTypeCode};

class GameTypeTest : public ::testing::Test {
protected:
  void SetUp() override { InitScriptCore(); }
};

TEST_F(GameTypeTest, AlgebraTable) {
  GameType empty;
  struct Case {
    const char *what;
    GameType got;
    GameType want;
  } cases[] = {
      {"ANY & BOOL", GameAny & GameBool, GameBool},
      {"BOOL & ANY", GameBool & GameAny, GameBool},
      {"ANY | BOOL", GameAny | GameBool, GameAny},
      {"STRING | ARRAY", GameString | GameArray, GameArray | GameString},
      {"StringOrArray & ARRAY", GameStringOrArray & GameArray, GameArray},
      {"StringOrArray & SCALAR", GameStringOrArray & GameScalar, empty},
      {"SCALAR | empty", GameScalar | empty, GameScalar},
      {"empty | StringOrArray", empty | GameStringOrArray, GameStringOrArray},
      {"SCALAR & empty", GameScalar & empty, empty},
      {"SCALAR | SCALAR", GameScalar | GameScalar, GameScalar},
      {"compound & compound", GameStringOrArray & GameCodeOrString, GameString},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_TRUE(c.got == c.want);
  }
  EXPECT_FALSE(GameAny == GameBool);
  EXPECT_TRUE(empty == GameType());
  EXPECT_TRUE((GameStringOrArray & GameScalar).IsEmpty());
  EXPECT_TRUE((GameString | GameArray).IsCompound());
  EXPECT_EQ((GameString | GameArray).Member(0), &GTypeArray);
  EXPECT_EQ(GameControlStructure.MemberCount(), 6);
}

// Random subsets of the core records (without ANY) against a bit-set oracle.
TEST_F(GameTypeTest, SetOperationsMatchBitSetOracle) {
  const uint32_t seed = 20261217;
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  std::mt19937 random(seed);
  auto make = [&](uint32_t bits) {
    GameType type;
    for (int i = 0; i < 14; ++i)
      if ((bits >> i) & 1u && CoreRecords[i] != &GTypeAny)
        type |= GameType(CoreRecords[i]);
    return type;
  };
  auto bitsOf = [](const GameType &type) {
    uint32_t bits = 0;
    int32_t lastOrder = 0;
    for (int32_t i = 0; i < type.MemberCount(); ++i) {
      const GameTypeType *member = type.Member(i);
      EXPECT_GT(member->order, lastOrder) << "members ascending, no duplicates";
      lastOrder = member->order;
      bits |= 1u << (member->order - 1);
    }
    return bits;
  };
  const uint32_t anyBit = 1u << 5;
  for (int round = 0; round < 2000; ++round) {
    uint32_t a = random() & 0x3fffu & ~anyBit, b = random() & 0x3fffu & ~anyBit;
    if (round % 7 == 0)
      a = round % 14 == 0 ? 0 : 1u << (random() % 5); // keep singles and empties common
    GameType ta = make(a), tb = make(b);
    SCOPED_TRACE(testing::Message() << "a=" << a << " b=" << b);
    GameType both = ta & tb, either = ta | tb;
    ASSERT_EQ(bitsOf(both), a & b);
    ASSERT_EQ(bitsOf(either), a | b);
    // Normalisation: one member is a simple type, none is the empty type.
    ASSERT_EQ(both.IsCompound(), __builtin_popcount(a & b) > 1);
    ASSERT_EQ(both.IsEmpty(), (a & b) == 0);
    ASSERT_EQ(ta == tb, a == b);
    GameType inPlace = ta;
    inPlace &= tb;
    ASSERT_TRUE(inPlace == both);
  }
}

TEST_F(GameTypeTest, RegistryQueries) {
  GameState state;
  testkit::RecordingLog log;
  EXPECT_STREQ(state.GetTypeNames(GameStringOrArray), "ARRAY,STRING");
  EXPECT_STREQ(state.GetTypeNames(GameAny), "ANY");
  EXPECT_STREQ(state.GetTypeNames(GameNothing), "NOTHING");
  EXPECT_STREQ(state.GetTypeNames(GameType()), "");
  EXPECT_EQ(state.FindType("scalar"), &GTypeScalar);
  EXPECT_EQ(state.FindType("Code"), &GTypeCode);
  EXPECT_EQ(state.FindType("OBJECT"), nullptr);
  EXPECT_TRUE(state.IsControlStructureType(GameIf));
  EXPECT_FALSE(state.IsControlStructureType(GameAny));
  EXPECT_FALSE(state.IsControlStructureType(GameScalar));
  EXPECT_TRUE(state.IsSwitchType(GameSwitch | GameScalar));

  EXPECT_EQ(state.CreateGameData(GameStringOrArray, nullptr), nullptr);
  EXPECT_STREQ(state.CreateGameValue(GameScalar).GetText(), "0");
  EXPECT_EQ(log.Lines(testkit::LogChannel::Debug), std::vector<std::string>{"Unknown data type"});
  GameValue anyNil(state.CreateGameData(GameAny, nullptr));
  EXPECT_STREQ(anyNil.GetText(), "any");
}

} // namespace
