#include "network/transport/net_message_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "core/containers/ref_string.h"
#include "core/math/statistics_by_name.h"
#include "network/transport/test_channel.h"
#include "testing/counting_allocator.h"

namespace {

using transporttest::FakeChannel;

constexpr uint32_t ObjectBytes = sizeof(NetMessage);

class NetMessagePoolTest : public ::testing::Test {
protected:
  Ref<NetMessagePool> pool{new NetMessagePool};

  // A message of that data capacity, handed out and returned: the head of its chain. The
  // reference kept keeps its address from being reused by a new message.
  Ref<NetMessage> Cached(uint32_t dataSize) {
    Ref<NetMessage> m = pool->NewMessage(dataSize, nullptr);
    pool->ReleaseMessage(m);
    return m;
  }
};

TEST_F(NetMessagePoolTest, ReuseWithinAQuarterOfTheSize) {
  struct Case {
    uint32_t cached;
    uint32_t asked;
    bool reused;
  };
  const Case cases[] = {
      {100, 100, true}, {131, 100, true},  {132, 100, false}, {99, 100, false},  {400, 400, true},
      {499, 400, true}, {500, 400, false}, {0, 0, true},      {31, 0, true},     {32, 0, false},
      {511, 511, true}, {511, 480, true},  {512, 512, false}, {600, 600, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.cached << " for " << c.asked);
    pool = new NetMessagePool;
    Ref<NetMessage> cached = Cached(c.cached);
    EXPECT_EQ(pool->FreeChainCount(), c.cached <= 511 ? 1u : 0u);
    Ref<NetMessage> m = pool->NewMessage(c.asked, nullptr);
    EXPECT_EQ(m.GetRef() == cached.GetRef(), c.reused);
    if (!c.reused) {
      EXPECT_EQ(m->capacity, c.asked + 24);
    }
    EXPECT_EQ(m->GetStatus(), NetMessage::StatusNew);
    EXPECT_EQ(pool->InUseCount(), 1u);
  }
}

TEST_F(NetMessagePoolTest, LastReturnedIsFirstHandedOutAndStampsGrow) {
  Ref<NetMessage> a = pool->NewMessage(40, nullptr);
  Ref<NetMessage> b = pool->NewMessage(40, nullptr);
  EXPECT_GT(b->allocationId, a->allocationId);
  NetMessage *first = a, *second = b;
  pool->ReleaseMessage(a);
  pool->ReleaseMessage(b);
  a.Release();
  b.Release();
  EXPECT_EQ(pool->FreeChainCount(), 1u);
  EXPECT_EQ(pool->CachedMemory(), 2 * (64 + ObjectBytes));
  Ref<NetMessage> c = pool->NewMessage(40, nullptr);
  Ref<NetMessage> d = pool->NewMessage(40, nullptr);
  EXPECT_EQ(c.GetRef(), second);
  EXPECT_EQ(d.GetRef(), first);
  EXPECT_EQ(pool->FreeChainCount(), 0u);
}

TEST_F(NetMessagePoolTest, NewMessageResetsAndBindsTheChannel) {
  Ref<FakeChannel> channel(new FakeChannel);
  Ref<NetMessage> m = pool->NewMessage(10, nullptr);
  NetMessage *raw = m;
  m->status = NetMessage::StatusAcknowledged;
  m->SetFlags(0, 0x8000);
  m->next = new NetMessage(0);
  pool->ReleaseMessage(m);
  m = pool->NewMessage(10, channel);
  EXPECT_EQ(m.GetRef(), raw);
  EXPECT_EQ(m->GetChannel(), channel.GetRef());
  EXPECT_EQ(m->GetFlags(), 0);
  EXPECT_TRUE(m->next.IsNull());
}

TEST_F(NetMessagePoolTest, DoubleAndForeignReleasesChangeNothing) {
  Ref<NetMessage> m = pool->NewMessage(8, nullptr);
  m->status = NetMessage::StatusSent;
  pool->ReleaseMessage(m);
  EXPECT_EQ(m->status, NetMessage::StatusNew);
  m->status = NetMessage::StatusSent;
  pool->ReleaseMessage(m);
  EXPECT_EQ(m->status, NetMessage::StatusSent);
  EXPECT_EQ(pool->FreeChainCount(), 1u);
  EXPECT_EQ(pool->CachedMemory(), 32 + ObjectBytes);

  Ref<NetMessage> foreign(new NetMessage(40));
  foreign->status = NetMessage::StatusSent;
  pool->ReleaseMessage(foreign);
  pool->ReleaseMessage(nullptr);
  EXPECT_EQ(foreign->status, NetMessage::StatusSent);
  EXPECT_EQ(foreign->RefCounter(), 1);
  EXPECT_EQ(pool->FreeChainCount(), 1u);
  EXPECT_EQ(pool->InUseCount(), 0u);
}

TEST_F(NetMessagePoolTest, TheThousandthRequestCollectsUnreturnedMessages) {
  Ref<NetMessage> kept = pool->NewMessage(20, nullptr);
  // Dropped by their users without being returned: only the pool holds them.
  for (int i = 0; i < 5; ++i)
    pool->NewMessage(20, nullptr);
  EXPECT_EQ(pool->InUseCount(), 6u);
  std::vector<Ref<NetMessage>> held;
  for (int i = 6; i < 999; ++i)
    held.push_back(pool->NewMessage(600, nullptr));
  EXPECT_EQ(pool->InUseCount(), 999u);
  EXPECT_EQ(pool->FreeChainCount(), 0u);
  EXPECT_EQ(pool->GetCollectCountdown(), 1);
  // The 1000th call: the five go back to the free chain first, and one of them is reused.
  Ref<NetMessage> next = pool->NewMessage(20, nullptr);
  EXPECT_EQ(pool->GetCollectCountdown(), 1000);
  EXPECT_EQ(pool->InUseCount(), 1u + 993u + 1u);
  StatisticsByName free;
  pool->FreeListStatistics(free);
  ASSERT_EQ(free.Size(), 1);
  EXPECT_STREQ(free[0].name, "  44");
  EXPECT_EQ(free[0].count, 4);
  EXPECT_NE(next.GetRef(), kept.GetRef());
}

TEST_F(NetMessagePoolTest, FreeOldestChainDropsTheEarliestHead) {
  Ref<NetMessage> early = pool->NewMessage(300, nullptr);
  Ref<NetMessage> later1 = pool->NewMessage(10, nullptr);
  Ref<NetMessage> later2 = pool->NewMessage(10, nullptr);
  Ref<NetMessage> latest = pool->NewMessage(300, nullptr);
  // Chain 300: latest returned last is its head. Chain 10: later2 heads it.
  pool->ReleaseMessage(early);
  pool->ReleaseMessage(later1);
  pool->ReleaseMessage(latest);
  pool->ReleaseMessage(later2);
  const uint32_t id10 = later2->allocationId;
  EXPECT_LT(id10, latest->allocationId);
  early.Release();
  later1.Release();
  later2.Release();
  latest.Release();
  EXPECT_EQ(pool->FreeOldestChain(), 2 * (34 + ObjectBytes));
  EXPECT_EQ(pool->FreeChainCount(), 1u);
  EXPECT_EQ(pool->FreeOldestChain(), 2 * (324 + ObjectBytes));
  EXPECT_EQ(pool->FreeOldestChain(), 0u);
}

TEST_F(NetMessagePoolTest, FreeAllCachedCountsOnlyUnsharedLeadingMessages) {
  std::vector<Ref<NetMessage>> made;
  for (int i = 0; i < 3; ++i)
    made.push_back(pool->NewMessage(100, nullptr));
  Ref<NetMessage> other = pool->NewMessage(200, nullptr);
  for (auto &m : made)
    pool->ReleaseMessage(m);
  pool->ReleaseMessage(other);
  // Chain 100 now reads made[2], made[1], made[0]; made[1] is still held here.
  Ref<NetMessage> stillHeld = made[1];
  made.clear();
  other.Release();
  EXPECT_EQ(pool->FreeAllCached(), (124 + ObjectBytes) + (224 + ObjectBytes));
  EXPECT_EQ(pool->FreeChainCount(), 0u);
  EXPECT_EQ(pool->CachedMemory(), 0u);
  EXPECT_EQ(stillHeld->RefCounter(), 1);
  EXPECT_EQ(pool->FreeAllCached(), 0u);
}

TEST_F(NetMessagePoolTest, StatisticsNameRowsByCapacity) {
  Ref<NetMessage> a = pool->NewMessage(8, nullptr);
  Ref<NetMessage> b = pool->NewMessage(8, nullptr);
  Ref<NetMessage> c = pool->NewMessage(1000, nullptr);
  StatisticsByName inUse;
  pool->InUseStatistics(inUse);
  ASSERT_EQ(inUse.Size(), 2);
  int32_t of32 = 0, of1024 = 0;
  for (int32_t i = 0; i < inUse.Size(); ++i) {
    if (std::string(inUse[i].name) == "  32")
      of32 = inUse[i].count;
    if (std::string(inUse[i].name) == "1024")
      of1024 = inUse[i].count;
  }
  EXPECT_EQ(of32, 2);
  EXPECT_EQ(of1024, 1);
}

TEST(NetMessagePoolGlobal, InitRegistersTheHolderAndExitUndoesIt) {
  const int32_t before = FreeOnDemandMemberCount(false);
  EXPECT_EQ(GetNetMessagePool(), nullptr);
  InitNetMessagePool();
  NetMessagePool *pool = GetNetMessagePool();
  ASSERT_NE(pool, nullptr);
  RefDNetMessagePool *holder = GetNetMessagePoolHolder();
  EXPECT_TRUE(holder->IsRegistered());
  EXPECT_EQ(FreeOnDemandMemberCount(false), before + 1);
  EXPECT_STREQ(holder->Label().Data(), "NetMsg");
  EXPECT_FLOAT_EQ(holder->Weight(), 0.2f);

  Ref<NetMessage> m = pool->NewMessage(16, nullptr);
  m->ReleaseToPool();
  m.Release();
  EXPECT_EQ(holder->BytesHeld(), 40 + ObjectBytes);
  EXPECT_EQ(holder->Release(1), 40 + ObjectBytes);
  EXPECT_EQ(holder->BytesHeld(), 0u);
  m = pool->NewMessage(16, nullptr);
  m->ReleaseToPool();
  m.Release();
  EXPECT_EQ(ReleaseUnusedMessageMemory(), 40 + ObjectBytes);

  ExitNetMessagePool();
  EXPECT_EQ(GetNetMessagePool(), nullptr);
  EXPECT_EQ(FreeOnDemandMemberCount(false), before);
  EXPECT_EQ(ReleaseUnusedMessageMemory(), 0u);
}

// Four threads take and return messages while the main thread drops the cache; afterwards
// every message made is either cached or freed.
TEST(NetMessagePoolConcurrency, TakeAndReleaseWhileTheCacheIsDropped) {
  testkit::CountingAllocator counting;
  {
    Ref<NetMessagePool> pool(new NetMessagePool);
    std::atomic<int> running{4};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&, t] {
        const uint32_t sizes[] = {16, 64, 200, 511, 700};
        for (int i = 0; i < 100000; ++i) {
          Ref<NetMessage> m = pool->NewMessage(sizes[(i + t) % 5], nullptr);
          m->GetData()[0] = uint8_t(i);
          if (i % 7 != 0)
            pool->ReleaseMessage(m);
        }
        --running;
      });
    }
    while (running.load() > 0)
      pool->FreeAllCached();
    for (std::thread &t : threads)
      t.join();
    pool->FreeAllCached();
    EXPECT_EQ(pool->InUseCount(), 0u);
    EXPECT_EQ(pool->FreeChainCount(), 0u);
  }
  // The pool's tables and every message are gone.
  EXPECT_EQ(counting.LiveBlocks(), 0);
}

} // namespace
