#include <gtest/gtest.h>

#include "engine/objects/lock_cache.h"
#include "landscape/landscape.h"
#include "landscape/landscape_lock_cache.h"

namespace {

// Installs the lock-cache factory for one test and puts the previous one back.
class LandscapeLockCacheTest : public ::testing::Test {
protected:
  LandscapeLockCacheTest() {
    _before = SetLockCacheFactory(nullptr);
    InitLandscapeLockCache();
  }
  ~LandscapeLockCacheTest() override { SetLockCacheFactory(_before); }

private:
  LandscapeCacheFactory _before = nullptr;
};

TEST_F(LandscapeLockCacheTest, TheLandscapeMakesACacheOfItsSizeWithItsAiCaches) {
  Landscape landscape;
  EXPECT_EQ(nullptr, GetLockCache(landscape));
  ASSERT_TRUE(landscape.SetDimensions(256, 256, 256, 256, 50));
  landscape.RecreateAiCaches();
  ILockCache *cache = GetLockCache(landscape);
  ASSERT_NE(nullptr, cache);
  EXPECT_TRUE(cache->IsEmpty());
  EXPECT_EQ(nullptr, cache->GetField(255, 255, false).GetRef());
  EXPECT_EQ(nullptr, cache->GetField(256, 0, true).GetRef());
  Ref<LockField> field = cache->GetField(1, 2, true);
  ASSERT_NE(nullptr, field.GetRef());
  field->ChangeLock(8, 6, true, true);
  EXPECT_EQ(1, cache->GetLock(40, 70, false));

  // A new world's caches: the held field forgets the old cache and frees only itself.
  landscape.RecreateAiCaches();
  ILockCache *fresh = GetLockCache(landscape);
  ASSERT_NE(nullptr, fresh);
  EXPECT_TRUE(fresh->IsEmpty());
  EXPECT_EQ(0, fresh->GetLock(40, 70, false));
  field = nullptr;

  landscape.ReleaseCaches();
  EXPECT_EQ(nullptr, GetLockCache(landscape));
}

TEST_F(LandscapeLockCacheTest, AnotherCacheInTheSlotIsNotALockCache) {
  SetLockCacheFactory([](Landscape &) -> Ref<RefCount> { return new RefCount; });
  Landscape landscape;
  landscape.RecreateAiCaches();
  EXPECT_NE(nullptr, landscape.lockCache.GetRef());
  EXPECT_EQ(nullptr, GetLockCache(landscape));
}

} // namespace
