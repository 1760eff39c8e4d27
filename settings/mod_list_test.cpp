#include "settings/mod_list.h"

#include <gtest/gtest.h>

#include "settings/mod_lists.h"

namespace {

// Puts the start value back after each test.
class ModListTest : public ::testing::Test {
protected:
  void TearDown() override { SetModList(RefString("Qz;Expansion")); }
};

TEST_F(ModListTest, StartsAsQzExpansionAndSetsToNull) {
  EXPECT_STREQ(GetModList().Data(), "Qz;Expansion");
  SetModList(RefString());
  EXPECT_TRUE(GetModList().IsNull());
  EXPECT_STREQ(GetModList().Data(), "");
}

TEST_F(ModListTest, SettingTheHeldTextKeepsIt) {
  SetModList(RefString("a;b"));
  RefString held = GetModList();
  const int32_t count = held.GetRefCount();
  SetModList(held);
  EXPECT_STREQ(GetModList().Data(), "a;b");
  EXPECT_EQ(GetModList().GetBlock(), held.GetBlock());
  EXPECT_EQ(held.GetRefCount(), count);
}

TEST_F(ModListTest, IsTheListTheFileLookUpsWalk) {
  SetModList(RefString("one;two"));
  EXPECT_STREQ(GetModSearchList().Data(), "one;two");
}

} // namespace
