#include "engine/animation/animation_rt_cache.h"

#include "core/containers/ref_string.h"
#include "engine/animation/animation_rt.h"
#include "files/banks/bank_pointer.h"

namespace {

AnimationRTCache *TheCache = nullptr;
AnimationRTBank *TheBank = nullptr;

constexpr int32_t HeaderPreloadBytes = 23488;

AnimationRT *FromLink(TLinkBidir<0> *link) { return static_cast<AnimationRT *>(link); }

} // namespace

AnimationRTCache::AnimationRTCache() { _animations.MakeHead(); }

AnimationRTCache::~AnimationRTCache() {
  CancelLoadRequests();
  UnlinkAll();
  _animations.Unlink();
}

AnimationRT *AnimationRTCache::First() const {
  return _animations.IsEmptyHead() ? nullptr : FromLink(_animations.Next());
}

AnimationRT *AnimationRTCache::Last() const {
  return _animations.IsEmptyHead() ? nullptr : FromLink(_animations.Prev());
}

RefString AnimationRTCache::Label() const { return RefString("Anim"); }

void AnimationRTCache::Add(AnimationRT *animation) {
  if (animation->IsLinked()) {
    animation->LockPhases(false);
    animation->TLinkBidir<0>::Unlink();
    animation->InsertBefore(&_animations);
    animation->UnlockPhases();
    return;
  }
  if (_count > MaxCount || _memory > MaxMemory) {
    if (AnimationRT *oldest = First())
      Remove(oldest);
  }
  // The cache's own load reference. An animation handed in unloaded is loaded by it and then
  // joins the cache through its own lock: the extra reference goes back.
  if (animation->LockPhases(false) == 0)
    return;
  if (animation->IsLinked()) {
    animation->UnlockPhases();
    return;
  }
  animation->InsertBefore(&_animations);
  ++_count;
  animation->_cachedMemory = uint32_t(animation->GetStreamedMemory());
  _memory += animation->_cachedMemory;
}

void AnimationRTCache::Remove(AnimationRT *animation) {
  if (!animation->IsLinked())
    return;
  --_count;
  _memory -= animation->_cachedMemory;
  animation->_cachedMemory = 0;
  animation->TLinkBidir<0>::Unlink();
  animation->UnlockPhases();
}

uint32_t AnimationRTCache::ReleaseOne() {
  AnimationRT *oldest = First();
  if (oldest == nullptr)
    return 0;
  const uint32_t bytes = uint32_t(oldest->GetStreamedMemory());
  Remove(oldest);
  return bytes;
}

void AnimationRTCache::PushRequest(AnimationRT *animation) {
  animation->_nextRequest = _requests;
  _requests = animation;
}

void AnimationRTCache::ProcessLoadRequests() {
  while (AnimationRT *animation = _requests) {
    _requests = animation->_nextRequest;
    animation->_nextRequest = nullptr;
    AtomicExchange(&animation->_queued, 0);
    if (animation->LockPhases(false) > 0)
      animation->UnlockPhases();
    animation->Release();
  }
}

void AnimationRTCache::CancelLoadRequests() {
  while (AnimationRT *animation = _requests) {
    _requests = animation->_nextRequest;
    animation->_nextRequest = nullptr;
    AtomicExchange(&animation->_queued, 0);
    animation->Release();
  }
}

void AnimationRTCache::UnlinkAll() {
  while (AnimationRT *animation = First()) {
    animation->TLinkBidir<0>::Unlink();
    animation->_cachedMemory = 0;
  }
  _count = 0;
  _memory = 0;
}

void InitAnimationRTCache() {
  if (TheCache != nullptr)
    return;
  InitCompressedIdentity();
  TheCache = new AnimationRTCache();
  RegisterFreeOnDemandMemory(TheCache);
  TheBank = new AnimationRTBank();
}

void ExitAnimationRTCache() {
  delete TheBank;
  TheBank = nullptr;
  AnimationRTCache *cache = TheCache;
  if (cache == nullptr)
    return;
  // Animations released by the cancelled requests may die now; they find no cache to leave.
  cache->CancelLoadRequests();
  cache->UnlinkAll();
  TheCache = nullptr;
  cache->TLinkBidir<0>::Unlink();
  delete cache;
}

AnimationRTCache *GetAnimationRTCache() { return TheCache; }

AnimationRTBank *GetAnimationRTBank() { return TheBank; }

bool PreloadAnimationFile(int32_t priority, const char *name, bool preload) {
  QIFStreamB in;
  if (!OpenAnimationFile(in, name) || in.fail() || in.GetDataSize() <= 0)
    return true;
  const int32_t wanted = preload ? AnimationRT::PreloadBytes : HeaderPreloadBytes;
  const int32_t size = in.GetDataSize();
  return in.PreloadBuffer(nullptr, nullptr, priority, 0, size < wanted ? size : wanted);
}
