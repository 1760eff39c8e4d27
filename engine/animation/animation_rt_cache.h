// The one keyframe animation cache: keeps recently used animations' phases loaded within its
// own limits (8192 animations, 14 MiB), evicting the least recently used one per addition, and
// gives memory back through the core's free-on-demand "Heap" list ("Anim"). It also holds the
// list of load requests that sampling raises and the world step works off every frame. Made
// by InitAnimationRTCache at start-up, gone after ExitAnimationRTCache. Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/link_bidir.h"
#include "core/memory/free_on_demand.h"

class AnimationRT;

class AnimationRTCache final : public MemoryFreeOnDemandHelper {
public:
  static constexpr int32_t MaxCount = 8192;
  static constexpr uint32_t MaxMemory = 0xE00000;

  AnimationRTCache();
  ~AnimationRTCache() override;
  AnimationRTCache(const AnimationRTCache &) = delete;
  AnimationRTCache &operator=(const AnimationRTCache &) = delete;

  // Takes a load reference of the animation and puts it at the end (the most recently used);
  // a cached one only moves there. Above a limit the least recently used one goes first.
  void Add(AnimationRT *animation);
  // Drops the cache's load reference and the bytes counted when the animation was added.
  void Remove(AnimationRT *animation);
  // Loads every queued animation without waiting (a file not ready yet is dropped and queued
  // again by its next use), then releases the queue's references.
  void ProcessLoadRequests();
  // Empties the queue without loading.
  void CancelLoadRequests();
  // Queues an animation whose flag was just set; the caller passed one reference to the queue.
  void PushRequest(AnimationRT *animation);

  // Unlinks every animation without releasing its load reference.
  void UnlinkAll();

  uint32_t ReleaseOne() override;
  float Weight() const override { return 0.1953125f; }
  RefString Label() const override;
  uint32_t BytesHeld() const override { return _memory; }

  int32_t Count() const { return _count; }
  uint32_t Memory() const { return _memory; }
  // The least recently used animation, null when empty.
  AnimationRT *First() const;
  AnimationRT *Last() const;
  bool HasRequests() const { return _requests != nullptr; }

private:
  TLinkBidir<0> _animations;
  AnimationRT *_requests = nullptr;
  int32_t _count = 0;
  uint32_t _memory = 0;
};

// Core static order: builds the cache, registers it in the free-on-demand list and makes the
// compressed identity transform (a second call does nothing).
void InitAnimationRTCache();
// Cancels the queued requests, unlinks every cached animation without releasing its load
// reference, unregisters and frees the cache.
void ExitAnimationRTCache();
// Null outside Init and Exit.
AnimationRTCache *GetAnimationRTCache();

// Asks the file layer for the first bytes of an animation file (280256 with `preload`, else
// 23488) at the priority; true when they are ready (or the file is missing, refused or empty,
// so there is nothing to wait for).
bool PreloadAnimationFile(int32_t priority, const char *name, bool preload);
