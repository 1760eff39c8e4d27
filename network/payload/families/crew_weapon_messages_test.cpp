// The crew and weapon families: every type's items against the families' tables, filled
// payloads round the wire, the defaults of decoded messages (the unsigned cargo index that
// carries -1), the class tests of received references, the weapons record of an update, which
// the weapons-state transfer fills, an update that has no vehicle to send, and the archive form
// of the airport side.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "network/component/network_component.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/payload/families/crew_messages.h"
#include "network/payload/families/families_test_objects.h"
#include "network/payload/families/family_transfer.h"
#include "network/payload/families/weapon_messages.h"
#include "network/payload/families/weapons_state_transfer.h"
#include "network/payload/family_test_table.h"

namespace {

using testkit::FamilyRow;
using testkit::LogChannel;
using testkit::PayloadRoundTrip;
using testkit::TestWorld;

constexpr NetworkCompression Raw = CompressNone;
constexpr NetworkCompression Unsigned = CompressUnsigned;
constexpr NetworkCompression Signed = CompressSigned;

Matrix3 Turned() {
  Matrix3 m;
  m.SetDirection(Vector3(1, 0, 0));
  m.SetUp(Vector3(0, 1, 0));
  m.SetAside(Vector3(0, 0, -1));
  return m;
}

// What the installed weapons-state transfer saw at its last call, and what it answers.
struct WeaponsCall {
  int32_t calls = 0;
  WeaponsContext weapons;
  NetworkMessage *message = nullptr;
  bool sending = false;
  bool guaranteed = false;
  int32_t answer = 0;
};
WeaponsCall GWeaponsCall;

int32_t RecordWeapons(WeaponsContext &weapons, NetworkMessageContext &context) {
  ++GWeaponsCall.calls;
  GWeaponsCall.weapons = weapons;
  GWeaponsCall.message = context.message;
  GWeaponsCall.sending = context.sending;
  GWeaponsCall.guaranteed = context.guaranteed;
  return GWeaponsCall.answer;
}

class CrewWeaponFamilies : public testkit::FamilyTest {
protected:
  CrewWeaponFamilies() {
    GWeaponsCall = WeaponsCall();
    SetWeaponsStateTransfer(&RecordWeapons);
  }
  ~CrewWeaponFamilies() override { SetWeaponsStateTransfer(nullptr); }
};

TEST_F(CrewWeaponFamilies, ItemsAndRoundTrips) {
  const std::vector<FamilyRow> rows = {
      {19,
       {{"person", DataRef, Raw}, {"unit", DataRef, Raw}},
       [&](NetworkComponent &c) {
         AttachPersonMessage sent, received;
         sent.person = soldier.GetRef();
         sent.unit = unit.GetRef();
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.person.GetLink(), soldier.GetRef());
         EXPECT_EQ(received.unit.GetLink(), unit.GetRef());
       }},
      {26,
       {{"soldier", DataRef, Raw},
        {"vehicle", DataRef, Raw},
        {"position", DataInt, Unsigned},
        {"turret", DataRef, Raw},
        {"cargoIndex", DataInt, Unsigned}},
       [&](NetworkComponent &c) {
         AskForGetInMessage sent, received;
         sent.soldier = soldier.GetRef();
         sent.vehicle = tank.GetRef();
         sent.position = 5;
         sent.turret = turret.GetRef();
         sent.cargoIndex = 3;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.soldier.GetLink(), soldier.GetRef());
         EXPECT_EQ(received.vehicle.GetLink(), tank.GetRef());
         EXPECT_EQ(received.position, 5);
         EXPECT_EQ(received.turret.GetLink(), turret.GetRef());
         EXPECT_EQ(received.cargoIndex, 3);
       }},
      {27,
       {{"soldier", DataRef, Raw},
        {"vehicle", DataRef, Raw},
        {"turret", DataRef, Raw},
        {"parachute", DataBool, Raw},
        {"eject", DataBool, Raw}},
       [&](NetworkComponent &c) {
         AskForGetOutMessage sent, received;
         sent.soldier = soldier.GetRef();
         sent.vehicle = tank.GetRef();
         sent.turret = turret.GetRef();
         sent.parachute = true;
         sent.eject = true;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.soldier.GetLink(), soldier.GetRef());
         EXPECT_EQ(received.vehicle.GetLink(), tank.GetRef());
         EXPECT_EQ(received.turret.GetLink(), turret.GetRef());
         EXPECT_TRUE(received.parachute);
         EXPECT_TRUE(received.eject);
       }},
      {28,
       {{"vehicle", DataRef, Raw}, {"unit", DataRef, Raw}},
       [&](NetworkComponent &c) {
         AskWaitForGetOutMessage sent, received;
         sent.vehicle = tank.GetRef();
         sent.unit = unit.GetRef();
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.vehicle.GetLink(), tank.GetRef());
         EXPECT_EQ(received.unit.GetLink(), unit.GetRef());
       }},
      {29,
       {{"soldier", DataRef, Raw},
        {"vehicle", DataRef, Raw},
        {"type", DataInt, Unsigned},
        {"turret", DataRef, Raw},
        {"cargoIndex", DataInt, Signed}},
       [&](NetworkComponent &c) {
         AskForChangePositionMessage sent, received;
         sent.soldier = soldier.GetRef();
         sent.vehicle = tank.GetRef();
         sent.type = 41;
         sent.turret = turret.GetRef();
         sent.cargoIndex = -2;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.soldier.GetLink(), soldier.GetRef());
         EXPECT_EQ(received.vehicle.GetLink(), tank.GetRef());
         EXPECT_EQ(received.type, 41);
         EXPECT_EQ(received.turret.GetLink(), turret.GetRef());
         EXPECT_EQ(received.cargoIndex, -2);
       }},
      {33,
       {{"vehicle", DataRef, Raw}, {"pos", DataVector, Raw}},
       [&](NetworkComponent &c) {
         AskForMoveVectorMessage sent, received;
         sent.vehicle = house.GetRef();
         sent.pos = Vector3(10, 20, 30);
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.vehicle.GetLink(), house.GetRef());
         EXPECT_EQ(received.pos, Vector3(10, 20, 30));
       }},
      {34,
       {{"vehicle", DataRef, Raw}, {"pos", DataVector, Raw}, {"orient", DataMatrix, Raw}},
       [&](NetworkComponent &c) {
         AskForMoveMatrixMessage sent, received;
         sent.vehicle = tank.GetRef();
         sent.pos = Vector3(-1, 0, 4);
         sent.orient = Turned();
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.vehicle.GetLink(), tank.GetRef());
         EXPECT_EQ(received.pos, Vector3(-1, 0, 4));
         EXPECT_EQ(received.orient, Turned());
       }},
      {61,
       {{"creator", DataInt, Unsigned},
        {"id", DataInt, Unsigned},
        {"owner", DataInt, Raw},
        {"disconnected", DataBool, Raw}},
       [&](NetworkComponent &c) {
         ChangeOwnerMessage sent, received;
         sent.creator = 7;
         sent.id = 99;
         sent.owner = 0x12345678;
         sent.disconnected = true;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.creator, 7);
         EXPECT_EQ(received.id, 99);
         EXPECT_EQ(received.owner, 0x12345678);
         EXPECT_TRUE(received.disconnected);
       }},
      {132,
       {{"vehicle", DataRef, Raw}},
       [&](NetworkComponent &c) {
         AskForDeleteVehicleMessage sent, received;
         sent.vehicle = shell.GetRef();
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.vehicle.GetLink(), shell.GetRef());
       }},
      {221,
       {{"unit", DataRef, Raw}, {"flag", DataBool, Raw}},
       [&](NetworkComponent &c) {
         AskForOrderGetInMessage sent, received;
         sent.unit = unit.GetRef();
         sent.flag = true;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.unit.GetLink(), unit.GetRef());
         EXPECT_TRUE(received.flag);
       }},
      {222,
       {{"unit", DataRef, Raw}, {"flag", DataBool, Raw}},
       [&](NetworkComponent &c) {
         AskForAllowGetInMessage sent, received;
         sent.unit = unit.GetRef();
         sent.flag = true;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.unit.GetLink(), unit.GetRef());
         EXPECT_TRUE(received.flag);
       }},
      {223,
       {{"airportId", DataInt, Signed}, {"side", DataInt, Signed}},
       [&](NetworkComponent &c) {
         AskForAirportSetSideMessage sent, received;
         sent.airportId = -3;
         sent.side = 2;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.airportId, -3);
         EXPECT_EQ(received.side, 2);
       }},
      {233,
       {{"obj", DataRef, Raw},
        {"attachTo", DataRef, Raw},
        {"memIndex", DataInt, Raw},
        {"pos", DataVector, Raw},
        {"flags", DataInt, Raw}},
       [&](NetworkComponent &c) {
         AttachObjectMessage sent, received;
         sent.obj = house.GetRef();
         sent.attachTo = tank.GetRef();
         sent.memIndex = 4;
         sent.pos = Vector3(0, 1.5f, -2);
         sent.flags = 0x11;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.obj.GetLink(), house.GetRef());
         EXPECT_EQ(received.attachTo.GetLink(), tank.GetRef());
         EXPECT_EQ(received.memIndex, 4);
         EXPECT_EQ(received.pos, Vector3(0, 1.5f, -2));
         EXPECT_EQ(received.flags, 0x11);
       }},
      {234,
       {{"obj", DataRef, Raw}},
       [&](NetworkComponent &c) {
         DetachObjectMessage sent, received;
         sent.obj = house.GetRef();
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.obj.GetLink(), house.GetRef());
       }},
      {269,
       {{"whom", DataRef, Raw}, {"who", DataRef, Raw}},
       [&](NetworkComponent &c) {
         AskRemoteControlledMessage sent, received;
         sent.whom = unit.GetRef();
         sent.who = soldier.GetRef();
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.whom.GetLink(), unit.GetRef());
         EXPECT_EQ(received.who.GetLink(), soldier.GetRef());
       }},
      {270,
       {{"creator", DataInt, Unsigned}, {"id", DataInt, Unsigned}},
       [&](NetworkComponent &c) {
         OwnerChangedMessage sent, received;
         sent.creator = 6;
         sent.id = 1234567;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.creator, 6);
         EXPECT_EQ(received.id, 1234567);
       }},
      {30,
       {{"vehicle", DataRef, Raw}, {"turret", DataRef, Raw}, {"weapon", DataInt, Signed}},
       [&](NetworkComponent &c) {
         AskForSelectWeaponMessage sent, received;
         sent.vehicle = tank.GetRef();
         sent.turret = turret.GetRef();
         sent.weapon = -1;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.vehicle.GetLink(), tank.GetRef());
         EXPECT_EQ(received.turret.GetLink(), turret.GetRef());
         EXPECT_EQ(received.weapon, -1);
       }},
      {31,
       {{"vehicle", DataRef, Raw},
        {"turret", DataRef, Raw},
        {"weapon", DataInt, Signed},
        {"burst", DataInt, Unsigned}},
       [&](NetworkComponent &c) {
         AskForAmmoMessage sent, received;
         sent.vehicle = soldier.GetRef();
         sent.weapon = 2;
         sent.burst = 30;
         received.turret = turret.GetRef();
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.vehicle.GetLink(), soldier.GetRef());
         EXPECT_EQ(received.turret.GetLink(), nullptr) << "no turret: the vehicle's own weapons";
         EXPECT_EQ(received.weapon, 2);
         EXPECT_EQ(received.burst, 30);
       }},
      {38,
       {{"vehicle", DataRef, Raw},
        {"gunner", DataRef, Raw},
        {"target", DataRef, Raw},
        {"pos", DataVector, Raw},
        {"dir", DataVector, Raw},
        {"weapon", DataInt, Signed},
        {"magazineCreator", DataInt, Unsigned},
        {"magazineId", DataInt, Unsigned},
        {"visible", DataFloat, Raw}},
       [&](NetworkComponent &c) {
         FireWeaponMessage sent, received;
         sent.vehicle = tank.GetRef();
         sent.gunner = soldier.GetRef();
         sent.target = LockedObjectLink(fire.GetRef());
         sent.pos = Vector3(1, 2, 3);
         sent.dir = Vector3(0, 0.6f, 0.8f);
         sent.weapon = 3;
         sent.magazineCreator = 4;
         sent.magazineId = 77;
         sent.visible = 0.5f;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.vehicle.GetLink(), tank.GetRef());
         EXPECT_EQ(received.gunner.GetLink(), soldier.GetRef());
         EXPECT_EQ(received.target.GetLink(), fire.GetRef());
         EXPECT_EQ(received.pos, Vector3(1, 2, 3));
         EXPECT_EQ(received.dir, Vector3(0, 0.6f, 0.8f));
         EXPECT_EQ(received.weapon, 3);
         EXPECT_EQ(received.magazineCreator, 4);
         EXPECT_EQ(received.magazineId, 77);
         EXPECT_EQ(received.visible, 0.5f);
       }},
      {39,
       {{"vehicle", DataRef, Raw},
        {"turret", DataRef, Raw},
        {"gunner", DataRef, Raw},
        {"weapons", DataObject, Raw}},
       [&](NetworkComponent &c) {
         UpdateWeaponsMessage sent, received;
         sent.vehicle = tank.GetRef();
         sent.turret = turret.GetRef();
         sent.gunner = soldier.GetRef();
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.vehicle.GetLink(), tank.GetRef());
         EXPECT_EQ(received.turret.GetLink(), turret.GetRef());
         EXPECT_EQ(received.gunner.GetLink(), soldier.GetRef());
       }},
      {143,
       {{"target", DataRef, Raw}, {"shot", DataRef, Raw}, {"owner", DataRef, Raw}},
       [&](NetworkComponent &c) {
         IncomingMissileMessage sent, received;
         sent.target = LockedObjectLink(tank.GetRef());
         sent.shot = shell.GetRef();
         sent.owner = soldier.GetRef();
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.target.GetLink(), tank.GetRef());
         EXPECT_EQ(received.shot.GetLink(), shell.GetRef());
         EXPECT_EQ(received.owner.GetLink(), soldier.GetRef());
       }},
      {144,
       {{"cm", DataRef, Raw}, {"testedSystem", DataRef, Raw}, {"count", DataInt, Raw}},
       [&](NetworkComponent &c) {
         LaunchedCounterMeasuresMessage sent, received;
         sent.cm = shell.GetRef();
         sent.testedSystem = tank.GetRef();
         sent.count = 6;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.cm.GetLink(), shell.GetRef());
         EXPECT_EQ(received.testedSystem.GetLink(), tank.GetRef());
         EXPECT_EQ(received.count, 6);
       }},
      {145,
       {{"target", DataRef, Raw}, {"gunner", DataRef, Raw}, {"locked", DataBool, Raw}},
       [&](NetworkComponent &c) {
         WeaponLockedMessage sent, received;
         sent.target = LockedObjectLink(tank.GetRef());
         sent.gunner = soldier.GetRef();
         sent.locked = true;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.target.GetLink(), tank.GetRef());
         EXPECT_EQ(received.gunner.GetLink(), soldier.GetRef());
         EXPECT_TRUE(received.locked);
       }},
      {220,
       {{"vehicle", DataRef, Raw},
        {"turret", DataRef, Raw},
        {"weapon", DataInt, Signed},
        {"target", DataRef, Raw},
        {"forceLock", DataBool, Raw}},
       [&](NetworkComponent &c) {
         AskForFireWeaponMessage sent, received;
         sent.vehicle = tank.GetRef();
         sent.turret = turret.GetRef();
         sent.weapon = 1;
         sent.target = soldier.GetRef();
         sent.forceLock = true;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.vehicle.GetLink(), tank.GetRef());
         EXPECT_EQ(received.turret.GetLink(), turret.GetRef());
         EXPECT_EQ(received.weapon, 1);
         EXPECT_EQ(received.target.GetLink(), soldier.GetRef());
         EXPECT_TRUE(received.forceLock);
       }},
      {259,
       {{"vehicle", DataRef, Raw}, {"force", DataBool, Raw}},
       [&](NetworkComponent &c) {
         AskForForceGunLightMessage sent, received;
         sent.vehicle = soldier.GetRef();
         sent.force = false;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.vehicle.GetLink(), soldier.GetRef());
         EXPECT_FALSE(received.force);
       }},
      {260,
       {{"vehicle", DataRef, Raw}, {"enable", DataBool, Raw}},
       [&](NetworkComponent &c) {
         AskForIRLaserMessage sent, received;
         sent.vehicle = soldier.GetRef();
         sent.enable = false;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.vehicle.GetLink(), soldier.GetRef());
         EXPECT_FALSE(received.enable);
       }},
  };
  testkit::CheckFamilyTable(component, rows);
}

// A message decoded from a sender that left every item at its default gives the families'
// defaults; the unsigned cargo index of 26 carries -1 as its 32-bit pattern and reads back -1.
TEST_F(CrewWeaponFamilies, DecodedDefaults) {
  {
    FireWeaponMessage payload;
    payload.pos = Vector3();
    payload.dir = Vector3();
    EXPECT_EQ(Receive(AllDefaults(38).GetRef(), payload), 0);
    EXPECT_EQ(payload.pos, Vector3(0, 0, 1));
    EXPECT_EQ(payload.dir, Vector3(0, 0, 1));
  }
  {
    AskForChangePositionMessage payload;
    payload.type = 0;
    payload.cargoIndex = 0;
    EXPECT_EQ(Receive(AllDefaults(29).GetRef(), payload), 0);
    EXPECT_EQ(payload.type, 37);
    EXPECT_EQ(payload.cargoIndex, -1);
  }
  {
    AskForGetInMessage payload;
    payload.cargoIndex = 0;
    EXPECT_EQ(Receive(AllDefaults(26).GetRef(), payload), 0);
    EXPECT_EQ(payload.cargoIndex, -1);
  }
  {
    ChangeOwnerMessage payload;
    payload.owner = 0;
    EXPECT_EQ(Receive(AllDefaults(61).GetRef(), payload), 0);
    EXPECT_EQ(payload.owner, 1);
  }
  {
    AttachObjectMessage payload;
    payload.memIndex = 0;
    EXPECT_EQ(Receive(AllDefaults(233).GetRef(), payload), 0);
    EXPECT_EQ(payload.memIndex, -1);
  }
  {
    AskForMoveMatrixMessage payload;
    payload.orient = Turned();
    EXPECT_EQ(Receive(AllDefaults(34).GetRef(), payload), 0);
    EXPECT_EQ(payload.orient, Matrix3Identity);
  }
  {
    AskForAmmoMessage ammo;
    ammo.burst = 0;
    EXPECT_EQ(Receive(AllDefaults(31).GetRef(), ammo), 0);
    EXPECT_EQ(ammo.burst, 1);
    LaunchedCounterMeasuresMessage measures;
    measures.count = 0;
    EXPECT_EQ(Receive(AllDefaults(144).GetRef(), measures), 0);
    EXPECT_EQ(measures.count, 1);
    AskForForceGunLightMessage light;
    light.force = false;
    EXPECT_EQ(Receive(AllDefaults(259).GetRef(), light), 0);
    EXPECT_TRUE(light.force);
    AskForIRLaserMessage laser;
    laser.enable = false;
    EXPECT_EQ(Receive(AllDefaults(260).GetRef(), laser), 0);
    EXPECT_TRUE(laser.enable);
  }

  // The default cargo index on the wire: five varint bytes of 0xFFFFFFFF, read back as -1.
  AskForGetInMessage fresh, received;
  received.cargoIndex = 5;
  Ref<NetworkMessage> message = SendInto(fresh);
  NetworkMessageRaw out;
  ASSERT_TRUE(component.EncodeMessageItems(out, message.GetRef(), *MessageFormats[26]));
  const uint8_t *bytes = out.GetData();
  const std::vector<uint8_t> tail(bytes + out.GetSize() - 5, bytes + out.GetSize());
  EXPECT_EQ(tail, (std::vector<uint8_t>{0xFF, 0xFF, 0xFF, 0xFF, 0x0F}));
  ASSERT_TRUE(PayloadRoundTrip(component, fresh, received));
  EXPECT_EQ(received.cargoIndex, -1);
}

// Received references keep only objects of the item's class.
TEST_F(CrewWeaponFamilies, ReferencesOfAnotherClassGiveNone) {
  // A vehicle is no soldier; a soldier is no vehicle of 26; a turret is no armed entity.
  Ref<NetworkMessage> message = CreateNetworkMessage(26);
  auto &getIn = static_cast<NetworkMessageAskForGetIn &>(*message);
  getIn.soldier = tank->GetNetworkId();
  getIn.vehicle = soldier->GetNetworkId();
  getIn.turret = tank->GetNetworkId();
  AskForGetInMessage payload;
  payload.soldier = soldier.GetRef();
  EXPECT_EQ(Receive(message.GetRef(), payload), 0);
  EXPECT_EQ(payload.soldier.GetLink(), nullptr);
  EXPECT_EQ(payload.vehicle.GetLink(), nullptr);
  EXPECT_EQ(payload.turret.GetLink(), nullptr);

  Ref<NetworkMessage> select = CreateNetworkMessage(30);
  static_cast<NetworkMessageAskForSelectWeapon &>(*select).vehicle = turret->GetNetworkId();
  AskForSelectWeaponMessage selectPayload;
  EXPECT_EQ(Receive(select.GetRef(), selectPayload), 0);
  EXPECT_EQ(selectPayload.vehicle.GetLink(), nullptr);

  // A soldier is an armed entity with full weapon handling; a group is no object to move.
  static_cast<NetworkMessageAskForSelectWeapon &>(*select).vehicle = soldier->GetNetworkId();
  EXPECT_EQ(Receive(select.GetRef(), selectPayload), 0);
  EXPECT_EQ(selectPayload.vehicle.GetLink(), soldier.GetRef());
  Ref<NetworkMessage> move = CreateNetworkMessage(33);
  static_cast<NetworkMessageAskForMoveVector &>(*move).vehicle = group->GetNetworkId();
  AskForMoveVectorMessage movePayload;
  EXPECT_EQ(Receive(move.GetRef(), movePayload), 0);
  EXPECT_EQ(movePayload.vehicle.GetLink(), nullptr);
}

// The weapons of an update move through the weapons-state transfer, over a nested message of
// type 179: the turret's weapons when the update names a turret, else the vehicle's own.
TEST_F(CrewWeaponFamilies, UpdateWeaponsUsesTheWeaponsStateTransfer) {
  UpdateWeaponsMessage sent;
  sent.vehicle = tank.GetRef();
  sent.turret = turret.GetRef();
  sent.gunner = soldier.GetRef();
  Ref<NetworkMessage> message = CreateNetworkMessage(39);
  NetworkMessageContext sending(message.GetRef(), &component, true);
  sending.guaranteed = true;
  ASSERT_EQ(sent.TransferMsg(sending), 0);
  const auto &update = static_cast<const NetworkMessageUpdateWeapons &>(*message);
  ASSERT_TRUE(update.weapons.NotNull());
  EXPECT_STREQ(update.weapons->GetClassName(), "NetworkMessageUpdateEntityAIWeapons");
  EXPECT_EQ(GWeaponsCall.calls, 1);
  EXPECT_EQ(GWeaponsCall.message, update.weapons.GetRef());
  EXPECT_TRUE(GWeaponsCall.sending);
  EXPECT_TRUE(GWeaponsCall.guaranteed) << "the nested context keeps the delivery";
  EXPECT_EQ(GWeaponsCall.weapons.vehicle, tank.GetRef());
  EXPECT_EQ(GWeaponsCall.weapons.weapons, &turret->GetWeapons());
  EXPECT_EQ(GWeaponsCall.weapons.gunner, soldier.GetRef());

  // Received where the turret is unknown: the vehicle's own weapons, no gunner.
  auto &changed = static_cast<NetworkMessageUpdateWeapons &>(*message);
  changed.turret = NetworkId{9, 9};
  changed.gunner = NetworkId{};
  UpdateWeaponsMessage received;
  EXPECT_EQ(Receive(message.GetRef(), received), 0);
  EXPECT_EQ(GWeaponsCall.calls, 2);
  EXPECT_FALSE(GWeaponsCall.sending);
  EXPECT_EQ(GWeaponsCall.message, update.weapons.GetRef());
  EXPECT_EQ(GWeaponsCall.weapons.weapons, &tank->GetWeapons());
  EXPECT_EQ(GWeaponsCall.weapons.gunner, nullptr);

  // A failure of the weapons ends the transfer with its result; a pass is success.
  GWeaponsCall.answer = 5;
  EXPECT_EQ(Receive(message.GetRef(), received), 5);
  GWeaponsCall.answer = TransferResult::Passed;
  EXPECT_EQ(Receive(message.GetRef(), received), 0);

  // An unknown vehicle on receipt: success, and no weapons move.
  GWeaponsCall.answer = 5;
  changed.vehicle = NetworkId{9, 10};
  const int32_t calls = GWeaponsCall.calls;
  EXPECT_EQ(Receive(message.GetRef(), received), 0);
  EXPECT_EQ(received.vehicle.GetLink(), nullptr);
  EXPECT_EQ(GWeaponsCall.calls, calls);

  // The stand-in moves nothing and succeeds.
  SetWeaponsStateTransfer(nullptr);
  changed.vehicle = tank->GetNetworkId();
  EXPECT_EQ(Receive(message.GetRef(), received), 0);
  EXPECT_EQ(GWeaponsCall.calls, calls);
}

// An update without a vehicle has no weapons record to send: the transfer reports it and
// fails, so the component posts nothing; with a vehicle the same send is queued.
TEST_F(CrewWeaponFamilies, UpdateWithoutVehicleIsNotSent) {
  UpdateWeaponsMessage empty;
  empty.turret = turret.GetRef();
  Ref<NetworkMessage> message = CreateNetworkMessage(39);
  NetworkMessageContext sending(message.GetRef(), &component, true);
  EXPECT_EQ(empty.TransferMsg(sending), TransferMissingRecord);
  EXPECT_TRUE(static_cast<NetworkMessageUpdateWeapons &>(*message).weapons.IsNull());
  EXPECT_EQ(Lines(LogChannel::Debug), (std::vector<std::string>{"Type_39: no vehicle to send"}));
  EXPECT_EQ(GWeaponsCall.calls, 0);

  EXPECT_EQ(component.SendMsg(1, &empty, MsgGuaranteed), -1);
  EXPECT_EQ(component.guaranteed.Size(), 0);
  EXPECT_EQ(component.common.Size(), 0);
  EXPECT_TRUE(component.frames.empty());

  UpdateWeaponsMessage full;
  full.vehicle = tank.GetRef();
  EXPECT_EQ(component.SendMsg(1, &full, MsgGuaranteed), 0);
  ASSERT_EQ(component.guaranteed.Size(), 1);
  EXPECT_EQ(component.guaranteed[0].type, 39);
}

// The airport side is the one savable type of the two families.
TEST_F(CrewWeaponFamilies, ArchiveOfAirportSide) {
  AskForAirportSetSideMessage side;
  side.airportId = 2;
  side.side = -1;
  Ref<NetworkMessage> back = ThroughArchive(*SendInto(side));
  AskForAirportSetSideMessage sideBack;
  EXPECT_EQ(Receive(back.GetRef(), sideBack), 0);
  EXPECT_EQ(sideBack.airportId, 2);
  EXPECT_EQ(sideBack.side, -1);

  // No other type of the families has an archive form, nor any an error to send.
  for (int32_t type : {19,  26,  27, 28, 29, 33, 34,  61,  132, 221, 222, 233, 234,
                       269, 270, 30, 31, 38, 39, 143, 144, 145, 220, 259, 260}) {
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
