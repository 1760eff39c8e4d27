#include "config/param_number.h"

#include <bit>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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
      {0.1f, "0.1"},
      {3e9f, "3e+09"},
      {-0.0f, "-0.0"},
      {0.0f, "0"},
      {INFINITY, "1e39"},
      {-INFINITY, "-1e39"},
      {NAN, "nan"},
      {2.0f, "2"},
      {-3e9f, "-3e+09"},
      {FLT_MAX, "3.4028235e+38"},
      // Eight digits do not tell these from a neighbour: a ninth is written.
      {111118114816.0f, "1.11118115e+11"},
      {10.0152025f, "10.0152025"},
      {-10.0152025f, "-10.0152025"},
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

// A sweep over the float bit patterns of both signs, denormals included: the exact form reads
// back bit for bit, and it is the eight-digit form wherever that one reads back.
TEST(ParamNumber, ExactTextOfEveryFloatReadsBackAsIt) {
  int32_t ninth = 0;
  int32_t count = 0;
  for (uint64_t bits = 1; bits < 0x100000000ull; bits += 8191) {
    const float value = std::bit_cast<float>(uint32_t(bits));
    if (!std::isfinite(value))
      continue;
    ++count;
    const RefString text = FormatParamFloatExact(value);
    int32_t i = 0;
    float f = 0.0f;
    const ParamNumberKind kind = ClassifyParamNumber(text.Data(), i, f);
    const float back = kind == ParamNumberKind::Int ? float(i) : f;
    char eight[32];
    snprintf(eight, sizeof(eight), "%.8g", double(value));
    if (strcmp(eight, text.Data()) != 0)
      ++ninth;
    ASSERT_NE(kind, ParamNumberKind::None) << text.Data();
    ASSERT_EQ(std::bit_cast<uint32_t>(back), uint32_t(bits))
        << "bits " << bits << ", text " << text.Data();
  }
  // Only the floats that eight digits miss get nine.
  EXPECT_GT(ninth, 0);
  EXPECT_LT(ninth, count / 20);
}

// Plain decimal texts take a path of their own: every answer must be what the C library's
// reading gives (ScanParamInt for integers, ScanParamFloat for texts with a point).
TEST(ParamNumber, PlainDecimalsReadAsTheLibraryReadsThem) {
  std::vector<std::string> texts = {"0",           "-0",
                                    "+7",          "123456789",
                                    "-123456789",  "0.5",
                                    "-0.0",        ".5",
                                    "5.",          "-.25",
                                    "0.1",         "3.14159265358979",
                                    "0.000000001", "999999999.999999",
                                    "16777217.0",  "0.3",
                                    "1234567890",  "00012",
                                    "1.5.2",       "-",
                                    ".",           "+.",
                                    "1e5",         "0x1F"};
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u; };
  for (int i = 0; i < 20000; ++i) {
    // Integers of up to 9 digits, and texts of up to 15 digits with a point anywhere.
    std::string text = (next() >> 16) % 2 ? "-" : "";
    const bool integer = (next() >> 16) % 3 == 0;
    const int digits = 1 + int((next() >> 16) % (integer ? 9 : 15));
    const int point = integer ? -1 : int((next() >> 16) % (digits + 1));
    for (int d = 0; d <= digits; ++d) {
      if (d == point)
        text += '.';
      if (d < digits)
        text += char('0' + (next() >> 16) % 10);
    }
    texts.push_back(text);
  }
  for (const std::string &text : texts) {
    SCOPED_TRACE("seed 12345, text " + text);
    int32_t intValue = 0;
    float floatValue = 0.0f;
    const ParamNumberKind kind = ClassifyParamNumber(text.c_str(), intValue, floatValue);
    int32_t expectedInt = 0;
    float expectedFloat = 0.0f;
    const size_t digits = text.size() - (text[0] == '-' || text[0] == '+');
    if (text.find('.') == std::string::npos && digits <= 9 &&
        ScanParamInt(text.c_str(), expectedInt)) {
      ASSERT_EQ(kind, ParamNumberKind::Int);
      EXPECT_EQ(intValue, expectedInt);
    } else if (text.find('.') != std::string::npos && ScanParamFloat(text.c_str(), expectedFloat)) {
      ASSERT_EQ(kind, ParamNumberKind::Float);
      uint32_t bits = 0;
      uint32_t expectedBits = 0;
      memcpy(&bits, &floatValue, sizeof(bits));
      memcpy(&expectedBits, &expectedFloat, sizeof(expectedBits));
      EXPECT_EQ(bits, expectedBits);
    }
  }
}

} // namespace
