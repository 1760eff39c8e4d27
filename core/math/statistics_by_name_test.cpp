#include "core/math/statistics_by_name.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "core/math/color.h"
#include "testing/counting_allocator.h"

namespace {

TEST(StatisticsByName, CountsPerName) {
  StatisticsByName stats;
  EXPECT_EQ(stats.Size(), 0);
  EXPECT_EQ(stats.GetDivisor(), 0);
  stats.Add("Chat", 1);
  stats.Add("Update", 5);
  stats.Add("Chat", 2);
  stats.Add("chat", 1); // names compare exactly
  ASSERT_EQ(stats.Size(), 3);
  EXPECT_STREQ(stats[0].name, "Chat");
  EXPECT_EQ(stats[0].count, 3);
  EXPECT_EQ(stats[1].count, 5);
  EXPECT_EQ(stats[2].count, 1);
}

TEST(StatisticsByName, LongNamesKeep111Characters) {
  StatisticsByName stats;
  std::string name(200, 'n');
  name[150] = 'x';
  stats.Add(name.c_str(), 1);
  stats.Add(name.c_str(), 2);
  std::string other = name.substr(0, 111) + "different tail";
  stats.Add(other.c_str(), 4); // same first 111 characters: the same record
  ASSERT_EQ(stats.Size(), 1);
  EXPECT_EQ(std::string(stats[0].name), name.substr(0, 111));
  EXPECT_EQ(stats[0].count, 7);
}

TEST(StatisticsByName, RecordsLiveOutsideTheAllocator) {
  testkit::CountingAllocator counting;
  {
    StatisticsByName stats;
    for (int i = 0; i < 100; ++i)
      stats.Add(std::to_string(i).c_str(), i);
    EXPECT_EQ(stats.Size(), 100);
  }
  EXPECT_EQ(counting.Allocations(), 0);
}

TEST(SecondsBetween, DifferenceInSixtyFourBits) {
  EXPECT_FLOAT_EQ(SecondsBetween(1000, -1000), 2.0f);
  EXPECT_FLOAT_EQ(SecondsBetween(0, 1500), -1.5f);
  EXPECT_NEAR(SecondsBetween(0x7FFFFFFF, -0x7FFFFFFF - 1), 4294967.3, 0.5);
  EXPECT_NEAR(SecondsBetween(-0x7FFFFFFF - 1, 0x7FFFFFFF), -4294967.3, 0.5);
}

TEST(Color, SharedConstants) {
  EXPECT_EQ(BlackColor.r, 0.0f);
  EXPECT_EQ(BlackColor.g, 0.0f);
  EXPECT_EQ(BlackColor.b, 0.0f);
  EXPECT_EQ(BlackColor.a, 1.0f);
  EXPECT_EQ(WhiteColor.r, 1.0f);
  EXPECT_EQ(WhiteColor.g, 1.0f);
  EXPECT_EQ(WhiteColor.b, 1.0f);
  EXPECT_EQ(WhiteColor.a, 1.0f);
}

} // namespace
