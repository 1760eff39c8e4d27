// The session family: every type's items against the family's description, filled payloads
// round the wire, the defaults a payload and an empty update give, the role index notice and
// the statistics error of the player updates.
#include "network/payload/session_messages.h"

#include <cstring>

#include <gtest/gtest.h>

#include "network/messages/catalogue/generated/message_classes_objects.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/payload/family_test_table.h"
#include "network/payload/network_transfer.h"
#include "network/payload/payload_test_objects.h"
#include "network/payload/player_role.h"

namespace {

using testkit::FamilyRow;
using testkit::LogChannel;
using testkit::PayloadRoundTrip;
using testkit::ResolvingComponent;
using testkit::TestUnit;

constexpr NetworkCompression Raw = CompressNone;
constexpr NetworkCompression Unsigned = CompressUnsigned;
constexpr NetworkCompression Signed = CompressSigned;

LocalizedString Localized(const char *text, int kind) {
  LocalizedString value;
  value.text = text;
  value.kind = kind;
  return value;
}

NetworkRecord16 Record(uint32_t first) {
  NetworkRecord16 record;
  for (uint32_t i = 0; i < 4; ++i)
    record.words[i] = first + i * 0x01010101u;
  return record;
}

bool SameRecords(const AutoArray<NetworkRecord16> &a, const AutoArray<NetworkRecord16> &b) {
  if (a.Size() != b.Size())
    return false;
  for (int32_t i = 0; i < a.Size(); ++i)
    if (std::memcmp(a[i].words, b[i].words, sizeof(a[i].words)) != 0)
      return false;
  return true;
}

std::vector<int32_t> Values(const AutoArray<int32_t> &array) {
  return std::vector<int32_t>(array.Data(), array.Data() + array.Size());
}

std::vector<float> Values(const AutoArray<float> &array) {
  return std::vector<float>(array.Data(), array.Data() + array.Size());
}

class SessionFamily : public testkit::ComponentTest {
protected:
  ResolvingComponent component;
};

// Round trips of the types whose payloads are built here.
void PlayerRoundTrip(NetworkComponent &component) {
  PlayerMessage sent, received;
  sent.player = 77;
  sent.name = "Rook [Alpha]";
  sent.server = true;
  sent.vonDisabled = true;
  sent.vonCodecQuality = 7;
  sent.antiCheat = true;
  sent.steamServerId = 0x0123456789ABCDEFll;
  sent.steamSecure = true;
  sent.sigVerRequired = 2;
  ASSERT_TRUE(PayloadRoundTrip(component, sent, received));
  EXPECT_EQ(received.player, 77);
  EXPECT_STREQ(received.name.Data(), "Rook [Alpha]");
  EXPECT_TRUE(received.server);
  EXPECT_TRUE(received.vonDisabled);
  EXPECT_EQ(received.vonCodecQuality, 7);
  EXPECT_TRUE(received.antiCheat);
  EXPECT_EQ(received.steamServerId, 0x0123456789ABCDEFll);
  EXPECT_TRUE(received.steamSecure);
  EXPECT_EQ(received.sigVerRequired, 2);
}

template <class Payload, class Member>
void OneValueRoundTrip(NetworkComponent &component, Member Payload::*member, Member value) {
  Payload sent, received;
  sent.*member = value;
  ASSERT_TRUE(PayloadRoundTrip(component, sent, received));
  EXPECT_EQ(received.*member, value);
}

void PlayerClientStateRoundTrip(NetworkComponent &component) {
  PlayerClientStateMessage sent, received;
  sent.dpnid = -5;
  sent.clientState = NCSBriefingRead;
  ASSERT_TRUE(PayloadRoundTrip(component, sent, received));
  EXPECT_EQ(received.dpnid, -5);
  EXPECT_EQ(received.clientState, NCSBriefingRead);
}

// Type 7's payload is the player identity: the message alone goes round.
void LoginRoundTrip(NetworkComponent &component) {
  Ref<NetworkMessageLogin> sent = new NetworkMessageLogin;
  sent->dpnid = 1234567;
  sent->playerid = 3;
  sent->inaddr = int32_t(0xC0A80001u);
  sent->id = "4711";
  sent->name = "Rook";
  sent->face = "Face22";
  sent->glasses = "None";
  sent->speaker = "Male02";
  sent->pitch = 0.95f;
  sent->squad = "http://squad.example/squad.xml";
  sent->fullname = "R. Rook";
  sent->email = "rook@example";
  sent->icq = "1";
  sent->remark = "hi";
  sent->filesCount = 2;
  sent->clientState = NCSLoggedIn;
  sent->version = 160;
  Ref<NetworkMessage> decoded = testkit::EncodeDecode(component, sent.GetRef(), 7);
  ASSERT_NE(decoded.GetRef(), nullptr);
  const auto &got = static_cast<const NetworkMessageLogin &>(*decoded);
  EXPECT_EQ(got.dpnid, 1234567);
  EXPECT_EQ(got.playerid, 3);
  EXPECT_EQ(got.inaddr, int32_t(0xC0A80001u));
  const char *texts[][2] = {{got.id.Data(), "4711"},
                            {got.name.Data(), "Rook"},
                            {got.face.Data(), "Face22"},
                            {got.glasses.Data(), "None"},
                            {got.speaker.Data(), "Male02"},
                            {got.fullname.Data(), "R. Rook"},
                            {got.email.Data(), "rook@example"},
                            {got.icq.Data(), "1"},
                            {got.remark.Data(), "hi"},
                            {got.squad.Data(), "http://squad.example/squad.xml"}};
  for (const auto &text : texts)
    EXPECT_STREQ(text[0], text[1]);
  EXPECT_EQ(got.pitch, 0.95f);
  EXPECT_EQ(got.filesCount, 2);
  EXPECT_EQ(got.clientState, NCSLoggedIn);
  EXPECT_EQ(got.version, 160);
}

void RoleRoundTrip(NetworkComponent &component) {
  PlayerRole sent, received;
  sent.side = 2;
  sent.group = 3;
  sent.unit = 4;
  sent.vehicle = "Truck";
  sent.turret.Add(0);
  sent.turret.Add(300);
  sent.leader = true;
  sent.player = 9;
  sent.flags = 5;
  sent.description = "Driver";
  sent.unitName = "d1";
  sent.lifeState = LifeStateUnconscious;
  ASSERT_TRUE(PayloadRoundTrip(component, sent, received));
  EXPECT_EQ(received.side, 2);
  EXPECT_EQ(received.group, 3);
  EXPECT_EQ(received.unit, 4);
  EXPECT_STREQ(received.vehicle.Data(), "Truck");
  EXPECT_EQ(Values(received.turret), (std::vector<int32_t>{0, 300}));
  EXPECT_TRUE(received.leader);
  EXPECT_EQ(received.player, 9);
  EXPECT_EQ(received.flags, 5);
  EXPECT_STREQ(received.description.Data(), "Driver");
  EXPECT_STREQ(received.unitName.Data(), "d1");
  EXPECT_EQ(received.lifeState, LifeStateUnconscious);
}

void SelectPlayerRoundTrip(NetworkComponent &component) {
  SelectPlayerMessage sent, received;
  sent.player = 12;
  sent.creator = 3;
  sent.id = 400;
  sent.position = Vector3(1.5f, -2.0f, 3000.25f);
  sent.respawn = true;
  ASSERT_TRUE(PayloadRoundTrip(component, sent, received));
  EXPECT_EQ(received.player, 12);
  EXPECT_EQ(received.creator, 3);
  EXPECT_EQ(received.id, 400);
  EXPECT_EQ(received.position, Vector3(1.5f, -2.0f, 3000.25f));
  EXPECT_TRUE(received.respawn);
}

void NetworkCommandRoundTrip(NetworkComponent &component) {
  NetworkCommandMessage sent, received;
  sent.type = 5;
  const uint8_t content[] = {'m', 0, 'd', 0, 0xFF};
  sent.content.Assign(content, 5);
  ASSERT_TRUE(PayloadRoundTrip(component, sent, received));
  EXPECT_EQ(received.type, 5);
  ASSERT_EQ(received.content.Length(), 5);
  EXPECT_EQ(std::memcmp(received.content.Data(), content, 5), 0);
}

// Type 123's payload is the player identity's update form: the message alone goes round.
void PlayerUpdateRoundTrip(NetworkComponent &component) {
  Ref<NetworkMessagePlayerUpdate> sent = new NetworkMessagePlayerUpdate;
  int32_t *fields[] = {&sent->dpnid,        &sent->minPing,      &sent->avgPing,
                       &sent->maxPing,      &sent->minBandwidth, &sent->avgBandwidth,
                       &sent->maxBandwidth, &sent->desync,       &sent->rights};
  for (int32_t i = 0; i < 9; ++i)
    *fields[i] = 1000 + 37 * i;
  Ref<NetworkMessage> decoded = testkit::EncodeDecode(component, sent.GetRef(), 123);
  ASSERT_NE(decoded.GetRef(), nullptr);
  auto &got = static_cast<NetworkMessagePlayerUpdate &>(*decoded);
  const int32_t gotFields[] = {got.dpnid,        got.minPing,      got.avgPing,
                               got.maxPing,      got.minBandwidth, got.avgBandwidth,
                               got.maxBandwidth, got.desync,       got.rights};
  for (int32_t i = 0; i < 9; ++i)
    EXPECT_EQ(gotFields[i], 1000 + 37 * i) << i;
}

void MissionParamsRoundTrip(NetworkComponent &component) {
  MissionParamsMessage sent, received;
  sent.param1 = 1.25f;
  sent.param2 = -8.0f;
  sent.paramsArray.Add(3.0f);
  sent.paramsArray.Add(0.5f);
  sent.paramsArray.Add(-1e6f);
  sent.updateOnly = true;
  ASSERT_TRUE(PayloadRoundTrip(component, sent, received));
  EXPECT_EQ(received.param1, 1.25f);
  EXPECT_EQ(received.param2, -8.0f);
  EXPECT_EQ(Values(received.paramsArray), (std::vector<float>{3.0f, 0.5f, -1e6f}));
  EXPECT_TRUE(received.updateOnly);
}

void CleanupPlayerRoundTrip(NetworkComponent &component) {
  CleanupPlayerMessage sent, received;
  sent.dpnid = 99;
  sent.creator = 4;
  sent.id = 5;
  ASSERT_TRUE(PayloadRoundTrip(component, sent, received));
  EXPECT_EQ(received.dpnid, 99);
  EXPECT_EQ(received.creator, 4);
  EXPECT_EQ(received.id, 5);
}

void SetRoleIndexRoundTrip(NetworkComponent &component) {
  Ref<TestUnit> unit = new TestUnit;
  unit->networkId = NetworkId{3, 17};
  static_cast<ResolvingComponent &>(component).Add(unit.GetRef());
  SetRoleIndexMessage sent, received;
  sent.unit = unit.GetRef();
  sent.roleIndex = 11;
  ASSERT_TRUE(PayloadRoundTrip(component, sent, received));
  EXPECT_EQ(received.unit.GetLink(), unit.GetRef());
  EXPECT_EQ(received.roleIndex, 11);
  static_cast<ResolvingComponent &>(component).objects.clear();
}

void StatsRoundTrip(NetworkComponent &component) {
  AskForStatsWriteMessage sent, received;
  sent.board = -3;
  sent.stats.Add(Record(0x11223344u));
  sent.stats.Add(Record(0xFFFFFFF0u));
  sent.boardTotal = 40;
  sent.statsTotal.Add(Record(7));
  ASSERT_TRUE(PayloadRoundTrip(component, sent, received));
  EXPECT_EQ(received.board, -3);
  EXPECT_TRUE(SameRecords(received.stats, sent.stats));
  EXPECT_EQ(received.boardTotal, 40);
  EXPECT_TRUE(SameRecords(received.statsTotal, sent.statsTotal));
}

void VoteMissionRoundTrip(NetworkComponent &component) {
  VoteMissionMessage sent, received;
  sent.name = "co08_dawn.island";
  sent.diff = "Veteran";
  ASSERT_TRUE(PayloadRoundTrip(component, sent, received));
  EXPECT_STREQ(received.name.Data(), "co08_dawn.island");
  EXPECT_STREQ(received.diff.Data(), "Veteran");
}

void VotingProgressRoundTrip(NetworkComponent &component) {
  VotingMissionProgressMessage sent, received;
  sent.missions.Add(Localized("Dawn", LocalizedString::PlainText));
  sent.missions.Add(Localized("STR_MISSION_DUSK", LocalizedString::Stringtable));
  sent.missionVotes.Add(3);
  sent.missionVotes.Add(200);
  sent.diff = "Regular";
  ASSERT_TRUE(PayloadRoundTrip(component, sent, received));
  ASSERT_EQ(received.missions.Size(), 2);
  EXPECT_STREQ(received.missions[0].text.Data(), "Dawn");
  EXPECT_EQ(received.missions[0].kind, LocalizedString::PlainText);
  EXPECT_STREQ(received.missions[1].text.Data(), "STR_MISSION_DUSK");
  EXPECT_EQ(received.missions[1].kind, LocalizedString::Stringtable);
  EXPECT_EQ(Values(received.missionVotes), (std::vector<int32_t>{3, 200}));
  EXPECT_STREQ(received.diff.Data(), "Regular");
}

void MissionStatsRoundTrip(NetworkComponent &component) {
  MissionStatsMessage sent, received;
  sent.toCreate = 1500;
  sent.toUpdate = 80;
  ASSERT_TRUE(PayloadRoundTrip(component, sent, received));
  EXPECT_EQ(received.toCreate, 1500);
  EXPECT_EQ(received.toUpdate, 80);
}

void RoleUpdateRoundTrip(NetworkComponent &component) {
  Ref<PlayerRoleUpdate> sent = new PlayerRoleUpdate;
  sent->index = 6;
  sent->player = 44;
  sent->lifeState = LifeStateDeadRespawn;
  PlayerRoleUpdateMessage received;
  ASSERT_TRUE(PayloadRoundTrip<PlayerRoleUpdateMessage>(component, *sent, received));
  EXPECT_EQ(received.index, 6);
  EXPECT_EQ(received.player, 44);
  EXPECT_EQ(received.lifeState, LifeStateDeadRespawn);
}

void LocalPlayerInfoRoundTrip(NetworkComponent &component) {
  Ref<NetworkMessageLocPlayerInfo> sent = new NetworkMessageLocPlayerInfo;
  sent->xuid = -2;
  sent->xuidFlags = 6;
  sent->signedToLive = true;
  Ref<NetworkMessage> decoded = testkit::EncodeDecode(component, sent.GetRef(), 241);
  ASSERT_NE(decoded.GetRef(), nullptr);
  const auto &got = static_cast<const NetworkMessageLocPlayerInfo &>(*decoded);
  EXPECT_EQ(got.xuid, -2);
  EXPECT_EQ(got.xuidFlags, 6);
  EXPECT_TRUE(got.signedToLive);
}

// The list transfers nothing: its records stay on each side.
void LocalPlayerInfoListRoundTrip(NetworkComponent &component) {
  LocalPlayerInfoList sent, received;
  LocalPlayerInfo &info = sent[sent.Append()];
  info.xuid = 5;
  ASSERT_TRUE(PayloadRoundTrip(component, sent, received));
  EXPECT_EQ(received.Size(), 0);
  EXPECT_EQ(sent.Size(), 1);
}

void ClientInfoDpidRoundTrip(NetworkComponent &component) {
  ClientInfoObject sent, received;
  sent.SetNetworkId(NetworkId{2, 8});
  sent.cameraPosition = Vector3(100, 20, 3000);
  sent.dpnid = 31;
  Ref<NetworkMessage> message = CreateNetworkMessage(244);
  NetworkMessageContext sending(message.GetRef(), &component, true);
  sending.msgClass = NMCUpdatePosition;
  ASSERT_EQ(sent.TransferMsg(sending), 0);
  Ref<NetworkMessage> decoded = testkit::EncodeDecode(component, message.GetRef(), 244);
  ASSERT_NE(decoded.GetRef(), nullptr);
  NetworkMessageContext receiving(decoded.GetRef(), &component, false);
  receiving.msgClass = NMCUpdatePosition;
  ASSERT_EQ(received.TransferMsg(receiving), 0);
  const auto &got = static_cast<const NetworkMessageUpdateClientInfoDpid &>(*decoded);
  EXPECT_EQ(got.objectCreator, 2);
  EXPECT_EQ(got.objectId, 8);
  EXPECT_EQ(received.dpnid, 31);
  // The camera travels packed in one word: near, not equal.
  EXPECT_NEAR(received.cameraPosition.x, 100, 50);
  EXPECT_NEAR(received.cameraPosition.z, 3000, 50);
}

void ServerTimeRoundTrip(NetworkComponent &component) {
  ServerTimeMessage sent, received;
  sent.time = -123456789;
  sent.endTime = 2000000000;
  ASSERT_TRUE(PayloadRoundTrip(component, sent, received));
  EXPECT_EQ(received.time, -123456789);
  EXPECT_EQ(received.endTime, 2000000000);
}

void ServerAdminRoundTrip(NetworkComponent &component) {
  ServerAdminMessage sent, received;
  sent.admin = true;
  sent.gameMaster = 14;
  ASSERT_TRUE(PayloadRoundTrip(component, sent, received));
  EXPECT_TRUE(received.admin);
  EXPECT_EQ(received.gameMaster, 14);
}

void NothingRoundTrip(NetworkComponent &component) {
  LoadedFromSaveMessage sent, received;
  EXPECT_TRUE(PayloadRoundTrip(component, sent, received));
}

TEST_F(SessionFamily, ItemsMatchTheFamilyAndFilledPayloadsGoRound) {
  using Client = ClientStateMessage;
  const std::vector<FamilyRow> rows = {
      {2,
       {{"player", DataInt, Raw},
        {"name", DataString, Raw},
        {"server", DataBool, Raw},
        {"vonDisabled", DataBool, Raw},
        {"vonCodecQuality", DataInt, Raw},
        {"antiCheat", DataBool, Raw},
        {"steamServerId", DataInt64, Raw},
        {"steamSecure", DataBool, Raw},
        {"sigVerRequired", DataInt, Unsigned}},
       PlayerRoundTrip},
      {4,
       {{"serverState", DataInt, Unsigned}},
       [](NetworkComponent &c) {
         OneValueRoundTrip(c, &ServerStateMessage::serverState, int32_t(NGSMissionAborted));
       }},
      {5,
       {{"clientState", DataInt, Unsigned}},
       [](NetworkComponent &c) {
         OneValueRoundTrip(c, &Client::clientState, int32_t(NCSDebriefingRead));
       }},
      {6,
       {{"dpnid", DataInt, Raw}, {"clientState", DataInt, Unsigned}},
       PlayerClientStateRoundTrip},
      {7,
       {{"dpnid", DataInt, Raw},
        {"playerid", DataInt, Raw},
        {"inaddr", DataInt, Raw},
        {"id", DataString, Raw},
        {"name", DataString, Raw},
        {"face", DataString, Raw},
        {"glasses", DataString, Raw},
        {"speaker", DataString, Raw},
        {"pitch", DataFloat, Raw},
        {"squad", DataString, Raw},
        {"fullname", DataString, Raw},
        {"email", DataString, Raw},
        {"icq", DataString, Raw},
        {"remark", DataString, Raw},
        {"filesCount", DataInt, Unsigned},
        {"clientState", DataInt, Raw},
        {"version", DataInt, Raw}},
       LoginRoundTrip},
      {8,
       {{"dpnid", DataInt, Raw}},
       [](NetworkComponent &c) { OneValueRoundTrip(c, &LogoutMessage::dpnid, int32_t(-7)); }},
      {17,
       {{"index", DataInt, Unsigned},
        {"side", DataInt, Unsigned},
        {"group", DataInt, Unsigned},
        {"unit", DataInt, Unsigned},
        {"vehicle", DataString, Raw},
        {"turret", DataIntArray, Unsigned},
        {"leader", DataBool, Raw},
        {"player", DataInt, Raw},
        {"flags", DataInt, Unsigned},
        {"description", DataString, Raw},
        {"unitName", DataString, Raw},
        {"lifeState", DataInt, Unsigned}},
       RoleRoundTrip},
      {18,
       {{"player", DataInt, Raw},
        {"creator", DataInt, Unsigned},
        {"id", DataInt, Unsigned},
        {"position", DataVector, Raw},
        {"respawn", DataBool, Raw}},
       SelectPlayerRoundTrip},
      {21,
       {{"valid", DataBool, Raw}},
       [](NetworkComponent &c) { OneValueRoundTrip(c, &AskMissionFileMessage::valid, true); }},
      {118, {{"type", DataInt, Unsigned}, {"content", DataBytes, Raw}}, NetworkCommandRoundTrip},
      {123,
       {{"dpnid", DataInt, Raw},
        {"minPing", DataInt, Unsigned},
        {"avgPing", DataInt, Unsigned},
        {"maxPing", DataInt, Unsigned},
        {"minBandwidth", DataInt, Unsigned},
        {"avgBandwidth", DataInt, Unsigned},
        {"maxBandwidth", DataInt, Unsigned},
        {"desync", DataInt, Unsigned},
        {"rights", DataInt, Unsigned}},
       PlayerUpdateRoundTrip},
      {136,
       {{"param1", DataFloat, Raw},
        {"param2", DataFloat, Raw},
        {"paramsArray", DataFloatArray, Raw},
        {"updateOnly", DataBool, Raw}},
       MissionParamsRoundTrip},
      {153,
       {{"dpnid", DataInt, Raw}, {"creator", DataInt, Unsigned}, {"id", DataInt, Unsigned}},
       CleanupPlayerRoundTrip},
      {180, {{"unit", DataRef, Raw}, {"roleIndex", DataInt, Unsigned}}, SetRoleIndexRoundTrip},
      {190,
       {{"board", DataInt, Signed},
        {"stats", DataRecord16Array, Raw},
        {"boardTotal", DataInt, Signed},
        {"statsTotal", DataRecord16Array, Raw}},
       StatsRoundTrip},
      {193, {{"name", DataString, Raw}, {"diff", DataString, Raw}}, VoteMissionRoundTrip},
      {194,
       {{"missions", DataLocalizedStringArray, Raw},
        {"missionVotes", DataIntArray, Unsigned},
        {"diff", DataString, Raw}},
       VotingProgressRoundTrip},
      {195,
       {{"timeout", DataInt, Signed}},
       [](NetworkComponent &c) {
         OneValueRoundTrip(c, &ServerTimeoutMessage::timeout, int32_t(-30));
       }},
      {212,
       {{"message", DataString, Raw}},
       [](NetworkComponent &c) {
         DisconnectMessage sent, received;
         sent.message = "Kicked off";
         ASSERT_TRUE(PayloadRoundTrip(c, sent, received));
         EXPECT_STREQ(received.message.Data(), "Kicked off");
       }},
      {219,
       {{"toCreate", DataInt, Unsigned}, {"toUpdate", DataInt, Unsigned}},
       MissionStatsRoundTrip},
      {224,
       {{"sessionNonce", DataInt64, Raw}},
       [](NetworkComponent &c) {
         OneValueRoundTrip(c, &AskForArbitrationMessage::sessionNonce, int64_t(-1));
       }},
      {240,
       {{"index", DataInt, Unsigned}, {"player", DataInt, Raw}, {"lifeState", DataInt, Unsigned}},
       RoleUpdateRoundTrip},
      {241,
       {{"xuid", DataInt64, Raw}, {"xuidFlags", DataInt, Raw}, {"signedToLive", DataBool, Raw}},
       LocalPlayerInfoRoundTrip},
      {242, {{"localPlayerInfoList", DataObjectArray, Raw}}, LocalPlayerInfoListRoundTrip},
      {244,
       {{"objectCreator", DataInt, Unsigned},
        {"objectId", DataInt, Unsigned},
        {"objectPosition", DataVector, CompressPosition},
        {"guaranteed", DataBool, Raw},
        {"cameraPosition", DataVector, CompressPosition},
        {"dpnid", DataInt, Raw}},
       ClientInfoDpidRoundTrip},
      {245, {{"time", DataInt, Raw}, {"endTime", DataInt, Raw}}, ServerTimeRoundTrip},
      {250, {}, NothingRoundTrip},
      {252, {{"admin", DataBool, Raw}, {"gameMaster", DataInt, Raw}}, ServerAdminRoundTrip},
  };
  testkit::CheckFamilyTable(component, rows);
}

// The message classes of the family: their type ids (the update classes answer -1), no archive
// form, and no error but for the player updates and the camera updates.
TEST_F(SessionFamily, MessageClassesAnswerTheirIdsAndNoArchiveForm) {
  const int32_t types[] = {2,   4,   5,   6,   7,   8,   17,  18,  21,  118, 123, 136, 153, 180,
                           190, 193, 194, 195, 212, 219, 224, 240, 241, 242, 244, 245, 250, 252};
  for (int32_t type : types) {
    SCOPED_TRACE(type);
    Ref<NetworkMessage> message = CreateNetworkMessage(type);
    ASSERT_NE(message.GetRef(), nullptr);
    EXPECT_EQ(message->GetNMType(), type == 123 || type == 244 ? -1 : type);
    EXPECT_FALSE(message->CanSerialize());
    Ref<NetworkMessage> other = CreateNetworkMessage(type);
    if (type != 123 && type != 244) {
      EXPECT_EQ(message->CalculateError(*other), 0.0f);
    }
    EXPECT_EQ(message->CalculateTimeError(*other, 50.0f), 0.0f);
  }
}

// A payload built without values, and a message decoded from an update that carries no item
// (a sender's format without items) after its format's defaults: both hold the defaults.
TEST_F(SessionFamily, DefaultsOfFreshPayloadsAndOfEmptyUpdates) {
  NetworkMessageFormatBase empty;
  const auto emptyUpdate = [&](int32_t type) {
    Ref<NetworkMessage> message = CreateNetworkMessage(type);
    NetworkComponent::SetOwnFormatDefaults(message.GetRef(), type);
    NetworkMessageRaw in(nullptr, 0);
    EXPECT_TRUE(component.DecodeMessageItems(message.GetRef(), in, empty, type));
    return message;
  };
  const auto receive = [&](NetworkMessage *message, NetworkSimpleObject &payload) {
    NetworkMessageContext context(message, &component, false);
    EXPECT_EQ(payload.TransferMsg(context), 0);
  };
  const Vector3 none(NoPositionCoordinate, NoPositionCoordinate, NoPositionCoordinate);

  {
    SelectPlayerMessage fresh, received;
    ASSERT_TRUE(PayloadRoundTrip(component, fresh, received));
    EXPECT_EQ(received.position, none);
    EXPECT_EQ(received.player, NoPlayerId);
    SelectPlayerMessage fromUpdate;
    fromUpdate.player = 5;
    receive(emptyUpdate(18).GetRef(), fromUpdate);
    EXPECT_EQ(fromUpdate.position, none);
    EXPECT_EQ(fromUpdate.player, 1);
  }
  {
    PlayerRole fresh, received;
    received.player = 8;
    ASSERT_TRUE(PayloadRoundTrip(component, fresh, received));
    EXPECT_EQ(received.player, 1);
    PlayerRole fromUpdate;
    fromUpdate.player = 8;
    receive(emptyUpdate(17).GetRef(), fromUpdate);
    EXPECT_EQ(fromUpdate.player, 1);
  }
  {
    PlayerMessage fresh, received;
    ASSERT_TRUE(PayloadRoundTrip(component, fresh, received));
    EXPECT_EQ(received.vonCodecQuality, 3);
    PlayerMessage fromUpdate;
    fromUpdate.vonCodecQuality = 0;
    receive(emptyUpdate(2).GetRef(), fromUpdate);
    EXPECT_EQ(fromUpdate.vonCodecQuality, 3);
  }
  {
    Ref<NetworkMessage> message = emptyUpdate(123);
    const auto &update = static_cast<const NetworkMessagePlayerUpdate &>(*message);
    EXPECT_EQ(update.minPing, 10);
    EXPECT_EQ(update.avgPing, 100);
    EXPECT_EQ(update.maxPing, 1000);
    EXPECT_EQ(update.minBandwidth, 2);
    EXPECT_EQ(update.avgBandwidth, 14);
    EXPECT_EQ(update.maxBandwidth, 28);
  }
  {
    Ref<NetworkMessage> message = emptyUpdate(7);
    EXPECT_EQ(static_cast<const NetworkMessageLogin &>(*message).pitch, 1.0f);
  }
}

// A unit without a network id goes as none (and is reported) and the index still travels; a
// reference to an object that is no unit arrives as none.
TEST_F(SessionFamily, RoleIndexTravelsWhateverTheUnit) {
  Ref<TestUnit> local = new TestUnit;
  local->networkId = NetworkId{0, 21};
  local->name = "unit 21";
  Ref<testkit::TestNetObject> crate = new testkit::TestNetObject;
  crate->networkId = NetworkId{3, 9};
  component.Add(crate.GetRef());
  Ref<TestUnit> unit = new TestUnit;
  unit->networkId = NetworkId{3, 10};
  component.Add(unit.GetRef());

  struct Case {
    const char *name;
    NetworkObject *link;
    NetworkId sentAs;
    NetworkObject *arrives;
  };
  SetRoleIndexMessage wrongClass;
  const Case cases[] = {
      {"no network id", local.GetRef(), {0, 21}, nullptr},
      {"no unit at all", nullptr, {0, 0}, nullptr},
      {"a unit", unit.GetRef(), {3, 10}, unit.GetRef()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    SetRoleIndexMessage sent, received;
    sent.unit = static_cast<TestUnit *>(c.link);
    sent.roleIndex = 6;
    received.unit = unit.GetRef();
    Ref<NetworkMessage> message = CreateNetworkMessage(180);
    NetworkMessageContext sending(message.GetRef(), &component, true);
    ASSERT_EQ(sent.TransferMsg(sending), 0);
    const auto &m = static_cast<const NetworkMessageSetRoleIndex &>(*message);
    EXPECT_EQ(m.unit.creator, c.sentAs.creator);
    EXPECT_EQ(m.unit.id, c.sentAs.id);
    EXPECT_EQ(m.roleIndex, 6);
    Ref<NetworkMessage> decoded = testkit::EncodeDecode(component, message.GetRef(), 180);
    ASSERT_NE(decoded.GetRef(), nullptr);
    NetworkMessageContext receiving(decoded.GetRef(), &component, false);
    ASSERT_EQ(received.TransferMsg(receiving), 0);
    EXPECT_EQ(received.unit.GetLink(), c.arrives);
    EXPECT_EQ(received.roleIndex, 6);
    if (c.link == local.GetRef()) {
      EXPECT_EQ(log.Lines(LogChannel::Debug),
                std::vector<std::string>{"Ref to nonnetwork object unit 21"});
    }
  }

  Ref<NetworkMessage> message = CreateNetworkMessage(180);
  static_cast<NetworkMessageSetRoleIndex &>(*message).unit = NetworkId{3, 9};
  NetworkMessageContext receiving(message.GetRef(), &component, false);
  wrongClass.unit = unit.GetRef();
  ASSERT_EQ(wrongClass.TransferMsg(receiving), 0);
  EXPECT_EQ(wrongClass.unit.GetLink(), nullptr) << "the crate is no unit";
}

// The error of a player update against the one sent before: 0.1 per unit of the pings'
// extremes and the bandwidths, 10 per unit of the average ping, desync and rights; the player
// id does not count and there is no time error.
TEST_F(SessionFamily, PlayerUpdateErrorWeighsEachStatistic) {
  Ref<NetworkMessagePlayerUpdate> previous = new NetworkMessagePlayerUpdate;
  NetworkComponent::SetOwnFormatDefaults(previous.GetRef(), 123);
  struct Case {
    const char *name;
    int32_t NetworkMessagePlayerUpdate::*field;
    int32_t change;
    float error;
  };
  using M = NetworkMessagePlayerUpdate;
  const Case cases[] = {
      {"avgPing +1", &M::avgPing, 1, 10.0f},
      {"minPing +10", &M::minPing, 10, 1.0f},
      {"maxPing -20", &M::maxPing, -20, 2.0f},
      {"minBandwidth +1", &M::minBandwidth, 1, 0.1f},
      {"avgBandwidth -30", &M::avgBandwidth, -30, 3.0f},
      {"maxBandwidth +100", &M::maxBandwidth, 100, 10.0f},
      {"desync +2", &M::desync, 2, 20.0f},
      {"rights -1", &M::rights, -1, 10.0f},
      {"dpnid", &M::dpnid, 12345, 0.0f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Ref<NetworkMessagePlayerUpdate> now = new NetworkMessagePlayerUpdate;
    NetworkComponent::SetOwnFormatDefaults(now.GetRef(), 123);
    (*now).*c.field += c.change;
    EXPECT_NEAR(now->CalculateError(*previous), c.error, 1e-5f);
    EXPECT_NEAR(previous->CalculateError(*now), c.error, 1e-5f) << "absolute differences";
    EXPECT_EQ(now->CalculateTimeError(*previous, 100.0f), 0.0f);
  }
  // Far apart values do not overflow the difference.
  Ref<NetworkMessagePlayerUpdate> low = new NetworkMessagePlayerUpdate;
  Ref<NetworkMessagePlayerUpdate> high = new NetworkMessagePlayerUpdate;
  low->rights = INT32_MIN;
  high->rights = INT32_MAX;
  EXPECT_NEAR(high->CalculateError(*low), 10.0f * 4294967295.0f, 1e6f);
}

// The role list of a receiver grows to a message's index; a negative or absurd index is
// refused. A sender writes the index on the message itself.
TEST_F(SessionFamily, RolesArriveAtTheirIndex) {
  testkit::TestOwner owner;
  testkit::TestComponent server(&owner, true);
  PlayerRole role;
  role.description = "Medic";
  role.player = 5;
  ASSERT_EQ(SendRole(server, 7, role, 5, 0), 1) << "queued in the common queue";
  ASSERT_EQ(server.common.Size(), 1);
  Ref<NetworkMessage> message = server.common[0].message;
  EXPECT_EQ(static_cast<NetworkMessagePlayerRole &>(*message).index, 5);

  AutoArray<PlayerRole> roles;
  roles.Resize(2);
  roles[1].description = "Pilot";
  NetworkMessageContext receiving(message.GetRef(), &component, false);
  PlayerRole *filled = ReceiveRole(roles, receiving);
  ASSERT_EQ(roles.Size(), 6);
  EXPECT_EQ(filled, &roles[5]);
  EXPECT_STREQ(roles[5].description.Data(), "Medic");
  EXPECT_EQ(roles[5].player, 5);
  EXPECT_STREQ(roles[1].description.Data(), "Pilot");
  for (int32_t i = 2; i < 5; ++i) {
    EXPECT_EQ(roles[i].player, PlayerRole::NoPlayer) << i;
    EXPECT_TRUE(roles[i].description.IsNull()) << i;
  }
  for (int32_t index : {-1, PlayerRole::MaxIndex + 1, INT32_MAX}) {
    SCOPED_TRACE(index);
    static_cast<NetworkMessagePlayerRole &>(*message).index = index;
    EXPECT_EQ(ReceiveRole(roles, receiving), nullptr);
    EXPECT_EQ(roles.Size(), 6);
  }
}

} // namespace
