#include "core/platform/number_text.h"

#include <cstdint>
#include <cstring>
#include <string>

#include <gtest/gtest.h>

namespace {

TEST(TextToUInt64, Table) {
  struct Case {
    const char *text;
    uint64_t value;
  } cases[] = {
      {"0042x", 42},
      {"-5", 0},
      {" 7", 0},
      {"", 0},
      {nullptr, 0},
      {"18446744073709551615", UINT64_MAX},
      {"99999999999999999999", 7766279631452241919ull}, // twenty nines wrap modulo 2^64
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.text ? c.text : "(null)");
    EXPECT_EQ(TextToUInt64(c.text), c.value);
  }
}

TEST(Int64ToText, Table) {
  struct Case {
    int64_t value;
    int radix;
    const char *text;
  } cases[] = {
      {-255, 10, "-255"},
      {0, 10, "0"},
      {0, 2, "0"},
      {5, 2, "101"},
      {-8, 8, "-10"},
      {INT64_MAX, 10, "9223372036854775807"},
      {INT64_MIN, 10, "-9223372036854775808"},
      {INT64_MIN, 2, "-1000000000000000000000000000000000000000000000000000000000000000"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " radix " << c.radix);
    char buffer[80];
    EXPECT_EQ(Int64ToText(c.value, buffer, c.radix), buffer);
    EXPECT_STREQ(buffer, c.text);
  }
}

TEST(Int64ToText, RefusesOtherRadixesAndNullBuffers) {
  char buffer[8] = "keep";
  EXPECT_EQ(Int64ToText(10, buffer, 16), nullptr);
  EXPECT_EQ(Int64ToText(10, buffer, 1), nullptr);
  EXPECT_EQ(Int64ToText(10, buffer, 0), nullptr);
  EXPECT_STREQ(buffer, "keep");
  EXPECT_EQ(Int64ToText(10, nullptr, 10), nullptr);
}

} // namespace
