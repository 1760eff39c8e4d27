#include "core/math/scalar_math.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "core/math/vector3.h"
#include "testing/recording_log.h"

namespace {

using testkit::LogChannel;
using testkit::RecordingLog;

double RelativeError(float x) {
  const double exact = 1.0 / std::sqrt(double(x));
  return std::fabs(double(InvSqrt(x)) - exact) / exact;
}

TEST(InvSqrtTableTest, EntriesAreTopMantissaBitsOfTheReciprocalRoot) {
  EXPECT_EQ(InvSqrtTable[4096], 0xFFFF);
  for (uint32_t i = 0; i < 8192; ++i) {
    if (i == 4096)
      continue;
    const float a = std::bit_cast<float>(0x3F000000u | (i << 11));
    const float root = float(1.0 / std::sqrt(double(a)));
    const uint16_t expected = uint16_t((std::bit_cast<uint32_t>(root) + 32) >> 7);
    ASSERT_EQ(InvSqrtTable[i], expected) << "entry " << i << " for a = " << a;
  }
}

TEST(InvSqrtTest, OneIsExact) { EXPECT_EQ(InvSqrt(1.0f), 1.0f); }

// Every mantissa of whole exponents: [0.5, 2) holds both table halves, [2^-126, 2^-125) is the
// smallest normal exponent, the top exponent checks that the Newton step stays normal.
TEST(InvSqrtTest, EveryMantissaOfSelectedExponentsIsWithinOneMillionth) {
  struct Range {
    const char *name;
    uint32_t exponentField;
  };
  const Range ranges[] = {
      {"[0.5, 1)", 126},       {"[1, 2)", 127},       {"[2^-126, 2^-125)", 1},
      {"[2^100, 2^101)", 227}, {"[2^127, max]", 254},
  };
  for (const Range &range : ranges) {
    SCOPED_TRACE(range.name);
    double worst = 0;
    float worstAt = 0;
    for (uint32_t mantissa = 0; mantissa < (1u << 23); ++mantissa) {
      const float x = std::bit_cast<float>(range.exponentField << 23 | mantissa);
      const double error = RelativeError(x);
      if (error > worst) {
        worst = error;
        worstAt = x;
      }
    }
    EXPECT_LT(worst, 1e-6) << "at " << worstAt;
  }
}

TEST(InvSqrtTest, RandomPositiveNormalFloatsAreWithinOneMillionth) {
  const uint32_t seed = 20240611;
  std::mt19937 random(seed);
  // Exponent fields 1 to 254 and any mantissa: every positive normal float.
  std::uniform_int_distribution<uint32_t> pattern(0x00800000u, 0x7F7FFFFFu);
  double worst = 0;
  float worstAt = 0;
  for (int i = 0; i < 10'000'000; ++i) {
    const float x = std::bit_cast<float>(pattern(random));
    const double error = RelativeError(x);
    if (error > worst) {
      worst = error;
      worstAt = x;
    }
  }
  EXPECT_LT(worst, 1e-6) << "at " << worstAt << ", seed " << seed;
}

TEST(AngleDifferenceTest, WrapsIntoHalfTurns) {
  struct Case {
    float a, b, expected, tolerance;
  };
  const Case cases[] = {
      {3, -3, 6 - 6.2831855f, 1e-5f},  // ≈ -0.2832
      {0.5f, 0.25f, 0.25f, 0},         // inside the half turn: a - b unchanged
      {7, 0, 7 - 6.2831855f, 1e-5f},   // ≈ 0.7168
      {-7, 0, -7 + 6.2831855f, 1e-5f}, // ≈ -0.7168
      {3.1415927f, 0, 3.1415927f, 0},  // pi itself is kept
      {20, 0, 20 - 3 * 6.2831855f, 1e-5f},
      {0, 100, -100 + 16 * 6.2831855f, 1e-4f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.a << " - " << c.b);
    const float d = AngleDifference(c.a, c.b);
    if (c.tolerance == 0)
      EXPECT_EQ(d, c.expected);
    else
      EXPECT_NEAR(d, c.expected, c.tolerance);
  }
}

TEST(AngleDifferenceTest, StaysInRangeAndDiffersByWholeTurns) {
  const uint32_t seed = 7;
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> angle(-1000, 1000);
  for (int i = 0; i < 100'000; ++i) {
    const float a = angle(random), b = angle(random);
    const float d = AngleDifference(a, b);
    ASSERT_LE(std::fabs(d), 3.1415927f) << a << " - " << b << ", seed " << seed;
    const double turns = (double(a) - double(b) - d) / (2 * M_PI);
    ASSERT_NEAR(turns, std::round(turns), 1e-3) << a << " - " << b << ", seed " << seed;
  }
}

TEST(AngleDifferenceTest, HugeDifferencesStillLandInRange) {
  for (float d : {1e7f, -3e7f, 1e20f, -1e30f, 3e38f}) {
    SCOPED_TRACE(d);
    EXPECT_LE(std::fabs(AngleDifference(d, 0)), 3.1415927f);
  }
}

TEST(InterpolateClampedTest, ClampsAtBothEnds) {
  struct Case {
    float x, x0, x1, y0, y1, expected;
  };
  const Case cases[] = {
      {5, 0, 10, 100, 200, 150},
      {0, 0, 10, 100, 200, 100},
      {12, 0, 10, 100, 200, 200},
      {-1, 0, 10, 100, 200, 100},
      {10, 0, 10, 100, 200, 200},
      {2.5f, 0, 10, 200, 100, 175},
      // x0 >= x1: y0 up to x0, y1 above it, no division by zero.
      {5, 5, 5, 1, 2, 1},
      {5.5f, 5, 5, 1, 2, 2},
      {4, 5, 3, 1, 2, 1},
      {6, 5, 3, 1, 2, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "x " << c.x << " in [" << c.x0 << ", " << c.x1 << "]");
    EXPECT_EQ(InterpolateClamped(c.x, c.x0, c.x1, c.y0, c.y1), c.expected);
  }
}

TEST(CheckFiniteNumberTest, ReportsInfinitiesAndNaNs) {
  struct Case {
    float value;
    bool finite;
    const char *format;
    const char *line;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case cases[] = {
      {0, true, nullptr, nullptr},
      {-FLT_MAX, true, nullptr, nullptr},
      {FLT_TRUE_MIN, true, nullptr, nullptr},
      {inf, false, "Non-finite number %g", "Non-finite number inf"},
      {-inf, false, "Non-finite number %g", "Non-finite number -inf"},
      {std::numeric_limits<float>::quiet_NaN(), false, "Invalid number %g", "Invalid number nan"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    RecordingLog log;
    EXPECT_EQ(CheckFiniteNumber(c.value), c.finite);
    const std::vector<testkit::LogEntry> entries = log.Entries();
    if (c.line) {
      ASSERT_EQ(entries.size(), 1u);
      EXPECT_EQ(entries[0].channel, LogChannel::Report);
      EXPECT_EQ(entries[0].format, c.format);
      EXPECT_EQ(entries[0].text, c.line);
    } else {
      EXPECT_TRUE(entries.empty());
    }
  }
}

TEST(CheckFiniteNumberTest, VectorStopsAtTheFirstBadComponent) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  RecordingLog log;
  EXPECT_TRUE(Vector3(1, 2, 3).CheckFinite());
  EXPECT_FALSE(Vector3(1, nan, inf).CheckFinite());
  EXPECT_FALSE(Vector3(1, 2, -inf).CheckFinite());
  EXPECT_EQ(log.Lines(LogChannel::Report),
            (std::vector<std::string>{"Invalid number nan", "Non-finite number -inf"}));
}

} // namespace
