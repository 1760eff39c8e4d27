#include "engine/objects/shadow_cache.h"
#include "engine/objects/sort_object.h"

namespace {

int32_t SceneFrameCounter = 0;
ShadowCache BaseShadowCache;
ShadowCache *CurrentShadowCache = &BaseShadowCache;

} // namespace

int32_t GetSceneFrameCounter() { return SceneFrameCounter; }

void AdvanceSceneFrame() { ++SceneFrameCounter; }

ShadowCache *GetShadowCache() { return CurrentShadowCache; }

ShadowCache *SetShadowCache(ShadowCache *cache) {
  ShadowCache *previous = CurrentShadowCache;
  CurrentShadowCache = cache ? cache : &BaseShadowCache;
  return previous;
}
