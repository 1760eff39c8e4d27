#include "core/containers/shared_string.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "core/containers/shared_string_bank.h"
#include "testing/counting_allocator.h"

namespace {

// The test process initialises the bank before the first test; between tests it holds only
// the null item of "" and what other tests keep alive.
class SharedStringTest : public ::testing::Test {
protected:
  SharedStringBank &Bank() { return *GetSharedStringBank(); }
  bool InBank(const char *text) { return Bank().Find(text) != nullptr; }
};

TEST_F(SharedStringTest, EqualTextsShareOneBlockThatLeavesTheBankWithItsLastHolder) {
  testkit::CountingAllocator counting;
  int32_t items = Bank().ItemCount();
  SharedString a("shared-text-1");
  SharedString b("shared-text-1");
  ASSERT_NE(a.GetRefString().GetBlock(), nullptr);
  EXPECT_EQ(a.GetRefString().GetBlock(), b.GetRefString().GetBlock());
  EXPECT_TRUE(a == b);
  EXPECT_EQ(a.GetRefString().GetRefCount(), 3); // the bank and two holders
  EXPECT_EQ(Bank().Find("shared-text-1")->GetBlock(), a.GetRefString().GetBlock());
  EXPECT_EQ(Bank().ItemCount(), items + 1);
  EXPECT_EQ(counting.BlockSize(a.GetRefString().GetBlock()), int64_t(sizeof(RefStringBlock) + 14));

  a.Release();
  EXPECT_TRUE(a.IsNull());
  EXPECT_EQ(b.GetRefString().GetRefCount(), 2);
  EXPECT_TRUE(InBank("shared-text-1"));

  RefStringBlock *block = b.GetRefString().GetBlock();
  b.Release();
  EXPECT_FALSE(InBank("shared-text-1"));
  EXPECT_EQ(Bank().ItemCount(), items);
  EXPECT_EQ(counting.BlockSize(block), -1); // freed
}

TEST_F(SharedStringTest, CopiesAndAssignmentsKeepTheBankRule) {
  SharedString a("shared-text-2");
  {
    SharedString copy = a;
    SharedString assigned;
    assigned = copy;
    EXPECT_EQ(a.GetRefString().GetRefCount(), 4);
    assigned = "shared-text-3";
    EXPECT_EQ(a.GetRefString().GetRefCount(), 3);
    EXPECT_TRUE(InBank("shared-text-3"));
    // Assigning over the last holder of a text removes it from the bank.
    assigned = a;
    EXPECT_FALSE(InBank("shared-text-3"));
    SharedString moved(std::move(assigned));
    EXPECT_TRUE(assigned.IsNull());
    EXPECT_EQ(a.GetRefString().GetRefCount(), 4);
  }
  EXPECT_EQ(a.GetRefString().GetRefCount(), 2);
  a = SharedString("shared-text-4");
  EXPECT_FALSE(InBank("shared-text-2"));
  a = nullptr;
  EXPECT_FALSE(InBank("shared-text-4"));
}

TEST_F(SharedStringTest, MadeFromARefStringTheBankKeepsItsOwnCopy) {
  RefString text("shared-text-5");
  SharedString shared(text);
  EXPECT_STREQ(shared.Data(), "shared-text-5");
  EXPECT_NE(shared.GetRefString().GetBlock(), text.GetBlock());
  EXPECT_EQ(text.GetRefCount(), 1);
  EXPECT_EQ(shared.GetRefString().GetRefCount(), 2);
  // An existing text is found, not copied again.
  SharedString again(RefString("shared-text-5"));
  EXPECT_TRUE(again == shared);
  EXPECT_TRUE(SharedString(RefString()) == SharedString(""));
}

TEST_F(SharedStringTest, TextsOfOneHashStaySeparate) {
  // "ab" and "bA" hash alike (97 * 33 + 98 == 98 * 33 + 65); "abab" shares their first bytes.
  {
    SharedString a("ab");
    SharedString b("bA");
    SharedString c("abab");
    EXPECT_FALSE(a == b);
    EXPECT_FALSE(a == c);
    EXPECT_TRUE(SharedString("ab") == a);
    EXPECT_TRUE(SharedString("bA") == b);
    a.Release();
    EXPECT_FALSE(InBank("ab"));
    EXPECT_TRUE(InBank("bA"));
    EXPECT_TRUE(SharedString("bA") == b);
  }
  EXPECT_FALSE(InBank("bA"));
  EXPECT_FALSE(InBank("abab"));
}

TEST_F(SharedStringTest, EmptyAndNullTexts) {
  testkit::CountingAllocator counting;
  int32_t items = Bank().ItemCount();
  // The static empty shared string left the null item of "" in the bank.
  const RefString *nullItem = Bank().Find("");
  ASSERT_NE(nullItem, nullptr);
  EXPECT_TRUE(nullItem->IsNull());
  EXPECT_FALSE(SharedStringBank::IsNull(*nullItem));

  SharedString empty("");
  EXPECT_TRUE(empty.IsNull());
  EXPECT_STREQ(empty.Data(), "");
  EXPECT_EQ(Bank().ItemCount(), items);
  empty.Release();
  EXPECT_EQ(Bank().Find(""), nullItem);

  SharedString none(static_cast<const char *>(nullptr));
  EXPECT_TRUE(none.IsNull());
  EXPECT_EQ(Bank().ItemCount(), items);
  EXPECT_EQ(counting.Allocations(), 0);
}

TEST_F(SharedStringTest, LetterCaseMakesDifferentTexts) {
  SharedString upper("Abc-shared"), lower("abc-shared");
  EXPECT_FALSE(upper == lower);
  EXPECT_TRUE(InBank("Abc-shared"));
  EXPECT_TRUE(InBank("abc-shared"));
  EXPECT_FALSE(InBank("ABC-SHARED"));
}

// Runs in a child process: a new bank would turn the shared strings that other parts of this
// process keep into plain blocks.
TEST(SharedStringDeathTest, StringsOutliveTheBankAsPlainBlocks) {
  auto check = [](bool ok, const char *what) {
    if (!ok) {
      fprintf(stderr, "failed: %s\n", what);
      _exit(1);
    }
  };
  auto inBank = [](const char *text) { return GetSharedStringBank()->Find(text) != nullptr; };
  EXPECT_EXIT(
      {
        ExitSharedStringBank();
        check(GetSharedStringBank() == nullptr, "no bank after exit");
        InitSharedStringBank();
        check(GetSharedStringBank()->ItemCount() == 1, "a new bank holds the null item only");
        check(GetSharedStringBank()->BucketCount() == 15, "a new bank has 15 buckets");
        {
          SharedString a("survivor");
          SharedString b("survivor");
          ExitSharedStringBank();
          check(a.GetRefString().GetRefCount() == 2, "the bank's reference is gone");
          check(strcmp(b.Data(), "survivor") == 0, "the text survives");
          InitSharedStringBank();
          // A string of the earlier bank never removes the new bank's block of its text.
          SharedString c("survivor");
          check(c.GetRefString().GetBlock() != a.GetRefString().GetBlock(), "a new block");
          a.Release();
          b.Release();
          check(inBank("survivor"), "the new block stays while held");
        }
        check(!inBank("survivor"), "the new block leaves with its last holder");
        check(GetSharedStringBank()->ItemCount() == 1, "back to the null item");
        fprintf(stderr, "lifecycle ok\n");
        _exit(0);
      },
      ::testing::ExitedWithCode(0), "lifecycle ok");
}

#ifndef NDEBUG
TEST(SharedStringDeathTest, BankUseOnAnotherThreadIsCaught) {
  EXPECT_DEATH(
      {
        std::thread other([] { SharedString s("from-another-thread"); });
        other.join();
      },
      "another thread");
}
#endif

} // namespace
