// The entity base classes as later classes inherit them: construction values, deletion, class
// tokens and the default answers of `Entity`, `EntityAI`, `EntityAIFull`, `Transport`,
// `PlaneOrHeli` and the types.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "engine/confighelpers/config_helpers.h"
#include "engine/objects/entity_visual_state.h"
#include "entities/aircraft/plane_or_heli.h"
#include "entities/entity/entity_statics.h"

namespace {

// A type whose armed-entity values the test sets.
class TestType : public TransportType {
public:
  void Set(float armor, float formationTime) {
    _armor = armor;
    _formationTime = formationTime;
    _steerAheadSimul = 1.5f;
    _steerAheadPlan = 2.5f;
    _precision = 3.5f;
    UpdateDerivedValues();
  }
};

// Records the engine switching and the events the defaults raise.
class TestVehicle : public PlaneOrHeli {
public:
  using PlaneOrHeli::PlaneOrHeli;
  void EngineOn() override { calls.push_back("EngineOn"); }
  void EngineOff() override { calls.push_back("EngineOff"); }
  void OnEvent(EntityEvent event) override {
    calls.push_back("Event" + std::to_string(int32_t(event)));
  }
  void SetFuel(float value) { fuel = value; }
  void SetEngineOff(bool off) { engineOff = off; }
  void SetSpeed(const Vector3 &speed) {
    static_cast<EntityVisualState &>(*visualState).speed = speed;
  }
  std::vector<std::string> calls;
};

// A rotation of 30 degrees about y with a stretch-free frame, moved to (5, -2, 7).
Matrix4P TestFrame() {
  Matrix4P frame;
  frame.SetRotationY(0.5235988f);
  frame.SetPosition(Vector3(5, -2, 7));
  return frame;
}

void ExpectNear(const Vector3 &a, const Vector3 &b, float tolerance) {
  EXPECT_NEAR(a.x, b.x, tolerance);
  EXPECT_NEAR(a.y, b.y, tolerance);
  EXPECT_NEAR(a.z, b.z, tolerance);
}

class EntityDefaultsTest : public ::testing::Test {
protected:
  EntityDefaultsTest() {
    InitObjectStatics();
    InitEntityStatics();
  }
  ~EntityDefaultsTest() override {
    ExitEntityStatics();
    ExitObjectStatics();
  }
};

TEST_F(EntityDefaultsTest, ConstructionDeletionAndClassTokens) {
  const struct {
    const char *name;
    Ref<Entity> entity;
    const ClassToken *own;
    bool ai, full, transport, aircraft;
  } cases[] = {
      {"Entity", new Entity(), &Entity::Token, false, false, false, false},
      {"EntityAI", new EntityAI(), &EntityAI::Token, true, false, false, false},
      {"EntityAIFull", new EntityAIFull(), &EntityAIFull::Token, true, true, false, false},
      {"Transport", new Transport(), &Transport::Token, true, true, true, false},
      {"PlaneOrHeli", new PlaneOrHeli(), &PlaneOrHeli::Token, true, true, true, true},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Entity &entity = *c.entity;
    // After construction (a null type is accepted): local, not attached, kind 8, not static.
    EXPECT_EQ(entity.GetEntityType(), nullptr);
    EXPECT_TRUE(entity.IsLocal());
    EXPECT_FALSE(entity.IsAttached());
    EXPECT_EQ(entity.GetAttachedTo(), nullptr);
    Matrix3 identity;
    identity.SetIdentity();
    EXPECT_EQ(entity.GetAttachedTrans(), identity);
    EXPECT_EQ(entity.GetObjectType(), TypeVehicle);
    EXPECT_FALSE(entity.IsStaticObject());
    EXPECT_FALSE(entity.IsToDelete());
    ASSERT_NE(entity.GetVisualState(), nullptr);
    // Tokens: its own and every base's, none of a derived class.
    EXPECT_TRUE(entity.IsKindOf(c.own));
    EXPECT_TRUE(entity.IsKindOf(&Entity::Token));
    EXPECT_TRUE(entity.IsKindOf(&ObjectTyped::Token));
    EXPECT_TRUE(entity.IsKindOf(&Object::Token));
    EXPECT_EQ(entity.IsKindOf(&EntityAI::Token), c.ai);
    EXPECT_EQ(entity.IsKindOf(&EntityAIFull::Token), c.full);
    EXPECT_EQ(entity.IsKindOf(&Transport::Token), c.transport);
    EXPECT_EQ(entity.IsKindOf(&PlaneOrHeli::Token), c.aircraft);
    EXPECT_EQ(DynCastEntity(&entity), &entity);
    // The per-frame step does nothing; deletion is marked once, removal marks it too.
    const Matrix4P before = entity.GetTransform();
    entity.Simulate(0.1f, 0);
    EXPECT_EQ(entity.GetTransform(), before);
    entity.SetDelete();
    entity.SetDelete();
    EXPECT_TRUE(entity.IsToDelete());
  }
  Ref<Entity> removed = new Entity();
  removed->DestroyObject();
  EXPECT_TRUE(removed->IsToDelete());
  Ref<ObjectPlain> plain = new ObjectPlain(nullptr, ObjectIds{});
  EXPECT_EQ(DynCastEntity(plain), nullptr);
}

TEST_F(EntityDefaultsTest, EntityNetworkFrameAndAttachment) {
  Ref<TestType> type = new TestType();
  Ref<TestVehicle> entity = new TestVehicle(nullptr, type, ObjectIds{4, ObjectId(5)});
  EXPECT_EQ(entity->GetEntityType(), type.GetRef());

  // Network id and ownership are stored.
  NetworkId id;
  id.creator = 3;
  id.id = 77;
  entity->SetNetworkId(id);
  EXPECT_EQ(entity->GetNetworkId().creator, 3);
  EXPECT_EQ(entity->GetNetworkId().id, 77);
  entity->SetLocal(false);
  EXPECT_FALSE(entity->IsLocal());
  entity->SetLocal(true);

  // The transform goes to the visual state, which is marked changed.
  EXPECT_FALSE(entity->GetVisualState()->IsChanged());
  entity->SetTransform(TestFrame());
  EXPECT_EQ(entity->GetTransform(), TestFrame());
  EXPECT_TRUE(entity->GetVisualState()->IsChanged());

  // World to model and back gives the point; directions ignore the translation (both forms).
  const Vector3 point(1.5f, 2, -3);
  const Vector3 model = entity->PositionWorldToModel(point);
  ExpectNear(entity->GetTransform().FastTransform(model), point, 1e-5f);
  Vector3 written;
  entity->PositionWorldToModel(written, point);
  EXPECT_EQ(written, model);
  const Vector3 direction = entity->DirectionWorldToModel(point);
  ExpectNear(entity->GetTransform().Rotate(direction), point, 1e-5f);
  entity->DirectionWorldToModel(written, point);
  EXPECT_EQ(written, direction);
  ExpectNear(direction + entity->PositionWorldToModel(Vector3(0, 0, 0)), model, 1e-5f);
  // The inverse transform queries are the visual state's.
  EXPECT_EQ(entity->GetInvTransform(), entity->GetVisualState()->GetInvTransform());
  EXPECT_EQ(entity->GetWorldInvTransform(), entity->GetVisualState()->GetInvTransform());

  // Speed of the visual state; fixed answers.
  entity->SetSpeed(Vector3(1, 2, 3));
  EXPECT_EQ(entity->GetSpeed(), Vector3(1, 2, 3));
  EXPECT_FLOAT_EQ(entity->GetImpulseFactor(), 0.9f);
  EXPECT_FALSE(entity->CanFloat());
  EXPECT_EQ(entity->GetExplosion(), nullptr);

  // The attached orientation keeps nine floats bit for bit (NaN payloads and -0 included).
  const float values[9] = {
      1,      -0.0f,  std::numeric_limits<float>::quiet_NaN(), std::bit_cast<float>(0x7fc01234u),
      1e-40f, -7.25f, std::numeric_limits<float>::infinity(),  0.1f,
      3};
  AttachParams params;
  std::memcpy(params.words, values, sizeof(values));
  entity->SetAttachParams(params);
  EXPECT_EQ(std::memcmp(entity->GetAttachParams().words, values, sizeof(values)), 0);
  const Matrix3 trans = entity->GetAttachedTrans();
  EXPECT_EQ(std::memcmp(trans.Data(), values, sizeof(values)), 0);
  Matrix3 other(Vector3(2, 0, 0), Vector3(0, 3, 0), Vector3(0, 0, 4));
  entity->SetAttachedTrans(other);
  EXPECT_EQ(std::memcmp(entity->GetAttachParams().words, other.Data(), 36), 0);

  // `IsAttached` and `GetAttachedTo` follow the link, which clears when the parent goes.
  Ref<Entity> parent = new Entity();
  entity->SetAttachedToLink(parent);
  EXPECT_TRUE(entity->IsAttached());
  EXPECT_EQ(entity->GetAttachedTo(), parent.GetRef());
  parent.Release();
  EXPECT_FALSE(entity->IsAttached());
  EXPECT_EQ(entity->GetAttachedTo(), nullptr);
}

TEST_F(EntityDefaultsTest, EntityAIValuesOfTheType) {
  const struct {
    float armor, formationTime;
    float invArmor, logArmor, invFormationTime;
  } cases[] = {
      {0, 0, 1e10f, 25.0f, 1e10f},
      {1e-10f, -2, 1e10f, 25.0f, 1e10f},
      {4, 0.5f, 0.25f, std::log(4.0f), 2.0f},
      {1, 4, 1, 0, 0.25f},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE("armor " + std::to_string(c.armor));
    Ref<TestType> type = new TestType();
    type->Set(c.armor, c.formationTime);
    Ref<EntityAI> entity = new EntityAI(nullptr, type);
    EXPECT_FLOAT_EQ(entity->GetArmor(), c.armor);
    EXPECT_FLOAT_EQ(entity->GetInvArmor(), c.invArmor);
    EXPECT_FLOAT_EQ(entity->GetLogArmor(), c.logArmor);
    EXPECT_FLOAT_EQ(type->GetArmor(), c.armor);
    EXPECT_FLOAT_EQ(entity->GetFormationTime(), c.formationTime);
    EXPECT_FLOAT_EQ(entity->GetInvFormationTime(), c.invFormationTime);
    EXPECT_FLOAT_EQ(entity->GetSteerAheadSimul(), 1.5f);
    EXPECT_FLOAT_EQ(entity->GetSteerAheadPlan(), 2.5f);
    EXPECT_FLOAT_EQ(entity->GetPrecision(), 3.5f);
  }
  // A type not loaded yet has armour 0 and formation time 0; a plain type's armour is 1.
  Ref<EntityAI> unloaded = new EntityAI(nullptr, Ref<EntityAIType>(new EntityAIType()));
  EXPECT_FLOAT_EQ(unloaded->GetInvArmor(), 1e10f);
  EXPECT_FLOAT_EQ(unloaded->GetLogArmor(), 25.0f);
  EXPECT_FLOAT_EQ(unloaded->GetInvFormationTime(), 1e10f);
  Ref<EntityType> plain = new EntityType();
  EXPECT_FLOAT_EQ(plain->GetArmor(), 1.0f);
}

TEST_F(EntityDefaultsTest, EntityAIDeathVariablesFlagsAndBackpack) {
  Ref<TestVehicle> entity = new TestVehicle();
  // Dead when destroyed or at total damage 1.
  EXPECT_FALSE(entity->IsDead());
  entity->SetTotalDamage(0.99f);
  EXPECT_FALSE(entity->IsDead());
  entity->SetTotalDamage(1.0f);
  EXPECT_TRUE(entity->IsDead());
  Ref<EntityAI> destroyed = new EntityAI();
  destroyed->SetDestroyPhaseFraction(1.0f);
  ASSERT_TRUE(destroyed->IsDestroyed());
  EXPECT_EQ(destroyed->GetTotalDamage(), 0);
  EXPECT_TRUE(destroyed->IsDead());

  // Its own variable space.
  EXPECT_NE(entity->GetVars(), nullptr);
  EXPECT_EQ(entity->GetVars(), entity->GetVars());
  EXPECT_NE(entity->GetVars(), destroyed->GetVars());

  // Flags: no texture, no owner, side "UNKNOWN"; setters change nothing.
  entity->SetFlagTexture(RefString("flag.paa"));
  entity->SetFlagOwner(nullptr);
  entity->SetFlagSide(SideWest);
  EXPECT_EQ(entity->GetFlagTexture(), nullptr);
  EXPECT_EQ(entity->GetFlagOwner(), nullptr);
  EXPECT_EQ(entity->GetFlagSide(), 4);

  // Backpack: false, false, null, nothing, nothing.
  entity->SetBackpack(destroyed);
  entity->RemoveBackpack();
  EXPECT_FALSE(entity->CanCarryBackpack());
  EXPECT_FALSE(entity->HasBackpack());
  EXPECT_EQ(entity->GetBackpack(), nullptr);
  EXPECT_EQ(destroyed->RefCounter(), 1);

  // Aircraft operations of armed entities: 0 and nothing.
  EXPECT_EQ(entity->PlaceInFlight(), 0.0f);
  EXPECT_EQ(entity->PlaceInFlightAlong(Vector3(0, 0, 1)), 0.0f);
  entity->SetDefPilotHeight(50);
  entity->LandAtAirport(1);
  entity->SetHomeAirport(2);
  entity->CancelAirportLanding();
  entity->StopPositionChanged();

  // The init event, and the engine actions through the engine's switching.
  entity->RaiseInitEvent();
  entity->EngineOnAction();
  entity->EngineOffAction();
  EXPECT_EQ(entity->calls, (std::vector<std::string>{"Event13", "EngineOn", "EngineOff"}));
  EXPECT_EQ(int32_t(EntityEvent::Init), 13);
  // The base switching does nothing.
  Ref<Transport> transport = new Transport();
  transport->EngineOnAction();
  EXPECT_FALSE(transport->EngineIsOn());
}

TEST_F(EntityDefaultsTest, ArmedEntityReloadAndTransportDefaults) {
  Ref<TestVehicle> vehicle = new TestVehicle();
  // The reload routine loads nothing yet.
  EXPECT_FALSE(vehicle->ReloadMagazine(vehicle->GetWeapons(), 0, 0));
  EXPECT_FALSE(vehicle->ReloadMagazine(vehicle->GetWeapons(), -1, 3));

  // The engine is off from construction; on and running follow the flag.
  EXPECT_FALSE(vehicle->EngineIsOn());
  EXPECT_FALSE(vehicle->EngineIsRunning());
  vehicle->SetEngineOff(false);
  EXPECT_TRUE(vehicle->EngineIsOn());
  EXPECT_TRUE(vehicle->EngineIsRunning());
  vehicle->SetEngineOff(true);
  EXPECT_FALSE(vehicle->EngineIsOn());

  // Fuel is the vehicle's; rotor and turn indicator 0.
  vehicle->SetFuel(12.5f);
  EXPECT_FLOAT_EQ(vehicle->GetFuel(), 12.5f);
  EXPECT_EQ(vehicle->GetRotorSpeed(), 0.0f);
  EXPECT_EQ(vehicle->GetMainRotor(), 0.0f);
  EXPECT_EQ(vehicle->GetTurnIndicator(), 0.0f);

  // The pilot steps do nothing.
  vehicle->SetTransform(TestFrame());
  vehicle->SetSpeed(Vector3(0, 0, 10));
  vehicle->AIPilotStep(nullptr, 0.1f);
  vehicle->PlayerPilotStep(nullptr, 0.1f);
  vehicle->HoldPilotStep(nullptr, 0.1f);
  vehicle->NoPilotStep(0.1f);
  EXPECT_EQ(vehicle->GetTransform(), TestFrame());
  EXPECT_EQ(vehicle->GetSpeed(), Vector3(0, 0, 10));
  EXPECT_FALSE(vehicle->EngineIsOn());
  EXPECT_FLOAT_EQ(vehicle->GetFuel(), 12.5f);
  EXPECT_TRUE(vehicle->calls.empty());
}

TEST_F(EntityDefaultsTest, TypesShareOneEmptySoundRecord) {
  Ref<EntityType> plain = new EntityType();
  Ref<TestType> transport = new TestType();
  const SoundPars &first = plain->GetSoundPars();
  EXPECT_EQ(&first, &transport->GetSoundPars());
  EXPECT_EQ(first.name.GetLength(), 0);
  EXPECT_EQ(first.vol, 0);
  EXPECT_EQ(first.freq, 0);
  EXPECT_EQ(first.distance, 0);
}

} // namespace
