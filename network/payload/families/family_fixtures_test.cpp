// The item bytes of cargo, gear, group and backpack messages against the known answers that an
// independent generator writes from the wire description (family_fixtures.py): each payload is
// sent into its message and encoded, compared byte for byte, and the committed bytes decode
// whole into a payload equal to the one sent. A second test runs the generator again and
// compares its files with the committed ones.
#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "network/messages/network_message_format.h"
#include "network/messages/network_message_raw.h"
#include "network/payload/families/backpack_messages.h"
#include "network/payload/families/cargo_messages.h"
#include "network/payload/families/families_test_objects.h"
#include "network/payload/families/gear_pool_messages.h"
#include "network/payload/families/group_messages.h"
#include "network/payload/families/magazine.h"
#include "testing/fixtures.h"

namespace {

using testkit::TestWorld;

const char *const FixtureFiles[] = {
    "add_magazine_cargo.bin", "add_magazine_cargo_none.bin", "ask_for_join_units.bin",
    "assemble.bin",           "delete_command.bin",          "drop_backpack.bin",
    "finish_team_switch.bin", "marker_create.bin",           "pool_return_backpack.bin",
    "replace_magazine.bin",   "waypoint_create.bin",         "waypoints_copy.bin"};

std::string ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::string Hex(const std::string &bytes) {
  std::string text;
  char part[4];
  for (unsigned char c : bytes) {
    std::snprintf(part, sizeof(part), "%02x ", c);
    text += part;
  }
  return text;
}

Ref<MagazineType> AnyMagazineType(const RefString &name) {
  return Ref<MagazineType>(new MagazineType(name));
}

Ref<Magazine> MakeMagazine(const char *type, int32_t ammo, int32_t burst, float reload,
                           float duration, float reloadMagazine, float total, int32_t creator,
                           int32_t id) {
  Ref<Magazine> magazine = new Magazine(new MagazineType(RefString(type)));
  magazine->ammo = ammo;
  magazine->burstLeft = burst;
  magazine->reload = reload;
  magazine->reloadDuration = duration;
  magazine->reloadMagazine = reloadMagazine;
  magazine->reloadMagazineTotal = total;
  magazine->creator = creator;
  magazine->id = id;
  return magazine;
}

// The frame of the fixtures: turned a quarter round the up axis.
Matrix3 QuarterTurn() {
  Matrix3 m;
  m.SetAside(Vector3(0, 0, -1));
  m.SetUp(Vector3(0, 1, 0));
  m.SetDirection(Vector3(1, 0, 0));
  return m;
}

class FamilyFixtures : public testkit::FamilyTest {
protected:
  FamilyFixtures() {
    MagazineTypeBank::SetLookup(&AnyMagazineType);
    component.Add(truck.GetRef());
    component.Add(box.GetRef());
    component.Add(otherGroup.GetRef());
    component.Add(subgroup.GetRef());
    component.Add(medic.GetRef());
    component.Add(bag.GetRef());
    component.Add(otherUnit.GetRef());
  }
  ~FamilyFixtures() override { MagazineTypeBank::SetLookup(nullptr); }

  // Encodes the payload's message and compares with the file; then decodes the file into a
  // payload of the same type and hands it to `check`.
  template <class Payload>
  void Check(Payload &payload, const char *file, const std::function<void(Payload &)> &check) {
    SCOPED_TRACE(file);
    const int32_t type = payload.GetNMType(NMCCreate);
    Ref<NetworkMessage> message = SendInto(payload);
    NetworkMessageRaw out;
    ASSERT_TRUE(component.EncodeMessageItems(out, message.GetRef(), *MessageFormats[type]));
    const std::string encoded(reinterpret_cast<const char *>(out.GetData()), size_t(out.GetSize()));
    const std::string committed =
        ReadFile(testkit::FixturePath(std::string("network_payload_families/") + file));
    ASSERT_FALSE(committed.empty());
    EXPECT_EQ(Hex(encoded), Hex(committed));

    Ref<NetworkMessage> decoded = CreateNetworkMessage(type);
    NetworkMessageRaw in(reinterpret_cast<const uint8_t *>(committed.data()),
                         int32_t(committed.size()));
    ASSERT_TRUE(component.DecodeMessageItems(decoded.GetRef(), in, *MessageFormats[type], type));
    EXPECT_EQ(in.GetPos(), int32_t(committed.size()));
    Payload received;
    ASSERT_EQ(Receive(decoded.GetRef(), received), 0);
    check(received);
  }

  Ref<TestWorld<Transport>> truck = new TestWorld<Transport>(2, 30, "truck");
  Ref<TestWorld<EntityAI>> box = new TestWorld<EntityAI>(2, 31, "ammo box");
  Ref<TestWorld<AIGroup>> otherGroup = new TestWorld<AIGroup>(5, 20, "other group");
  Ref<TestWorld<AISubgroup>> subgroup = new TestWorld<AISubgroup>(5, 21, "subgroup");
  Ref<TestWorld<Person>> medic = new TestWorld<Person>(5, 22, "medic");
  Ref<TestWorld<EntityAI>> bag = new TestWorld<EntityAI>(5, 23, "backpack");
  Ref<testkit::TestUnit> otherUnit = new testkit::TestUnit(5, 24, "other unit");
};

TEST_F(FamilyFixtures, CargoAndGearPayloadsEncodeAsGenerated) {
  AddMagazineCargoMessage add;
  add.vehicle = LockedObjectLink(truck.GetRef());
  add.magazine = MakeMagazine("30Rnd_556x45_Stanag", 27, 2, 0.25f, 1.5f, 0.75f, 3.0f, 3, 200);
  Check<AddMagazineCargoMessage>(add, "add_magazine_cargo.bin", [&](auto &got) {
    EXPECT_EQ(got.vehicle.GetLink(), truck.GetRef());
    ASSERT_TRUE(got.magazine.NotNull());
    EXPECT_STREQ(got.magazine->GetType()->GetName().Data(), "30Rnd_556x45_Stanag");
    EXPECT_EQ(got.magazine->reloadMagazineTotal, 3.0f);
    EXPECT_EQ(got.magazine->id, 200);
  });

  AddMagazineCargoMessage none;
  none.vehicle = LockedObjectLink(truck.GetRef());
  Check<AddMagazineCargoMessage>(none, "add_magazine_cargo_none.bin",
                                 [](auto &got) { EXPECT_TRUE(got.magazine.IsNull()); });

  ReplaceMagazineMessage replace;
  replace.from = box.GetRef();
  replace.to = soldier.GetRef();
  replace.magazine = MakeMagazine("Mag_Test", 5, 0, 0, 0, 0, 0, 0x7FFF, 70000);
  replace.reload = true;
  Check<ReplaceMagazineMessage>(replace, "replace_magazine.bin", [&](auto &got) {
    EXPECT_EQ(got.from.GetLink(), box.GetRef());
    EXPECT_EQ(got.to.GetLink(), soldier.GetRef());
    ASSERT_TRUE(got.magazine.NotNull());
    EXPECT_EQ(got.magazine->creator, 0x7FFF);
    EXPECT_TRUE(got.reload);
    EXPECT_FALSE(got.useBackpack);
  });

  PoolReturnBackpackMessage giveBack;
  giveBack.creator = 7;
  giveBack.id = 300;
  giveBack.typeName = "Bag_Radio";
  Check<PoolReturnBackpackMessage>(giveBack, "pool_return_backpack.bin", [](auto &got) {
    EXPECT_EQ(got.creator, 7);
    EXPECT_EQ(got.id, 300);
    EXPECT_STREQ(got.typeName.Data(), "Bag_Radio");
  });
}

TEST_F(FamilyFixtures, GroupPayloadsEncodeAsGenerated) {
  AskForJoinUnitsMessage join;
  join.join = group.GetRef();
  join.units.Add(SoftLink<AIUnit>(unit.GetRef()));
  join.units.Add(SoftLink<AIUnit>());
  join.units.Add(SoftLink<AIUnit>(otherUnit.GetRef()));
  join.silent = true;
  join.id = 3;
  Check<AskForJoinUnitsMessage>(join, "ask_for_join_units.bin", [&](auto &got) {
    ASSERT_EQ(got.units.Size(), 3);
    EXPECT_EQ(got.units[2].GetLink(), otherUnit.GetRef());
    EXPECT_EQ(got.id, 3);
  });

  MarkerCreateMessage marker;
  marker.channel = -1;
  marker.sender = unit.GetRef();
  marker.units.Add(Ref<NetworkObject>(tank.GetRef()));
  marker.marker.position = Vector3(512, 0, 1024);
  marker.marker.name = "m1";
  marker.marker.text = "Tower";
  marker.marker.markerType = 1;
  marker.marker.type = "hd_dot";
  marker.marker.colorName = "ColorRed";
  marker.marker.alpha = 0.5f;
  marker.marker.a = 2;
  marker.marker.b = 3;
  marker.marker.angle = 45;
  marker.marker.drawBorder = true;
  Check<MarkerCreateMessage>(marker, "marker_create.bin", [&](auto &got) {
    EXPECT_EQ(got.channel, -1);
    ASSERT_EQ(got.units.Size(), 1);
    EXPECT_EQ(got.units[0].GetRef(), tank.GetRef());
    EXPECT_STREQ(got.marker.colorName.Data(), "ColorRed");
    EXPECT_NEAR(got.marker.alpha, 0.5f, 1e-6f);
    EXPECT_TRUE(got.marker.drawBorder);
  });

  DeleteCommandMessage command;
  command.creator = 3;
  command.id = 4567;
  command.subgrp = subgroup.GetRef();
  Check<DeleteCommandMessage>(command, "delete_command.bin", [&](auto &got) {
    EXPECT_EQ(got.creator, 3);
    EXPECT_EQ(got.id, 4567);
    EXPECT_EQ(got.subgrp.GetLink(), subgroup.GetRef());
  });

  WaypointCreateMessage create;
  create.group = group.GetRef();
  create.index = 1;
  WaypointInfo &w = create.waypoint;
  w.position = Vector3(100.5f, 2.0f, -40.25f);
  w.placement = 5;
  w.completitionRadius = 12.5f;
  w.id = 4;
  w.housePos = 2;
  w.type = 6;
  w.combatMode = 3;
  w.speed = 2;
  w.combat = 4;
  w.timeoutMin = 10;
  w.timeoutMid = 20;
  w.timeoutMax = 30;
  w.description = "Hold";
  w.script = "wp.sqs";
  w.showWP = 0;
  w.synchronizations.Add(3);
  w.synchronizations.Add(300);
  w.effects.track = "Track05";
  w.effects.titleType = 2;
  w.effects.titleEffect = 1;
  w.effects.title = "Bridge";
  w.visible = false;
  Check<WaypointCreateMessage>(create, "waypoint_create.bin", [&](auto &got) {
    EXPECT_EQ(got.group.GetLink(), group.GetRef());
    EXPECT_EQ(got.index, 1);
    EXPECT_EQ(got.waypoint.idObject, -1);
    ASSERT_EQ(got.waypoint.synchronizations.Size(), 2);
    EXPECT_EQ(got.waypoint.synchronizations[1], 300);
    EXPECT_STREQ(got.waypoint.effects.sound.Data(), "$NONE$");
    EXPECT_STREQ(got.waypoint.effects.title.Data(), "Bridge");
    EXPECT_FALSE(got.waypoint.visible);
  });

  WaypointsCopyMessage copy;
  copy.to = group.GetRef();
  copy.from = otherGroup.GetRef();
  Check<WaypointsCopyMessage>(copy, "waypoints_copy.bin", [&](auto &got) {
    EXPECT_EQ(got.to.GetLink(), group.GetRef());
    EXPECT_EQ(got.from.GetLink(), otherGroup.GetRef());
  });

  FinishTeamSwitchMessage finish;
  finish.player = 0x01020304;
  finish.from = soldier.GetRef();
  finish.to = medic.GetRef();
  finish.respawn = true;
  finish.fromGroup = group.GetRef();
  finish.fromLeader = unit.GetRef();
  Check<FinishTeamSwitchMessage>(finish, "finish_team_switch.bin", [&](auto &got) {
    EXPECT_EQ(got.player, 0x01020304);
    EXPECT_EQ(got.to.GetLink(), medic.GetRef());
    EXPECT_EQ(got.killer.GetLink(), nullptr);
    EXPECT_EQ(got.fromLeader.GetLink(), unit.GetRef());
  });
}

TEST_F(FamilyFixtures, BackpackPayloadsEncodeAsGenerated) {
  DropBackpackMessage drop;
  drop.backpack = bag.GetRef();
  drop.pos = Vector3(1, 2, 3);
  drop.orient = QuarterTurn();
  Check<DropBackpackMessage>(drop, "drop_backpack.bin", [&](auto &got) {
    EXPECT_EQ(got.backpack.GetLink(), bag.GetRef());
    EXPECT_EQ(got.pos, Vector3(1, 2, 3));
    EXPECT_EQ(got.orient.Get(0, 2), 1.0f) << "direction x";
  });

  AssembleMessage assemble;
  assemble.weapon = tank.GetRef();
  assemble.transform = QuarterTurn();
  assemble.position = Vector3(1, 2, 3);
  Check<AssembleMessage>(assemble, "assemble.bin", [&](auto &got) {
    EXPECT_EQ(got.weapon.GetLink(), tank.GetRef());
    EXPECT_EQ(got.transform.Get(2, 0), -1.0f) << "aside z";
    EXPECT_EQ(got.position, Vector3(1, 2, 3));
  });
}

TEST(FamilyFixturesGenerator, ReproducesTheCommittedFiles) {
  testkit::ExpectGeneratorReproduces(FAMILY_FIXTURE_GENERATOR, "network_payload_families",
                                     {std::begin(FixtureFiles), std::end(FixtureFiles)});
}

} // namespace
