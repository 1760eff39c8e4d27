#include "landscape/landscape_lock_cache.h"

#include "engine/objects/lock_cache.h"
#include "landscape/landscape.h"

namespace {

Ref<RefCount> MakeLockCache(Landscape &landscape) {
  return Ref<RefCount>(LockCache::Create(landscape.landRange));
}

} // namespace

void InitLandscapeLockCache() { SetLockCacheFactory(&MakeLockCache); }

ILockCache *GetLockCache(const Landscape &landscape) {
  // Tests may install factories of other caches.
  return dynamic_cast<ILockCache *>(landscape.lockCache.GetRef());
}
