#include "network/server/pending_messages.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "network/server/server_objects.h"

namespace {

// The list against a plain vector scanned in order (the oracle): random additions, removals by
// slot, settlements by id and removals by a condition, with the visits compared in order.
TEST(PendingMessageListTest, MatchesLinearScan) {
  const uint32_t seed = 5901;
  SCOPED_TRACE(seed);
  std::mt19937 random(seed);
  constexpr int32_t Slots = 300;
  std::vector<UpdateSlot> slots(Slots);
  PendingMessageList list;
  std::vector<PendingMessage> oracle;
  int32_t nextId = 1;
  auto entryOf = [&](int32_t slot, int32_t id) {
    PendingMessage entry;
    entry.slot = &slots[size_t(slot)];
    entry.messageId = id;
    return entry;
  };
  for (int32_t step = 0; step < 20000; ++step) {
    const int32_t action = int32_t(random() % 10);
    if (action < 5) {
      // An aggregate of 1..4 slots under one new id (a slot's older entry is replaced).
      const int32_t id = nextId++;
      const int32_t count = 1 + int32_t(random() % 4);
      for (int32_t i = 0; i < count; ++i) {
        const int32_t slot = int32_t(random() % Slots);
        oracle.erase(
            std::remove_if(oracle.begin(), oracle.end(),
                           [&](const PendingMessage &e) { return e.slot == &slots[size_t(slot)]; }),
            oracle.end());
        oracle.push_back(entryOf(slot, id));
        list.Add(entryOf(slot, id));
      }
    } else if (action < 8) {
      const int32_t id = 1 + int32_t(random() % uint32_t(nextId));
      std::vector<UpdateSlot *> expected, visited;
      for (const PendingMessage &e : oracle)
        if (e.messageId == id)
          expected.push_back(e.slot);
      oracle.erase(std::remove_if(oracle.begin(), oracle.end(),
                                  [&](const PendingMessage &e) { return e.messageId == id; }),
                   oracle.end());
      list.TakeAll(id, [&](const PendingMessage &e) { visited.push_back(e.slot); });
      ASSERT_EQ(visited, expected) << "step " << step;
    } else if (action < 9) {
      const int32_t slot = int32_t(random() % Slots);
      oracle.erase(
          std::remove_if(oracle.begin(), oracle.end(),
                         [&](const PendingMessage &e) { return e.slot == &slots[size_t(slot)]; }),
          oracle.end());
      list.RemoveSlot(slots[size_t(slot)]);
    } else {
      const int32_t modulus = 2 + int32_t(random() % 5);
      auto drop = [&](const PendingMessage &e) { return e.messageId % modulus == 0; };
      oracle.erase(std::remove_if(oracle.begin(), oracle.end(), drop), oracle.end());
      list.RemoveIf(drop);
    }
    ASSERT_EQ(list.Size(), int32_t(oracle.size())) << "step " << step;
  }
  std::vector<PendingMessage> order;
  list.ForEach([&](const PendingMessage &e) { order.push_back(e); });
  ASSERT_EQ(order.size(), oracle.size());
  for (size_t i = 0; i < order.size(); ++i) {
    EXPECT_EQ(order[i].slot, oracle[i].slot);
    EXPECT_EQ(order[i].messageId, oracle[i].messageId);
  }
  // Every slot names its entry, or none.
  for (UpdateSlot &slot : slots) {
    const bool held = std::any_of(oracle.begin(), oracle.end(),
                                  [&](const PendingMessage &e) { return e.slot == &slot; });
    EXPECT_EQ(slot.pendingEntry >= 0, held);
  }
  list.Clear();
  EXPECT_EQ(list.Size(), 0);
  EXPECT_EQ(list.TakeAll(1, [](const PendingMessage &) {}), 0);
}

} // namespace
