#include "engine/animation/animation_rt_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/containers/ref_string.h"
#include "core/memory/memory_limit.h"
#include "engine/animation/animation_rt.h"
#include "engine/animation/animation_test_support.h"
#include "engine/shape/skeleton.h"
#include "settings/global_config.h"
#include "testing/recording_log.h"

namespace {

using animtest::MemoryFiles;
using testkit::LogChannel;
using testkit::RecordingLog;

// The cache alone in the free-on-demand lists; what the process had registered comes back
// afterwards.
class AnimationCacheTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitGlobalConfig();
    for (bool lowLevel : {false, true}) {
      while (IMemoryFreeOnDemand *member = FreeOnDemandMember(lowLevel, 0)) {
        _saved[lowLevel].push_back(member);
        member->Unlink();
      }
    }
    InitAnimationRTCache();
    cache = GetAnimationRTCache();
    skeleton = animtest::WalkSkeleton();
  }
  void TearDown() override {
    ExitAnimationRTCache();
    for (bool lowLevel : {false, true}) {
      while (IMemoryFreeOnDemand *member = FreeOnDemandMember(lowLevel, 0))
        member->Unlink();
      for (IMemoryFreeOnDemand *member : _saved[lowLevel])
        lowLevel ? RegisterFreeOnDemandLowLevelMemory(member) : RegisterFreeOnDemandMemory(member);
    }
    skeleton.Release();
    ExitGlobalConfig();
  }
  Ref<AnimationRT> Load(const char *name) {
    AnimationRTName request;
    request.name = name;
    request.skeleton = skeleton;
    return new AnimationRT(request);
  }

  MemoryFiles files;
  RecordingLog log;
  AnimationRTCache *cache = nullptr;
  Ref<Skeleton> skeleton;

private:
  std::vector<IMemoryFreeOnDemand *> _saved[2];
};

TEST_F(AnimationCacheTest, RegistersInTheHeapListAsAnim) {
  ASSERT_EQ(1, FreeOnDemandMemberCount(false));
  IMemoryFreeOnDemand *member = FreeOnDemandMember(false, 0);
  EXPECT_EQ(cache, member);
  EXPECT_STREQ("Anim", member->Label());
  EXPECT_EQ(0.1953125f, member->Weight());
  EXPECT_EQ(0u, member->BytesHeld());
  // Nothing to give: ReleaseOne answers 0 and Release stops.
  EXPECT_EQ(0u, cache->ReleaseOne());
  EXPECT_EQ(0u, member->Release(1000));
  EXPECT_EQ(0u, member->ReleaseAll());
  InitAnimationRTCache();
  EXPECT_EQ(cache, GetAnimationRTCache());
  ExitAnimationRTCache();
  EXPECT_EQ(0, FreeOnDemandMemberCount(false));
  EXPECT_EQ(nullptr, GetAnimationRTCache());
}

TEST_F(AnimationCacheTest, RequestsQueueOnceAndLoadAtTheStep) {
  files.AddFixture("walk.rtm");
  Ref<AnimationRT> a = Load("walk.rtm");
  const int32_t references = a->RefCounter();
  Ref<AnimationRT> first, second;
  a->RequestLoad(first);
  a->RequestLoad(second);
  EXPECT_EQ(a.GetRef(), first.GetRef());
  EXPECT_EQ(a.GetRef(), second.GetRef());
  EXPECT_TRUE(a->IsQueued());
  EXPECT_TRUE(cache->HasRequests());
  // Two holders and one reference of the queue.
  EXPECT_EQ(references + 3, a->RefCounter());
  cache->ProcessLoadRequests();
  EXPECT_FALSE(a->IsQueued());
  EXPECT_FALSE(cache->HasRequests());
  EXPECT_EQ(references + 2, a->RefCounter());
  // Loaded and held by the cache alone.
  EXPECT_EQ(1, a->GetLoadCount());
  EXPECT_TRUE(a->IsCached());
  EXPECT_EQ(3, a->GetPhases().GetRing().Size());
  EXPECT_EQ(1, cache->Count());
  EXPECT_EQ(uint32_t(3 * 3 * 14), cache->Memory());
}

TEST_F(AnimationCacheTest, AFileNotReadyLeavesTheRequestUnloaded) {
  files.AddFixture("walk.rtm");
  files.ready = false;
  Ref<AnimationRT> a = Load("walk.rtm");
  Ref<AnimationRT> holder;
  a->RequestLoad(holder);
  cache->ProcessLoadRequests();
  EXPECT_EQ(0, a->GetLoadCount());
  EXPECT_FALSE(a->IsQueued());
  EXPECT_FALSE(a->IsCached());
  EXPECT_EQ(0, cache->Count());
  const int32_t size = int32_t(files.files["walk.rtm"].size());
  ASSERT_EQ(1u, files.asked.size());
  EXPECT_EQ((std::vector<int32_t>{10, 0, size}), files.asked[0]);
  // The next use queues it again.
  a->RequestLoad(holder);
  EXPECT_TRUE(a->IsQueued());
  files.ready = true;
  cache->ProcessLoadRequests();
  EXPECT_EQ(1, a->GetLoadCount());
}

TEST_F(AnimationCacheTest, CancelledRequestsLoadNothing) {
  files.AddFixture("walk.rtm");
  Ref<AnimationRT> a = Load("walk.rtm");
  const int32_t references = a->RefCounter();
  Ref<AnimationRT> holder;
  a->RequestLoad(holder);
  cache->CancelLoadRequests();
  EXPECT_FALSE(a->IsQueued());
  EXPECT_EQ(references + 1, a->RefCounter());
  EXPECT_EQ(0, a->GetLoadCount());
  // A queued animation whose other holders are gone lives until the queue lets go.
  a->RequestLoad(holder);
  holder.Release();
  a.Release();
  cache->ProcessLoadRequests();
  EXPECT_EQ(0, cache->Count());
}

TEST_F(AnimationCacheTest, TheLeastRecentlyUsedGoesAbove8192) {
  std::vector<Ref<AnimationRT>> animations;
  for (int32_t i = 0; i < 8193; ++i) {
    animations.push_back(new AnimationRT());
    ASSERT_EQ(2, animations.back()->LockPhases(true));
    animations.back()->UnlockPhases();
    if (i == 8191) {
      EXPECT_EQ(8192, cache->Count());
      EXPECT_EQ(animations[0].GetRef(), cache->First());
    }
  }
  // 8192 cached: the 8193rd evicted nothing.
  EXPECT_EQ(8193, cache->Count());
  EXPECT_TRUE(animations[0]->IsCached());

  // Touching moves to the end without changing count or bytes.
  cache->Add(animations[0]);
  EXPECT_EQ(animations[0].GetRef(), cache->Last());
  EXPECT_EQ(animations[1].GetRef(), cache->First());
  EXPECT_EQ(8193, cache->Count());
  EXPECT_EQ(1, animations[0]->GetLoadCount());

  // 8193 cached: one more evicts exactly the least recently used.
  Ref<AnimationRT> next = new AnimationRT();
  next->LockPhases(true);
  EXPECT_EQ(8193, cache->Count());
  EXPECT_FALSE(animations[1]->IsCached());
  EXPECT_EQ(0, animations[1]->GetLoadCount());
  EXPECT_TRUE(animations[2]->IsCached());
  EXPECT_EQ(animations[2].GetRef(), cache->First());
  EXPECT_EQ(next.GetRef(), cache->Last());

  // A cached animation that dies leaves the cache.
  animations[2].Release();
  EXPECT_EQ(8192, cache->Count());
  EXPECT_EQ(animations[3].GetRef(), cache->First());
}

TEST_F(AnimationCacheTest, PreloadCountsOnlyLongAnimations) {
  files.AddFixture("walk.rtm");
  files.AddFixture("walk3.rtm");
  Ref<AnimationRT> three = Load("walk3.rtm");
  three->AddPreload();
  EXPECT_EQ(1, three->GetPreloadCount());
  EXPECT_EQ(1, three->GetLoadCount());
  EXPECT_FALSE(three->IsCached());

  Ref<AnimationRT> four = Load("walk.rtm");
  four->AddPreload();
  EXPECT_EQ(1, four->GetPreloadCount());
  // The holder's reference and the cache's.
  EXPECT_EQ(2, four->GetLoadCount());
  EXPECT_EQ(3, four->GetPhases().GetRing().Size());
  EXPECT_TRUE(four->IsCached());
  four->RemovePreload();
  EXPECT_EQ(0, four->GetPreloadCount());
  EXPECT_EQ(1, four->GetLoadCount());
  EXPECT_EQ(3, four->GetPhases().GetRing().Size());
  three->RemovePreload();
  EXPECT_EQ(1, three->GetPreloadCount());
}

TEST_F(AnimationCacheTest, MemoryGoesBackOldestFirst) {
  std::vector<Ref<AnimationRT>> animations;
  for (const char *name : {"a.rtm", "b.rtm", "c.rtm"}) {
    files.Add(name, animtest::Fixture("walk.rtm"));
    animations.push_back(Load(name));
    animations.back()->LockPhases(true);
    animations.back()->UnlockPhases();
  }
  EXPECT_EQ(3u * 126, cache->BytesHeld());
  IMemoryFreeOnDemand *member = FreeOnDemandMember(false, 0);
  EXPECT_EQ(126u, member->Release(1));
  EXPECT_FALSE(animations[0]->IsCached());
  EXPECT_EQ(0, animations[0]->GetPhases().GetRing().Size());
  EXPECT_TRUE(animations[1]->IsCached());
  EXPECT_EQ(2u * 126, cache->BytesHeld());

  // Above the memory limit the periodic check empties the cache.
  static int64_t heap = 0;
  static const MemoryProbe probe = {[](int64_t *bytes) { return *bytes = 0, false; },
                                    [] { return heap; }};
  const MemoryProbe *savedProbe = SetMemoryProbe(&probe);
  const int64_t savedLimit = MemoryLimit;
  const int32_t savedCountdown = MemoryCheckCountdown;
  MemoryLimit = 100 << 20;
  // A byte above the limit: the oldest animation goes.
  MemoryCheckCountdown = 0;
  heap = MemoryLimit + 1;
  FreeOnDemandLowLevel(0, 0, false);
  EXPECT_FALSE(animations[1]->IsCached());
  EXPECT_TRUE(animations[2]->IsCached());
  EXPECT_EQ(126u, cache->BytesHeld());
  // Far above it: everything.
  MemoryCheckCountdown = 0;
  heap = MemoryLimit + (16 << 20);
  FreeOnDemandLowLevel(0, 0, false);
  SetMemoryProbe(savedProbe);
  MemoryLimit = savedLimit;
  MemoryCheckCountdown = savedCountdown;
  EXPECT_EQ(0, cache->Count());
  EXPECT_EQ(0u, cache->BytesHeld());
  EXPECT_EQ(0, animations[2]->GetLoadCount());
}

TEST_F(AnimationCacheTest, BytesHeldIsWhatWasCountedAtAdd) {
  files.AddFixture("walk.rtm");
  Ref<AnimationRT> a = Load("walk.rtm");
  a->LockPhases(true);
  EXPECT_EQ(126u, cache->BytesHeld());
  // Taken again while its ring is empty, then the ring grows.
  cache->Remove(a);
  EXPECT_EQ(0u, cache->BytesHeld());
  a->FreeLoadedPhases();
  cache->Add(a);
  EXPECT_EQ(0u, cache->BytesHeld());
  EXPECT_TRUE(a->LoadPhases(skeleton, "walk.rtm", true));
  EXPECT_EQ(126, a->GetStreamedMemory());
  // Leaving subtracts what was counted; the release answers what was freed.
  EXPECT_EQ(126u, cache->ReleaseOne());
  EXPECT_EQ(0u, cache->BytesHeld());
  EXPECT_EQ(0, cache->Count());
}

TEST_F(AnimationCacheTest, ExitKeepsTheLoadReferences) {
  files.AddFixture("walk.rtm");
  Ref<AnimationRT> a = Load("walk.rtm");
  a->LockPhases(true);
  a->UnlockPhases();
  EXPECT_EQ(1, a->GetLoadCount());
  Ref<AnimationRT> holder;
  Ref<AnimationRT> b = Load("walk.rtm");
  b->RequestLoad(holder);
  holder.Release();
  ExitAnimationRTCache();
  EXPECT_FALSE(a->IsCached());
  EXPECT_EQ(1, a->GetLoadCount());
  EXPECT_FALSE(b->IsQueued());
  EXPECT_EQ(0, b->GetLoadCount());
  // Without a cache locking still loads.
  EXPECT_EQ(1, b->LockPhases(true));
  EXPECT_FALSE(b->IsCached());
}

TEST_F(AnimationCacheTest, PreloadAsksForTheFilesFirstBytes) {
  files.AddFixture("walk.rtm");
  const int32_t size = int32_t(files.files["walk.rtm"].size());
  files.ready = false;
  EXPECT_FALSE(PreloadAnimationFile(1000, "walk.rtm", true));
  EXPECT_FALSE(PreloadAnimationFile(1000, "walk.rtm", false));
  std::string big(300000, 'x');
  files.Add("big.rtm", big);
  EXPECT_FALSE(PreloadAnimationFile(1000, "big.rtm", true));
  EXPECT_FALSE(PreloadAnimationFile(5, "big.rtm", false));
  EXPECT_EQ((std::vector<std::vector<int32_t>>{
                {1000, 0, size}, {1000, 0, size}, {1000, 0, 280256}, {5, 0, 23488}}),
            files.asked);
  files.ready = true;
  EXPECT_TRUE(PreloadAnimationFile(1000, "walk.rtm", true));
  EXPECT_TRUE(PreloadAnimationFile(1000, "missing.rtm", true));
  EXPECT_TRUE(PreloadAnimationFile(1000, "..\\outside.rtm", true));
}

} // namespace
