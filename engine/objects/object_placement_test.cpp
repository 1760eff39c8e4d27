#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/animation/object_destroy_anim.h"
#include "engine/objects/object.h"
#include "engine/objects/object_query_test_support.h"
#include "engine/objects/object_test_support.h"
#include "engine/shape/animation_context.h"
#include "engine/shape/level_resolution.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/shape.h"
#include "engine/shape/testing/model_builder.h"
#include "testing/recording_log.h"

namespace {

using testkit::LandscapeScope;
using testkit::LogChannel;
using testkit::PlanarLandscape;
using testkit::PosedObject;
using testkit::RecordingLog;

void ExpectNear(const Vector3 &expected, const Vector3 &actual, float tolerance) {
  EXPECT_NEAR(expected.x, actual.x, tolerance);
  EXPECT_NEAR(expected.y, actual.y, tolerance);
  EXPECT_NEAR(expected.z, actual.z, tolerance);
}

// Level 0: a keep-height vertex 2 m up (0), an on-surface vertex at x = 1 (1), and two plain
// vertices that keep the model centred on its origin.
Ref<LODShapeWithShadow> TerrainModel(int32_t keepFlags = 0x800, int32_t surfaceFlags = 0x100,
                                     int32_t otherFlags = 0) {
  ModelBuilder builder("terrain");
  builder.Level(1)
      .Point(Vector3(0, 2, 0), keepFlags)
      .Point(Vector3(1, 0, 0), surfaceFlags)
      .Point(Vector3(-1, 0, 0), otherFlags)
      .Point(Vector3(0, -2, 0), otherFlags)
      .Face({0, 1, 2});
  Ref<LODShapeWithShadow> model = builder.Build();
  model->SetAnimationKind(AnimTypeSoftware);
  return model;
}

Vector3 WorldOf(const Object &object, const AnimationContext &context, int32_t i) {
  return object.GetTransform().FastTransform(context.Positions()[i]);
}

TEST(ObjectAnimate, TerrainFollowingTable) {
  Ref<LODShapeWithShadow> model = TerrainModel();
  ASSERT_EQ(Vector3(0, 0, 0), model->BoundingCenter());
  PlanarLandscape flat(0, 0, 0), sloped(0, 0.1f, 0);
  Ref<PosedObject> object(new PosedObject(model));
  {
    LandscapeScope scope(&flat);
    object->SetTransform(Matrix4PIdentity);
    AnimationContext context;
    object->AnimateLevel(context, 0);
    ASSERT_TRUE(context.HasPositions());
    EXPECT_NEAR(2.0f, WorldOf(*object, context, 0).y, 1e-5f);
    EXPECT_NEAR(0.0f, WorldOf(*object, context, 1).y, 1e-5f);
    // Raised 1 m: the keep-height vertex keeps the origin's height too; the single-point
    // answer takes the model height only.
    object->SetTransform(Matrix4P(Matrix3Identity, Vector3(0, 1, 0)));
    AnimationContext raised;
    object->AnimateLevel(raised, 0);
    EXPECT_NEAR(3.0f, WorldOf(*object, raised, 0).y, 1e-5f);
    EXPECT_NEAR(0.0f, WorldOf(*object, raised, 1).y, 1e-5f);
    RecordingLog log;
    EXPECT_NEAR(2.0f, object->GetTransform().FastTransform(object->AnimatePoint(0, 0)).y, 1e-5f);
    EXPECT_EQ(std::vector<std::string>{"Object::AnimatePoint terrain - KeepHeight: Function is "
                                       "quite slow"},
              log.Lines(LogChannel::Debug));
    // With skipShapeAnimation nothing is applied.
    AnimationContext skipped;
    object->Animate(skipped, 0, true, object, 0);
    EXPECT_FALSE(skipped.HasPositions());
  }
  {
    LandscapeScope scope(&sloped);
    object->SetTransform(Matrix4PIdentity);
    AnimationContext context;
    object->AnimateLevel(context, 0);
    EXPECT_NEAR(0.1f, WorldOf(*object, context, 1).y, 1e-5f);
    EXPECT_NEAR(2.0f, WorldOf(*object, context, 0).y, 1e-5f);
    EXPECT_NEAR(-2.0f, WorldOf(*object, context, 3).y, 1e-5f);
    // The bounding sphere of the animated terrain-following level.
    Vector3 centre;
    float radius = 0;
    object->GetLevelBoundingSphere(0, centre, radius, object->GetTransform(), 2.0f);
    EXPECT_NEAR(1.3f * 2.0f * model->LevelShape(0)->BoundingRadius(), radius, 1e-5f);
    // A hardware-animated model is never bent.
    model->SetAnimationKind(AnimTypeHardware);
    AnimationContext hardware;
    object->AnimateLevel(hardware, 0);
    EXPECT_FALSE(hardware.HasPositions());
    model->SetAnimationKind(AnimTypeSoftware);
  }
  // Every vertex on the ground: the level is not moved.
  Ref<LODShapeWithShadow> grounded = TerrainModel(0x100, 0x100, 0x100);
  Ref<PosedObject> flatObject(new PosedObject(grounded));
  LandscapeScope scope(&sloped);
  AnimationContext context;
  flatObject->AnimateLevel(context, 0);
  EXPECT_FALSE(context.HasPositions());
}

TEST(ObjectAnimate, DestroyAnimatedLevelSphere) {
  ModelBuilder builder("plain");
  builder.Level(1).Point(Vector3(-1, 0, 0)).Point(Vector3(1, 0, 0)).Point(Vector3(0, 1, 0));
  builder.Face({0, 1, 2});
  Ref<LODShapeWithShadow> model = builder.Build();
  ObjectDestroyAnim animations(model, nullptr);
  Ref<PosedObject> object(new PosedObject(model));
  object->destroyAnimations = &animations;
  object->kind = 2;
  object->SetDestroyPhase(10);
  Vector3 centre;
  float radius = 0;
  object->GetLevelBoundingSphere(0, centre, radius, Matrix4PIdentity, 1.0f);
  EXPECT_NEAR(1.1f * model->LevelShape(0)->BoundingRadius(), radius, 1e-5f);
}

// ---- Placement ----

// A geometry level with the placement value (none when empty) and optional land-contact points.
Ref<LODShapeWithShadow> PlacedModel(const char *placement, std::vector<Vector3> contacts = {}) {
  ModelBuilder builder("placed");
  builder.Level(1).Point(Vector3(-1, -1, -1)).Point(Vector3(1, 1, 1));
  builder.Level(ResolutionGeometry).Point(Vector3(-1, -1, -1)).Point(Vector3(1, 1, 1));
  if (*placement)
    builder.Property("placement", placement);
  if (!contacts.empty()) {
    builder.Level(ResolutionLandContact);
    for (const Vector3 &p : contacts)
      builder.Point(p);
  }
  return builder.Build();
}

// Facing world x: aside -z, up y, direction x; a little off the origin.
Matrix4P FacingX() {
  return Matrix4P(Matrix3(Vector3(0, 0, -1), Vector3(0, 1, 0), Vector3(1, 0, 0)), Vector3(3, 2, 1));
}

Matrix4P Turned() {
  Matrix4P m;
  m.SetRotationY(0.6f);
  m.SetPosition(Vector3(3, 2, 1));
  return m;
}

void ExpectSameOrientation(const Matrix4P &expected, const Matrix4P &actual) {
  for (int32_t c = 0; c < 3; c++)
    ExpectNear(expected.Orientation().Column(c), actual.Orientation().Column(c), 1e-5f);
}

TEST(ObjectPlacement, KindsOnFlatAndSlopedGround) {
  PlanarLandscape flat(0.5f, 0, 0), sloped(0.5f, 0.1f, 0);
  struct Case {
    const char *kind;
    Matrix4P start;
    bool followsX; // the columns rise by 0.1 v.x
  } cases[] = {
      {"slope", Turned(), true},
      {"slopez", FacingX(), true},
      {"slopex", FacingX(), false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.kind);
    Ref<PosedObject> object(new PosedObject(PlacedModel(c.kind)));
    {
      LandscapeScope scope(&flat);
      Matrix4P t = c.start;
      EXPECT_TRUE(object->PlaceOnSurface(t));
      ExpectSameOrientation(c.start, t);
      ExpectNear(c.start.Position(), t.Position(), 1e-5f);
    }
    LandscapeScope scope(&sloped);
    Matrix4P t = c.start;
    EXPECT_TRUE(object->PlaceOnSurface(t));
    for (int32_t k = 0; k < 3; k++) {
      Vector3 v = c.start.Orientation().Column(k);
      if (c.followsX)
        v.y += 0.1f * v.x;
      ExpectNear(v, t.Orientation().Column(k), 1e-5f);
    }
    ExpectNear(c.start.Position(), t.Position(), 1e-5f); // the origin keeps its height
    float height = -7;
    object->RemovePlacement(t, height);
    ExpectSameOrientation(c.start, t);
    EXPECT_NEAR(2.0f - (0.5f + 0.3f), height, 1e-5f);
  }
}

TEST(ObjectPlacement, NoPlacementLandContactAndKeepHeight) {
  PlanarLandscape sloped(0.5f, 0.1f, 0);
  LandscapeScope scope(&sloped);
  // No placement: nothing placed, only the height written.
  Ref<PosedObject> plain(new PosedObject(PlacedModel("")));
  Matrix4P t = Turned();
  EXPECT_FALSE(plain->PlaceOnSurface(t));
  EXPECT_EQ(Turned(), t);
  float height = -7;
  plain->RemovePlacement(t, height);
  EXPECT_EQ(Turned(), t);
  EXPECT_NEAR(2.0f - 0.8f, height, 1e-5f);
  // Four land-contact points: reported, unchanged; the height is not written on removal.
  Ref<PosedObject> four(
      new PosedObject(PlacedModel("slopelandcontact", {Vector3(-1, -1, -1), Vector3(1, -1, -1),
                                                       Vector3(1, -1, 1), Vector3(-1, -1, 1)})));
  RecordingLog log;
  EXPECT_FALSE(four->PlaceOnSurface(t));
  EXPECT_EQ(Turned(), t);
  EXPECT_EQ(std::vector<std::string>{"Placement slopelandcontact failed on model placed. Too "
                                     "many (4) points in landcontact."},
            log.Lines(LogChannel::Report));
  height = -7;
  four->RemovePlacement(t, height);
  EXPECT_EQ(-7.0f, height);
  // Two points on one vertical: no direction, level.
  Ref<PosedObject> vertical(
      new PosedObject(PlacedModel("slopelandcontact", {Vector3(0, -1, 0), Vector3(0, 1, 0)})));
  t = Turned();
  EXPECT_TRUE(vertical->PlaceOnSurface(t));
  ExpectSameOrientation(Turned(), t);
  EXPECT_TRUE(std::isfinite(t.Position().y));
  // Three points: the plane of the ground under them.
  Ref<PosedObject> three(new PosedObject(PlacedModel(
      "slopelandcontact", {Vector3(-1, -1, -1), Vector3(1, -1, -1), Vector3(0, -1, 1)})));
  t = Matrix4P(Matrix3Identity, Vector3(3, 2, 1));
  EXPECT_TRUE(three->PlaceOnSurface(t));
  ExpectNear(Vector3(1, 0.1f, 0), t.Orientation().Aside(), 1e-5f);
  // Keep-height rule: a non-primary software shape is placed as "slope" and no longer bent.
  Ref<LODShapeWithShadow> keep = PlacedModel("");
  keep->OrSpecialFlags(0x800); // the land bits a loaded model gathers from its vertices
  keep->SetAnimationKind(AnimTypeSoftware);
  Ref<PosedObject> vehicle(new PosedObject(keep));
  vehicle->SetObjectType(TypeVehicle);
  t = Turned();
  EXPECT_TRUE(vehicle->PlaceOnSurface(t));
  EXPECT_NEAR(Turned().Orientation().Aside().y + 0.1f * Turned().Orientation().Aside().x,
              t.Orientation().Aside().y, 1e-5f);
  EXPECT_EQ(AnimTypeNone, keep->AnimationKind());
  // Without a landscape nothing is placed.
  LandscapeScope none(nullptr);
  t = Turned();
  EXPECT_FALSE(vehicle->PlaceOnSurface(t));
}

} // namespace
