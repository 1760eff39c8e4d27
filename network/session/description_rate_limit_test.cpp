#include "network/session/description_rate_limit.h"

#include <memory>

#include <gtest/gtest.h>

namespace {

constexpr int64_t Second = 1000000;

// One address flooding within a second gets its burst and at most one refill; another address
// is still answered; the bucket refills with time.
TEST(DescriptionRateLimit, OneAddressGetsItsBurst) {
  auto limit = std::make_unique<DescriptionRateLimit>();
  const int64_t start = 5 * Second;
  int answered = 0;
  for (int i = 0; i < 100; ++i)
    answered += limit->Allow(0x0100007F, start + i * 9999);
  EXPECT_LE(answered, 11);
  EXPECT_GE(answered, 10);
  EXPECT_EQ(limit->GetRefusals(), uint64_t(100 - answered));
  EXPECT_TRUE(limit->Allow(0x0200007F, start + Second - 1));
  EXPECT_FALSE(limit->Allow(0x0100007F, start + 99 * 9999 + 1));
  EXPECT_TRUE(limit->Allow(0x0100007F, start + 3 * Second));
}

// Many addresses share 100 answers per second; the least recently seen address is forgotten
// once 1,024 others came after it, and comes back with a full burst.
TEST(DescriptionRateLimit, OverallCapAndForgetting) {
  auto limit = std::make_unique<DescriptionRateLimit>();
  int answered = 0;
  for (uint32_t a = 1; a <= 150; ++a)
    answered += limit->Allow(a, Second);
  EXPECT_EQ(answered, 100);

  const int64_t later = 100 * Second;
  for (int i = 0; i < 10; ++i)
    ASSERT_TRUE(limit->Allow(7, later));
  EXPECT_FALSE(limit->Allow(7, later));
  for (uint32_t a = 1000; a < 1000 + DescriptionRateLimit::Addresses; ++a)
    limit->Allow(a, later + 2 * Second + int64_t(a) * 20000);
  // Address 7 was evicted: a fresh bucket, although no second has passed since its last try
  // would have allowed only the refill.
  const int64_t back = later + 2 * Second + int64_t(2024) * 20000 + 1;
  int again = 0;
  for (int i = 0; i < 10; ++i)
    again += limit->Allow(7, back + i);
  EXPECT_EQ(again, 10);
}

} // namespace
