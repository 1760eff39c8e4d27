// The replay list against a plain model: long runs of keyed replacements and appends, which
// squeeze out holes and grow and shrink the index, keep exactly the model's entries in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "network/component/test_components.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/server/init_message_list.h"

namespace {

class InitMessages : public testkit::ComponentTest {};

struct ModelEntry {
  int32_t type;
  std::string key;
  NetworkMessage *message;
};

TEST_F(InitMessages, ReplacementsKeepTheModelsOrderThroughCompactionAndGrowth) {
  InitMessageList list;
  std::vector<ModelEntry> model;
  std::vector<Ref<NetworkMessage>> alive;
  uint32_t seed = 12345;
  auto next = [&seed]() {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 16) & 0x7FFF;
  };
  for (int32_t step = 0; step < 20000; ++step) {
    const uint32_t pick = next() % 10;
    Ref<NetworkMessage> message;
    int32_t type = 0;
    std::string key;
    if (pick < 6) {
      // Variables with few names: many replacements, colliding hashes included.
      auto *variable = new NetworkMessagePublicVariable();
      key = "v" + std::to_string(next() % 300);
      variable->name = RefString(key.c_str());
      message = variable;
      type = 10;
    } else if (pick < 8) {
      auto *side = new NetworkMessageAskForAirportSetSide();
      side->airportId = int32_t(next() % 50);
      key = "a" + std::to_string(side->airportId);
      message = side;
      type = 223;
    } else {
      message = new NetworkMessageWaypointCreate();
      type = 213;
    }
    alive.push_back(message);
    ASSERT_TRUE(list.Add(type, message.GetRef()));
    if (!key.empty())
      for (size_t i = 0; i < model.size(); ++i)
        if (model[i].type == type && model[i].key == key) {
          model.erase(model.begin() + ptrdiff_t(i));
          break;
        }
    model.push_back({type, key, message.GetRef()});
    if (step % 997 == 0 || step == 19999) {
      ASSERT_EQ(list.Size(), int32_t(model.size())) << step;
      size_t at = 0;
      bool same = true;
      list.ForEach([&](int32_t t, NetworkMessage *m) {
        same = same && at < model.size() && model[at].type == t && model[at].message == m;
        ++at;
      });
      ASSERT_TRUE(same) << step;
    }
  }
  list.Clear();
  EXPECT_EQ(list.Size(), 0);
  EXPECT_TRUE(list.Add(10, alive[0].GetRef()));
}

TEST_F(InitMessages, AMessageOfAnotherClassIsKeptWithoutAKey) {
  InitMessageList list;
  Ref<NetworkMessage> waypoint = new NetworkMessageWaypointCreate();
  // Filed under a keyed type, a message that is not of that type's class cannot be keyed.
  EXPECT_TRUE(list.Add(10, waypoint.GetRef()));
  EXPECT_TRUE(list.Add(10, waypoint.GetRef()));
  EXPECT_EQ(list.Size(), 2);
}

} // namespace
