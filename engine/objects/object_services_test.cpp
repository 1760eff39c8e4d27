#include "engine/objects/object_services.h"

#include <gtest/gtest.h>

#include "core/containers/auto_array.h"
#include "engine/animation/object_destroy_anim.h"
#include "engine/objects/entity_type.h"
#include "engine/objects/entity_visual_state.h"
#include "engine/objects/shadow_cache.h"
#include "engine/objects/sort_object.h"
#include "engine/shape/lod_shape.h"
#include "script/base/random_generator.h"

namespace {

// Counts the model-dependent work of a type and hands out a model on load.
class CountingType : public EntityType {
public:
  explicit CountingType(const char *modelPath) : EntityType(RefString(modelPath)) {}
  int loads = 0, inits = 0, deinits = 0;

protected:
  Ref<LODShapeWithShadow> LoadShape() override {
    ++loads;
    return new LODShapeWithShadow();
  }
  void InitShape() override { ++inits; }
  void DeinitShape() override { ++deinits; }
};

TEST(EntityTypeSeamTest, FirstUserLoadsTheModelAndLastReleasesIt) {
  Ref<CountingType> type = new CountingType("objects\\house.p3d");
  EXPECT_EQ(type->GetShape(), nullptr);
  type->ShapeAddRef();
  ASSERT_NE(type->GetShape(), nullptr);
  type->ShapeAddRef();
  EXPECT_EQ(type->loads, 1);
  EXPECT_EQ(type->inits, 1);
  EXPECT_EQ(type->GetShapeUsers(), 2);
  type->ShapeRelease();
  EXPECT_NE(type->GetShape(), nullptr);
  type->ShapeRelease();
  EXPECT_EQ(type->GetShape(), nullptr);
  EXPECT_EQ(type->deinits, 1);
  // An extra release changes nothing; the next user loads again.
  type->ShapeRelease();
  EXPECT_EQ(type->GetShapeUsers(), 0);
  type->ShapeAddRef();
  EXPECT_EQ(type->loads, 2);
  type->ShapeRelease();
}

TEST(EntityTypeSeamTest, StandInAnswers) {
  // No model bank yet: a type without `SetShape` has no model; with it, the model stays while
  // the type counts its own user.
  Ref<EntityType> type = new EntityType(RefString("a.p3d"));
  type->ShapeAddRef();
  EXPECT_EQ(type->GetShape(), nullptr);
  type->ShapeRelease();
  Ref<LODShapeWithShadow> shape = new LODShapeWithShadow();
  type->SetShape(shape);
  EXPECT_EQ(type->GetShapeUsers(), 1);
  type->ShapeAddRef();
  type->ShapeRelease();
  EXPECT_EQ(type->GetShape(), shape.GetRef());

  EXPECT_EQ(type->GetProxyCountForLevel(0), 0);
  EXPECT_EQ(type->GetProxyForLevel(0, 0), nullptr);
  EXPECT_TRUE(type->PrepareProxiesForLevel(shape, 0, 1, false));
  EXPECT_EQ(type->GetTypeValueAt({1, 2, 3}), 0.0f);
  EXPECT_FALSE(type->HasThermalOverride());
  EXPECT_EQ(type->GetDestroyAnimations(), nullptr);
  EXPECT_FALSE(type->HasDestructionEffects());
}

TEST(ObjectDestroyAnimSeamTest, EmptyListAnswersNeutrally) {
  Ref<ObjectDestroyAnim> list = new ObjectDestroyAnim(nullptr, nullptr);
  EXPECT_EQ(list->GetEntries().Size(), 0);
  EXPECT_EQ(list->SelectEntry(0.5f), -1);
  EXPECT_EQ(list->GetTime(0.5f), 0.0f);
  AutoArray<Matrix4P> matrices;
  matrices.Add(Matrix4PIdentity);
  list->Apply(matrices, 0, 0.5f, 0.5f, nullptr, nullptr);
  ASSERT_EQ(matrices.Size(), 1);
  EXPECT_EQ(matrices[0], Matrix4PIdentity);
}

class FixedLandscape : public IObjectLandscape {
public:
  void MoveObjectTransform(Object &, const Matrix4P &) override {}
  void MoveObjectPosition(Object &, const Vector3 &) override {}
  void LockObjectList(int32_t, int32_t) override {}
  void UnlockObjectList(int32_t, int32_t) override {}
  float SurfaceHeight(float, float) const override { return 12; }
};

class ScaledRandomLandscape : public FixedLandscape {
public:
  float ObjectRandom(int32_t worldId, int32_t salt) const override {
    return FixedLandscape::ObjectRandom(worldId, salt) * 0.5f;
  }
};

TEST(ObjectServicesTest, ObjectRandomIsStatelessPerWorldIdAndSalt) {
  ASSERT_EQ(GetObjectLandscape(), nullptr);
  for (int32_t id : {-7, 0, 5, 123456}) {
    SCOPED_TRACE(id);
    const float value = ObjectRandom(id, 3);
    EXPECT_GE(value, 0.0f);
    EXPECT_LE(value, 1.0f);
    EXPECT_EQ(value, RandomGenerator::RandomValueSeed(id + 3));
    EXPECT_EQ(ObjectRandom(id, 3), value);
  }
  // The installed landscape answers; the base answer is the same stand-in value.
  FixedLandscape fixed;
  EXPECT_EQ(SetObjectLandscape(&fixed), nullptr);
  EXPECT_EQ(ObjectRandom(5, 1), RandomGenerator::RandomValueSeed(6));
  ScaledRandomLandscape scaled;
  EXPECT_EQ(SetObjectLandscape(&scaled), &fixed);
  EXPECT_EQ(ObjectRandom(5, 1), RandomGenerator::RandomValueSeed(6) * 0.5f);
  EXPECT_EQ(GetObjectLandscape()->SurfaceHeight(0, 0), 12.0f);
  SetObjectLandscape(nullptr);
}

class CountingEvent : public IPostponedEvent {
public:
  explicit CountingEvent(int &counter) : _counter(counter) {}
  void Run() override { ++_counter; }

private:
  int &_counter;
};

class QueueWorld : public IObjectWorld {
public:
  void AddPostponedEvent(IPostponedEvent *event) override { queue.Add(event); }
  AutoArray<Ref<IPostponedEvent>> queue;
};

TEST(ObjectServicesTest, PostponedEventsWaitForTheWorld) {
  int done = 0;
  ASSERT_EQ(GetObjectWorld(), nullptr);
  // Without a world the event is performed at once and released.
  AddPostponedEvent(new CountingEvent(done));
  EXPECT_EQ(done, 1);
  AddPostponedEvent(nullptr);

  QueueWorld world;
  SetObjectWorld(&world);
  AddPostponedEvent(new CountingEvent(done));
  EXPECT_EQ(done, 1);
  ASSERT_EQ(world.queue.Size(), 1);
  world.queue[0]->Run();
  EXPECT_EQ(done, 2);
  SetObjectWorld(nullptr);
}

class RecordingShadowCache : public ShadowCache {
public:
  void RemoveObject(Object *object) override { removed.Add(object); }
  AutoArray<Object *> removed;
};

TEST(ObjectServicesTest, SceneSeams) {
  ShadowCache *base = GetShadowCache();
  ASSERT_NE(base, nullptr);
  base->RemoveObject(nullptr);
  RecordingShadowCache recording;
  SetShadowCache(&recording);
  GetShadowCache()->RemoveObject(nullptr);
  EXPECT_EQ(recording.removed.Size(), 1);
  EXPECT_EQ(SetShadowCache(nullptr), &recording);
  EXPECT_EQ(GetShadowCache(), base);

  const int32_t frame = GetSceneFrameCounter();
  AdvanceSceneFrame();
  EXPECT_EQ(GetSceneFrameCounter(), frame + 1);
  SortObject entry;
  EXPECT_EQ(entry.proxySlot, -1);
  entry.boneMatrices.Resize(2);
  EXPECT_EQ(entry.boneMatrices[1].frameStamp, -1);
}

TEST(EntityVisualStateSeamTest, InterpolatesIntoAnEntityState) {
  Ref<EntityVisualState> older = new EntityVisualState();
  Ref<EntityVisualState> newer = new EntityVisualState();
  newer->SetPosition({2, 0, 0});
  Ref<ObjectVisualState> mid = newer->Interpolate(*older, 0.5f);
  EXPECT_NE(dynamic_cast<EntityVisualState *>(mid.GetRef()), nullptr);
  EXPECT_EQ(mid->Position(), Vector3(1, 0, 0));
}

} // namespace
