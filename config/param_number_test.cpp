#include "config/param_number.h"

#include <cfloat>
#include <climits>
#include <cmath>

#include <gtest/gtest.h>

#include "core/containers/ref_string.h"

namespace {

TEST(ParamNumber, ClassificationTable) {
  struct Case {
    const char *text;
    ParamNumberKind kind;
    int32_t intValue;
    double floatValue;
  };
  const Case cases[] = {
      {"10", ParamNumberKind::Int, 10, 0},
      {"-5", ParamNumberKind::Int, -5, 0},
      {"+7", ParamNumberKind::Int, 7, 0},
      // Beyond 32 bits a decimal integer keeps its value as a float.
      {"99999999999", ParamNumberKind::Float, 0, 99999999999.0},
      {"-99999999999", ParamNumberKind::Float, 0, -99999999999.0},
      {"3000000000", ParamNumberKind::Float, 0, 3e9},
      {"2147483647", ParamNumberKind::Int, INT32_MAX, 0},
      {"-2147483648", ParamNumberKind::Int, INT32_MIN, 0},
      {"2147483648", ParamNumberKind::Float, 0, 2147483648.0},
      {"0x10", ParamNumberKind::Int, 16, 0},
      {"0x1F", ParamNumberKind::Int, 31, 0},
      {"0X1f", ParamNumberKind::Int, 31, 0},
      {"0xFFFFFFFF", ParamNumberKind::Int, -1, 0},
      {"0x100000010", ParamNumberKind::Int, 16, 0},
      {"10.5", ParamNumberKind::Float, 0, 10.5},
      {"10.0", ParamNumberKind::Float, 0, 10.0},
      {"1e3", ParamNumberKind::Float, 0, 1000.0},
      {"0x1p4", ParamNumberKind::Float, 0, 16.0},
      {"-0x10", ParamNumberKind::Float, 0, -16.0},
      {"db-6", ParamNumberKind::Float, 0, 0.50118723},
      {"db-20", ParamNumberKind::Float, 0, 0.1},
      {"db6", ParamNumberKind::Float, 0, 1.9952623},
      {"db0", ParamNumberKind::Float, 0, 1.0},
      {"dbase", ParamNumberKind::Float, 0, 1.0},
      {"db-20abc", ParamNumberKind::Float, 0, 0.1},
      {"1e39", ParamNumberKind::Float, 0, INFINITY},
      {"inf", ParamNumberKind::Float, 0, INFINITY},
      {"-Infinity", ParamNumberKind::Float, 0, -INFINITY},
      {"0x1G", ParamNumberKind::None, 0, 0},
      {"0x", ParamNumberKind::None, 0, 0},
      {"10abc", ParamNumberKind::None, 0, 0},
      {"DB6", ParamNumberKind::None, 0, 0},
      {"abc", ParamNumberKind::None, 0, 0},
      {"", ParamNumberKind::None, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    int32_t i = 12345;
    float f = 12345.0f;
    EXPECT_EQ(ClassifyParamNumber(c.text, i, f), c.kind);
    if (c.kind == ParamNumberKind::Int) {
      EXPECT_EQ(i, c.intValue);
    }
    if (c.kind == ParamNumberKind::Float) {
      if (std::isinf(c.floatValue)) {
        EXPECT_EQ(f, float(c.floatValue));
      } else {
        EXPECT_NEAR(f, c.floatValue, 1e-6 * (1.0 + std::fabs(c.floatValue)));
      }
    }
  }
  int32_t i = 0;
  float f = 0.0f;
  EXPECT_EQ(ClassifyParamNumber(nullptr, i, f), ParamNumberKind::None);
  EXPECT_EQ(ClassifyParamNumber("NaN", i, f), ParamNumberKind::Float);
  EXPECT_TRUE(std::isnan(f));
  // The integer test comes first, yet an integer text is a float as well.
  EXPECT_TRUE(ScanParamFloat("0x1F", f));
  EXPECT_EQ(f, 31.0f);
}

TEST(ParamNumber, RoundingIsFloorOfXPlusHalfWithoutUndefinedCasts) {
  struct Case {
    float value;
    int32_t rounded;
  };
  const Case cases[] = {
      {2.5f, 3},
      {-2.5f, -2},
      {2.6f, 3},
      {-2.6f, -3},
      {0.49f, 0},
      {1e10f, INT32_MAX},
      {-1e10f, INT32_MIN},
      {INFINITY, INT32_MAX},
      {-INFINITY, INT32_MIN},
      {NAN, 0},
      {2147483520.0f, 2147483520},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(RoundParamFloat(c.value), c.rounded);
  }
}

TEST(ParamNumber, NumberTexts) {
  EXPECT_STREQ(FormatParamInt(-7).Data(), "-7");
  EXPECT_STREQ(FormatParamFloat(0.5f).Data(), "0.5");
  EXPECT_STREQ(FormatParamFloat(1e10f).Data(), "1e+10");
  EXPECT_STREQ(FormatParamFloatFixed(1.5f).Data(), "1.500000");
  EXPECT_EQ(FormatParamFloatFixed(FLT_MAX).GetLength(), 46);
  // The exact form reads back as the same float, sign of zero and infinities included.
  struct Case {
    float value;
    const char *text;
  };
  const Case cases[] = {
      {0.1f, "0.1"},      {3e9f, "3e+09"},
      {-0.0f, "-0.0"},    {0.0f, "0"},
      {INFINITY, "1e39"}, {-INFINITY, "-1e39"},
      {NAN, "nan"},       {2.0f, "2"},
      {-3e9f, "-3e+09"},  {FLT_MAX, "3.4028235e+38"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_STREQ(FormatParamFloatExact(c.value).Data(), c.text);
    int32_t i = 0;
    float f = 0.0f;
    const ParamNumberKind kind = ClassifyParamNumber(c.text, i, f);
    const float back = kind == ParamNumberKind::Int ? float(i) : f;
    if (std::isnan(c.value)) {
      EXPECT_TRUE(std::isnan(back));
    } else {
      EXPECT_EQ(back, c.value);
      EXPECT_EQ(std::signbit(back), std::signbit(c.value));
    }
  }
}

} // namespace
