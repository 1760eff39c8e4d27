// The cargo, gear exchange and item pool families: every type's items against the families'
// descriptions, filled payloads round the wire, the nested magazine (absent, unknown class,
// identity kept, always-present form without a magazine) and the class test of the receiver.
#include <string>

#include <gtest/gtest.h>

#include "network/component/test_components.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/payload/families/cargo_messages.h"
#include "network/payload/families/families_test_objects.h"
#include "network/payload/families/gear_pool_messages.h"
#include "network/payload/families/magazine.h"
#include "network/payload/family_test_table.h"
#include "network/payload/payload_test_objects.h"
#include "testing/recording_log.h"

namespace {

using testkit::FamilyRow;
using testkit::LogChannel;
using testkit::PayloadRoundTrip;
using testkit::TestWorld;

constexpr NetworkCompression Raw = CompressNone;
constexpr NetworkCompression Unsigned = CompressUnsigned;
constexpr NetworkCompression Signed = CompressSigned;

// Every class name but "Unknown" names a magazine type.
Ref<MagazineType> TestMagazineTypes(const RefString &name) {
  if (std::string(name.Data()) == "Unknown")
    return Ref<MagazineType>();
  return Ref<MagazineType>(new MagazineType(name));
}

Ref<Magazine> MakeMagazine(const char *type, int32_t ammo, int32_t creator, int32_t id) {
  Ref<Magazine> magazine = new Magazine(new MagazineType(RefString(type)));
  magazine->ammo = ammo;
  magazine->burstLeft = 2;
  magazine->reload = 0.25f;
  magazine->reloadDuration = 1.5f;
  magazine->reloadMagazine = 0.75f;
  magazine->reloadMagazineTotal = 3.0f;
  magazine->creator = creator;
  magazine->id = id;
  return magazine;
}

void ExpectSameMagazine(const Ref<Magazine> &got, const Ref<Magazine> &sent) {
  ASSERT_TRUE(got.NotNull());
  EXPECT_NE(got.GetRef(), sent.GetRef()) << "a received magazine is a new object";
  ASSERT_NE(got->GetType(), nullptr);
  EXPECT_STREQ(got->GetType()->GetName().Data(), sent->GetType()->GetName().Data());
  EXPECT_EQ(got->ammo, sent->ammo);
  EXPECT_EQ(got->burstLeft, sent->burstLeft);
  EXPECT_EQ(got->reload, sent->reload);
  EXPECT_EQ(got->reloadDuration, sent->reloadDuration);
  EXPECT_EQ(got->reloadMagazine, sent->reloadMagazine);
  EXPECT_EQ(got->reloadMagazineTotal, sent->reloadMagazineTotal);
  EXPECT_EQ(got->creator, sent->creator);
  EXPECT_EQ(got->id, sent->id);
}

class CargoGearFamilies : public testkit::FamilyTest {
protected:
  CargoGearFamilies() {
    MagazineTypeBank::SetLookup(&TestMagazineTypes);
    component.Add(truck.GetRef());
    component.Add(box.GetRef());
    component.Add(bag.GetRef());
  }
  ~CargoGearFamilies() override { MagazineTypeBank::SetLookup(nullptr); }

  testkit::RecordingLog log;
  Ref<TestWorld<Transport>> truck = new TestWorld<Transport>(2, 30, "truck");
  Ref<TestWorld<EntityAI>> box = new TestWorld<EntityAI>(2, 31, "ammo box");
  Ref<TestWorld<EntityAI>> bag = new TestWorld<EntityAI>(3, 32, "backpack");
};

TEST_F(CargoGearFamilies, ItemsAndRoundTrips) {
  auto self = this;
  std::vector<FamilyRow> rows = {
      {40,
       {{"vehicle", DataRef, Raw}, {"weapon", DataString, Signed}},
       [self](NetworkComponent &c) {
         AddWeaponCargoMessage sent, received;
         sent.vehicle = LockedObjectLink(self->truck.GetRef());
         sent.weapon = "M16A2";
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.vehicle.GetLink(), self->truck.GetRef());
         EXPECT_STREQ(received.weapon.Data(), "M16A2");
       }},
      {41,
       {{"vehicle", DataRef, Raw}, {"weapon", DataString, Signed}},
       [self](NetworkComponent &c) {
         RemoveWeaponCargoMessage sent, received;
         sent.vehicle = LockedObjectLink(self->box.GetRef());
         sent.weapon = "AK74";
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.vehicle.GetLink(), self->box.GetRef());
         EXPECT_STREQ(received.weapon.Data(), "AK74");
       }},
      {42,
       {{"vehicle", DataRef, Raw}, {"magazine", DataOptionalObject, Raw}},
       [self](NetworkComponent &c) {
         AddMagazineCargoMessage sent, received;
         sent.vehicle = LockedObjectLink(self->truck.GetRef());
         sent.magazine = MakeMagazine("30Rnd_556x45", 27, 3, 901);
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.vehicle.GetLink(), self->truck.GetRef());
         ExpectSameMagazine(received.magazine, sent.magazine);
       }},
      {43,
       {{"vehicle", DataRef, Raw}, {"backpack", DataRef, Raw}},
       [self](NetworkComponent &c) {
         AddBackpackCargoMessage sent, received;
         sent.vehicle = LockedObjectLink(self->truck.GetRef());
         sent.backpack = LockedObjectLink(self->bag.GetRef());
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.vehicle.GetLink(), self->truck.GetRef());
         EXPECT_EQ(received.backpack.GetLink(), self->bag.GetRef());
       }},
      {44,
       {{"vehicle", DataRef, Raw}, {"backpack", DataRef, Raw}},
       [self](NetworkComponent &c) {
         RemoveBackpackCargoMessage sent, received;
         sent.vehicle = LockedObjectLink(self->box.GetRef());
         sent.backpack = LockedObjectLink(self->bag.GetRef());
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.vehicle.GetLink(), self->box.GetRef());
         EXPECT_EQ(received.backpack.GetLink(), self->bag.GetRef());
       }},
      {45,
       {{"vehicle", DataRef, Raw}, {"type", DataString, Signed}, {"ammo", DataInt, Unsigned}},
       [self](NetworkComponent &c) {
         RemoveMagazineCargoMessage sent, received;
         sent.vehicle = LockedObjectLink(self->truck.GetRef());
         sent.type = "20Rnd_762x51";
         sent.ammo = 13;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.vehicle.GetLink(), self->truck.GetRef());
         EXPECT_STREQ(received.type.Data(), "20Rnd_762x51");
         EXPECT_EQ(received.ammo, 13);
       }},
      {264,
       {{"vehicle", DataRef, Raw}},
       [self](NetworkComponent &c) {
         ClearWeaponCargoMessage sent, received;
         sent.vehicle = LockedObjectLink(self->truck.GetRef());
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.vehicle.GetLink(), self->truck.GetRef());
       }},
      {265,
       {{"vehicle", DataRef, Raw}},
       [self](NetworkComponent &c) {
         ClearMagazineCargoMessage sent, received;
         sent.vehicle = LockedObjectLink(self->box.GetRef());
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.vehicle.GetLink(), self->box.GetRef());
       }},
      {266,
       {{"vehicle", DataRef, Raw}},
       [self](NetworkComponent &c) {
         ClearBackpackCargoMessage sent, received;
         sent.vehicle = LockedObjectLink(self->truck.GetRef());
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.vehicle.GetLink(), self->truck.GetRef());
       }},
      {154,
       {{"from", DataRef, Raw},
        {"to", DataRef, Raw},
        {"weapon", DataString, Signed},
        {"slots", DataInt, Unsigned},
        {"useBackpack", DataBool, Raw}},
       [self](NetworkComponent &c) {
         AskWeaponMessage sent, received;
         sent.from = self->box.GetRef();
         sent.to = self->soldier.GetRef();
         sent.weapon = "M4";
         sent.slots = 0x30;
         sent.useBackpack = true;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.from.GetLink(), self->box.GetRef());
         EXPECT_EQ(received.to.GetLink(), self->soldier.GetRef());
         EXPECT_STREQ(received.weapon.Data(), "M4");
         EXPECT_EQ(received.slots, 0x30);
         EXPECT_TRUE(received.useBackpack);
       }},
      {155,
       {{"from", DataRef, Raw},
        {"to", DataRef, Raw},
        {"type", DataString, Signed},
        {"useBackpack", DataBool, Raw}},
       [self](NetworkComponent &c) {
         AskMagazineMessage sent, received;
         sent.from = self->truck.GetRef();
         sent.to = self->soldier.GetRef();
         sent.type = "HandGrenade";
         sent.useBackpack = true;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.from.GetLink(), self->truck.GetRef());
         EXPECT_EQ(received.to.GetLink(), self->soldier.GetRef());
         EXPECT_STREQ(received.type.Data(), "HandGrenade");
         EXPECT_TRUE(received.useBackpack);
       }},
      {156,
       {{"from", DataRef, Raw}, {"to", DataRef, Raw}, {"name", DataString, Signed}},
       [self](NetworkComponent &c) {
         AskBackpackMessage sent, received;
         sent.from = self->box.GetRef();
         sent.to = self->soldier.GetRef();
         sent.name = "Bag_Medic";
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.from.GetLink(), self->box.GetRef());
         EXPECT_EQ(received.to.GetLink(), self->soldier.GetRef());
         EXPECT_STREQ(received.name.Data(), "Bag_Medic");
       }},
      {157,
       {{"from", DataRef, Raw},
        {"to", DataRef, Raw},
        {"weapon", DataString, Signed},
        {"useBackpack", DataBool, Raw}},
       [self](NetworkComponent &c) {
         ReplaceWeaponMessage sent, received;
         sent.from = self->box.GetRef();
         sent.to = self->truck.GetRef();
         sent.weapon = "M240";
         sent.useBackpack = true;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.from.GetLink(), self->box.GetRef());
         EXPECT_EQ(received.to.GetLink(), self->truck.GetRef()) << "any fully armed entity";
         EXPECT_STREQ(received.weapon.Data(), "M240");
         EXPECT_TRUE(received.useBackpack);
       }},
      {158,
       {{"from", DataRef, Raw},
        {"to", DataRef, Raw},
        {"magazine", DataObject, Raw},
        {"reload", DataBool, Raw},
        {"useBackpack", DataBool, Raw}},
       [self](NetworkComponent &c) {
         // The two flags follow the magazine, "reload" first: each set alone.
         for (bool reload : {true, false}) {
           ReplaceMagazineMessage sent, received;
           sent.from = self->box.GetRef();
           sent.to = self->soldier.GetRef();
           sent.magazine = MakeMagazine("200Rnd_556x45", 150, 2, 77);
           sent.reload = reload;
           sent.useBackpack = !reload;
           ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
           EXPECT_EQ(received.from.GetLink(), self->box.GetRef());
           EXPECT_EQ(received.to.GetLink(), self->soldier.GetRef());
           ExpectSameMagazine(received.magazine, sent.magazine);
           EXPECT_EQ(received.reload, reload);
           EXPECT_EQ(received.useBackpack, !reload);
         }
       }},
      {159,
       {{"from", DataRef, Raw}, {"to", DataRef, Raw}, {"backpack", DataRef, Raw}},
       [self](NetworkComponent &c) {
         ReplaceBackpackMessage sent, received;
         sent.from = self->box.GetRef();
         sent.to = self->soldier.GetRef();
         sent.backpack = self->bag.GetRef();
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.from.GetLink(), self->box.GetRef());
         EXPECT_EQ(received.to.GetLink(), self->soldier.GetRef());
         EXPECT_EQ(received.backpack.GetLink(), self->bag.GetRef());
       }},
      {160,
       {{"from", DataRef, Raw}, {"weapon", DataString, Signed}},
       [self](NetworkComponent &c) {
         ReturnWeaponMessage sent, received;
         sent.from = self->box.GetRef();
         sent.weapon = "Binocular";
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.from.GetLink(), self->box.GetRef());
         EXPECT_STREQ(received.weapon.Data(), "Binocular");
       }},
      {161,
       {{"from", DataRef, Raw}, {"magazine", DataObject, Raw}},
       [self](NetworkComponent &c) {
         ReturnMagazineMessage sent, received;
         sent.from = self->truck.GetRef();
         sent.magazine = MakeMagazine("SmokeShell", 1, 5, 6);
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.from.GetLink(), self->truck.GetRef());
         ExpectSameMagazine(received.magazine, sent.magazine);
       }},
      {162,
       {{"from", DataRef, Raw}, {"backpack", DataRef, Raw}},
       [self](NetworkComponent &c) {
         ReturnBackpackMessage sent, received;
         sent.from = self->box.GetRef();
         sent.backpack = self->bag.GetRef();
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.from.GetLink(), self->box.GetRef());
         EXPECT_EQ(received.backpack.GetLink(), self->bag.GetRef());
       }},
      {164,
       {{"creator", DataInt, Unsigned},
        {"id", DataInt, Unsigned},
        {"weapon", DataString, Signed},
        {"slot", DataInt, Unsigned},
        {"useBackpack", DataBool, Raw}},
       [](NetworkComponent &c) {
         PoolAskWeaponMessage sent, received;
         sent.creator = 4;
         sent.id = 70000;
         sent.weapon = "M16A4";
         sent.slot = 3;
         sent.useBackpack = true;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.creator, 4);
         EXPECT_EQ(received.id, 70000);
         EXPECT_STREQ(received.weapon.Data(), "M16A4");
         EXPECT_EQ(received.slot, 3);
         EXPECT_TRUE(received.useBackpack);
       }},
      {165,
       {{"creator", DataInt, Unsigned},
        {"id", DataInt, Unsigned},
        {"type", DataString, Signed},
        {"slot", DataInt, Unsigned},
        {"useBackpack", DataBool, Raw}},
       [](NetworkComponent &c) {
         PoolAskMagazineMessage sent, received;
         sent.creator = 6;
         sent.id = 9;
         sent.type = "30Rnd_545x39";
         sent.slot = 12;
         sent.useBackpack = true;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.creator, 6);
         EXPECT_EQ(received.id, 9);
         EXPECT_STREQ(received.type.Data(), "30Rnd_545x39");
         EXPECT_EQ(received.slot, 12);
         EXPECT_TRUE(received.useBackpack);
       }},
      {166,
       {{"creator", DataInt, Unsigned}, {"id", DataInt, Unsigned}, {"name", DataString, Signed}},
       [](NetworkComponent &c) {
         PoolAskBackpackMessage sent, received;
         sent.creator = 2;
         sent.id = 300;
         sent.name = "Bag_Assault";
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.creator, 2);
         EXPECT_EQ(received.id, 300);
         EXPECT_STREQ(received.name.Data(), "Bag_Assault");
       }},
      {167,
       {{"creator", DataInt, Unsigned},
        {"id", DataInt, Unsigned},
        {"weapon", DataString, Signed},
        {"slot", DataInt, Unsigned},
        {"useBackpack", DataBool, Raw}},
       [](NetworkComponent &c) {
         PoolReplaceWeaponMessage sent, received;
         sent.creator = 4;
         sent.id = 70000;
         sent.weapon = "M16A4";
         sent.slot = 3;
         sent.useBackpack = true;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.creator, 4);
         EXPECT_EQ(received.id, 70000);
         EXPECT_STREQ(received.weapon.Data(), "M16A4");
         EXPECT_EQ(received.slot, 3);
         EXPECT_TRUE(received.useBackpack);
       }},
      {168,
       {{"creator", DataInt, Unsigned},
        {"id", DataInt, Unsigned},
        {"magazine", DataObject, Raw},
        {"slot", DataInt, Unsigned},
        {"useBackpack", DataBool, Raw}},
       [](NetworkComponent &c) {
         PoolReplaceMagazineMessage sent, received;
         sent.creator = 6;
         sent.id = 9;
         sent.magazine = MakeMagazine("30Rnd_545x39", 30, 1, 4000);
         sent.slot = 12;
         sent.useBackpack = true;
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.creator, 6);
         EXPECT_EQ(received.id, 9);
         ExpectSameMagazine(received.magazine, sent.magazine);
         EXPECT_EQ(received.slot, 12);
         EXPECT_TRUE(received.useBackpack);
       }},
      {169,
       {{"creator", DataInt, Unsigned},
        {"id", DataInt, Unsigned},
        {"bagCreator", DataInt, Unsigned},
        {"bagId", DataInt, Unsigned},
        {"typeName", DataString, Raw}},
       [](NetworkComponent &c) {
         PoolReplaceBackpackMessage sent, received;
         sent.creator = 2;
         sent.id = 300;
         sent.bagCreator = 5;
         sent.bagId = 17;
         sent.typeName = "Bag_Assault";
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.creator, 2);
         EXPECT_EQ(received.id, 300);
         EXPECT_EQ(received.bagCreator, 5);
         EXPECT_EQ(received.bagId, 17);
         EXPECT_STREQ(received.typeName.Data(), "Bag_Assault");
       }},
      {170,
       {{"weapon", DataString, Signed}},
       [](NetworkComponent &c) {
         PoolReturnWeaponMessage sent, received;
         sent.weapon = "RPG7";
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_STREQ(received.weapon.Data(), "RPG7");
       }},
      {171,
       {{"magazine", DataObject, Raw}},
       [](NetworkComponent &c) {
         PoolReturnMagazineMessage sent, received;
         sent.magazine = MakeMagazine("PG7V", 1, 3, 3);
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         ExpectSameMagazine(received.magazine, sent.magazine);
       }},
      {172,
       {{"creator", DataInt, Unsigned}, {"id", DataInt, Unsigned}, {"typeName", DataString, Raw}},
       [](NetworkComponent &c) {
         PoolReturnBackpackMessage sent, received;
         sent.creator = 7;
         sent.id = 8;
         sent.typeName = "Bag_Radio";
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_EQ(received.creator, 7);
         EXPECT_EQ(received.id, 8);
         EXPECT_STREQ(received.typeName.Data(), "Bag_Radio");
       }},
  };
  testkit::CheckFamilyTable(component, rows);
}

// The nested magazine of 42: absent, a class name that is empty or unknown, and a magazine
// that keeps the identity it had on the sender.
TEST_F(CargoGearFamilies, AddMagazineCargoNestedMagazine) {
  {
    SCOPED_TRACE("no magazine");
    AddMagazineCargoMessage sent, received;
    sent.vehicle = LockedObjectLink(truck.GetRef());
    Ref<NetworkMessage> message = CreateNetworkMessage(42);
    NetworkMessageContext sending(message.GetRef(), &component, true);
    ASSERT_EQ(sent.TransferMsg(sending), 0);
    EXPECT_TRUE(static_cast<NetworkMessageAddMagazineCargo &>(*message).magazine.IsNull());
    NetworkMessageRaw out;
    ASSERT_TRUE(component.EncodeMessageItems(out, message.GetRef(), *MessageFormats[42]));
    // The reference (two one-byte varints) and the presence flag false.
    EXPECT_EQ(testkit::OwnedBytes(out), testkit::Bytes({2, 30, 0}));
    received.magazine = MakeMagazine("Old", 1, 1, 1);
    ASSERT_TRUE(PayloadRoundTrip(component, sent, received));
    EXPECT_TRUE(received.magazine.IsNull());
  }
  for (const char *type : {"", "Unknown"}) {
    SCOPED_TRACE(testing::Message() << "class \"" << type << "\"");
    Ref<NetworkMessageAddMagazineCargo> message = new NetworkMessageAddMagazineCargo;
    Ref<NetworkMessageMagazine> nested = new NetworkMessageMagazine;
    nested->type = type;
    nested->ammo = 5;
    message->magazine = nested.GetRef();
    Ref<NetworkMessage> decoded = testkit::EncodeDecode(component, message.GetRef(), 42);
    ASSERT_NE(decoded.GetRef(), nullptr);
    ASSERT_TRUE(static_cast<NetworkMessageAddMagazineCargo &>(*decoded).magazine.NotNull());
    AddMagazineCargoMessage received;
    NetworkMessageContext receiving(decoded.GetRef(), &component, false);
    EXPECT_EQ(received.TransferMsg(receiving), 0);
    EXPECT_TRUE(received.magazine.IsNull());
  }
  {
    SCOPED_TRACE("identity");
    AddMagazineCargoMessage sent, received;
    sent.magazine = MakeMagazine("30Rnd_556x45", 30, 0x7FFF0001, 123456789);
    ASSERT_TRUE(PayloadRoundTrip(component, sent, received));
    ASSERT_TRUE(received.magazine.NotNull());
    EXPECT_EQ(received.magazine->creator, 0x7FFF0001);
    EXPECT_EQ(received.magazine->id, 123456789);
    EXPECT_TRUE(received.vehicle.GetLink() == nullptr);
  }
  {
    SCOPED_TRACE("through a saved game's archive");
    AddMagazineCargoMessage sent, received;
    sent.vehicle = LockedObjectLink(truck.GetRef());
    sent.magazine = MakeMagazine("30Rnd_556x45", 17, 3, 4242);
    Ref<NetworkMessage> message = SendInto(sent);
    Ref<NetworkMessage> back = ThroughArchive(*message);
    ASSERT_TRUE(back.NotNull());
    ASSERT_EQ(Receive(back.GetRef(), received), 0);
    EXPECT_EQ(received.vehicle.GetLink(), truck.GetRef());
    ExpectSameMagazine(received.magazine, sent.magazine);
  }
}

// A referenced entity the receiver does not know, or of another class, arrives as none with
// success; "to" of the exchange messages must be a fully armed entity.
TEST_F(CargoGearFamilies, ReferencesOfOtherClassesOrUnknownArriveAsNone) {
  Ref<TestWorld<Entity>> crate = new TestWorld<Entity>(4, 40, "crate");
  Ref<TestWorld<EntityAI>> stranger = new TestWorld<EntityAI>(4, 41, "stranger");
  component.Add(crate.GetRef());
  {
    AddWeaponCargoMessage sent, received;
    sent.vehicle = LockedObjectLink(stranger.GetRef());
    sent.weapon = "M16A2";
    ASSERT_TRUE(PayloadRoundTrip(component, sent, received));
    EXPECT_EQ(received.vehicle.GetLink(), nullptr) << "unknown to the receiver";
    EXPECT_STREQ(received.weapon.Data(), "M16A2");
    sent.vehicle = LockedObjectLink(crate.GetRef());
    ASSERT_TRUE(PayloadRoundTrip(component, sent, received));
    EXPECT_EQ(received.vehicle.GetLink(), nullptr) << "not an armed entity";
  }
  {
    // "to" naming an armed entity that is not fully armed, then a soldier.
    Ref<NetworkMessageAskWeapon> message = new NetworkMessageAskWeapon;
    message->from = box->GetNetworkId();
    message->to = box->GetNetworkId();
    AskWeaponMessage received;
    NetworkMessageContext receiving(message.GetRef(), &component, false);
    ASSERT_EQ(received.TransferMsg(receiving), 0);
    EXPECT_EQ(received.from.GetLink(), box.GetRef());
    EXPECT_EQ(received.to.GetLink(), nullptr);
    message->to = soldier->GetNetworkId();
    ASSERT_EQ(received.TransferMsg(receiving), 0);
    EXPECT_EQ(received.to.GetLink(), soldier.GetRef());
  }
}

// A magazine item without presence flag is never sent empty: the transfer answers 2, so the
// component posts nothing.
TEST_F(CargoGearFamilies, AlwaysPresentMagazineMissingIsNotSent) {
  ReplaceMagazineMessage replace;
  replace.from = box.GetRef();
  replace.to = soldier.GetRef();
  ReturnMagazineMessage giveBack;
  giveBack.from = box.GetRef();
  PoolReplaceMagazineMessage poolReplace;
  poolReplace.creator = 2;
  PoolReturnMagazineMessage poolReturn;
  struct Case {
    const char *what;
    NetworkSimpleObject *payload;
  } cases[] = {{"ReplaceMagazine", &replace},
               {"ReturnMagazine", &giveBack},
               {"PoolReplaceMagazine", &poolReplace},
               {"PoolReturnMagazine", &poolReturn}};
  component.UseOwnFormats();
  for (const Case &test : cases) {
    SCOPED_TRACE(test.what);
    log.Clear();
    EXPECT_EQ(component.SendMsg(ServerPlayerId, test.payload, MsgGuaranteed), -1);
    EXPECT_EQ(component.guaranteed.Size(), 0);
    EXPECT_EQ(component.common.Size(), 0);
    EXPECT_TRUE(component.frames.empty());
    EXPECT_EQ(log.Count(LogChannel::Debug), 1u);

    Ref<NetworkMessage> message = CreateNetworkMessage(test.payload->GetNMType());
    NetworkMessageContext sending(message.GetRef(), &component, true);
    EXPECT_EQ(test.payload->TransferMsg(sending), 2);
  }
  // With a magazine the same payload goes out.
  replace.magazine = MakeMagazine("30Rnd_556x45", 30, 1, 2);
  EXPECT_EQ(component.SendMsg(ServerPlayerId, &replace, MsgGuaranteed), 0);
  EXPECT_EQ(component.guaranteed.Size(), 1);
}

} // namespace
