#include "script/base/random_generator.h"

#include <gtest/gtest.h>

#include <cstdint>

#include "testing/fake_clock.h"
#include "testing/recording_log.h"

namespace {

TEST(RandomGenerator, SequenceKnownAnswers) {
  // The first constructor argument is not used.
  RandomGenerator generator(99, 0);
  float first = generator.RandomValue();
  EXPECT_EQ(first, 12345.0f / 2147483648.0f);
  EXPECT_FLOAT_EQ(first, 5.74858859e-06f);
  EXPECT_EQ(generator.GetSeed(), 12345);
  EXPECT_FLOAT_EQ(generator.RandomValue(), 0.655154049f);
  EXPECT_EQ(generator.GetSeed(), 1406932606);

  generator.SetSeed(7, 0);
  EXPECT_EQ(generator.GetSeed(), 0);
}

TEST(RandomGenerator, ValueStaysBelowOneAtTheTopOfTheSequence) {
  // The seed that leads to 2^31 - 1, whose float rounds up to 2^31.
  RandomGenerator generator(0, 230538014);
  float value = generator.RandomValue();
  EXPECT_EQ(generator.GetSeed(), 0x7FFFFFFF);
  EXPECT_LT(value, 1.0f);
  EXPECT_GT(value, 0.9999999f);
}

TEST(RandomGenerator, ValueSeedDependsOnlyOnTheInteger) {
  const struct {
    int32_t x;
    float expected;
  } cases[] = {{0, 0.573564887f}, {-1, 0.573564887f}, {1, 0.348551899f}, {12345, 0.844355583f}};
  RandomGenerator generator(0, 4711);
  for (const auto &c : cases) {
    SCOPED_TRACE(c.x);
    EXPECT_FLOAT_EQ(RandomGenerator::RandomValueSeed(c.x), c.expected);
    EXPECT_EQ(generator.GetSeed(), 4711);
  }
  for (int32_t x = -100000; x < 100000; x += 7) {
    float value = RandomGenerator::RandomValueSeed(x);
    ASSERT_GE(value, 0.0f) << x;
    ASSERT_LE(value, 1.0f) << x;
  }
}

TEST(RandomGenerator, MixUsesSignCopyingShifts) {
  const struct {
    int32_t x, y, z, expected;
  } cases[] = {{1, 2, 3, -201291378}, {-1, -1, -1, -2046857038}, {0, 0, 0, 0}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y << "," << c.z);
    EXPECT_EQ(RandomGenerator::Mix(c.x, c.y, c.z), c.expected);
  }
}

TEST(RandomGenerator, InterleaveKnownAnswers) {
  const struct {
    int32_t x, y, expected;
  } cases[] = {{1, 0, 2048}, {0, 1, 1024},   {63, 0, 2730}, {0, 63, 1365},
               {64, 64, 0},  {63, 63, 4095}, {-1, 0, 2730}};
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
    EXPECT_EQ(RandomGenerator::Interleave(c.x, c.y), c.expected);
  }
}

TEST(RandomGenerator, GaussAndPlusMinusRanges) {
  RandomGenerator generator(0, 1);
  for (float a : {0.0f, -3.5f, 1e6f}) {
    SCOPED_TRACE(a);
    EXPECT_EQ(generator.Gauss(a, a, a), a);
  }
  for (int i = 0; i < 10000; ++i) {
    float value = generator.Gauss(-2.0f, 1.0f, 5.0f);
    ASSERT_GE(value, -2.0f);
    ASSERT_LE(value, 5.0f);
  }
  // Four draws per call.
  RandomGenerator a(0, 5), b(0, 5);
  a.Gauss(0, 1, 2);
  for (int i = 0; i < 4; ++i)
    b.RandomValue();
  EXPECT_EQ(a.GetSeed(), b.GetSeed());

  const struct {
    float centre, spread;
  } ranges[] = {{0.0f, 1.0f}, {10.0f, 0.5f}, {-3.0f, 2.0f}, {100.0f, 0.001f}};
  for (const auto &r : ranges) {
    SCOPED_TRACE(testing::Message() << r.centre << "+-" << r.spread);
    RandomGenerator plusMinus(0, 12345);
    const float low = r.centre - r.spread, high = r.centre + r.spread;
    for (int i = 0; i < 250000; ++i) {
      float value = plusMinus.PlusMinus(r.centre, r.spread);
      ASSERT_GE(value, low) << i;
      ASSERT_LT(value, high) << i;
    }
  }
}

TEST(RandomGenerator, InitSeedsTheProgramGeneratorFromTheTick) {
  testkit::FakeClock clock;
  testkit::RecordingLog log;
  clock.Set(5000000);
  uint32_t tick = GlobalTickCount();
  InitScriptBase();
  EXPECT_EQ(GRandGen.GetSeed(), int32_t(tick) + 3256);
  RandomGenerator fresh;
  EXPECT_EQ(fresh.GetSeed(), int32_t(tick) + 3256);
}

} // namespace
