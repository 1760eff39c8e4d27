#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "core/containers/dyn_cast.h"
#include "engine/animation/object_destroy_anim.h"
#include "engine/engine_dummy.h"
#include "engine/objects/entity_type.h"
#include "engine/objects/entity_visual_state.h"
#include "engine/objects/object.h"
#include "engine/objects/object_services.h"
#include "engine/objects/object_test_support.h"
#include "engine/objects/sort_object.h"
#include "engine/shape/level_resolution.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/shape.h"
#include "engine/shape/testing/model_builder.h"
#include "testing/recording_log.h"

namespace {

using testkit::LogChannel;
using testkit::PosedObject;
using testkit::RecordingLog;

// The engine's answers the objects read: the hit-mark limit and night vision.
class FakeEngine : public EngineDummy {
public:
  FakeEngine() : _previous(GEngine) { GEngine = this; }
  ~FakeEngine() override { GEngine = _previous; }
  int32_t GetMaxHitMarks() override { return maxHitMarks; }
  int32_t maxHitMarks = 0;

private:
  Engine *_previous;
};

// Records cell locks and moves; moves set the frame as the landscape does.
class FakeLandscape : public IObjectLandscape {
public:
  FakeLandscape() : _previous(SetObjectLandscape(this)) {}
  ~FakeLandscape() override { SetObjectLandscape(_previous); }
  void MoveObjectTransform(Object &object, const Matrix4P &transform) override {
    events.push_back("transform");
    object.SetTransform(transform);
  }
  void MoveObjectPosition(Object &object, const Vector3 &position) override {
    events.push_back("position");
    object.SetPosition(position);
  }
  void LockObjectList(int32_t x, int32_t z) override {
    events.push_back("lock " + std::to_string(x) + "," + std::to_string(z));
  }
  void UnlockObjectList(int32_t x, int32_t z) override {
    events.push_back("unlock " + std::to_string(x) + "," + std::to_string(z));
  }
  float SurfaceHeight(float x, float z) const override { return (void)x, (void)z, 0.0f; }
  std::vector<std::string> events;

private:
  IObjectLandscape *_previous;
};

// Records what the network manager is asked to do for remote objects.
class FakeMoveRequests : public IObjectNetworkRequests {
public:
  FakeMoveRequests() { SetObjectNetworkRequests(this); }
  ~FakeMoveRequests() override { SetObjectNetworkRequests(nullptr); }
  void AskForMoveVector(Object *object, const Vector3 &position) override {
    (void)object;
    vectors.push_back(position);
  }
  void AskForMoveMatrix(Object *object, const Matrix4P &transform) override {
    (void)object;
    matrices.push_back(transform);
  }
  std::vector<Vector3> vectors;
  std::vector<Matrix4P> matrices;
};

class RemoteObject : public Object {
public:
  RemoteObject() : Object(nullptr, ObjectIds{}) {}
  bool IsLocal() const override { return false; }
};

// A model of one visual level with a quad (its box set by the test) and a geometry level.
Ref<LODShapeWithShadow> BoxModel(const Vector3 &minimum, const Vector3 &maximum, float radius) {
  ModelBuilder builder("box.p3d");
  builder.Level(1)
      .Point(Vector3(0, 0, 0), 0)
      .Point(Vector3(1, 0, 0), 0)
      .Point(Vector3(1, 0, 1), 0)
      .Face({0, 1, 2});
  builder.Level(ResolutionGeometry).Point(Vector3(0, 0, 0));
  Ref<LODShapeWithShadow> model = builder.Build();
  model->SetMinMax(minimum, maximum);
  model->SetVisualMinMax(minimum * 0.5f, maximum * 0.5f);
  model->SetBoundingSphere(radius);
  return model;
}

class ObjectInterfaceTest : public ::testing::Test {
protected:
  void SetUp() override { InitObjectStatics(); }
  void TearDown() override { ExitObjectStatics(); }
};

TEST_F(ObjectInterfaceTest, BoundingBoxAndRadius) {
  const Vector3 minimum(-2, -1, -4), maximum(2, 3, 4);
  struct Case {
    const char *name;
    int32_t animationKind;
    uint32_t specialFlags;
    bool landscape;
    uint8_t destroyPhase;
    float maxScale; // < 0: uniform frame of scale 2
    float factor;
    Vector3 min, max;
  };
  const Case cases[] = {
      {"plain", 0, 0, false, 0, -1, 1.0f, minimum, maximum},
      {"animated", 2, 0, false, 0, -1, 1.2f, Vector3(-2.4f, -1.4f, -4.8f),
       Vector3(2.4f, 3.4f, 4.8f)},
      {"terrain following", 0, 0x900, true, 0, -1, 1.3f, Vector3(-2, -4, -4), Vector3(2, 6, 4)},
      {"terrain following without landscape", 0, 0x900, false, 0, -1, 1.0f, minimum, maximum},
      {"destroy animated", 0, 0, false, 10, -1, 1.5f, Vector3(-4.8f, -1, -6.8f),
       Vector3(4.8f, 3, 6.8f)},
      {"scaled frame", 0, 0, false, 0, 3.0f, 1.0f, minimum, maximum},
  };
  Ref<ObjectDestroyAnim> animations = new ObjectDestroyAnim(nullptr, nullptr);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Ref<LODShapeWithShadow> model = BoxModel(minimum, maximum, 5.0f);
    model->SetAnimationKind(c.animationKind);
    model->SetSpecialFlags(c.specialFlags);
    Ref<PosedObject> object = new PosedObject(model);
    object->destroyAnimations = animations;
    object->SetDestroyPhase(c.destroyPhase);
    float scale = 2.0f;
    if (c.maxScale >= 0) {
      Matrix4P stretched = Matrix4PIdentity;
      stretched.SetDiagonal(1, 1, 1);
      object->SetTransformScaled(stretched);
      object->GetVisualState()->SetScaleValues(1.0f, c.maxScale);
      scale = c.maxScale;
    } else {
      object->SetScale(2.0f);
    }
    std::unique_ptr<FakeLandscape> landscape(c.landscape ? new FakeLandscape() : nullptr);
    Vector3 box[2];
    EXPECT_FLOAT_EQ(5.0f * scale * c.factor, object->GetBoundingBox(box, true));
    EXPECT_NEAR(c.min.x, box[0].x, 1e-5f);
    EXPECT_NEAR(c.min.y, box[0].y, 1e-5f);
    EXPECT_NEAR(c.min.z, box[0].z, 1e-5f);
    EXPECT_NEAR(c.max.x, box[1].x, 1e-5f);
    EXPECT_NEAR(c.max.y, box[1].y, 1e-5f);
    EXPECT_NEAR(c.max.z, box[1].z, 1e-5f);
    EXPECT_FLOAT_EQ(5.0f * scale * c.factor, object->GetBoundingRadius());
  }

  // Without the level flag the second stored box is used.
  Ref<LODShapeWithShadow> model = BoxModel(minimum, maximum, 5.0f);
  Ref<Object> object = new ObjectPlain(model, ObjectIds{});
  Vector3 box[2];
  object->GetBoundingBox(box, false);
  EXPECT_EQ(minimum * 0.5f, box[0]);
  EXPECT_EQ(maximum * 0.5f, box[1]);
  // Sphere: the second box's diagonal is sqrt(4 + 4 + 16) = 4.899; 5 > 0.35 · d.
  Vector3 centre(9, 9, 9);
  const float d = (maximum * 0.5f - minimum * 0.5f).Size();
  EXPECT_FLOAT_EQ(0.35f * d, object->GetBoundingSphere(centre, box));
  EXPECT_EQ((minimum + maximum) * 0.25f, centre);
  model->SetBoundingSphere(1.0f);
  EXPECT_FLOAT_EQ(1.0f, object->GetBoundingSphere(centre, box));
  EXPECT_EQ(Vector3(0, 0, 0), centre);
}

TEST_F(ObjectInterfaceTest, HitMarksFollowTheEngineLimit) {
  FakeEngine engine;
  Ref<Object> object = new ObjectPlain(BoxModel(Vector3(-1, -1, -1), Vector3(1, 1, 1), 1), {});

  engine.maxHitMarks = 0;
  object->AddHitMark(Vector3(1, 0, 0), 0.5f);
  EXPECT_EQ(nullptr, object->GetDamageRecord());

  engine.maxHitMarks = 2;
  object->AddHitMark(Vector3(1, 0, 0), 0.5f);
  object->AddHitMark(Vector3(2, 0, 0), 1.0f);
  object->AddHitMark(Vector3(3, 0, 0), 2.0f);
  ASSERT_NE(nullptr, object->GetDamageRecord());
  const AutoArray<HitMark> &marks = object->GetDamageRecord()->hitMarks;
  ASSERT_EQ(2, marks.Size());
  EXPECT_EQ(Vector3(2, 0, 0), marks[0].position);
  EXPECT_EQ(Vector3(3, 0, 0), marks[1].position);
  EXPECT_EQ(1.0f, marks[0].invSize2);
  EXPECT_EQ(0.25f, marks[1].invSize2);
  EXPECT_EQ(NetworkTimeNow(), marks[1].time);
  EXPECT_EQ(0.0f, object->GetDamageRecord()->damage);

  // Drawn hit marks keep the object from being instanced near the camera.
  EXPECT_FALSE(object->CanBeInstanced(0, 100.0f, false));
  EXPECT_TRUE(object->CanBeInstanced(0, 100.0f, true));
  EXPECT_TRUE(object->CanBeInstanced(0, 1600.0f, false));
  engine.maxHitMarks = 0;
  EXPECT_TRUE(object->CanBeInstanced(0, 100.0f, false));
}

// Armed entities answer a vector value; night vision then keeps them out of instancing.
class VectorObject : public Object {
public:
  explicit VectorObject(LODShapeWithShadow *shape) : Object(shape, ObjectIds{}) {}
  bool GetVectorValue(Vector3 &value) const override {
    value = Vector3(1, 0, 0);
    return true;
  }
};

TEST_F(ObjectInterfaceTest, InstancingQueries) {
  FakeEngine engine;
  struct Case {
    const char *name;
    int32_t kind; // the object's animation kind for the level
    bool nightVision;
    bool vectorObject;
    int32_t modelKind;   // the model's AnimType
    uint32_t modelFlags; // the model's special flags
    bool canBe, shadowCanBe, canLevel;
  };
  const Case cases[] = {
      {"plain", 0, false, false, AnimTypeNone, 0, true, false, true},
      {"animated level", 2, false, false, AnimTypeNone, 0, false, false, true},
      {"night vision, no vector", 0, true, false, AnimTypeNone, 0, true, false, true},
      {"night vision with vector", 0, true, true, AnimTypeNone, 0, false, false, true},
      {"vector without night vision", 0, false, true, AnimTypeNone, 0, true, false, true},
      {"model flag 0x2", 0, false, false, AnimTypeNone, 0x2, true, false, false},
      {"software model", 0, false, false, AnimTypeSoftware, 0, true, false, false},
      {"hardware model", 0, false, false, AnimTypeHardware, 0, true, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Ref<LODShapeWithShadow> model = BoxModel(Vector3(-1, -1, -1), Vector3(1, 1, 1), 1);
    model->SetAnimationKind(c.modelKind);
    model->SetSpecialFlags(c.modelFlags);
    Ref<Object> object;
    if (c.vectorObject) {
      object = new VectorObject(model);
    } else {
      Ref<PosedObject> posed = new PosedObject(model);
      posed->kind = c.kind;
      object = posed.GetRef();
    }
    engine.SetVisionMode(false, c.nightVision, 1.0f, false);
    EXPECT_EQ(c.canBe, object->CanBeInstanced(0, 0, true));
    EXPECT_EQ(c.shadowCanBe, object->CanShadowBeInstanced(0));
    EXPECT_EQ(c.canLevel, object->CanInstanceLevel(0));
    EXPECT_TRUE(object->HasInstancingShape());
    // The geometry level is not drawn.
    EXPECT_FALSE(object->CanBeInstanced(1, 0, true));

    Ref<Object> never = new ObjectPlainNoInstancing(model, ObjectIds{});
    EXPECT_FALSE(never->CanBeInstanced(0, 0, true));
    EXPECT_FALSE(never->CanShadowBeInstanced(0));
    EXPECT_FALSE(never->CanInstanceLevel(0));
    EXPECT_FALSE(never->HasInstancingShape());
  }
  engine.SetVisionMode(false, false, 1.0f, false);

  // A shadow-volume level lets an unanimated model's shadow be instanced.
  ModelBuilder builder("shadow.p3d");
  builder.Level(1).Point(Vector3(0, 0, 0)).Point(Vector3(1, 0, 0)).Point(Vector3(0, 0, 1));
  builder.Face({0, 1, 2});
  builder.Level(10000.0f).Point(Vector3(0, 0, 0)).Point(Vector3(1, 0, 0)).Point(Vector3(0, 0, 1));
  builder.Face({0, 1, 2});
  Ref<LODShapeWithShadow> shadowed = builder.Build();
  Ref<Object> object = new ObjectPlain(shadowed, ObjectIds{});
  ASSERT_GE(shadowed->FirstShadowVolumeLevel(), 0);
  EXPECT_TRUE(object->CanShadowBeInstanced(0));
  shadowed->SetAnimationKind(AnimTypeHardware);
  EXPECT_FALSE(object->CanShadowBeInstanced(0));
}

TEST_F(ObjectInterfaceTest, AnimationKindOfALevel) {
  ModelBuilder builder("anim.p3d");
  builder.Level(1)
      .Point(Vector3(0, 0, 0), 0x100)
      .Point(Vector3(1, 0, 0), 0x100)
      .Point(Vector3(0, 0, 1), 0x100)
      .Face({0, 1, 2});
  builder.Level(2).Point(Vector3(0, 0, 0)).Point(Vector3(1, 0, 0)).Point(Vector3(0, 0, 1));
  builder.Face({0, 1, 2});
  builder.Level(3).Point(Vector3(0, 0, 0));
  Ref<LODShapeWithShadow> model = builder.Build();
  model->LevelShape(1)->UsedBones().Add(0);
  Ref<Object> object = new ObjectPlain(model, ObjectIds{});
  struct Case {
    int32_t modelKind;
    int32_t level;
    int32_t expected;
  };
  const Case cases[] = {
      {AnimTypeNone, 0, 0},     {AnimTypeNone, 1, 0},     {AnimTypeSoftware, 0, 2},
      {AnimTypeSoftware, 1, 0}, {AnimTypeHardware, 0, 0}, {AnimTypeHardware, 1, 2},
      {AnimTypeHardware, 2, 0}, {AnimTypeSoftware, 7, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.modelKind << " level " << c.level);
    model->SetAnimationKind(c.modelKind);
    EXPECT_EQ(c.expected, object->GetAnimationKind(c.level));
  }
}

TEST_F(ObjectInterfaceTest, RestPose) {
  Ref<LODShapeWithShadow> model = BoxModel(Vector3(-1, -1, -1), Vector3(1, 1, 1), 1);
  Ref<PosedObject> object = new PosedObject(model);
  object->useMatrices = true;
  object->pose.Resize(3);
  for (int32_t i = 0; i < 3; i++)
    object->pose[i] = Matrix4PIdentity;
  struct Case {
    const char *name;
    int32_t kind;
    int32_t row, column; // -1: the position's x
    float offset;
    bool rest;
    bool asks;
  };
  const Case cases[] = {
      {"kind 0", 0, 0, 0, 1.0f, true, false},   {"kind 1", 1, 0, 0, 1.0f, true, false},
      {"identity", 2, 0, 0, 0.0f, true, true},  {"1e-4 off", 2, 0, 1, 1e-4f, false, true},
      {"1e-5 off", 2, 0, 1, 1e-5f, true, true}, {"position 1e-4 off", 2, -1, 0, 1e-4f, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    object->kind = c.kind;
    object->prepareCalls = 0;
    Matrix4P changed = Matrix4PIdentity;
    if (c.row < 0) {
      changed.SetPosition(Vector3(c.offset, 0, 0));
    } else {
      Matrix3 orientation = changed.Orientation();
      orientation.Set(c.row, c.column, orientation.Get(c.row, c.column) + c.offset);
      changed.SetOrientation(orientation);
    }
    object->pose[1] = changed;
    EXPECT_EQ(c.rest, object->IsLevelInRestPose(0));
    EXPECT_EQ(c.asks ? 1 : 0, object->prepareCalls);
  }
}

TEST_F(ObjectInterfaceTest, PrepareSkeletonSizesTheLevelsBones) {
  Ref<LODShapeWithShadow> model = BoxModel(Vector3(-1, -1, -1), Vector3(1, 1, 1), 1);
  model->LevelShape(0)->UsedBones().Add(0);
  model->LevelShape(0)->UsedBones().Add(1);
  Ref<PosedObject> object = new PosedObject(model);
  AutoArray<Matrix4P> matrices;
  EXPECT_FALSE(object->PrepareSkeleton(matrices, model, 0)) << "no destruction animations";
  ASSERT_EQ(2, matrices.Size());
  EXPECT_EQ(Matrix4PIdentity, matrices[1]);
  Ref<ObjectDestroyAnim> animations = new ObjectDestroyAnim(nullptr, nullptr);
  object->destroyAnimations = animations;
  EXPECT_TRUE(object->PrepareSkeleton(matrices, model, 0)) << "phase 0";
  EXPECT_EQ(2, matrices.Size());
  EXPECT_FALSE(object->IsDestroyAnimated());
  object->SetDestroyPhase(128);
  EXPECT_TRUE(object->IsDestroyAnimated());
  EXPECT_TRUE(object->IsAnimatedObject());
  EXPECT_TRUE(object->PrepareSkeleton(matrices, model, 0));
}

TEST_F(ObjectInterfaceTest, DrawMatricesAreCachedPerFrame) {
  Ref<LODShapeWithShadow> model = BoxModel(Vector3(-1, -1, -1), Vector3(1, 1, 1), 1);
  model->LevelShape(0)->UsedBones().Add(0);
  Ref<PosedObject> root = new PosedObject(model);
  root->useMatrices = true;
  Matrix4P bent;
  bent.SetRotationX(0.5f);
  root->pose.Add(bent);
  SortObject rootEntry;
  rootEntry.object = root;

  EXPECT_FALSE(root->ReserveDrawMatrices(false, 0, &rootEntry, &rootEntry));
  EXPECT_FALSE(root->ReserveDrawMatrices(true, 1, &rootEntry, &rootEntry)) << "no bones";
  EXPECT_TRUE(root->ReserveDrawMatrices(true, 0, &rootEntry, &rootEntry));
  root->StoreDrawMatrices(model, 0, nullptr, &rootEntry, -1);
  EXPECT_FALSE(root->ReserveDrawMatrices(true, 0, &rootEntry, &rootEntry));
  ASSERT_EQ(model->NLevels(), rootEntry.boneMatrices.Size());
  EXPECT_EQ(bent, rootEntry.boneMatrices[0].matrices[0]);

  AutoArray<Matrix4P> given;
  root->SetDrawBoneMatrices(true, model, 0, &rootEntry, given);
  ASSERT_EQ(1, given.Size());
  EXPECT_EQ(bent, given[0]);
  root->SetDrawBoneMatrices(false, model, 0, &rootEntry, given);
  EXPECT_EQ(0, given.Size());

  AdvanceSceneFrame();
  EXPECT_TRUE(root->ReserveDrawMatrices(true, 0, &rootEntry, &rootEntry));

  // Two proxies drawn with the root take the slots 0 and 1.
  Ref<PosedObject> first = new PosedObject(model), second = new PosedObject(model);
  first->useMatrices = second->useMatrices = true;
  first->pose.Add(Matrix4PIdentity);
  second->pose.Add(bent);
  SortObject firstEntry, secondEntry;
  firstEntry.object = first;
  firstEntry.rootObject = root;
  secondEntry.object = second;
  secondEntry.rootObject = root;
  root->SetDrawEntry(&rootEntry);
  EXPECT_TRUE(first->ReserveDrawMatrices(true, 0, &firstEntry, &rootEntry));
  EXPECT_TRUE(second->ReserveDrawMatrices(true, 0, &secondEntry, &rootEntry));
  EXPECT_EQ(0, firstEntry.proxySlot);
  EXPECT_EQ(1, secondEntry.proxySlot);
  EXPECT_EQ(2, rootEntry.proxySlotCount);
  second->StoreDrawMatrices(model, 0, nullptr, &rootEntry, secondEntry.proxySlot);
  EXPECT_FALSE(second->ReserveDrawMatrices(true, 0, &secondEntry, &rootEntry));
  EXPECT_TRUE(first->ReserveDrawMatrices(true, 0, &firstEntry, &rootEntry));
  second->SetDrawBoneMatrices(true, model, 0, &secondEntry, given);
  ASSERT_EQ(1, given.Size());
  EXPECT_EQ(bent, given[0]);
  root->SetDrawEntry(nullptr);
}

TEST_F(ObjectInterfaceTest, RoadwayAgainstARectangle) {
  // A 2 m roadway quad from (0, 0) to (2, 2), placed at x + 10.
  ModelBuilder builder("road.p3d");
  builder.Level(1).Point(Vector3(0, 0, 0)).Point(Vector3(1, 0, 0)).Point(Vector3(0, 0, 1));
  builder.Face({0, 1, 2});
  builder.Level(ResolutionRoadway)
      .Point(Vector3(0, 0, 0))
      .Point(Vector3(0, 0, 2))
      .Point(Vector3(2, 0, 2))
      .Point(Vector3(2, 0, 0))
      .Face({0, 1, 2, 3});
  Ref<LODShapeWithShadow> model = builder.Build();
  ASSERT_GE(model->RoadwayLevel(), 0);
  Ref<Object> road = new ObjectPlain(model, ObjectIds{});
  Matrix4P frame;
  frame.SetTranslation(Vector3(10, 0, 0));
  road->SetTransform(frame);
  struct Case {
    float x0, x1, z0, z1;
    bool expected;
  };
  const Case cases[] = {
      {11, 13, 1, 3, true},       // overlaps a corner
      {10.5f, 11, 0.5f, 1, true}, // inside
      {12, 14, 0, 2, false},      // touches the x = 12 edge only
      {8, 10, 0, 2, false},       // touches the x = 10 edge only
      {10, 12, 2, 4, false},      // touches the z = 2 edge only
      {0, 5, 0, 5, false},        // apart
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.x0 << ".." << c.x1 << " x " << c.z0 << ".." << c.z1);
    EXPECT_EQ(c.expected, road->RoadwayIntersectsRect(c.x0, c.x1, c.z0, c.z1));
  }
  Ref<Object> plain = new ObjectPlain(BoxModel(Vector3(0, 0, 0), Vector3(1, 1, 1), 1), {});
  EXPECT_FALSE(plain->RoadwayIntersectsRect(-100, 100, -100, 100));
}

TEST_F(ObjectInterfaceTest, LandscapeLocksAndMoves) {
  Ref<Object> placed = new ObjectPlain(nullptr, ObjectIds{3, ObjectId::Static(4, 7, 2)});
  Ref<Object> created = new ObjectPlain(nullptr, ObjectIds{3, ObjectId(4)});
  Matrix4P frame;
  frame.SetRotationY(0.25f);
  frame.SetPosition(Vector3(5, 6, 7));
  {
    // Without a landscape the frame is set directly and nothing is locked.
    placed->Lock();
    placed->SetTransformInLandscape(frame);
    EXPECT_EQ(frame, placed->GetTransform());
    placed->SetPositionInLandscape(Vector3(1, 1, 1));
    EXPECT_EQ(Vector3(1, 1, 1), placed->GetPosition());
    placed->Unlock();
  }
  FakeLandscape landscape;
  placed->Lock();
  created->Lock();
  placed->Unlock();
  created->Unlock();
  placed->SetTransformInLandscape(frame);
  placed->RequestSetPosition(Vector3(2, 2, 2));
  placed->RequestSetTransform(frame);
  EXPECT_EQ(
      (std::vector<std::string>{"lock 4,7", "unlock 4,7", "transform", "position", "transform"}),
      landscape.events);
  EXPECT_EQ(frame, placed->GetTransform());

  // A remote object asks its owner.
  FakeMoveRequests requests;
  Ref<Object> remote = new RemoteObject();
  remote->RequestSetPosition(Vector3(3, 3, 3));
  remote->RequestSetTransform(frame);
  ASSERT_EQ(1u, requests.vectors.size());
  EXPECT_EQ(Vector3(3, 3, 3), requests.vectors[0]);
  ASSERT_EQ(1u, requests.matrices.size());
  EXPECT_EQ(Vector3(0, 0, 0), remote->GetPosition());
}

TEST_F(ObjectInterfaceTest, FrameForwardersAndPreviousState) {
  Ref<Object> object = new ObjectPlain(nullptr, ObjectIds{});
  Matrix4P frame;
  frame.SetRotationZ(0.3f);
  frame.SetPosition(Vector3(1, 2, 3));
  object->SetTransform(frame);
  object->StorePreviousVisualState();
  ObjectVisualState *previous = object->GetPreviousVisualState();
  ASSERT_NE(nullptr, previous);
  EXPECT_EQ(frame, previous->Transform());
  object->SetScale(2);
  object->StorePreviousVisualState();
  EXPECT_EQ(previous, object->GetPreviousVisualState()) << "overwritten in place";
  EXPECT_EQ(2.0f, previous->GetScale());
  EXPECT_NE(object->GetVisualState(), previous);
  bool special = true;
  EXPECT_EQ(object->GetTransform(), object->GetFrameTransform(special));
  EXPECT_FALSE(special);
  const Matrix4P product = object->GetInvTransform() * object->GetTransform();
  for (int r = 0; r < 3; r++)
    for (int c = 0; c < 3; c++)
      EXPECT_NEAR(r == c ? 1.0f : 0.0f, product.Orientation().Get(r, c), 1e-6f);
  EXPECT_EQ(object->GetPosition(), object->GetCurrentPosition());
}

// A type that hands out its model and a value at positions.
class ModelType : public EntityType {
public:
  explicit ModelType(LODShapeWithShadow *model)
      : EntityType(RefString("type.p3d")), _model(model) {}
  float GetTypeValueAt(const Vector3 &position) const override { return position.x; }

protected:
  Ref<LODShapeWithShadow> LoadShape() override { return _model; }

private:
  Ref<LODShapeWithShadow> _model;
};

TEST_F(ObjectInterfaceTest, TypedObjectsCountWithTheirType) {
  Ref<LODShapeWithShadow> model = BoxModel(Vector3(-1, -1, -1), Vector3(1, 1, 1), 1);
  Ref<ModelType> type = new ModelType(model);
  {
    Ref<ObjectTyped> first = new ObjectTyped(nullptr, type, ObjectIds{1, ObjectId(2)});
    EXPECT_EQ(model.GetRef(), first->GetShape()) << "the type's model after its first user";
    EXPECT_EQ(1, type->GetShapeUsers());
    EXPECT_NE(nullptr, dynamic_cast<EntityVisualState *>(first->GetVisualState()));
    Ref<LODShapeWithShadow> own = BoxModel(Vector3(0, 0, 0), Vector3(1, 1, 1), 1);
    Ref<ObjectTyped> second = new ObjectTyped(own, type, ObjectIds{});
    EXPECT_EQ(own.GetRef(), second->GetShape());
    EXPECT_EQ(2, type->GetShapeUsers());
    EXPECT_EQ(type.GetRef(), second->GetEntityType());
    first->SetPosition(Vector3(7, 0, 0));
    EXPECT_EQ(7.0f, first->GetTypeValueAt());

    EXPECT_TRUE(first->IsKindOf(&ObjectTyped::Token));
    EXPECT_TRUE(first->IsKindOf(&Object::Token));
    EXPECT_TRUE(first->IsKindOf(&NetworkObject::Token));
    EXPECT_EQ(first.GetRef(), DynCast<ObjectTyped>(static_cast<NetworkObject *>(first)));
    Ref<Object> plain = new ObjectPlain(nullptr, ObjectIds{});
    EXPECT_EQ(nullptr, DynCast<ObjectTyped>(plain.GetRef()));
    EXPECT_EQ(plain.GetRef(), DynCast<Object>(static_cast<NetworkObject *>(plain)));
    EXPECT_EQ(nullptr, plain->GetEntityType());
    EXPECT_EQ(0.0f, plain->GetTypeValueAt());
  }
  EXPECT_EQ(0, type->GetShapeUsers());
  EXPECT_EQ(nullptr, type->GetShape());
}

TEST_F(ObjectInterfaceTest, WindAnimatedObjects) {
  struct Case {
    Ref<ObjectWindAnim> object;
    float frequency, amplitude, steady;
    int32_t bushMode;
    float viewDensity;
  };
  Ref<LODShapeWithShadow> model = BoxModel(Vector3(-1, -1, -1), Vector3(1, 1, 1), 1);
  const Case cases[] = {
      {new ObjectWindAnimPar<WindAnimParTreeHard>(model, {}), 0.25f, 0.002f, 0, 0,
       -std::log(10.0f)},
      {new ObjectWindAnimPar<WindAnimParTreeSoft>(model, {}), 0.25f, 0.003f, 0.005f, 0,
       -std::log(10.0f)},
      {new ObjectWindAnimPar<WindAnimParBushHard>(model, {}), 0.35f, 0.003f, 0.02f, 1,
       -std::log(100.0f)},
      {new ObjectWindAnimPar<WindAnimParBushSoft>(model, {}), 0.5f, 0.004f, 0.1f, 1,
       -std::log(100.0f)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.frequency);
    const WindAnimPar &par = c.object->GetWindAnimParams();
    EXPECT_EQ(c.frequency, par.frequency);
    EXPECT_EQ(c.amplitude, par.amplitude);
    EXPECT_EQ(c.steady, par.steady);
    EXPECT_EQ(c.bushMode, par.bushMode);
    const float along = c.amplitude + c.steady, across = 0.2f * c.amplitude;
    EXPECT_FLOAT_EQ(std::sqrt(along * along + across * across), par.maxBend);
    EXPECT_FLOAT_EQ(c.viewDensity, c.object->GetViewDensity());
    EXPECT_EQ(2, c.object->GetDrawKind());
    EXPECT_EQ(0.5f, c.object->GetCoefD());
    const Color colour = c.object->GetHitMarkColor();
    EXPECT_EQ(0.45f, colour.r);
    EXPECT_EQ(0.7f, colour.a);
  }
}

// Crewed and armed entities count their proxies' faces.
class ProxyCountingObject : public Object {
public:
  explicit ProxyCountingObject(LODShapeWithShadow *shape) : Object(shape, ObjectIds{}) {}
  int32_t GetProxiesComplexity(int32_t level, SortObject *record, float distance2) const override {
    (void)record, (void)distance2;
    return 100 + level;
  }
};

TEST_F(ObjectInterfaceTest, ComplexityCountsProxiesOnlyOfLevelsThatHaveThem) {
  ModelBuilder builder("crewed.p3d");
  builder.Level(1)
      .Point(Vector3(0, 0, 0))
      .Point(Vector3(1, 0, 0))
      .Point(Vector3(0, 0, 1))
      .Point(Vector3(1, 0, 1))
      .Face({0, 1, 2})
      .Face({1, 3, 2})
      .Proxy("proxy\\driver", Matrix4PIdentity);
  builder.Level(2).Point(Vector3(0, 0, 0)).Point(Vector3(1, 0, 0)).Point(Vector3(0, 0, 1));
  builder.Face({0, 1, 2});
  Ref<LODShapeWithShadow> model = builder.Build();
  Ref<Object> object = new ProxyCountingObject(model);
  EXPECT_EQ(2 + 100, object->GetComplexity(0, nullptr));
  EXPECT_EQ(1, object->GetComplexity(1, nullptr));
  EXPECT_EQ(0, object->GetComplexity(127, nullptr));
  EXPECT_EQ(0, object->GetComplexity(9, nullptr));
}

TEST_F(ObjectInterfaceTest, BaseAnswers) {
  Ref<LODShapeWithShadow> model = BoxModel(Vector3(-1, -1, -1), Vector3(1, 1, 1), 1);
  model->SetMass(5);
  Ref<Object> object = new ObjectPlain(model, ObjectIds{});
  EXPECT_EQ(5.0f, object->GetMass());
  EXPECT_TRUE(object->IsLightObject());
  EXPECT_EQ(1, object->GetDrawKind());
  EXPECT_EQ(0.9f, object->GetImpulseFactor());
  EXPECT_EQ(20.0f, object->GetExtent());
  EXPECT_EQ(15.0f, object->GetExtentLimit());
  EXPECT_EQ(0.0f, object->GetClampedDamage());
  EXPECT_EQ(0, object->GetPlateNumber().GetLength());
  EXPECT_EQ(Vector3(0, 2, -20), object->GetExternalCameraOffset());
  EXPECT_EQ(0.006f, object->GetHitMarkColor().r);
  EXPECT_EQ(10.0f, object->GetMaxUpdateInterval());
  EXPECT_EQ(NetworkSimpleObject::NoMessageType, object->GetNMType(NMCUpdatePosition));
  EXPECT_EQ(int32_t(sizeof(ObjectPlain)) >= object->GetObjectSize(), true);
  float first = 0, second = 0;
  EXPECT_TRUE(object->GetProxyFactors(first, second));
  EXPECT_EQ(1.0f, first);
  EXPECT_EQ(1.0f, second);
  // Faces of the level; 0 for level 127.
  EXPECT_EQ(1, object->GetComplexity(0, nullptr));
  EXPECT_EQ(0, object->GetComplexity(127, nullptr));
  Matrix4P placed = Matrix4PIdentity;
  EXPECT_FALSE(object->PlaceOnSurface(placed));
  object->PlaceOnSurfaceAndApply(placed);
  EXPECT_EQ(Matrix4PIdentity, object->GetTransform());
}

} // namespace
