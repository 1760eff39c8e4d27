#include "core/platform/init_functions.h"

#include <memory>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::vector<int> GCalls;

template <int Tag> void Call() { GCalls.push_back(Tag); }

TEST(InitFunctions, RunInAscendingPriorityWithTheLastRegisteredFirstAmongEquals) {
  struct Case {
    const char *name;
    std::vector<int32_t> priorities; // record i calls i
    std::vector<int> expected;
  };
  const Case cases[] = {
      {"the worked example", {2, 1, 2, 1000}, {1, 2, 0, 3}},
      {"already ascending", {1, 2, 4, 10}, {0, 1, 2, 3}},
      {"all equal", {5, 5, 5, 5}, {3, 2, 1, 0}},
      {"negative and large", {0, -3, INT32_MAX, INT32_MIN}, {3, 1, 0, 2}},
  };
  InitFunctionsRecord::Function functions[] = {&Call<0>, &Call<1>, &Call<2>, &Call<3>};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    GCalls.clear();
    InitFunctionsList list;
    std::vector<std::unique_ptr<InitFunctionsRecord>> records;
    for (size_t i = 0; i < c.priorities.size(); ++i) {
      records.push_back(std::make_unique<InitFunctionsRecord>(c.priorities[i], functions[i]));
      list.Register(records.back().get());
    }
    list.Run();
    EXPECT_EQ(GCalls, c.expected);
  }
}

TEST(InitFunctions, RecordsWithoutAFunctionAreSkippedAndAnEmptyListRunsNothing) {
  GCalls.clear();
  InitFunctionsList list;
  list.Run();
  EXPECT_TRUE(GCalls.empty());
  InitFunctionsRecord none(1, nullptr);
  InitFunctionsRecord one(2, &Call<1>);
  list.Register(&one);
  list.Register(&none);
  list.Run();
  EXPECT_EQ(GCalls, std::vector<int>{1});
}

TEST(InitFunctions, RecordsLeaveTheirListWhenDestroyedOrCleared) {
  GCalls.clear();
  InitFunctionsList list;
  InitFunctionsRecord kept(1, &Call<1>);
  {
    InitFunctionsRecord gone(0, &Call<0>);
    list.Register(&gone);
    list.Register(&kept);
  }
  list.Run();
  EXPECT_EQ(GCalls, std::vector<int>{1});
  // Registering again moves the record instead of linking it twice.
  list.Register(&kept);
  GCalls.clear();
  list.Run();
  EXPECT_EQ(GCalls, std::vector<int>{1});

  list.Clear();
  EXPECT_TRUE(list.IsEmpty());
  EXPECT_FALSE(kept.IsLinked());
  GCalls.clear();
  list.Run();
  EXPECT_TRUE(GCalls.empty());
}

TEST(InitFunctions, AFunctionMayUnlinkItsOwnRecord) {
  GCalls.clear();
  InitFunctionsList list;
  static InitFunctionsRecord *self = nullptr;
  InitFunctionsRecord first(1, [] {
    self->Unlink();
    GCalls.push_back(0);
  });
  InitFunctionsRecord second(2, &Call<2>);
  self = &first;
  list.Register(&second);
  list.Register(&first);
  list.Run();
  EXPECT_EQ(GCalls, (std::vector<int>{0, 2}));
  EXPECT_FALSE(first.IsLinked());
}

} // namespace
