// The variable and damage families: every type's items against the families' tables, filled
// payloads round the wire, the defaults of decoded messages, the nested arguments of
// knowledge-base reactions, the class tests and cell locks of the damage references, deleted
// objects named by plain integers, and the archive form of the savable types.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/messages/network_message_raw.h"
#include "network/payload/families/damage_messages.h"
#include "network/payload/families/families_test_objects.h"
#include "network/payload/families/variable_messages.h"
#include "network/payload/family_test_table.h"
#include "testing/counting_landscape.h"

namespace {

using testkit::FamilyRow;
using testkit::PayloadRoundTrip;
using testkit::TestWorld;

constexpr NetworkCompression Raw = CompressNone;
constexpr NetworkCompression Unsigned = CompressUnsigned;
constexpr NetworkCompression Signed = CompressSigned;

AutoArray<uint8_t> Bytes(std::vector<uint8_t> bytes) {
  AutoArray<uint8_t> array;
  for (uint8_t byte : bytes)
    array.Add(byte);
  return array;
}

std::vector<uint8_t> Values(const AutoArray<uint8_t> &array) {
  return std::vector<uint8_t>(array.Data(), array.Data() + array.Size());
}

class VariableDamageFamilies : public testkit::FamilyTest {};

// Golden lists from the families' tables (names, data types and codings in order), and a
// round trip of a payload filled with values other than the defaults.
TEST_F(VariableDamageFamilies, ItemsAndRoundTrips) {
  const std::vector<FamilyRow> rows = {
      {10,
       {{"name", DataString, Raw}, {"value", DataBytes, Raw}},
       [&](NetworkComponent &c) {
         PublicVariableMessage sent, received;
         sent.name = "Score";
         sent.value = Bytes({6, 0, 0, 0, 'S', 'C', 'A', 'L', 'A', 'R', 0, 0, 0x80, 0x3f});
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_STREQ(received.name.Data(), "Score");
         EXPECT_EQ(Values(received.value), Values(sent.value));
       }},
      {11,
       {{"id", DataInt, Unsigned},
        {"creator", DataInt, Unsigned},
        {"name", DataString, Raw},
        {"value", DataBytes, Raw}},
       [&](NetworkComponent &c) {
         TeamMemberSetVariableMessage sent, received;
         sent.id = 70000;
         sent.creator = 5;
         sent.name = "mood";
         sent.value = Bytes({1, 2, 3});
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.id, 70000);
         EXPECT_EQ(received.creator, 5);
         EXPECT_STREQ(received.name.Data(), "mood");
         EXPECT_EQ(Values(received.value), (std::vector<uint8_t>{1, 2, 3}));
       }},
      {46,
       {{"vehicle", DataRef, Raw}, {"init", DataString, Raw}},
       [&](NetworkComponent &c) {
         VehicleInitMessage sent, received;
         sent.vehicle = LockedObjectLink(tank.GetRef());
         sent.init = "this setFuel 0";
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.vehicle.GetLink(), tank.GetRef());
         EXPECT_STREQ(received.init.Data(), "this setFuel 0");
       }},
      {128,
       {{"vehicle", DataRef, Raw}, {"target", DataRef, Raw}},
       [&](NetworkComponent &c) {
         ShowTargetMessage sent, received;
         sent.vehicle = soldier.GetRef();
         sent.target = LockedObjectLink(tank.GetRef());
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.vehicle.GetLink(), soldier.GetRef());
         EXPECT_EQ(received.target.GetLink(), tank.GetRef());
       }},
      {130,
       {{"detector", DataRef, Raw}, {"active", DataBool, Raw}},
       [&](NetworkComponent &c) {
         DetectorActivationMessage sent, received;
         sent.detector = trigger.GetRef();
         sent.active = false;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.detector.GetLink(), trigger.GetRef());
         EXPECT_FALSE(received.active);
       }},
      {185,
       {{"to", DataInt, Raw}, {"group", DataRef, Raw}, {"target", DataRef, Raw}},
       [&](NetworkComponent &c) {
         RevealTargetMessage sent, received;
         sent.to = -7;
         sent.group = group.GetRef();
         sent.target = LockedObjectLink(soldier.GetRef());
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.to, -7);
         EXPECT_EQ(received.group.GetLink(), group.GetRef());
         EXPECT_EQ(received.target.GetLink(), soldier.GetRef());
       }},
      {230,
       {{"from", DataRef, Raw},
        {"to", DataRef, Raw},
        {"topic", DataString, Raw},
        {"message", DataString, Raw},
        {"arguments", DataObjectArray, Raw}},
       [&](NetworkComponent &c) {
         KBReactMessage sent, received;
         sent.from = unit.GetRef();
         sent.to = unit.GetRef();
         sent.topic = "briefing";
         sent.message = "askDistance";
         sent.arguments.Resize(2);
         sent.arguments[0].name = "distance";
         sent.arguments[0].value = Bytes({9, 8});
         sent.arguments[1].name = "who";
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.from.GetLink(), unit.GetRef());
         EXPECT_EQ(received.to.GetLink(), unit.GetRef());
         EXPECT_STREQ(received.topic.Data(), "briefing");
         EXPECT_STREQ(received.message.Data(), "askDistance");
         ASSERT_EQ(received.arguments.Size(), 2);
         EXPECT_STREQ(received.arguments[0].name.Data(), "distance");
         EXPECT_EQ(Values(received.arguments[0].value), (std::vector<uint8_t>{9, 8}));
         EXPECT_STREQ(received.arguments[1].name.Data(), "who") << "an empty value keeps its name";
         EXPECT_EQ(received.arguments[1].value.Size(), 0);
       }},
      {231,
       {{"object", DataRef, Raw}, {"name", DataString, Raw}, {"value", DataBytes, Raw}},
       [&](NetworkComponent &c) {
         ObjectSetVariableMessage sent, received;
         sent.object = house.GetRef();
         sent.name = "owner";
         sent.value = Bytes({4, 0});
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.object.GetLink(), house.GetRef());
         EXPECT_STREQ(received.name.Data(), "owner");
         EXPECT_EQ(Values(received.value), (std::vector<uint8_t>{4, 0}));
       }},
      {235,
       {{"group", DataRef, Raw}, {"name", DataString, Raw}, {"value", DataBytes, Raw}},
       [&](NetworkComponent &c) {
         GroupSetVariableMessage sent, received;
         sent.group = group.GetRef();
         sent.name = "task";
         sent.value = Bytes({7});
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.group.GetLink(), group.GetRef());
         EXPECT_STREQ(received.name.Data(), "task");
         EXPECT_EQ(Values(received.value), (std::vector<uint8_t>{7}));
       }},
      {256,
       {{"vehicle", DataRef, Raw}, {"dir", DataVector, Raw}},
       [&](NetworkComponent &c) {
         ShowGroupDirMessage sent, received;
         sent.vehicle = soldier.GetRef();
         sent.dir = Vector3(0.6f, 0, -0.8f);
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.vehicle.GetLink(), soldier.GetRef());
         EXPECT_EQ(received.dir, Vector3(0.6f, 0, -0.8f));
       }},
      {262,
       {{"vehicle", DataRef, Raw}, {"eventNum", DataInt, Raw}, {"handlers", DataStringArray, Raw}},
       [&](NetworkComponent &c) {
         VehMPEventHandlersMessage sent, received;
         sent.vehicle = LockedObjectLink(tank.GetRef());
         sent.eventNum = 1;
         sent.handlers.Add(RefString("hint 'hit'"));
         sent.handlers.Add(RefString());
         sent.handlers.Add(RefString("x = 1"));
         received.handlers.Add(RefString("old"));
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.vehicle.GetLink(), tank.GetRef());
         EXPECT_EQ(received.eventNum, 1);
         ASSERT_EQ(received.handlers.Size(), 3);
         EXPECT_STREQ(received.handlers[0].Data(), "hint 'hit'");
         EXPECT_STREQ(received.handlers[1].Data(), "");
         EXPECT_STREQ(received.handlers[2].Data(), "x = 1");
       }},
      {263,
       {{"eventNum", DataInt, Raw}, {"pars", DataBytes, Raw}},
       [&](NetworkComponent &c) {
         VehMPEventMessage sent, received;
         sent.eventNum = 2;
         sent.pars = Bytes({5, 0, 0, 0, 'A', 'R', 'R', 'A', 'Y', 1});
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.eventNum, 2);
         EXPECT_EQ(Values(received.pars), Values(sent.pars));
       }},
      {24,
       {{"who", DataRef, Raw},
        {"owner", DataRef, Raw},
        {"modelPos", DataVector, Raw},
        {"val", DataFloat, Raw},
        {"valRange", DataFloat, Raw},
        {"ammo", DataString, Signed},
        {"originDir", DataVector, Raw}},
       [&](NetworkComponent &c) {
         AskForDamageMessage sent, received;
         sent.who = LockedObjectLink(house.GetRef());
         sent.owner = tank.GetRef();
         sent.modelPos = Vector3(1, 2, 3);
         sent.val = 0.75f;
         sent.valRange = -0.5f;
         sent.ammo = "B_556x45_Ball";
         sent.originDir = Vector3(0, -1, 0);
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.who.GetLink(), house.GetRef());
         EXPECT_EQ(received.owner.GetLink(), tank.GetRef());
         EXPECT_EQ(received.modelPos, Vector3(1, 2, 3));
         EXPECT_EQ(received.val, 0.75f);
         EXPECT_EQ(received.valRange, -0.5f);
         EXPECT_STREQ(received.ammo.Data(), "B_556x45_Ball");
         EXPECT_EQ(received.originDir, Vector3(0, -1, 0));
       }},
      {25,
       {{"who", DataRef, Raw}, {"dammage", DataFloat, Raw}},
       [&](NetworkComponent &c) {
         AskForSetDamageMessage sent, received;
         sent.who = LockedObjectLink(tank.GetRef());
         sent.dammage = 0.3f;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.who.GetLink(), tank.GetRef());
         EXPECT_EQ(received.dammage, 0.3f);
       }},
      {37,
       {{"owner", DataRef, Raw},
        {"directHit", DataRef, Raw},
        {"componentIndex", DataInt, Raw},
        {"type", DataString, Signed},
        {"pos", DataVector, Raw},
        {"surfNormal", DataVector, Raw},
        {"inSpeed", DataVector, Raw},
        {"outSpeed", DataVector, Raw},
        {"enemyDamage", DataBool, Raw},
        {"energyFactor", DataFloat, CompressUnitVarint},
        {"explosionFactor", DataFloat, CompressUnit}},
       [&](NetworkComponent &c) {
         ExplosionDamageEffectsMessage sent, received;
         sent.owner = soldier.GetRef();
         sent.directHit = LockedObjectLink(house.GetRef());
         sent.componentIndex = 12;
         sent.type = "G_40mm_HE";
         sent.pos = Vector3(100, 5, 200);
         sent.surfNormal = Vector3(0, 0, 1);
         sent.inSpeed = Vector3(0, -50, 300);
         sent.outSpeed = Vector3(0, 10, 20);
         sent.enemyDamage = true;
         sent.energyFactor = 0.5f;
         sent.explosionFactor = 0.75f;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.owner.GetLink(), soldier.GetRef());
         EXPECT_EQ(received.directHit.GetLink(), house.GetRef());
         EXPECT_EQ(received.componentIndex, 12);
         EXPECT_STREQ(received.type.Data(), "G_40mm_HE");
         EXPECT_EQ(received.pos, Vector3(100, 5, 200));
         EXPECT_EQ(received.surfNormal, Vector3(0, 0, 1));
         EXPECT_EQ(received.inSpeed, Vector3(0, -50, 300));
         EXPECT_EQ(received.outSpeed, Vector3(0, 10, 20));
         EXPECT_TRUE(received.enemyDamage);
         EXPECT_NEAR(received.energyFactor, 0.5f, 0.01f);
         EXPECT_NEAR(received.explosionFactor, 0.75f, 0.01f);
       }},
      {47,
       {{"killed", DataRef, Raw}, {"killer", DataRef, Raw}},
       [&](NetworkComponent &c) {
         VehicleDestroyedMessage sent, received;
         sent.killed = LockedObjectLink(tank.GetRef());
         sent.killer = soldier.GetRef();
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.killed.GetLink(), tank.GetRef());
         EXPECT_EQ(received.killer.GetLink(), soldier.GetRef());
       }},
      {64,
       {{"creator", DataInt, Unsigned}, {"id", DataInt, Unsigned}},
       [&](NetworkComponent &c) {
         DeleteObjectMessage sent, received;
         sent.creator = 3;
         sent.id = 10;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.creator, 3);
         EXPECT_EQ(received.id, 10);
       }},
      {117,
       {{"vehicle", DataRef, Raw}},
       [&](NetworkComponent &c) {
         AskForHideBodyMessage sent, received;
         sent.vehicle = soldier.GetRef();
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.vehicle.GetLink(), soldier.GetRef());
       }},
      {138,
       {{"mine", DataRef, Raw}, {"activate", DataBool, Raw}},
       [&](NetworkComponent &c) {
         AskForActivateMineMessage sent, received;
         sent.mine = mine.GetRef();
         sent.activate = false;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.mine.GetLink(), mine.GetRef());
         EXPECT_FALSE(received.activate);
       }},
      {139,
       {{"damaged", DataRef, Raw},
        {"killer", DataRef, Raw},
        {"damage", DataFloat, Raw},
        {"ammo", DataString, Signed}},
       [&](NetworkComponent &c) {
         VehicleDamagedMessage sent, received;
         sent.damaged = LockedObjectLink(soldier.GetRef());
         sent.killer = tank.GetRef();
         sent.damage = 0.125f;
         sent.ammo = "Sh_120_HE";
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.damaged.GetLink(), soldier.GetRef());
         EXPECT_EQ(received.killer.GetLink(), tank.GetRef());
         EXPECT_EQ(received.damage, 0.125f);
         EXPECT_STREQ(received.ammo.Data(), "Sh_120_HE");
       }},
      {141,
       {{"fireplace", DataRef, Raw}, {"fire", DataBool, Raw}},
       [&](NetworkComponent &c) {
         AskForInflameFireMessage sent, received;
         sent.fireplace = fire.GetRef();
         sent.fire = true;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.fireplace.GetLink(), fire.GetRef());
         EXPECT_TRUE(received.fire);
       }},
      {142,
       {{"vehicle", DataRef, Raw}, {"animation", DataString, Raw}, {"phase", DataFloat, Raw}},
       [&](NetworkComponent &c) {
         AskForAnimationPhaseMessage sent, received;
         sent.vehicle = LockedObjectLink(tank.GetRef());
         sent.animation = "Door_1";
         sent.phase = 0.625f;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.vehicle.GetLink(), tank.GetRef());
         EXPECT_STREQ(received.animation.Data(), "Door_1");
         EXPECT_EQ(received.phase, 0.625f);
       }},
      {146,
       {{"object", DataRef, Raw}},
       [&](NetworkComponent &c) {
         ForceDeleteObjectMessage sent, received;
         sent.object = LockedObjectLink(shell.GetRef());
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.object.GetLink(), shell.GetRef());
       }},
      {189,
       {{"who", DataRef, Raw},
        {"owner", DataRef, Raw},
        {"ammo", DataString, Signed},
        {"damage", DataFloat, Raw},
        {"hits", DataFloatArray, Raw}},
       [&](NetworkComponent &c) {
         AskForApplyDoDamageMessage sent, received;
         sent.who = LockedObjectLink(tank.GetRef());
         sent.owner = soldier.GetRef();
         sent.ammo = "M_AT";
         sent.damage = 0.9f;
         sent.hits.Add(0.5f);
         sent.hits.Add(1.0f);
         for (int i = 0; i < 5; ++i)
           received.hits.Add(7.0f);
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.who.GetLink(), tank.GetRef());
         EXPECT_EQ(received.owner.GetLink(), soldier.GetRef());
         EXPECT_STREQ(received.ammo.Data(), "M_AT");
         EXPECT_EQ(received.damage, 0.9f);
         ASSERT_EQ(received.hits.Size(), 2) << "the received array takes the message's count";
         EXPECT_EQ(received.hits[0], 0.5f);
         EXPECT_EQ(received.hits[1], 1.0f);
       }},
      {204,
       {{"object", DataRef, Raw}, {"now", DataBool, Raw}, {"immediate", DataBool, Raw}},
       [&](NetworkComponent &c) {
         StaticObjectDestructedMessage sent, received;
         sent.object = LockedObjectLink(house.GetRef());
         sent.now = true;
         sent.immediate = false;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.object.GetLink(), house.GetRef());
         EXPECT_TRUE(received.now);
         EXPECT_FALSE(received.immediate);
       }},
      {257,
       {{"who", DataRef, Raw}, {"dammage", DataFloat, Raw}},
       [&](NetworkComponent &c) {
         AskForSetMaxHitZoneDamageMessage sent, received;
         sent.who = LockedObjectLink(soldier.GetRef());
         sent.dammage = 0.4f;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.who.GetLink(), soldier.GetRef());
         EXPECT_EQ(received.dammage, 0.4f);
       }},
  };
  testkit::CheckFamilyTable(component, rows);
}

// A message decoded from a sender that left every item at its default gives the families'
// defaults, and the nested arguments name the public-variable type.
TEST_F(VariableDamageFamilies, DecodedDefaults) {
  {
    ExplosionDamageEffectsMessage payload;
    payload.componentIndex = 5;
    payload.energyFactor = 0;
    payload.explosionFactor = 0.5f;
    EXPECT_EQ(Receive(AllDefaults(37).GetRef(), payload), 0);
    EXPECT_EQ(payload.componentIndex, -1);
    EXPECT_EQ(payload.energyFactor, 1.0f);
    EXPECT_EQ(payload.explosionFactor, 0.0f);
    EXPECT_EQ(payload.surfNormal, Vector3(0, 1, 0));
    EXPECT_EQ(payload.directHit.GetLink(), nullptr);
  }
  {
    ShowGroupDirMessage payload;
    payload.dir = Vector3();
    EXPECT_EQ(Receive(AllDefaults(256).GetRef(), payload), 0);
    EXPECT_EQ(payload.dir, Vector3(0, 0, 1));
  }
  {
    AskForActivateMineMessage payload;
    payload.activate = false;
    EXPECT_EQ(Receive(AllDefaults(138).GetRef(), payload), 0);
    EXPECT_TRUE(payload.activate);
  }
  {
    StaticObjectDestructedMessage payload;
    payload.immediate = false;
    payload.now = true;
    EXPECT_EQ(Receive(AllDefaults(204).GetRef(), payload), 0);
    EXPECT_TRUE(payload.immediate);
    EXPECT_FALSE(payload.now);
  }
  {
    DetectorActivationMessage payload;
    payload.active = false;
    EXPECT_EQ(Receive(AllDefaults(130).GetRef(), payload), 0);
    EXPECT_TRUE(payload.active);
  }
  {
    KBReactMessage payload;
    payload.arguments.Resize(3);
    EXPECT_EQ(Receive(AllDefaults(230).GetRef(), payload), 0);
    EXPECT_EQ(payload.arguments.Size(), 0);
  }
  const NetworkMessageFormatBase &kb = *MessageFormats[230];
  const NetworkMessageFormatItem &arguments = kb.GetItem(kb.NItems() - 1);
  ASSERT_NE(arguments.defValue.GetNested(), nullptr);
  EXPECT_EQ(*arguments.defValue.GetNested(), PublicVariableMessage::TypeId);
}

// Arguments of a reaction: none travels as an empty array; each argument is a nested message
// of type 10; a received array is cut or grown to the message's count.
TEST_F(VariableDamageFamilies, ReactionArgumentsAreNestedVariables) {
  KBReactMessage none, received;
  received.arguments.Resize(4);
  ASSERT_TRUE(PayloadRoundTrip(component, none, received));
  EXPECT_EQ(received.arguments.Size(), 0);

  KBReactMessage sent;
  sent.arguments.Resize(3);
  sent.arguments[2].name = "last";
  Ref<NetworkMessage> message = CreateNetworkMessage(230);
  NetworkMessageContext sending(message.GetRef(), &component, true);
  ASSERT_EQ(sent.TransferMsg(sending), 0);
  const auto &kb = static_cast<const NetworkMessageKBReact &>(*message);
  ASSERT_EQ(kb.arguments.Size(), 3);
  for (int32_t i = 0; i < 3; ++i)
    EXPECT_EQ(kb.arguments[i]->GetNMType(), 10);
  EXPECT_STREQ(static_cast<const NetworkMessagePublicVariable &>(*kb.arguments[2]).name.Data(),
               "last");
  // Sending fewer arguments into the same message releases the surplus.
  Ref<NetworkMessage> surplus = kb.arguments[2];
  sent.arguments.Resize(1);
  ASSERT_EQ(sent.TransferMsg(sending), 0);
  EXPECT_EQ(kb.arguments.Size(), 1);
  EXPECT_EQ(surplus->RefCounter(), 1) << "only this test holds the cut-off argument";

  // A nested message of another type fails the argument and ends the transfer.
  Ref<NetworkMessage> wrong = CreateNetworkMessage(230);
  static_cast<NetworkMessageKBReact &>(*wrong).arguments.Add(CreateNetworkMessage(11));
  KBReactMessage refused;
  NetworkMessageContext receiving(wrong.GetRef(), &component, false);
  EXPECT_NE(refused.TransferMsg(receiving), 0);

  // So does an absent element, which a peer's presence flag may leave.
  Ref<NetworkMessage> absent = CreateNetworkMessage(230);
  auto &holes = static_cast<NetworkMessageKBReact &>(*absent).arguments;
  holes.Add(CreateNetworkMessage(10));
  holes.Add(Ref<NetworkMessage>());
  NetworkMessageContext withHole(absent.GetRef(), &component, false);
  EXPECT_NE(refused.TransferMsg(withHole), 0);

  // Decoded from the wire: two elements, the second absent.
  const uint8_t bytes[] = {0, 0, 0, 0, 0, 0, 2, 1, 0, 0, 0};
  Ref<NetworkMessage> decoded = CreateNetworkMessage(230);
  NetworkMessageRaw in(bytes, int32_t(sizeof(bytes)));
  ASSERT_TRUE(component.DecodeMessageItems(decoded.GetRef(), in, *MessageFormats[230], 230));
  ASSERT_EQ(static_cast<NetworkMessageKBReact &>(*decoded).arguments.Size(), 2);
  NetworkMessageContext fromWire(decoded.GetRef(), &component, false);
  EXPECT_NE(refused.TransferMsg(fromWire), 0);
}

// Received references keep only objects of the item's class; a locked one holds the object
// (and the cell of a static one) while the payload lives.
TEST_F(VariableDamageFamilies, ReferenceClassesAndLocks) {
  // A soldier is no fireplace, no mine and no group.
  NetworkId soldierId = soldier->GetNetworkId();
  {
    Ref<NetworkMessage> message = CreateNetworkMessage(141);
    static_cast<NetworkMessageAskForInflameFire &>(*message).fireplace = soldierId;
    AskForInflameFireMessage payload;
    payload.fireplace = fire.GetRef();
    EXPECT_EQ(Receive(message.GetRef(), payload), 0);
    EXPECT_EQ(payload.fireplace.GetLink(), nullptr);
  }
  {
    Ref<NetworkMessage> message = CreateNetworkMessage(138);
    static_cast<NetworkMessageAskForActivateMine &>(*message).mine = soldierId;
    AskForActivateMineMessage payload;
    EXPECT_EQ(Receive(message.GetRef(), payload), 0);
    EXPECT_EQ(payload.mine.GetLink(), nullptr);
  }
  {
    // 142 wants an entity: a plain object gives none, a soldier is one.
    Ref<NetworkMessage> message = CreateNetworkMessage(142);
    auto &phase = static_cast<NetworkMessageAskForAnimationPhase &>(*message);
    phase.vehicle = house->GetNetworkId();
    AskForAnimationPhaseMessage payload;
    EXPECT_EQ(Receive(message.GetRef(), payload), 0);
    EXPECT_TRUE(payload.vehicle.IsNull());
    phase.vehicle = soldierId;
    EXPECT_EQ(Receive(message.GetRef(), payload), 0);
    EXPECT_EQ(payload.vehicle.GetLink(), soldier.GetRef());
  }
  {
    // 146 takes any networked object: a turret and a group are no entities.
    NetworkObject *const others[] = {turret.GetRef(), group.GetRef()};
    for (NetworkObject *object : others) {
      Ref<NetworkMessage> message = CreateNetworkMessage(146);
      static_cast<NetworkMessageForceDeleteObject &>(*message).object = object->GetNetworkId();
      ForceDeleteObjectMessage payload;
      EXPECT_EQ(Receive(message.GetRef(), payload), 0);
      EXPECT_EQ(payload.object.GetLink(), object);
    }
  }

  // A static house named by 142: one hold on its cell while the payload lives, none after.
  using StaticEntity = testkit::CountingStaticObject<TestWorld<Entity>>;
  testkit::CountingLandscape landscape;
  StaticEntity *gate = new StaticEntity(1, 0, "gate");
  Ref<StaticEntity> holder = gate;
  gate->objectId = ObjectId::Static(7, 3, 2);
  gate->networkId = NetworkId{1, gate->objectId.Encode()};
  landscape.Add(*gate);
  component.Add(gate);
  {
    Ref<NetworkMessage> message = CreateNetworkMessage(142);
    static_cast<NetworkMessageAskForAnimationPhase &>(*message).vehicle = gate->networkId;
    AskForAnimationPhaseMessage payload;
    EXPECT_EQ(Receive(message.GetRef(), payload), 0);
    EXPECT_EQ(payload.vehicle.GetLink(), gate);
    EXPECT_EQ(landscape.Holds(gate->objectId), 1);
    EXPECT_EQ(Receive(message.GetRef(), payload), 0);
    EXPECT_EQ(landscape.Holds(gate->objectId), 1) << "received again";
  }
  EXPECT_EQ(landscape.Holds(gate->objectId), 0);
  landscape.Remove(*gate);
}

// 64 carries the deleted object's id as two integers: an id nobody knows travels unchanged and
// the component is never asked for it.
TEST_F(VariableDamageFamilies, DeletedObjectIdsAreNotResolved) {
  DeleteObjectMessage sent, received;
  sent.creator = 77;
  sent.id = 123456;
  const int32_t lookups = component.lookups;
  ASSERT_TRUE(PayloadRoundTrip(component, sent, received));
  EXPECT_EQ(received.creator, 77);
  EXPECT_EQ(received.id, 123456);
  EXPECT_EQ(component.lookups, lookups);
}

// The savable types of the two families go through their archive form and back.
TEST_F(VariableDamageFamilies, ArchivesOfSavableTypes) {
  PublicVariableMessage variable;
  variable.name = "Score";
  variable.value = Bytes({0, 200, 255});
  Ref<NetworkMessage> back = ThroughArchive(*SendInto(variable));
  PublicVariableMessage variableBack;
  EXPECT_EQ(Receive(back.GetRef(), variableBack), 0);
  EXPECT_STREQ(variableBack.name.Data(), "Score");
  EXPECT_EQ(Values(variableBack.value), (std::vector<uint8_t>{0, 200, 255}));

  VehicleInitMessage init;
  init.vehicle = LockedObjectLink(tank.GetRef());
  init.init = "this lock true";
  back = ThroughArchive(*SendInto(init));
  VehicleInitMessage initBack;
  EXPECT_EQ(Receive(back.GetRef(), initBack), 0);
  EXPECT_EQ(initBack.vehicle.GetLink(), tank.GetRef());
  EXPECT_STREQ(initBack.init.Data(), "this lock true");

  ObjectSetVariableMessage objectVariable;
  objectVariable.object = house.GetRef();
  objectVariable.name = "flag";
  objectVariable.value = Bytes({1});
  back = ThroughArchive(*SendInto(objectVariable));
  ObjectSetVariableMessage objectBack;
  EXPECT_EQ(Receive(back.GetRef(), objectBack), 0);
  EXPECT_EQ(objectBack.object.GetLink(), house.GetRef());
  EXPECT_STREQ(objectBack.name.Data(), "flag");
  EXPECT_EQ(Values(objectBack.value), (std::vector<uint8_t>{1}));

  GroupSetVariableMessage groupVariable;
  groupVariable.group = group.GetRef();
  groupVariable.name = "task";
  back = ThroughArchive(*SendInto(groupVariable));
  GroupSetVariableMessage groupBack;
  groupBack.value = Bytes({3});
  EXPECT_EQ(Receive(back.GetRef(), groupBack), 0);
  EXPECT_EQ(groupBack.group.GetLink(), group.GetRef());
  EXPECT_STREQ(groupBack.name.Data(), "task");
  EXPECT_EQ(groupBack.value.Size(), 0) << "an empty value clears the variable";

  AskForAnimationPhaseMessage phase;
  phase.vehicle = LockedObjectLink(tank.GetRef());
  phase.animation = "Hatch";
  phase.phase = 0.25f;
  back = ThroughArchive(*SendInto(phase));
  AskForAnimationPhaseMessage phaseBack;
  EXPECT_EQ(Receive(back.GetRef(), phaseBack), 0);
  EXPECT_EQ(phaseBack.vehicle.GetLink(), tank.GetRef());
  EXPECT_STREQ(phaseBack.animation.Data(), "Hatch");
  EXPECT_EQ(phaseBack.phase, 0.25f);

  // The server's kept copy of 204 has "immediate" set, and keeps it through a save.
  StaticObjectDestructedMessage destructed;
  destructed.object = LockedObjectLink(house.GetRef());
  destructed.now = false;
  destructed.immediate = false;
  Ref<NetworkMessage> kept = SendInto(destructed);
  static_cast<NetworkMessageStaticObjectDestructed &>(*kept).immediate = true;
  back = ThroughArchive(*kept);
  StaticObjectDestructedMessage destructedBack;
  destructedBack.immediate = false;
  destructedBack.now = true;
  EXPECT_EQ(Receive(back.GetRef(), destructedBack), 0);
  EXPECT_EQ(destructedBack.object.GetLink(), house.GetRef());
  EXPECT_FALSE(destructedBack.now);
  EXPECT_TRUE(destructedBack.immediate);

  // The other types of the families have no archive form, and no message of the families has an
  // error to send.
  for (int32_t type : {11, 128, 130, 185, 230, 256, 262, 263, 24,  25,
                       37, 47,  64,  117, 138, 139, 141, 146, 189, 257}) {
    SCOPED_TRACE(type);
    Ref<NetworkMessage> message = CreateNetworkMessage(type);
    Ref<NetworkMessage> earlier = CreateNetworkMessage(type);
    EXPECT_FALSE(message->CanSerialize());
    EXPECT_EQ(message->GetNMType(), type);
    EXPECT_EQ(message->CalculateError(*earlier), 0.0f);
    EXPECT_EQ(message->CalculateTimeError(*earlier, 10.0f), 0.0f);
  }
}

} // namespace
