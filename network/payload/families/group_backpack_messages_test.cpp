// The group, unit, waypoint and marker family, the backpack, assembly and flag family and the
// impulse and vision-mode requests: every type's items against the families' descriptions,
// filled payloads round the wire, the defaults a receiver reads, the class tests of the
// receiver, the nested waypoint and marker records, the chain rule of the transfer routines
// and the archive form of the savable types.
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <vector>

#include <gtest/gtest.h>

#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/payload/families/backpack_messages.h"
#include "network/payload/families/cargo_messages.h"
#include "network/payload/families/families_test_objects.h"
#include "network/payload/families/group_messages.h"
#include "network/payload/families/mission_records.h"
#include "network/payload/families/request_routines.h"
#include "network/payload/family_test_table.h"
#include "network/payload/network_transfer.h"

namespace {

using testkit::FamilyRow;
using testkit::PayloadRoundTrip;
using testkit::TestUnit;
using testkit::TestWorld;

constexpr NetworkCompression Raw = CompressNone;
constexpr NetworkCompression Unsigned = CompressUnsigned;
constexpr NetworkCompression Signed = CompressSigned;

// Bit for bit.
bool SameMatrix(const Matrix3 &a, const Matrix3 &b) {
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) {
      const float x = a.Get(row, column);
      const float y = b.Get(row, column);
      if (std::memcmp(&x, &y, sizeof x) != 0)
        return false;
    }
  return true;
}

bool SameVector(const Vector3 &a, const Vector3 &b) {
  const float first[] = {a.x, a.y, a.z};
  const float second[] = {b.x, b.y, b.z};
  return std::memcmp(first, second, sizeof first) == 0;
}

// A frame whose nine floats all differ.
Matrix3 OddMatrix() {
  Matrix3 m;
  float value = 0.125f;
  for (int row = 0; row < 3; ++row)
    for (int column = 0; column < 3; ++column) {
      m.Set(row, column, value);
      value = -value * 1.5f - 0.0625f;
    }
  return m;
}

WaypointInfo FilledWaypoint() {
  WaypointInfo waypoint;
  waypoint.position = Vector3(1200.5f, 12.25f, 3400.75f);
  waypoint.placement = 25;
  waypoint.completitionRadius = 7.5f;
  waypoint.id = 4;
  waypoint.idObject = 99;
  waypoint.housePos = 2;
  waypoint.type = 6;
  waypoint.combatMode = 3;
  waypoint.formation = 5;
  waypoint.speed = 2;
  waypoint.combat = 4;
  waypoint.timeoutMin = 10;
  waypoint.timeoutMid = 20;
  waypoint.timeoutMax = 30;
  waypoint.description = "Take the bridge";
  waypoint.expCond = "alive leader";
  waypoint.expActiv = "hint \"done\"";
  waypoint.script = "wp.sqs";
  waypoint.showWP = 0;
  waypoint.synchronizations.Add(3);
  waypoint.synchronizations.Add(17);
  waypoint.effects.condition = "daytime > 6";
  waypoint.effects.sound = "Alarm";
  waypoint.effects.voice = "v1";
  waypoint.effects.soundEnv = "rain";
  waypoint.effects.soundDet = "siren";
  waypoint.effects.track = "Track05";
  waypoint.effects.titleType = 2;
  waypoint.effects.titleEffect = 1;
  waypoint.effects.title = "Bridge";
  waypoint.visible = false;
  return waypoint;
}

void ExpectSameWaypoint(const WaypointInfo &got, const WaypointInfo &sent) {
  EXPECT_TRUE(SameVector(got.position, sent.position));
  EXPECT_EQ(got.placement, sent.placement);
  EXPECT_EQ(got.completitionRadius, sent.completitionRadius);
  const int32_t gotInts[] = {got.id,        got.idObject, got.housePos, got.type,  got.combatMode,
                             got.formation, got.speed,    got.combat,   got.showWP};
  const int32_t sentInts[] = {sent.id,    sent.idObject,   sent.housePos,
                              sent.type,  sent.combatMode, sent.formation,
                              sent.speed, sent.combat,     sent.showWP};
  EXPECT_EQ(std::vector<int32_t>(std::begin(gotInts), std::end(gotInts)),
            std::vector<int32_t>(std::begin(sentInts), std::end(sentInts)));
  EXPECT_EQ(got.timeoutMin, sent.timeoutMin);
  EXPECT_EQ(got.timeoutMid, sent.timeoutMid);
  EXPECT_EQ(got.timeoutMax, sent.timeoutMax);
  const RefString *gotTexts[] = {&got.description,   &got.expCond,           &got.expActiv,
                                 &got.script,        &got.effects.condition, &got.effects.sound,
                                 &got.effects.voice, &got.effects.soundEnv,  &got.effects.soundDet,
                                 &got.effects.track, &got.effects.title};
  const RefString *sentTexts[] = {
      &sent.description,       &sent.expCond,       &sent.expActiv,      &sent.script,
      &sent.effects.condition, &sent.effects.sound, &sent.effects.voice, &sent.effects.soundEnv,
      &sent.effects.soundDet,  &sent.effects.track, &sent.effects.title};
  for (size_t i = 0; i < std::size(gotTexts); ++i)
    EXPECT_STREQ(gotTexts[i]->Data(), sentTexts[i]->Data()) << "text " << i;
  ASSERT_EQ(got.synchronizations.Size(), sent.synchronizations.Size());
  for (int32_t i = 0; i < got.synchronizations.Size(); ++i)
    EXPECT_EQ(got.synchronizations[i], sent.synchronizations[i]);
  EXPECT_EQ(got.effects.titleType, sent.effects.titleType);
  EXPECT_EQ(got.effects.titleEffect, sent.effects.titleEffect);
  EXPECT_EQ(got.visible, sent.visible);
}

MarkerInfo FilledMarker() {
  MarkerInfo marker;
  marker.position = Vector3(512, 0, 1024);
  marker.name = "objective_1";
  marker.text = "Radio tower";
  marker.markerType = 2;
  marker.type = "hd_objective";
  marker.colorName = "ColorRed";
  marker.alpha = 0.5f;
  marker.fillName = "Border";
  marker.a = 40;
  marker.b = 25;
  marker.angle = 45;
  marker.drawBorder = true;
  return marker;
}

void ExpectSameMarker(const MarkerInfo &got, const MarkerInfo &sent) {
  EXPECT_TRUE(SameVector(got.position, sent.position));
  EXPECT_STREQ(got.name.Data(), sent.name.Data());
  EXPECT_STREQ(got.text.Data(), sent.text.Data());
  EXPECT_EQ(got.markerType, sent.markerType);
  EXPECT_STREQ(got.type.Data(), sent.type.Data());
  EXPECT_STREQ(got.colorName.Data(), sent.colorName.Data());
  // "alpha" travels in 8-bit steps of the unit range.
  EXPECT_NEAR(got.alpha, sent.alpha, 1.0f / 255);
  EXPECT_STREQ(got.fillName.Data(), sent.fillName.Data());
  EXPECT_EQ(got.a, sent.a);
  EXPECT_EQ(got.b, sent.b);
  EXPECT_EQ(got.angle, sent.angle);
  EXPECT_EQ(got.drawBorder, sent.drawBorder);
}

class GroupBackpackFamilies : public testkit::FamilyTest {
protected:
  GroupBackpackFamilies() {
    component.Add(otherGroup.GetRef());
    component.Add(subgroup.GetRef());
    component.Add(medic.GetRef());
    component.Add(bag.GetRef());
    component.Add(otherUnit.GetRef());
  }

  Ref<TestWorld<AIGroup>> otherGroup = new TestWorld<AIGroup>(5, 20, "other group");
  Ref<TestWorld<AISubgroup>> subgroup = new TestWorld<AISubgroup>(5, 21, "subgroup");
  Ref<TestWorld<Person>> medic = new TestWorld<Person>(5, 22, "medic");
  Ref<TestWorld<EntityAI>> bag = new TestWorld<EntityAI>(5, 23, "backpack");
  Ref<TestUnit> otherUnit = new TestUnit(5, 24, "other unit");
};

// The five items 227 to 229 begin with.
template <class Payload>
void FillSwitch(Payload &sent, Person *from, Person *to, EntityAI *killer) {
  sent.player = 0x01020304;
  sent.from = from;
  sent.to = to;
  sent.killer = killer;
  sent.respawn = true;
}

template <class Payload>
void ExpectSwitch(const Payload &got, Person *from, Person *to, EntityAI *killer) {
  EXPECT_EQ(got.player, 0x01020304);
  EXPECT_EQ(got.from.GetLink(), from);
  EXPECT_EQ(got.to.GetLink(), to);
  EXPECT_EQ(got.killer.GetLink(), killer);
  EXPECT_TRUE(got.respawn);
}

TEST_F(GroupBackpackFamilies, ItemsAndRoundTrips) {
  auto *self = this;
  Person *soldier = this->soldier.GetRef();
  Person *medic = this->medic.GetRef();
  AIGroup *group = this->group.GetRef();
  AIGroup *otherGroup = this->otherGroup.GetRef();
  AIUnit *unit = this->unit.GetRef();
  AIUnit *otherUnit = this->otherUnit.GetRef();
  Transport *tank = this->tank.GetRef();
  EntityAI *bag = this->bag.GetRef();
  const std::vector<testkit::GoldenItem> switchItems = {{"player", DataInt, Raw},
                                                        {"from", DataRef, Raw},
                                                        {"to", DataRef, Raw},
                                                        {"killer", DataRef, Raw},
                                                        {"respawn", DataBool, Raw}};
  auto withSwitch = [&](std::vector<testkit::GoldenItem> more) {
    std::vector<testkit::GoldenItem> items = switchItems;
    items.insert(items.end(), more.begin(), more.end());
    return items;
  };
  const std::vector<testkit::GoldenItem> waypointItems = {
      {"group", DataRef, Raw}, {"index", DataInt, Unsigned}, {"waypoint", DataObject, Raw}};
  std::vector<FamilyRow> rows = {
      {35,
       {{"join", DataRef, Raw}, {"group", DataRef, Raw}, {"silent", DataBool, Raw}},
       [=](NetworkComponent &c) {
         AskForJoinGroupMessage sent, received;
         sent.join = group;
         sent.group = otherGroup;
         sent.silent = true;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.join.GetLink(), group);
         EXPECT_EQ(received.group.GetLink(), otherGroup);
         EXPECT_TRUE(received.silent);
       }},
      {36,
       {{"join", DataRef, Raw},
        {"units", DataRefArray, Raw},
        {"silent", DataBool, Raw},
        {"id", DataInt, Signed}},
       [=](NetworkComponent &c) {
         AskForJoinUnitsMessage sent, received;
         sent.join = group;
         sent.units.Add(SoftLink<AIUnit>(unit));
         sent.units.Add(SoftLink<AIUnit>(otherUnit));
         sent.silent = true;
         sent.id = 3;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.join.GetLink(), group);
         ASSERT_EQ(received.units.Size(), 2);
         EXPECT_EQ(received.units[0].GetLink(), unit);
         EXPECT_EQ(received.units[1].GetLink(), otherUnit);
         EXPECT_TRUE(received.silent);
         EXPECT_EQ(received.id, 3);
       }},
      {48,
       {{"channel", DataInt, Signed},
        {"sender", DataRef, Raw},
        {"units", DataRefArray, Raw},
        {"marker", DataObject, Raw}},
       [=](NetworkComponent &c) {
         MarkerCreateMessage sent, received;
         sent.channel = 5;
         sent.sender = unit;
         sent.units.Add(Ref<NetworkObject>(unit));
         sent.units.Add(Ref<NetworkObject>(tank));
         sent.marker = FilledMarker();
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.channel, 5);
         EXPECT_EQ(received.sender.GetLink(), unit);
         ASSERT_EQ(received.units.Size(), 2);
         EXPECT_EQ(received.units[0].GetRef(), unit);
         EXPECT_EQ(received.units[1].GetRef(), tank);
         ExpectSameMarker(received.marker, sent.marker);
       }},
      {49,
       {{"name", DataString, Raw}},
       [](NetworkComponent &c) {
         MarkerDeleteMessage sent, received;
         sent.name = "objective_1";
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_STREQ(received.name.Data(), "objective_1");
       }},
      {65,
       {{"creator", DataInt, Unsigned}, {"id", DataInt, Unsigned}, {"subgrp", DataRef, Raw}},
       [self](NetworkComponent &c) {
         DeleteCommandMessage sent, received;
         sent.creator = 3;
         sent.id = 4567;
         sent.subgrp = self->subgroup.GetRef();
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.creator, 3);
         EXPECT_EQ(received.id, 4567);
         EXPECT_EQ(received.subgrp.GetLink(), self->subgroup.GetRef());
       }},
      {129,
       {{"group", DataRef, Raw}, {"synchronization", DataInt, Raw}, {"active", DataBool, Raw}},
       [=](NetworkComponent &c) {
         GroupSynchronizationMessage sent, received;
         sent.group = group;
         sent.synchronization = -1;
         sent.active = false;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.group.GetLink(), group);
         EXPECT_EQ(received.synchronization, -1);
         EXPECT_FALSE(received.active);
       }},
      {131,
       {{"group", DataRef, Raw},
        {"type", DataString, Raw},
        {"position", DataVector, Raw},
        {"init", DataString, Raw},
        {"skill", DataFloat, Raw},
        {"rank", DataInt, Raw}},
       [=](NetworkComponent &c) {
         AskForCreateUnitMessage sent, received;
         sent.group = group;
         sent.type = "SoldierWB";
         sent.position = Vector3(10.5f, 0.25f, -7.0f);
         sent.init = "this setDammage 0";
         sent.skill = 0.875f;
         sent.rank = 4;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.group.GetLink(), group);
         EXPECT_STREQ(received.type.Data(), "SoldierWB");
         EXPECT_TRUE(SameVector(received.position, sent.position));
         EXPECT_STREQ(received.init.Data(), "this setDammage 0");
         EXPECT_EQ(received.skill, 0.875f);
         EXPECT_EQ(received.rank, 4);
       }},
      {133,
       {{"from", DataRef, Raw}, {"to", DataRef, Raw}, {"answer", DataInt, Unsigned}},
       [=](NetworkComponent &c) {
         AskForReceiveUnitAnswerMessage sent, received;
         sent.from = unit;
         sent.to = self->subgroup.GetRef();
         sent.answer = 2;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.from.GetLink(), unit);
         EXPECT_EQ(received.to.GetLink(), self->subgroup.GetRef());
         EXPECT_EQ(received.answer, 2);
       }},
      {134,
       {{"person", DataRef, Raw},
        {"killer", DataRef, Raw},
        {"group", DataRef, Raw},
        {"from", DataInt, Raw}},
       [=](NetworkComponent &c) {
         AskForGroupRespawnMessage sent, received;
         sent.person = soldier;
         sent.killer = tank;
         sent.group = group;
         sent.from = 123456789;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.person.GetLink(), soldier);
         EXPECT_EQ(received.killer.GetLink(), tank);
         EXPECT_EQ(received.group.GetLink(), group);
         EXPECT_EQ(received.from, 123456789);
       }},
      {135,
       {{"person", DataRef, Raw},
        {"killer", DataRef, Raw},
        {"respawn", DataRef, Raw},
        {"to", DataInt, Raw}},
       [=](NetworkComponent &c) {
         GroupRespawnDoneMessage sent, received;
         sent.person = soldier;
         sent.killer = medic;
         sent.respawn = medic;
         sent.to = 123456789;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.person.GetLink(), soldier);
         EXPECT_EQ(received.killer.GetLink(), medic);
         EXPECT_EQ(received.respawn.GetLink(), medic);
         EXPECT_EQ(received.to, 123456789);
       }},
      {147,
       {{"dpnid", DataInt, Raw},
        {"roleIndex", DataInt, Raw},
        {"unit", DataRef, Raw},
        {"group", DataRef, Raw}},
       [=](NetworkComponent &c) {
         JoinIntoUnitMessage sent, received;
         sent.dpnid = 987654;
         sent.roleIndex = 7;
         sent.unit = unit;
         sent.group = group;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.dpnid, 987654);
         EXPECT_EQ(received.roleIndex, 7);
         EXPECT_EQ(received.unit.GetLink(), unit);
         EXPECT_EQ(received.group.GetLink(), group);
       }},
      {213, waypointItems,
       [=](NetworkComponent &c) {
         WaypointCreateMessage sent, received;
         sent.group = group;
         sent.index = 3;
         sent.waypoint = FilledWaypoint();
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.group.GetLink(), group);
         EXPECT_EQ(received.index, 3);
         ExpectSameWaypoint(received.waypoint, sent.waypoint);
       }},
      {214, waypointItems,
       [=](NetworkComponent &c) {
         WaypointUpdateMessage sent, received;
         sent.group = otherGroup;
         sent.index = 1;
         sent.waypoint = FilledWaypoint();
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.group.GetLink(), otherGroup);
         EXPECT_EQ(received.index, 1);
         ExpectSameWaypoint(received.waypoint, sent.waypoint);
       }},
      {215, waypointItems,
       [=](NetworkComponent &c) {
         WaypointDeleteMessage sent, received;
         sent.group = group;
         sent.index = 2;
         received.waypoint = FilledWaypoint();
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.group.GetLink(), group);
         EXPECT_EQ(received.index, 2);
         ExpectSameWaypoint(received.waypoint, WaypointInfo());
       }},
      {216,
       {{"unit", DataRef, Raw},
        {"group", DataRef, Raw},
        {"team", DataInt, Unsigned},
        {"name", DataString, Signed}},
       [=](NetworkComponent &c) {
         HCSetGroupMessage sent, received;
         sent.unit = unit;
         sent.group = group;
         sent.team = 4;
         sent.name = "Bravo";
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.unit.GetLink(), unit);
         EXPECT_EQ(received.group.GetLink(), group);
         EXPECT_EQ(received.team, 4);
         EXPECT_STREQ(received.name.Data(), "Bravo");
       }},
      {217,
       {{"unit", DataRef, Raw}, {"group", DataRef, Raw}},
       [=](NetworkComponent &c) {
         HCRemoveGroupMessage sent, received;
         sent.unit = otherUnit;
         sent.group = otherGroup;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.unit.GetLink(), otherUnit);
         EXPECT_EQ(received.group.GetLink(), otherGroup);
       }},
      {218,
       {{"unit", DataRef, Raw}},
       [=](NetworkComponent &c) {
         HCClearGroupsMessage sent, received;
         sent.unit = unit;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.unit.GetLink(), unit);
       }},
      {227, switchItems,
       [=](NetworkComponent &c) {
         AskForTeamSwitchMessage sent, received;
         FillSwitch(sent, soldier, medic, tank);
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         ExpectSwitch(received, soldier, medic, tank);
       }},
      {228, withSwitch({{"result", DataBool, Raw}}),
       [=](NetworkComponent &c) {
         TeamSwitchResultMessage sent, received;
         FillSwitch(sent, medic, soldier, nullptr);
         sent.result = false;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         ExpectSwitch(received, medic, soldier, nullptr);
         EXPECT_FALSE(received.result);
       }},
      {229, withSwitch({{"fromGroup", DataRef, Raw}, {"fromLeader", DataRef, Raw}}),
       [=](NetworkComponent &c) {
         FinishTeamSwitchMessage sent, received;
         FillSwitch(sent, soldier, medic, tank);
         sent.fromGroup = group;
         sent.fromLeader = otherUnit;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         ExpectSwitch(received, soldier, medic, tank);
         EXPECT_EQ(received.fromGroup.GetLink(), group);
         EXPECT_EQ(received.fromLeader.GetLink(), otherUnit);
       }},
      {232,
       {{"to", DataRef, Raw}, {"from", DataRef, Raw}},
       [=](NetworkComponent &c) {
         WaypointsCopyMessage sent, received;
         sent.to = group;
         sent.from = otherGroup;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.to.GetLink(), group);
         EXPECT_EQ(received.from.GetLink(), otherGroup);
       }},
      {248,
       {{"unit", DataRef, Raw}, {"group", DataRef, Raw}},
       [=](NetworkComponent &c) {
         GroupSetUnconsciousLeaderMessage sent, received;
         sent.unit = unit;
         sent.group = group;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.unit.GetLink(), unit);
         EXPECT_EQ(received.group.GetLink(), group);
       }},
      {249,
       {{"unit", DataRef, Raw}, {"group", DataRef, Raw}},
       [=](NetworkComponent &c) {
         GroupSelectLeaderMessage sent, received;
         sent.unit = otherUnit;
         sent.group = otherGroup;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.unit.GetLink(), otherUnit);
         EXPECT_EQ(received.group.GetLink(), otherGroup);
       }},
      {261,
       {{"vehicle", DataRef, Raw}, {"side", DataInt, Signed}},
       [=](NetworkComponent &c) {
         AskForChangeSideMessage sent, received;
         sent.vehicle = tank;
         sent.side = -2;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.vehicle.GetLink(), tank);
         EXPECT_EQ(received.side, -2);
       }},
      {50,
       {{"owner", DataRef, Raw}, {"carrier", DataRef, Raw}},
       [=](NetworkComponent &c) {
         SetFlagOwnerMessage sent, received;
         sent.owner = soldier;
         sent.carrier = bag;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.owner.GetLink(), soldier);
         EXPECT_EQ(received.carrier.GetLink(), bag);
       }},
      {51,
       {{"owner", DataRef, Raw}, {"carrier", DataRef, Raw}},
       [=](NetworkComponent &c) {
         SetFlagCarrierMessage sent, received;
         sent.owner = medic;
         sent.carrier = tank;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.owner.GetLink(), medic);
         EXPECT_EQ(received.carrier.GetLink(), tank);
       }},
      {163,
       {{"flag", DataRef, Raw}},
       [=](NetworkComponent &c) {
         CancelTakeFlagMessage sent, received;
         sent.flag = bag;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.flag.GetLink(), bag);
       }},
      {251,
       {{"backpack", DataRef, Raw}, {"pos", DataVector, Raw}, {"orient", DataMatrix, Raw}},
       [=](NetworkComponent &c) {
         DropBackpackMessage sent, received;
         sent.backpack = bag;
         sent.pos = Vector3(-3.5f, 120.25f, 7e5f);
         sent.orient = OddMatrix();
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.backpack.GetLink(), bag);
         EXPECT_TRUE(SameVector(received.pos, sent.pos));
         EXPECT_TRUE(SameMatrix(received.orient, sent.orient));
       }},
      {253,
       {{"backpack", DataRef, Raw}, {"soldier", DataRef, Raw}},
       [=](NetworkComponent &c) {
         TakeBackpackMessage sent, received;
         sent.backpack = bag;
         sent.soldier = medic;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.backpack.GetLink(), bag);
         EXPECT_EQ(received.soldier.GetLink(), medic);
       }},
      {254,
       {{"weapon", DataRef, Raw}, {"transform", DataMatrix, Raw}, {"position", DataVector, Raw}},
       [=](NetworkComponent &c) {
         // All twelve floats bit for bit.
         AssembleMessage sent, received;
         sent.weapon = tank;
         sent.transform = OddMatrix();
         sent.position = Vector3(1e-3f, -0.0f, 33333.3f);
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.weapon.GetLink(), tank);
         EXPECT_TRUE(SameMatrix(received.transform, sent.transform));
         EXPECT_TRUE(SameVector(received.position, sent.position));
         EXPECT_TRUE(std::signbit(received.position.y));
       }},
      {255,
       {{"weapon", DataRef, Raw}, {"backpack", DataRef, Raw}},
       [=](NetworkComponent &c) {
         DisAssembleMessage sent, received;
         sent.weapon = tank;
         sent.backpack = bag;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.weapon.GetLink(), tank);
         EXPECT_EQ(received.backpack.GetLink(), bag);
       }},
      {32,
       {{"vehicle", DataRef, Raw}, {"force", DataVector, Raw}, {"torque", DataVector, Raw}},
       [=](NetworkComponent &c) {
         AskForAddImpulseMessage sent, received;
         sent.vehicle = tank;
         sent.force = Vector3(0, 9810.5f, -12.75f);
         sent.torque = Vector3(0.5f, -0.25f, 1e-4f);
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.vehicle.GetLink(), tank);
         EXPECT_TRUE(SameVector(received.force, sent.force));
         EXPECT_TRUE(SameVector(received.torque, sent.torque));
       }},
      {258,
       {{"vehicle", DataRef, Raw}, {"enable", DataBool, Raw}},
       [=](NetworkComponent &c) {
         AskForEnableVModeMessage sent, received;
         sent.vehicle = tank;
         sent.enable = false;
         received.enable = true;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.vehicle.GetLink(), tank);
         EXPECT_FALSE(received.enable);
       }},
  };
  testkit::CheckFamilyTable(component, rows);
}

// What a receiver reads from a message that carries every item at its default.
TEST_F(GroupBackpackFamilies, DefaultsOfADecodedMessage) {
  {
    AskForJoinUnitsMessage payload;
    payload.id = 5;
    ASSERT_EQ(Receive(AllDefaults(36).GetRef(), payload), 0);
    EXPECT_EQ(payload.id, -1);
    EXPECT_EQ(payload.units.Size(), 0);
  }
  {
    GroupSynchronizationMessage payload;
    payload.active = false;
    ASSERT_EQ(Receive(AllDefaults(129).GetRef(), payload), 0);
    EXPECT_TRUE(payload.active);
  }
  {
    AskForCreateUnitMessage payload;
    ASSERT_EQ(Receive(AllDefaults(131).GetRef(), payload), 0);
    EXPECT_EQ(payload.skill, 0.5f);
  }
  {
    JoinIntoUnitMessage payload;
    ASSERT_EQ(Receive(AllDefaults(147).GetRef(), payload), 0);
    EXPECT_EQ(payload.roleIndex, -1);
  }
  {
    TeamSwitchResultMessage payload;
    payload.result = false;
    ASSERT_EQ(Receive(AllDefaults(228).GetRef(), payload), 0);
    EXPECT_TRUE(payload.result);
  }
  {
    DropBackpackMessage payload;
    payload.pos = Vector3(1, 2, 3);
    payload.orient = OddMatrix();
    ASSERT_EQ(Receive(AllDefaults(251).GetRef(), payload), 0);
    EXPECT_TRUE(SameVector(payload.pos, Vector3()));
    EXPECT_TRUE(SameMatrix(payload.orient, Matrix3Identity));
  }
  {
    AssembleMessage payload;
    payload.transform = OddMatrix();
    ASSERT_EQ(Receive(AllDefaults(254).GetRef(), payload), 0);
    EXPECT_TRUE(SameMatrix(payload.transform, Matrix3Identity));
  }
  {
    AskForEnableVModeMessage payload;
    payload.enable = false;
    ASSERT_EQ(Receive(AllDefaults(258).GetRef(), payload), 0);
    EXPECT_TRUE(payload.enable);
  }
  // The records built empty hold their formats' defaults: a 215 sends a complete default
  // waypoint.
  {
    WaypointInfo fromDefaults = FilledWaypoint();
    ASSERT_EQ(Receive(AllDefaults(83).GetRef(), fromDefaults), 0);
    ASSERT_EQ(Receive(AllDefaults(178).GetRef(), fromDefaults.effects), 0);
    ExpectSameWaypoint(WaypointInfo(), fromDefaults);
    MarkerInfo marker = FilledMarker();
    ASSERT_EQ(Receive(AllDefaults(177).GetRef(), marker), 0);
    ExpectSameMarker(MarkerInfo(), marker);
  }
}

// Receivers keep only objects of the classes they act on.
TEST_F(GroupBackpackFamilies, ReceivedReferencesAreTestedForTheirClass) {
  {
    SCOPED_TRACE("253 soldier naming a vehicle");
    Ref<NetworkMessageTakeBackpack> message = new NetworkMessageTakeBackpack;
    message->backpack = bag->GetNetworkId();
    message->soldier = tank->GetNetworkId();
    TakeBackpackMessage payload;
    ASSERT_EQ(Receive(message.GetRef(), payload), 0);
    EXPECT_EQ(payload.backpack.GetLink(), bag.GetRef());
    EXPECT_EQ(payload.soldier.GetLink(), nullptr);
  }
  const NetworkId unknown{9, 999};
  {
    SCOPED_TRACE("36 units of mixed classes");
    Ref<NetworkMessageAskForJoinUnits> message = new NetworkMessageAskForJoinUnits;
    message->join = group->GetNetworkId();
    for (NetworkObject *object : std::initializer_list<NetworkObject *>{
             unit.GetRef(), tank.GetRef(), group.GetRef(), otherUnit.GetRef()})
      message->units.Add(object->GetNetworkId());
    message->units.Add(unknown);
    message->units.Add(NetworkId());
    AskForJoinUnitsMessage payload;
    ASSERT_EQ(Receive(message.GetRef(), payload), 0);
    ASSERT_EQ(payload.units.Size(), 6);
    const AIUnit *expected[] = {unit.GetRef(),      nullptr, nullptr,
                                otherUnit.GetRef(), nullptr, nullptr};
    for (int32_t i = 0; i < 6; ++i)
      EXPECT_EQ(payload.units[i].GetLink(), expected[i]) << "element " << i;
  }
  {
    SCOPED_TRACE("48 units of any class");
    MarkerCreateMessage sent;
    sent.marker = FilledMarker();
    Ref<NetworkMessage> message = SendInto(sent);
    auto &units = static_cast<NetworkMessageMarkerCreate &>(*message).units;
    for (NetworkObject *object : std::initializer_list<NetworkObject *>{
             unit.GetRef(), tank.GetRef(), group.GetRef(), house.GetRef()})
      units.Add(object->GetNetworkId());
    units.Add(unknown);
    MarkerCreateMessage payload;
    ASSERT_EQ(Receive(message.GetRef(), payload), 0);
    ASSERT_EQ(payload.units.Size(), 5);
    const NetworkObject *expected[] = {unit.GetRef(), tank.GetRef(), group.GetRef(), house.GetRef(),
                                       nullptr};
    for (int32_t i = 0; i < 5; ++i)
      EXPECT_EQ(payload.units[i].GetRef(), expected[i]) << "element " << i;
  }
  {
    SCOPED_TRACE("51 carries 50's items in a message of its own type");
    SetFlagCarrierMessage carrier;
    carrier.owner = soldier.GetRef();
    Ref<NetworkMessage> message = SendInto(carrier);
    EXPECT_EQ(message->GetNMType(), 51);
    SetFlagOwnerMessage owner;
    EXPECT_EQ(Receive(message.GetRef(), owner), -1) << "an owner payload reads only type 50";
    SetFlagCarrierMessage back;
    ASSERT_EQ(Receive(message.GetRef(), back), 0);
    EXPECT_EQ(back.owner.GetLink(), soldier.GetRef());
  }
}

// 65 names the command by two plain integers: nothing is looked up for them.
TEST_F(GroupBackpackFamilies, DeleteCommandCarriesItsIdAsIntegers) {
  DeleteCommandMessage sent, received;
  sent.creator = 77;
  sent.id = 555;
  const int32_t before = component.lookups;
  ASSERT_TRUE(PayloadRoundTrip(component, sent, received));
  EXPECT_EQ(component.lookups, before);
  EXPECT_EQ(received.creator, 77);
  EXPECT_EQ(received.id, 555);
  EXPECT_EQ(received.subgrp.GetLink(), nullptr);
}

int32_t FailingReference(const NetworkMessageContext &, NetworkId &, SoftLink<EntityAI> &) {
  return 2;
}

int32_t PassingReference(const NetworkMessageContext &context, NetworkId &messageMember,
                         SoftLink<EntityAI> &payloadMember) {
  TransferRef(context, messageMember, payloadMember);
  return TransferResult::Passed;
}

// The chain rule of the written-out routines, and the nested waypoint of 213.
TEST_F(GroupBackpackFamilies, TransferRoutinesFollowTheChainRule) {
  {
    SCOPED_TRACE("impulse written and read back");
    AskForAddImpulseMessage sent, received;
    sent.vehicle = tank.GetRef();
    sent.force = Vector3(1.5f, -2.25f, 3.125f);
    sent.torque = Vector3(-0.5f, 0.75f, 8.0f);
    Ref<NetworkMessage> message = SendInto(sent);
    ASSERT_EQ(Receive(message.GetRef(), received), 0);
    EXPECT_EQ(received.vehicle.GetLink(), tank.GetRef());
    EXPECT_TRUE(SameVector(received.force, sent.force));
    EXPECT_TRUE(SameVector(received.torque, sent.torque));
  }
  {
    SCOPED_TRACE("a failing weapon reference stops before the backpack");
    DisAssembleMessage payload;
    payload.weapon = tank.GetRef();
    payload.backpack = bag.GetRef();
    Ref<NetworkMessageDisAssemble> message = new NetworkMessageDisAssemble;
    NetworkMessageContext sending(message.GetRef(), &component, true);
    EXPECT_EQ(payload.TransferMsgWith(sending, &FailingReference), 2);
    EXPECT_EQ(message->backpack.creator, 0) << "the backpack is not transferred";
    EXPECT_EQ(payload.TransferMsgWith(sending, &PassingReference), 0) << "1 counts as success";
    EXPECT_EQ(message->backpack.id, bag->GetNetworkId().id);
    DisAssembleMessage received;
    received.backpack = medic.GetRef();
    NetworkMessageContext receiving(message.GetRef(), &component, false);
    EXPECT_EQ(received.TransferMsgWith(receiving, &FailingReference), 2);
    EXPECT_EQ(received.backpack.GetLink(), medic.GetRef()) << "left as it was";
  }
  {
    SCOPED_TRACE("213 written twice");
    WaypointCreateMessage payload;
    payload.group = group.GetRef();
    payload.waypoint = FilledWaypoint();
    Ref<NetworkMessageWaypointCreate> message = new NetworkMessageWaypointCreate;
    NetworkMessageContext sending(message.GetRef(), &component, true);
    ASSERT_EQ(payload.TransferMsg(sending), 0);
    Ref<NetworkMessage> first = message->waypoint;
    ASSERT_TRUE(first.NotNull());
    EXPECT_EQ(first->GetNMType(), 83);
    EXPECT_EQ(first->RefCounter(), 2);
    ASSERT_EQ(payload.TransferMsg(sending), 0);
    EXPECT_NE(message->waypoint.GetRef(), first.GetRef());
    EXPECT_EQ(first->RefCounter(), 1) << "the first nested message is released";
    auto &nested = static_cast<NetworkMessageWaypoint &>(*message->waypoint);
    EXPECT_STREQ(nested.description.Data(), "Take the bridge");
    ASSERT_TRUE(nested.effects.NotNull());
    EXPECT_EQ(nested.effects->GetNMType(), 178);
  }
}

// The savable types through the archive form of a saved game: payload, message, archive text,
// message, payload.
TEST_F(GroupBackpackFamilies, SavableTypesRoundTripThroughArchives) {
  auto through = [&](NetworkSimpleObject &sent, NetworkSimpleObject &received) {
    Ref<NetworkMessage> message = SendInto(sent);
    Ref<NetworkMessage> back = ThroughArchive(*message);
    ASSERT_TRUE(back.NotNull());
    EXPECT_EQ(Receive(back.GetRef(), received), 0);
  };
  {
    SCOPED_TRACE("213-215");
    WaypointCreateMessage create, createBack;
    create.group = group.GetRef();
    create.index = 6;
    create.waypoint = FilledWaypoint();
    through(create, createBack);
    EXPECT_EQ(createBack.group.GetLink(), group.GetRef());
    EXPECT_EQ(createBack.index, 6);
    ExpectSameWaypoint(createBack.waypoint, create.waypoint);
    WaypointUpdateMessage update, updateBack;
    update.index = 1;
    update.waypoint = FilledWaypoint();
    through(update, updateBack);
    ExpectSameWaypoint(updateBack.waypoint, update.waypoint);
    WaypointDeleteMessage erase, eraseBack;
    erase.group = otherGroup.GetRef();
    erase.index = 2;
    through(erase, eraseBack);
    EXPECT_EQ(eraseBack.group.GetLink(), otherGroup.GetRef());
    EXPECT_EQ(eraseBack.index, 2);
  }
  {
    SCOPED_TRACE("216-218, 232, 248, 249");
    HCSetGroupMessage set, setBack;
    set.unit = unit.GetRef();
    set.group = group.GetRef();
    set.team = 3;
    set.name = "Charlie";
    through(set, setBack);
    EXPECT_EQ(setBack.unit.GetLink(), unit.GetRef());
    EXPECT_EQ(setBack.group.GetLink(), group.GetRef());
    EXPECT_EQ(setBack.team, 3);
    EXPECT_STREQ(setBack.name.Data(), "Charlie");
    HCRemoveGroupMessage remove, removeBack;
    remove.unit = otherUnit.GetRef();
    remove.group = otherGroup.GetRef();
    through(remove, removeBack);
    EXPECT_EQ(removeBack.unit.GetLink(), otherUnit.GetRef());
    EXPECT_EQ(removeBack.group.GetLink(), otherGroup.GetRef());
    HCClearGroupsMessage clear, clearBack;
    clear.unit = unit.GetRef();
    through(clear, clearBack);
    EXPECT_EQ(clearBack.unit.GetLink(), unit.GetRef());
    WaypointsCopyMessage copy, copyBack;
    copy.to = group.GetRef();
    copy.from = otherGroup.GetRef();
    through(copy, copyBack);
    EXPECT_EQ(copyBack.to.GetLink(), group.GetRef());
    EXPECT_EQ(copyBack.from.GetLink(), otherGroup.GetRef());
    GroupSetUnconsciousLeaderMessage unconscious, unconsciousBack;
    unconscious.unit = otherUnit.GetRef();
    unconscious.group = group.GetRef();
    through(unconscious, unconsciousBack);
    EXPECT_EQ(unconsciousBack.unit.GetLink(), otherUnit.GetRef());
    EXPECT_EQ(unconsciousBack.group.GetLink(), group.GetRef());
    GroupSelectLeaderMessage leader, leaderBack;
    leader.unit = unit.GetRef();
    leader.group = otherGroup.GetRef();
    through(leader, leaderBack);
    EXPECT_EQ(leaderBack.unit.GetLink(), unit.GetRef());
    EXPECT_EQ(leaderBack.group.GetLink(), otherGroup.GetRef());
  }
  {
    SCOPED_TRACE("251, 253-255");
    DropBackpackMessage drop, dropBack;
    drop.backpack = bag.GetRef();
    drop.pos = Vector3(5, 6, 7);
    drop.orient = OddMatrix();
    through(drop, dropBack);
    EXPECT_EQ(dropBack.backpack.GetLink(), bag.GetRef());
    EXPECT_TRUE(SameVector(dropBack.pos, drop.pos));
    EXPECT_TRUE(SameMatrix(dropBack.orient, drop.orient));
    TakeBackpackMessage take, takeBack;
    take.backpack = bag.GetRef();
    take.soldier = soldier.GetRef();
    through(take, takeBack);
    EXPECT_EQ(takeBack.backpack.GetLink(), bag.GetRef());
    EXPECT_EQ(takeBack.soldier.GetLink(), soldier.GetRef());
    AssembleMessage assemble, assembleBack;
    assemble.weapon = tank.GetRef();
    assemble.transform = OddMatrix();
    assemble.position = Vector3(-1, 0.5f, 2);
    through(assemble, assembleBack);
    EXPECT_EQ(assembleBack.weapon.GetLink(), tank.GetRef());
    EXPECT_TRUE(SameMatrix(assembleBack.transform, assemble.transform));
    EXPECT_TRUE(SameVector(assembleBack.position, assemble.position));
    DisAssembleMessage pack, packBack;
    pack.weapon = tank.GetRef();
    pack.backpack = bag.GetRef();
    through(pack, packBack);
    EXPECT_EQ(packBack.weapon.GetLink(), tank.GetRef());
    EXPECT_EQ(packBack.backpack.GetLink(), bag.GetRef());
  }
  {
    SCOPED_TRACE("40-45, 264-266");
    AddWeaponCargoMessage addWeapon, addWeaponBack;
    addWeapon.vehicle = LockedObjectLink(tank.GetRef());
    addWeapon.weapon = "M16A2";
    through(addWeapon, addWeaponBack);
    EXPECT_EQ(addWeaponBack.vehicle.GetLink(), tank.GetRef());
    EXPECT_STREQ(addWeaponBack.weapon.Data(), "M16A2");
    RemoveWeaponCargoMessage removeWeapon, removeWeaponBack;
    removeWeapon.vehicle = LockedObjectLink(bag.GetRef());
    removeWeapon.weapon = "AK74";
    through(removeWeapon, removeWeaponBack);
    EXPECT_EQ(removeWeaponBack.vehicle.GetLink(), bag.GetRef());
    EXPECT_STREQ(removeWeaponBack.weapon.Data(), "AK74");
    AddMagazineCargoMessage addMagazine, addMagazineBack;
    addMagazine.vehicle = LockedObjectLink(tank.GetRef());
    through(addMagazine, addMagazineBack);
    EXPECT_EQ(addMagazineBack.vehicle.GetLink(), tank.GetRef());
    EXPECT_TRUE(addMagazineBack.magazine.IsNull());
    AddBackpackCargoMessage addBackpack, addBackpackBack;
    addBackpack.vehicle = LockedObjectLink(tank.GetRef());
    addBackpack.backpack = LockedObjectLink(bag.GetRef());
    through(addBackpack, addBackpackBack);
    EXPECT_EQ(addBackpackBack.backpack.GetLink(), bag.GetRef());
    RemoveBackpackCargoMessage removeBackpack, removeBackpackBack;
    removeBackpack.vehicle = LockedObjectLink(tank.GetRef());
    removeBackpack.backpack = LockedObjectLink(bag.GetRef());
    through(removeBackpack, removeBackpackBack);
    EXPECT_EQ(removeBackpackBack.vehicle.GetLink(), tank.GetRef());
    EXPECT_EQ(removeBackpackBack.backpack.GetLink(), bag.GetRef());
    RemoveMagazineCargoMessage removeMagazine, removeMagazineBack;
    removeMagazine.vehicle = LockedObjectLink(tank.GetRef());
    removeMagazine.type = "30Rnd_556x45";
    removeMagazine.ammo = 12;
    through(removeMagazine, removeMagazineBack);
    EXPECT_STREQ(removeMagazineBack.type.Data(), "30Rnd_556x45");
    EXPECT_EQ(removeMagazineBack.ammo, 12);
    ClearWeaponCargoMessage clearWeapons, clearWeaponsBack;
    clearWeapons.vehicle = LockedObjectLink(tank.GetRef());
    through(clearWeapons, clearWeaponsBack);
    EXPECT_EQ(clearWeaponsBack.vehicle.GetLink(), tank.GetRef());
    ClearMagazineCargoMessage clearMagazines, clearMagazinesBack;
    clearMagazines.vehicle = LockedObjectLink(bag.GetRef());
    through(clearMagazines, clearMagazinesBack);
    EXPECT_EQ(clearMagazinesBack.vehicle.GetLink(), bag.GetRef());
    ClearBackpackCargoMessage clearBackpacks, clearBackpacksBack;
    clearBackpacks.vehicle = LockedObjectLink(tank.GetRef());
    through(clearBackpacks, clearBackpacksBack);
    EXPECT_EQ(clearBackpacksBack.vehicle.GetLink(), tank.GetRef());
  }
}

} // namespace
