#include "network/channel/channel_tables.h"

#include <random>
#include <unordered_map>
#include <vector>

#include <gtest/gtest.h>

namespace {

Ref<NetMessage> MessageWith(uint32_t serial, uint32_t predecessor = 0) {
  Ref<NetMessage> message(new NetMessage(64));
  NetWriteU32(message->GetHeader() + NetHeaderSerialOffset, serial);
  NetWriteU32(message->GetHeader() + NetHeaderPredecessorOffset, predecessor);
  return message;
}

TEST(ChannelTables, InstancesStartAndGrowAtTheirLoads) {
  struct Case {
    const char *name;
    bool sent;
    uint32_t slots;
    uint32_t growsAt; // the entry whose insert rebuilds
    uint32_t grownSlots;
  };
  const Case cases[] = {
      {"sent", true, 127, 96, 251},
      {"wait", false, 13, 7, 31},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    NetSentTable sent;
    NetWaitTable wait;
    std::vector<Ref<NetMessage>> messages;
    auto insert = [&](uint32_t key) {
      messages.push_back(c.sent ? MessageWith(key) : MessageWith(1000 + key, key));
      return c.sent ? sent.Insert(messages.back()) : wait.Insert(messages.back());
    };
    auto capacity = [&] { return c.sent ? sent.Capacity() : wait.Capacity(); };
    EXPECT_EQ(capacity(), c.slots);
    for (uint32_t i = 1; i < c.growsAt; ++i)
      ASSERT_TRUE(insert(i));
    EXPECT_EQ(capacity(), c.slots);
    ASSERT_TRUE(insert(c.growsAt));
    EXPECT_EQ(capacity(), c.grownSlots);
    // Every entry is still found after the rebuild.
    for (uint32_t i = 1; i <= c.growsAt; ++i)
      EXPECT_NE(c.sent ? sent.Find(i) : wait.Find(i), nullptr) << i;
  }
}

TEST(ChannelTables, ATableWithoutSlotsTakesFiveOnItsFirstInsert) {
  NetSentTable sent;
  NetWaitTable wait;
  sent.Free();
  wait.Free();
  ASSERT_EQ(sent.Capacity(), 0u);
  Ref<NetMessage> a = MessageWith(7, 3);
  EXPECT_TRUE(sent.Insert(a));
  EXPECT_TRUE(wait.Insert(a));
  EXPECT_EQ(sent.Capacity(), 5u);
  EXPECT_EQ(wait.Capacity(), 5u);
  EXPECT_EQ(sent.Find(7), a.GetRef());
  EXPECT_EQ(wait.Find(3), a.GetRef());
}

TEST(ChannelTables, MessagesWaitingForOneSerialChainNewestFirst) {
  NetWaitTable wait;
  Ref<NetMessage> older = MessageWith(11, 10);
  Ref<NetMessage> newer = MessageWith(12, 10);
  ASSERT_TRUE(wait.InsertChained(older));
  ASSERT_TRUE(wait.InsertChained(newer));
  EXPECT_EQ(wait.Used(), 1u);
  EXPECT_EQ(wait.Find(10), newer.GetRef());
  EXPECT_EQ(newer->next.GetRef(), older.GetRef());
  EXPECT_EQ(older->next.GetRef(), nullptr);
  // The same message again does not chain to itself.
  ASSERT_TRUE(wait.InsertChained(newer));
  EXPECT_EQ(newer->next.GetRef(), older.GetRef());

  Ref<NetMessage> chain = wait.TakeChain(10);
  EXPECT_EQ(chain.GetRef(), newer.GetRef());
  EXPECT_EQ(wait.Used(), 0u);
  EXPECT_EQ(wait.TakeChain(10).GetRef(), nullptr);
  newer->next = nullptr;
}

// Random inserts, finds and removes on the sent table against a standard map (fixed seed);
// some inserts replace an entry with another message of the same serial.
TEST(ChannelTables, SentTableMatchesAStandardMapOverAMillionOperations) {
  constexpr uint32_t KeyRange = 600;
  std::vector<Ref<NetMessage>> first;
  std::vector<Ref<NetMessage>> second;
  for (uint32_t key = 0; key < KeyRange; ++key) {
    first.push_back(MessageWith(key));
    second.push_back(MessageWith(key));
  }
  NetSentTable table;
  std::unordered_map<uint32_t, NetMessage *> model;
  std::mt19937 random(40);
  for (int32_t i = 0; i < 1000000; ++i) {
    const uint32_t key = random() % KeyRange;
    const uint32_t op = random() % 8;
    if (op < 3) {
      NetMessage *message = (random() & 1) ? first[key].GetRef() : second[key].GetRef();
      ASSERT_TRUE(table.Insert(message));
      model[key] = message;
    } else if (op < 6) {
      auto at = model.find(key);
      ASSERT_EQ(table.Find(key), at == model.end() ? nullptr : at->second) << i;
    } else {
      ASSERT_EQ(table.Remove(key), model.erase(key) == 1) << i;
    }
    ASSERT_EQ(table.Used(), model.size()) << i;
  }
  for (uint32_t key = 0; key < KeyRange; ++key) {
    auto at = model.find(key);
    EXPECT_EQ(table.Find(key), at == model.end() ? nullptr : at->second);
  }
}

} // namespace
