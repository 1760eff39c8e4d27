// The scene's draw-list entry of an object as the object code uses it: the owner, the object
// whose skeleton poses it, and the bone matrices computed for drawing, cached per level with
// the frame they were made in (for the entry's own object and, in a root entry, for the
// proxies drawn with it). Stand-in until the scene subsystem adds the rest of its fields; the
// scene's draw list holds entries by counted reference. Main thread.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_count.h"
#include "core/math/matrix3.h"

class Object;

// The bone matrices of one level and the scene frame they were computed in (-1: never).
struct BoneMatricesRecord {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  AutoArray<Matrix4P> matrices;
  int32_t frameStamp = -1;
};

// One record per level of the model.
using LevelBoneMatrices = AutoArray<BoneMatricesRecord>;

class SortObject : public RefCount {
public:
  // The object drawn (borrowed: the scene clears entries before their objects go).
  Object *object = nullptr;
  // The object whose skeleton poses this one (itself when null).
  Object *skeletonOwner = nullptr;
  // The object whose entry holds the proxy table (this entry's object when null).
  Object *rootObject = nullptr;
  // The owner's matrices, per level.
  LevelBoneMatrices boneMatrices;
  // In a root entry: per proxy slot, the proxy's matrices per level; the next free slot.
  AutoArray<LevelBoneMatrices> proxyBoneMatrices;
  int32_t proxySlotCount = 0;
  // In a proxy's entry: its slot in the root's table, -1 until assigned.
  int32_t proxySlot = -1;

  // The level wanted, the level drawn and the level faded to (negative: none), and the fade
  // between the two (-1 when no fade runs).
  int8_t wantedLevel = -1;
  int8_t currentLevel = -1;
  int8_t nextLevel = -1;
  float levelFade = -1;
  // One frame of the fade between the current and the next level, by the scene's drawing time
  // step (scene code, engine/scene).
  void StepLevelFade();
};

// The scene's frame counter, which stamps bone-matrix records. Stand-in until the scene
// subsystem: a plain counter that its frame loop (and tests) advance.
int32_t GetSceneFrameCounter();
void AdvanceSceneFrame();
