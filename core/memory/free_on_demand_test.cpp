#include "core/memory/free_on_demand.h"

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/containers/ref_string.h"
#include "core/memory/internal/release_balanced.h"
#include "core/memory/memory_limit.h"
#include "testing/recording_log.h"

namespace {

using testkit::LogChannel;
using testkit::RecordingLog;

constexpr uint32_t MiB = 1048576;

// A cache of equal items of `chunk` bytes; every release is noted in a shared log.
class FakeCache : public MemoryFreeOnDemandHelper {
public:
  FakeCache(std::string label, float weight, uint32_t held, uint32_t chunk = MiB,
            std::vector<std::string> *picks = nullptr)
      : _label(std::move(label)), _weight(weight), _held(held), _chunk(chunk), _picks(picks) {}

  uint32_t ReleaseOne() override {
    ++releaseOneCalls;
    if (refuse || _held == 0)
      return 0;
    const uint32_t bytes = _held < _chunk ? _held : _chunk;
    _held -= bytes;
    if (_picks)
      _picks->push_back(_label);
    return bytes;
  }
  float Weight() const override { return _weight; }
  RefString Label() const override { return RefString(_label.c_str()); }
  uint32_t BytesHeld() const override { return _held; }
  void OnFrame() override { frames.push_back(FreeOnDemandFrameID); }

  uint32_t Held() const { return _held; }
  void SetHeld(uint32_t held) { _held = held; }

  int releaseOneCalls = 0;
  bool refuse = false;
  std::vector<int32_t> frames;

private:
  std::string _label;
  float _weight;
  uint32_t _held;
  uint32_t _chunk;
  std::vector<std::string> *_picks;
};

int64_t Balanced(int64_t amount, std::vector<IMemoryFreeOnDemand *> caches,
                 std::vector<IMemoryFreeOnDemand *> lowLevel = {}) {
  return ReleaseBalanced(amount, caches.data(), int32_t(caches.size()), lowLevel.data(),
                         int32_t(lowLevel.size()));
}

TEST(MemoryFreeOnDemandHelper, ReleaseAlwaysAsksForAtLeastOneItem) {
  struct Case {
    const char *name;
    uint32_t held, chunk, amount, released, calls;
  };
  const Case cases[] = {
      {"amount 0 still releases one item", 5 * MiB, MiB, 0, MiB, 1},
      {"stops once the amount is reached", 5 * MiB, MiB, 2 * MiB + 1, 3 * MiB, 3},
      {"stops when nothing is left", 2 * MiB, MiB, 10 * MiB, 2 * MiB, 3},
      {"an empty cache is asked once", 0, MiB, 0, 0, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FakeCache cache("c", 1, c.held, c.chunk);
    EXPECT_EQ(cache.Release(c.amount), c.released);
    EXPECT_EQ(cache.releaseOneCalls, int(c.calls));
  }
  FakeCache all("all", 1, 7 * MiB + 3);
  EXPECT_EQ(all.ReleaseAll(), 7 * MiB + 3);
  EXPECT_EQ(all.Held(), 0u);
}

TEST(ReleaseBalanced, EqualWeightsTakeFromTheLargerCacheOnly) {
  std::vector<std::string> picks;
  FakeCache big("big", 0.2f, 30 * MiB, MiB, &picks);
  FakeCache small("small", 0.2f, 10 * MiB, MiB, &picks);
  EXPECT_EQ(Balanced(20 * MiB, {&big, &small}), 20 * MiB);
  EXPECT_EQ(big.Held(), 10 * MiB);
  EXPECT_EQ(small.Held(), 10 * MiB);
  EXPECT_EQ(small.releaseOneCalls, 0);
}

TEST(ReleaseBalanced, TheLighterWeightGivesUntilItHoldsItsShare) {
  std::vector<std::string> picks;
  const uint32_t chunk = 256 * 1024;
  FakeCache light("light", 0.2f, 10 * MiB, chunk, &picks);
  FakeCache heavy("heavy", 0.25f, 10 * MiB, chunk, &picks);
  EXPECT_EQ(Balanced(10 * MiB, {&light, &heavy}), 10 * MiB);
  ASSERT_FALSE(picks.empty());
  EXPECT_EQ(picks.front(), "light");
  // The light cache is picked alone until it holds 0.8 times the heavy one.
  size_t firstHeavy = 0;
  while (firstHeavy < picks.size() && picks[firstHeavy] == "light")
    ++firstHeavy;
  ASSERT_LT(firstHeavy, picks.size());
  const double lightHeld = 10.0 * MiB - double(firstHeavy) * chunk;
  EXPECT_LE(lightHeld, 0.8 * 10 * MiB);
  EXPECT_GT(lightHeld + chunk, 0.8 * 10 * MiB);
  // What remains is shared by weight.
  EXPECT_NEAR(double(light.Held()) / heavy.Held(), 0.8, 0.05);
  EXPECT_EQ(light.Held() + heavy.Held(), 10 * MiB);
}

TEST(ReleaseBalanced, CachesThatHoldNothingOrRefuseDropOut) {
  FakeCache empty("empty", 0.1f, 0);
  FakeCache refusing("refusing", 0.1f, 50 * MiB);
  refusing.refuse = true;
  FakeCache giving("giving", 0.5f, 3 * MiB);
  // Asked for more than everything: released until every cache has dropped out.
  EXPECT_EQ(Balanced(100 * MiB, {&empty, &refusing, &giving}), 3 * MiB);
  EXPECT_EQ(empty.releaseOneCalls, 0);
  EXPECT_EQ(refusing.releaseOneCalls, 1);
  EXPECT_EQ(giving.Held(), 0u);

  // Asked for at least everything: down to at most one byte.
  FakeCache a("a", 1, 3 * MiB + 1, 1024);
  FakeCache b("b", 1, 2 * MiB, 1024);
  const int64_t released = Balanced(10 * MiB, {&a, &b});
  EXPECT_GE(released, 5 * MiB);
  EXPECT_LE(a.Held() + b.Held(), 1u);
}

TEST(ReleaseBalanced, NothingHappensWithoutCachesOrWithoutAnAmount) {
  FakeCache cache("c", 1, 5 * MiB);
  EXPECT_EQ(Balanced(MiB, {}), 0);
  EXPECT_EQ(Balanced(0, {&cache}), 0);
  EXPECT_EQ(Balanced(-int64_t(MiB), {&cache}), 0);
  EXPECT_EQ(cache.releaseOneCalls, 0);
  FakeCache tiny("tiny", 1, 1);
  EXPECT_EQ(Balanced(MiB, {&tiny}), 0); // one byte is the least that is kept
}

TEST(ReleaseBalanced, ALowLevelAllocatorRaisesTheAmountByAtMostTwoMiB) {
  struct Case {
    const char *name;
    uint32_t cacheHeld, allocatorHeld;
    int64_t amount;
    bool balancing;
    int64_t released;
  };
  const Case cases[] = {
      {"no balancing sequence", 3 * MiB, 2 * MiB, MiB, false, MiB},
      {"raised to bring the allocator level", 3 * MiB, 2 * MiB, MiB, true, 2 * MiB},
      {"raise capped at 2 MiB", 100 * MiB, MiB, MiB, true, 3 * MiB},
      {"an allocator as well provided raises nothing", 3 * MiB, 3 * MiB, MiB, true, MiB},
      {"an amount of 0 can be raised", 100 * MiB, MiB, 0, true, 2 * MiB},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FakeCache cache("heap", 1, c.cacheHeld);
    FakeCache allocator("ll", 1, c.allocatorHeld);
    std::vector<IMemoryFreeOnDemand *> lowLevel;
    if (c.balancing)
      lowLevel.push_back(&allocator);
    EXPECT_EQ(Balanced(c.amount, {&cache, &allocator}, lowLevel), c.released);
    EXPECT_EQ(allocator.Held(), c.allocatorHeld);
  }
}

// Runs each test on empty global lists with a fake heap figure and a 100 MiB limit; what the
// process had registered is put back afterwards.
class FreeOnDemandListsTest : public ::testing::Test {
protected:
  static inline int64_t heap = 0;
  static inline int measurements = 0;

  void SetUp() override {
    for (bool lowLevel : {false, true}) {
      std::vector<IMemoryFreeOnDemand *> &saved = _saved[lowLevel];
      while (IMemoryFreeOnDemand *member = FreeOnDemandMember(lowLevel, 0)) {
        saved.push_back(member);
        member->Unlink();
      }
    }
    _savedLimit = MemoryLimit;
    _savedCountdown = MemoryCheckCountdown;
    static const MemoryProbe probe = {[](int64_t *bytes) { return *bytes = 0, false; },
                                      [] { return ++measurements, heap; }};
    _savedProbe = SetMemoryProbe(&probe);
    MemoryLimit = 100 * MiB;
    MemoryCheckCountdown = 0;
    heap = 0;
    measurements = 0;
  }
  void TearDown() override {
    for (bool lowLevel : {false, true}) {
      while (IMemoryFreeOnDemand *member = FreeOnDemandMember(lowLevel, 0))
        member->Unlink();
      for (IMemoryFreeOnDemand *member : _saved[lowLevel])
        lowLevel ? RegisterFreeOnDemandLowLevelMemory(member) : RegisterFreeOnDemandMemory(member);
    }
    SetMemoryProbe(_savedProbe);
    MemoryLimit = _savedLimit;
    MemoryCheckCountdown = _savedCountdown;
  }

  std::vector<std::string> Labels(bool lowLevel) {
    std::vector<std::string> labels;
    for (int32_t i = 0; i < FreeOnDemandMemberCount(lowLevel); ++i)
      labels.push_back(FreeOnDemandMember(lowLevel, i)->Label().Data());
    return labels;
  }

private:
  std::vector<IMemoryFreeOnDemand *> _saved[2];
  int64_t _savedLimit = 0;
  int32_t _savedCountdown = 0;
  const MemoryProbe *_savedProbe = nullptr;
};

TEST_F(FreeOnDemandListsTest, MembersAreSortedByWeightAndKeepTheirOrderAmongEquals) {
  FakeCache terrain("terrain 0.25", 0.25f, 0);
  FakeCache shadows("shadows 0.2", 0.2f, 0);
  FakeCache netMsg("netmsg 0.2", 0.2f, 0);
  RegisterFreeOnDemandMemory(&terrain);
  RegisterFreeOnDemandMemory(&shadows);
  RegisterFreeOnDemandMemory(&netMsg);
  EXPECT_EQ(Labels(false), (std::vector<std::string>{"shadows 0.2", "netmsg 0.2", "terrain 0.25"}));
  EXPECT_TRUE(Labels(true).empty());
  EXPECT_STREQ(FreeOnDemandListName(false), "Heap");
  EXPECT_STREQ(FreeOnDemandListName(true), "LL");
  {
    FakeCache fileCache("file 0.92", 0.92f, 0);
    RegisterFreeOnDemandLowLevelMemory(&fileCache);
    EXPECT_EQ(Labels(true), std::vector<std::string>{"file 0.92"});
  }
  // Destruction unlinks.
  EXPECT_TRUE(Labels(true).empty());
}

TEST_F(FreeOnDemandListsTest, EveryFrameAgesTheHeapListThenTheLowLevelList) {
  FakeCache heapCache("heap", 1, 0);
  FakeCache lowLevel("ll", 1, 0);
  RegisterFreeOnDemandLowLevelMemory(&lowLevel);
  RegisterFreeOnDemandMemory(&heapCache);
  const int32_t frame = FreeOnDemandFrameID;
  FreeOnDemandFrame();
  FreeOnDemandFrame();
  EXPECT_EQ(FreeOnDemandFrameID, frame + 2);
  EXPECT_EQ(heapCache.frames, (std::vector<int32_t>{frame, frame + 1}));
  EXPECT_EQ(lowLevel.frames, (std::vector<int32_t>{frame, frame + 1}));
}

TEST_F(FreeOnDemandListsTest, TheCountdownFollowsTheMarginBelowTheLimit) {
  struct Case {
    const char *name;
    int64_t heapInUse;
    int32_t countdown;
  };
  const Case cases[] = {
      {"10 % free", 90 * int64_t(MiB), 5},     {"3 % free", 97 * int64_t(MiB), 0},
      {"5 % free", 95 * int64_t(MiB), 0},      {"19 % free", 81 * int64_t(MiB), 14},
      {"20 % free", 80 * int64_t(MiB), 15},    {"50 % free", 50 * int64_t(MiB), 15},
      {"at the limit", 100 * int64_t(MiB), 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    MemoryCheckCountdown = 0;
    measurements = 0;
    heap = c.heapInUse;
    FreeOnDemandLowLevel(4 * MiB, MiB, true);
    EXPECT_EQ(measurements, 1);
    EXPECT_EQ(MemoryCheckCountdown, c.countdown);
    // The next measurement comes after `countdown` calls that only count down.
    for (int32_t i = 0; i < c.countdown; ++i)
      FreeOnDemandLowLevel(0, 0, false);
    EXPECT_EQ(measurements, 1);
    EXPECT_EQ(MemoryCheckCountdown, 0);
    FreeOnDemandLowLevel(0, 0, false);
    EXPECT_EQ(measurements, 2);
  }
}

TEST_F(FreeOnDemandListsTest, AboveTheLimitTheExcessIsReleasedAndTheNextCallDoesNotMeasure) {
  FakeCache heapCache("heap", 1, 30 * MiB);
  FakeCache lowLevel("ll", 1, 10 * MiB);
  RegisterFreeOnDemandMemory(&heapCache);
  RegisterFreeOnDemandLowLevelMemory(&lowLevel);
  heap = 105 * int64_t(MiB);
  FreeOnDemandLowLevel(0, 0, false);
  // 5 MiB of excess, raised by 2 MiB so the allocator gets closer to the heap cache's share.
  EXPECT_EQ(heapCache.Held(), 23 * MiB);
  EXPECT_EQ(lowLevel.Held(), 10 * MiB);
  EXPECT_EQ(MemoryCheckCountdown, -1);
  EXPECT_EQ(measurements, 1);

  FreeOnDemandLowLevel(0, 0, false);
  EXPECT_EQ(measurements, 1);
  EXPECT_EQ(MemoryCheckCountdown, 15);
  EXPECT_EQ(heapCache.Held(), 23 * MiB);
}

TEST_F(FreeOnDemandListsTest, ThirtyThreeLowLevelAllocatorsAreReportedOnce) {
  RecordingLog log;
  std::vector<std::unique_ptr<FakeCache>> allocators;
  for (int i = 0; i < 33; ++i) {
    allocators.push_back(std::make_unique<FakeCache>("ll" + std::to_string(i), 1, MiB));
    RegisterFreeOnDemandLowLevelMemory(allocators.back().get());
    heap = 101 * int64_t(MiB);
    MemoryCheckCountdown = 0;
    FreeOnDemandLowLevel(0, 0, false);
    EXPECT_EQ(log.Count(LogChannel::Debug), i < 32 ? 0u : 1u) << i;
  }
  EXPECT_EQ(log.Lines(LogChannel::Debug),
            std::vector<std::string>{"Too many low-level allocators"});
  EXPECT_EQ(log.Entries()[0].format, "%s");
}

TEST_F(FreeOnDemandListsTest, FreeLowLevelMemoryAsksTheLowLevelListAlone) {
  FakeCache heapCache("heap", 0.1f, 50 * MiB);
  FakeCache fileCache("file", 0.92f, 8 * MiB);
  RegisterFreeOnDemandMemory(&heapCache);
  RegisterFreeOnDemandLowLevelMemory(&fileCache);
  EXPECT_EQ(FreeLowLevelMemory(2 * 4096), MiB);
  EXPECT_EQ(fileCache.Held(), 7 * MiB);
  EXPECT_EQ(heapCache.releaseOneCalls, 0);
  // Nothing registered below: nothing to release.
  fileCache.Unlink();
  EXPECT_EQ(FreeLowLevelMemory(MiB), 0u);
}

TEST_F(FreeOnDemandListsTest, TheEmptyHooksDoNothing) {
  FakeCache cache("c", 1, 10 * MiB);
  RegisterFreeOnDemandMemory(&cache);
  MemoryCheckpoint();
  FileRequestHook(8 * 4096);
  EXPECT_EQ(cache.releaseOneCalls, 0);
  EXPECT_EQ(measurements, 0);
}

#ifndef NDEBUG
TEST(FreeOnDemandDeathTest, TheListsBelongToTheMainThread) {
  EXPECT_DEATH(
      {
        FakeCache cache("c", 1, 0);
        std::thread other([&] { RegisterFreeOnDemandMemory(&cache); });
        other.join();
      },
      "OnMainThread");
}
#endif

} // namespace
