#include "entities/entity/light_entities.h"

#include <gtest/gtest.h>

#include "core/containers/link.h"
#include "engine/objects/object.h"
#include "engine/scene/scene_manager.h"

namespace {

void ExpectColor(const Color &actual, const Color &expected) {
  EXPECT_FLOAT_EQ(actual.r, expected.r);
  EXPECT_FLOAT_EQ(actual.g, expected.g);
  EXPECT_FLOAT_EQ(actual.b, expected.b);
  EXPECT_FLOAT_EQ(actual.a, expected.a);
}

void ExpectNear(const Vector3 &actual, const Vector3 &expected) {
  EXPECT_NEAR(actual.x, expected.x, 1e-5f);
  EXPECT_NEAR(actual.y, expected.y, 1e-5f);
  EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

// A turn of 90 degrees about the vertical (model z becomes world x) and a position.
Matrix4P Turned(const Vector3 &position) {
  Matrix4P transform;
  transform.SetDirectionAndUp(Vector3(1, 0, 0), Vector3(0, 1, 0));
  transform.SetPosition(position);
  return transform;
}

TEST(LightPointEntityTest, NewEntityGivesNoLightAndIsInTheScenesLists) {
  SceneManager scene;
  SceneManager *const previous = GScene;
  GScene = &scene;
  {
    Ref<LightPointEntity> entity = new LightPointEntity();
    LightPoint *light = entity->GetLight();
    ASSERT_NE(light, nullptr);
    ExpectColor(light->GetDiffuse(), BlackColor);
    ExpectColor(light->GetAmbient(), BlackColor);
    EXPECT_FLOAT_EQ(light->GetBrightness(), 1);
    ASSERT_EQ(scene.Lights().Size(), 1);
    ASSERT_EQ(scene.AggregatedLights().Size(), 1);
    EXPECT_EQ(scene.Lights()[0].GetLink(), light);
    EXPECT_EQ(scene.AggregatedLights()[0].GetLink(), light);
    EXPECT_EQ(entity->GetEntityType(), nullptr); // the type bank's stand-in has no types
    EXPECT_TRUE(entity->IsKindOf(&LightPointEntity::Token));
    EXPECT_TRUE(entity->IsKindOf(&Entity::Token));
    EXPECT_TRUE(entity->IsLandscapeReady());
    EXPECT_EQ(entity->GetObjectSize(), int32_t(sizeof(LightPointEntity)));
  }
  // The lists only link the light: it went with the entity.
  EXPECT_EQ(scene.Lights()[0].GetLink(), nullptr);
  GScene = previous;
}

TEST(LightPointEntityTest, FollowsTheAttachedObjectAndKeepsItsPlaceWhenItGoes) {
  Ref<LightPointEntity> entity = new LightPointEntity(); // no scene: not registered
  entity->SetPosition(Vector3(7, 8, 9));
  entity->Simulate(0.1f, 0);
  ExpectNear(entity->GetLight()->Position(), Vector3(7, 8, 9));

  Ref<Object> target = new Object(nullptr, ObjectIds{});
  target->SetTransform(Turned(Vector3(100, 5, 200)));
  entity->AttachTo(target, Vector3(0, 2, 3));
  entity->Simulate(0.1f, 0);
  // Model z (3) runs along world x.
  ExpectNear(entity->GetTransform().Position(), Vector3(103, 7, 200));
  ExpectNear(entity->GetLight()->Position(), Vector3(103, 7, 200));

  target->SetTransform(Turned(Vector3(0, 0, 0)));
  entity->Simulate(0.1f, 0);
  ExpectNear(entity->GetLight()->Position(), Vector3(3, 2, 0));

  // The target goes: the entity stays where it was and still hands over its transform.
  target.Release();
  EXPECT_EQ(entity->GetAttachment(), nullptr);
  entity->GetLight()->SetPosition(Vector3(-1, -1, -1));
  entity->Simulate(0.1f, 0);
  ExpectNear(entity->GetTransform().Position(), Vector3(3, 2, 0));
  ExpectNear(entity->GetLight()->Position(), Vector3(3, 2, 0));

  // Dropping the link empties the attachment.
  Ref<Object> other = new Object(nullptr, ObjectIds{});
  entity->AttachTo(other, Vector3());
  ASSERT_EQ(entity->GetAttachment(), other.GetRef());
  entity->DropLink(other);
  EXPECT_EQ(entity->GetAttachment(), nullptr);
}

TEST(VehicleLightTest, MovesWithTheVehicleAndDetachesWhenDestroyed) {
  Ref<Object> vehicle = new Object(nullptr, ObjectIds{});
  vehicle->SetTransform(Turned(Vector3(10, 0, 20)));
  Link<Light> pointLink, reflectorLink;
  {
    Ref<LightPointOnVehicle> point =
        new LightPointOnVehicle(nullptr, WhiteColor, WhiteColor, vehicle, Vector3(0, 1, 2), 2);
    Ref<LightReflectorOnVehicle> reflector = new LightReflectorOnVehicle(
        nullptr, WhiteColor, WhiteColor, 60, false, 1, vehicle, Vector3(1, 0, 0), Vector3(0, 0, 1));
    pointLink = point.GetRef();
    reflectorLink = reflector.GetRef();
    EXPECT_TRUE(point->IsDrawnAsObject());
    EXPECT_FLOAT_EQ(point->GetSize(), 2);
    EXPECT_EQ(point->GetAttachedVehicle(), vehicle.GetRef());

    point->UpdatePosition();
    reflector->UpdatePosition();
    ExpectNear(point->Position(), Vector3(12, 1, 20));
    ExpectNear(point->Direction(), Vector3(1, 0, 0));
    // Model x runs along world -z after the turn.
    ExpectNear(reflector->Position(), Vector3(10, 0, 19));
    ExpectNear(reflector->Direction(), Vector3(1, 0, 0));

    vehicle->SetTransform(Turned(Vector3(0, 0, 0)));
    point->UpdatePosition();
    ExpectNear(point->Position(), Vector3(2, 1, 0));

    // The second form: white, no shape, size 1.
    Ref<LightPointOnVehicle> plain = new LightPointOnVehicle(vehicle, Vector3());
    ExpectColor(plain->GetDiffuse(), WhiteColor);
    EXPECT_EQ(plain->GetFlareShape(), nullptr);
    EXPECT_FLOAT_EQ(plain->GetSize(), 1);

    // Detached: the light stays where it was.
    point->Detach();
    EXPECT_EQ(point->GetAttachedVehicle(), nullptr);
    vehicle->SetTransform(Turned(Vector3(50, 50, 50)));
    point->UpdatePosition();
    ExpectNear(point->Position(), Vector3(2, 1, 0));
  }
  // Destruction clears the links to the lights.
  EXPECT_EQ(pointLink.GetLink(), nullptr);
  EXPECT_EQ(reflectorLink.GetLink(), nullptr);
}

} // namespace
