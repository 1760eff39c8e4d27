// The item bytes of variable, damage, crew and weapon messages against the known answers that
// the independent generator writes from the wire description (family_fixtures.py): the wire
// traps of these families ("id" before "creator", the unsigned cargo index that carries -1,
// the coded explosion factors, nested arguments and the weapons record) byte for byte, and the
// committed bytes decoded back into the payload.
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "network/payload/families/crew_messages.h"
#include "network/payload/families/damage_messages.h"
#include "network/payload/families/families_test_objects.h"
#include "network/payload/families/variable_messages.h"
#include "network/payload/families/weapon_messages.h"
#include "testing/fixtures.h"

namespace {

const char *const FixtureFiles[] = {"apply_do_damage.bin",
                                    "change_owner.bin",
                                    "change_position.bin",
                                    "delete_object.bin",
                                    "explosion_damage_effects.bin",
                                    "fire_weapon.bin",
                                    "get_in_any_cargo.bin",
                                    "kb_react.bin",
                                    "move_matrix.bin",
                                    "team_member_set_variable.bin",
                                    "update_weapons.bin"};

AutoArray<uint8_t> Bytes(std::initializer_list<uint8_t> bytes) {
  AutoArray<uint8_t> array;
  for (uint8_t byte : bytes)
    array.Add(byte);
  return array;
}

Matrix3 QuarterTurn() {
  Matrix3 m;
  m.SetAside(Vector3(0, 0, -1));
  m.SetUp(Vector3(0, 1, 0));
  m.SetDirection(Vector3(1, 0, 0));
  return m;
}

class VariableWeaponFixtures : public testkit::FamilyTest {};

TEST_F(VariableWeaponFixtures, VariableAndDamagePayloadsEncodeAsGenerated) {
  TeamMemberSetVariableMessage variable;
  variable.id = 70000;
  variable.creator = 5;
  variable.name = "mood";
  variable.value = Bytes({1, 2, 3});
  CheckWireFixture<TeamMemberSetVariableMessage>(variable, "team_member_set_variable.bin",
                                                 [](auto &got) {
                                                   EXPECT_EQ(got.id, 70000);
                                                   EXPECT_EQ(got.creator, 5);
                                                   EXPECT_EQ(got.value.Size(), 3);
                                                 });

  KBReactMessage react;
  react.from = unit.GetRef();
  react.to = unit.GetRef();
  react.topic = "briefing";
  react.message = "askDistance";
  react.arguments.Resize(2);
  react.arguments[0].name = "distance";
  react.arguments[0].value = Bytes({9, 8});
  react.arguments[1].name = "who";
  CheckWireFixture<KBReactMessage>(react, "kb_react.bin", [&](auto &got) {
    EXPECT_EQ(got.to.GetLink(), unit.GetRef());
    ASSERT_EQ(got.arguments.Size(), 2);
    EXPECT_STREQ(got.arguments[1].name.Data(), "who");
    EXPECT_EQ(got.arguments[1].value.Size(), 0);
  });

  ExplosionDamageEffectsMessage explosion;
  explosion.owner = soldier.GetRef();
  explosion.directHit = LockedObjectLink(house.GetRef());
  explosion.type = "Ammo_Test";
  explosion.pos = Vector3(100, 5, 200);
  explosion.surfNormal = Vector3(0, 0, 1);
  explosion.inSpeed = Vector3(0, -50, 300);
  explosion.outSpeed = Vector3(0, 10, 20);
  explosion.enemyDamage = true;
  explosion.energyFactor = 1.0f;
  explosion.explosionFactor = 0.5f;
  CheckWireFixture<ExplosionDamageEffectsMessage>(
      explosion, "explosion_damage_effects.bin", [&](auto &got) {
        EXPECT_EQ(got.directHit.GetLink(), house.GetRef());
        EXPECT_EQ(got.componentIndex, -1);
        EXPECT_NEAR(got.energyFactor, 1.0f, 1e-5f);
        EXPECT_NEAR(got.explosionFactor, 0.5f, 1e-5f);
      });

  DeleteObjectMessage deleted;
  deleted.creator = 77;
  deleted.id = 123456;
  CheckWireFixture<DeleteObjectMessage>(deleted, "delete_object.bin", [](auto &got) {
    EXPECT_EQ(got.creator, 77);
    EXPECT_EQ(got.id, 123456);
  });

  AskForApplyDoDamageMessage result;
  result.who = LockedObjectLink(tank.GetRef());
  result.owner = soldier.GetRef();
  result.ammo = "Ammo_Test";
  result.damage = 0.875f;
  result.hits.Add(0.5f);
  result.hits.Add(1.0f);
  CheckWireFixture<AskForApplyDoDamageMessage>(result, "apply_do_damage.bin", [&](auto &got) {
    EXPECT_EQ(got.who.GetLink(), tank.GetRef());
    ASSERT_EQ(got.hits.Size(), 2);
    EXPECT_EQ(got.hits[1], 1.0f);
  });
}

TEST_F(VariableWeaponFixtures, CrewAndWeaponPayloadsEncodeAsGenerated) {
  AskForGetInMessage getIn;
  getIn.soldier = soldier.GetRef();
  getIn.vehicle = tank.GetRef();
  getIn.position = 4;
  CheckWireFixture<AskForGetInMessage>(getIn, "get_in_any_cargo.bin", [](auto &got) {
    EXPECT_EQ(got.position, 4);
    EXPECT_EQ(got.cargoIndex, -1);
  });

  AskForChangePositionMessage change;
  change.soldier = soldier.GetRef();
  change.vehicle = tank.GetRef();
  change.type = 41;
  CheckWireFixture<AskForChangePositionMessage>(change, "change_position.bin", [](auto &got) {
    EXPECT_EQ(got.type, 41);
    EXPECT_EQ(got.cargoIndex, -1);
  });

  AskForMoveMatrixMessage move;
  move.vehicle = tank.GetRef();
  move.pos = Vector3(-1, 0, 4);
  move.orient = QuarterTurn();
  CheckWireFixture<AskForMoveMatrixMessage>(move, "move_matrix.bin", [](auto &got) {
    EXPECT_EQ(got.pos, Vector3(-1, 0, 4));
    EXPECT_EQ(got.orient, QuarterTurn());
  });

  ChangeOwnerMessage owner;
  owner.creator = 7;
  owner.id = 99;
  owner.owner = 0x12345678;
  owner.disconnected = true;
  CheckWireFixture<ChangeOwnerMessage>(owner, "change_owner.bin", [](auto &got) {
    EXPECT_EQ(got.owner, 0x12345678);
    EXPECT_TRUE(got.disconnected);
  });

  FireWeaponMessage shot;
  shot.vehicle = tank.GetRef();
  shot.gunner = soldier.GetRef();
  shot.target = LockedObjectLink(fire.GetRef());
  shot.pos = Vector3(1, 2, 3);
  shot.dir = Vector3(0, 0.6f, 0.8f);
  shot.weapon = 3;
  shot.magazineCreator = 4;
  shot.magazineId = 77;
  shot.visible = 0.5f;
  CheckWireFixture<FireWeaponMessage>(shot, "fire_weapon.bin", [&](auto &got) {
    EXPECT_EQ(got.target.GetLink(), fire.GetRef());
    EXPECT_EQ(got.magazineId, 77);
  });

  UpdateWeaponsMessage update;
  update.vehicle = tank.GetRef();
  update.gunner = soldier.GetRef();
  CheckWireFixture<UpdateWeaponsMessage>(update, "update_weapons.bin", [&](auto &got) {
    EXPECT_EQ(got.vehicle.GetLink(), tank.GetRef());
    EXPECT_EQ(got.turret.GetLink(), nullptr);
    EXPECT_EQ(got.gunner.GetLink(), soldier.GetRef());
  });
}

TEST(VariableWeaponFixturesGenerator, ReproducesTheCommittedFiles) {
  testkit::ExpectGeneratorReproduces(FAMILY_FIXTURE_GENERATOR, "network_payload_families",
                                     {std::begin(FixtureFiles), std::end(FixtureFiles)});
}

} // namespace
