// The server's per-frame sending (budgets, aggregation, rating and selection of updates), the
// bookkeeping of updates in flight (completion and the 5 s time-out), requests held during a
// hand-over, delayed effect messages and the clearing at the end of a mission.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>
#include <string>
#include <vector>

#include "network/messages/catalogue/generated/message_classes_objects.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/payload/pending_identity.h"
#include "network/server/server_dispatch_test_support.h"
#include "network/server/server_fake_session.h"
#include "network/server/server_tables.h"
#include "settings/basic_config.h"

namespace {

int32_t CurrentGameTime = 100000;
int32_t GameTime() { return CurrentGameTime; }
float FrameMs = 20.0f;
float FrameDuration(int32_t) { return FrameMs; }

struct AmmoRow {
  const char *name;
  float explosive;
  float range;
};
const AmmoRow Ammo[] = {{"Sh_weak", 0.3f, 2.0f}, {"Sh_strong", 1.0f, 8.0f}};
bool FindAmmo(const char *name, float &explosive, float &range) {
  for (const AmmoRow &row : Ammo)
    if (strcmp(row.name, name) == 0) {
      explosive = row.explosive;
      range = row.range;
      return true;
    }
  return false;
}

constexpr int32_t Bot = LocalClientPlayerId;

class SendingTest : public dispatchtest::ServerTest<sendtest::FakeSession> {
public:
  void SetUp() override {
    ServerTest::SetUp();
    savedSettings = GetBasicConfigSettings();
    CurrentGameTime = 100000;
    FrameMs = 20.0f;
    SetGlobalGameTimeSource(GameTime);
    SetAvgFrameDurationSource(FrameDuration);
    SetAmmoValuesSource(FindAmmo);
  }
  void TearDown() override {
    SetAmmoValuesSource(nullptr);
    SetAvgFrameDurationSource(nullptr);
    GetBasicConfigSettings() = savedSettings;
    ServerTest::TearDown();
  }

  // A player with an identity, his camera at (x, 0, z) (unknown without), a generous budget.
  NetworkPlayerInfo &AddPlayer(int32_t player, int32_t state, bool camera = false, float x = 0,
                               float z = 0) {
    server->OnNewPlayer(player, 0, RefString("player"), 0);
    NetworkPlayerInfo *info = server->FindPlayerInfo(player);
    info->clientState = state;
    if (camera) {
      info->cameraPosition[0] = x;
      info->cameraPosition[1] = 0;
      info->cameraPosition[2] = z;
    }
    PlayerIdentity identity;
    identity.dpnid = player;
    server->GetIdentities().Add(identity);
    session.connections[uint32_t(player)] = {40, 1000000};
    info->guaranteedQueue.Clear();
    info->commonQueue.Clear();
    return *info;
  }
  void Play() {
    server->SetGameState(NGSPlaying);
    for (int32_t i = 0; i < server->GetPlayers().Size(); ++i) {
      server->GetPlayers()[i].guaranteedQueue.Clear();
      server->GetPlayers()[i].commonQueue.Clear();
    }
    session.frames.clear();
  }
  NetworkObjectInfo &AddObject(int32_t id, int32_t owner = Bot) {
    NetworkObjectInfo *record = server->GetObjectRecords().Add(NetworkId{owner, id});
    record->owner = owner;
    return *record;
  }
  Ref<NetworkMessage> SetUpdate(NetworkObjectInfo &record, int32_t updateClass, int32_t type,
                                int32_t time, const Vector3 &position = Vector3()) {
    Ref<NetworkMessage> message = CreateNetworkMessage(type);
    message->SetTime(time);
    static_cast<NetworkMessageNetworkObject *>(message.GetRef())->objectPosition = position;
    record.updates[updateClass].type = type;
    record.updates[updateClass].sender = record.owner;
    record.updates[updateClass].message = message;
    return message;
  }
  // The player has an older copy of the class (sent `age` ms before the update).
  void HasOlder(NetworkObjectInfo &record, int32_t player, int32_t updateClass, int32_t age) {
    const ObjectClassUpdate &update = record.updates[updateClass];
    Ref<NetworkMessage> older = CreateNetworkMessage(update.type);
    older->SetTime(update.message->GetTime() - age);
    record.GetPlayerObjectInfo(player)->updates[updateClass].lastSent = older;
  }
  UpdateSlot &Slot(NetworkObjectInfo &record, int32_t player, int32_t updateClass) {
    return record.GetPlayerObjectInfo(player)->updates[updateClass];
  }
  // A message of a type with a format whose recorded size is `size`.
  Ref<NetworkMessage> Sized(int32_t size) {
    Ref<NetworkMessage> message = CreateNetworkMessage(NetworkMessagePublicVariable::TypeId);
    message->SetSize(size);
    return message;
  }
  void SettleAll(bool delivered) {
    for (const sendtest::FakeSession::Frame &frame : session.frames)
      server->OnSendComplete(int32_t(frame.id), delivered);
    session.frames.clear();
  }
  std::vector<std::string> Reports() const { return log.Lines(testkit::LogChannel::Report); }

  BasicConfigSettings savedSettings;
};

// --- budgets

TEST_F(SendingTest, SendLimitsFollowTheRateAndWhatTheTransportHolds) {
  struct Case {
    const char *name;
    int32_t minBandwidth, identities, estimate; // estimate -1: no connection data
    uint32_t channelLimit;
    int32_t maxBandwidth;
    float frame;
    sendtest::FakeSession::Held held;
    int32_t bytes, messages;
  };
  const Case cases[] = {
      {"estimate wins over the share", 256000, 4, 10000, 0x7FFFFFFF, 2147483647, 20, {}, 252, 128},
      {"share without connection data", 256000, 4, -1, 0x7FFFFFFF, 2147483647, 20, {}, 160, 128},
      {"held amounts are subtracted",
       256000,
       4,
       10000,
       0x7FFFFFFF,
       2147483647,
       20,
       {3, 100, 2, 50},
       102,
       123},
      {"second amount only with messages",
       256000,
       4,
       10000,
       0x7FFFFFFF,
       2147483647,
       20,
       {3, 100, 0, 70},
       152,
       125},
      {"channel limit below the share", 256000, 4, -1, 5000, 2147483647, 20, {}, 100, 128},
      {"player maximum caps", 256000, 4, 10000, 0x7FFFFFFF, 8000, 20, {}, 20, 128},
      {"no identities: the floor rate", 256000, 0, 10000, 0x7FFFFFFF, 2147483647, 20, {}, 252, 128},
      {"more held than a frame",
       256000,
       4,
       10000,
       0x7FFFFFFF,
       2147483647,
       20,
       {200, 1000, 0, 0},
       -748,
       -72},
      {"rounded to the nearest", 256000, 4, 10000, 0x7FFFFFFF, 2147483647, 21.3f, {}, 268, 128},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    GetBasicConfigSettings().minBandwidthHost = GetBasicConfigSettings().minBandwidthDedicated =
        c.minBandwidth;
    GetBasicConfigSettings().maxMsgSendHost = GetBasicConfigSettings().maxMsgSendDedicated = 128;
    GetBasicConfigSettings().maxBandwidth = c.maxBandwidth;
    FrameMs = c.frame;
    session.maxBandwidth = c.channelLimit;
    session.held[7] = c.held;
    server->GetIdentities().Clear();
    for (int32_t i = 0; i < c.identities; ++i) {
      PlayerIdentity identity;
      identity.dpnid = 10 + i;
      server->GetIdentities().Add(identity);
    }
    NetworkPlayerInfo info;
    info.dpnid = 7;
    if (c.estimate >= 0)
      session.connections[7] = {33, c.estimate};
    else
      session.connections.erase(7);
    int32_t messages = 0, bytes = 0;
    server->GetSendLimits(info, server->GetIdentities().Size(), messages, bytes);
    EXPECT_EQ(bytes, c.bytes);
    EXPECT_EQ(messages, c.messages);
    EXPECT_EQ(info.latency.last, c.estimate >= 0 ? 33.0f : 0.0f);
    EXPECT_EQ(info.bandwidth.last, c.estimate >= 0 ? float(c.estimate) : 0.0f);
  }
  NetworkPlayerInfo bot;
  bot.dpnid = Bot;
  int32_t messages = 0, bytes = 0;
  server->GetSendLimits(bot, 4, messages, bytes);
  EXPECT_EQ(messages, INT32_MAX);
  EXPECT_EQ(bytes, INT32_MAX);
  EXPECT_EQ(bot.latency.last, 0.0f);
  EXPECT_EQ(bot.bandwidth.last, 2147483648.0f);
}

// --- aggregation

TEST_F(SendingTest, QueuedMessagesGoInAggregatesUpToTheirLimits) {
  NetworkPlayerInfo &info = AddPlayer(5, NCSBriefingRead);
  (void)info;
  for (int32_t size : {100, 100, 80, 300})
    server->EnqueueCommon(5, Sized(size).GetRef(), NetworkMessagePublicVariable::TypeId);
  for (int32_t size : {200, 200, 200, 600})
    server->EnqueueGuaranteed(5, Sized(size).GetRef(), NetworkMessagePublicVariable::TypeId);
  server->SendQueuedMessages();
  // Guaranteed first: 200 + 200 (a third would make 600 > 512), then 200 alone in a run of one,
  // then 600 alone; then 100 + 100 (280 > 256), 80 (300 does not fit), 300 alone.
  struct Expected {
    int32_t type, count, flags;
  };
  const Expected expected[] = {
      {3, 2, MsgGuaranteed}, {10, 1, MsgGuaranteed}, {10, 1, 5}, {3, 2, 0}, {10, 1, 0}, {10, 1, 4}};
  ASSERT_EQ(session.frames.size(), std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(session.frames[i].type, expected[i].type);
    EXPECT_EQ(session.frames[i].count, expected[i].count);
    EXPECT_EQ(session.frames[i].flags & 7, expected[i].flags);
  }
  EXPECT_EQ(server->FindPlayerInfo(5)->commonQueue.Size(), 0);
  EXPECT_EQ(server->FindPlayerInfo(5)->guaranteedQueue.Size(), 0);
}

TEST_F(SendingTest, QueuedMessagesBeyondTheBudgetWaitForTheNextFrame) {
  AddPlayer(5, NCSBriefingRead);
  session.held[5] = {0, 100000, 0, 0};
  server->EnqueueGuaranteed(5, Sized(50).GetRef(), NetworkMessagePublicVariable::TypeId);
  server->EnqueueCommon(5, Sized(50).GetRef(), NetworkMessagePublicVariable::TypeId);
  server->SendQueuedMessages();
  EXPECT_TRUE(session.frames.empty());
  EXPECT_EQ(server->FindPlayerInfo(5)->guaranteedQueue.Size(), 1);
  EXPECT_EQ(server->FindPlayerInfo(5)->commonQueue.Size(), 1);
  session.held[5] = {};
  server->SendQueuedMessages();
  EXPECT_EQ(session.frames.size(), 2u);
}

// --- rating

TEST_F(SendingTest, DistanceRelevanceAndAgeRateAnUpdate) {
  const float camera[3] = {0, 0, 0};
  const float unknown[3] = {-3.4028235e38f, 0, 0};
  EXPECT_FLOAT_EQ(NetworkServerImpl::DistanceFactor(69, camera, Vector3(40, 0, 0)), 0.25f);
  EXPECT_FLOAT_EQ(NetworkServerImpl::DistanceFactor(69, camera, Vector3(20, 0, 0)), 1.0f);
  EXPECT_FLOAT_EQ(NetworkServerImpl::DistanceFactor(69, unknown, Vector3(900, 0, 0)), 1.0f);
  EXPECT_FLOAT_EQ(NetworkServerImpl::DistanceFactor(80, camera, Vector3(900, 0, 0)), 1.0f);
  EXPECT_FLOAT_EQ(NetworkServerImpl::DistanceFactor(66, camera, Vector3(900, 0, 0)), 0.0f);
  ASSERT_EQ(Reports(), std::vector<std::string>{"Server: Unknown update message 66(Type_66)"});

  Ref<NetworkMessage> now = CreateNetworkMessage(70), before = CreateNetworkMessage(70);
  now->SetTime(20000);
  before->SetTime(10000);
  EXPECT_FLOAT_EQ(NetworkServerImpl::AgeError(70, *now, *before), 0.05f);
  EXPECT_FLOAT_EQ(NetworkServerImpl::AgeError(69, *now, *before), 0.02f);
  EXPECT_FLOAT_EQ(NetworkServerImpl::AgeError(300, *now, *before), 0.0f);
  EXPECT_EQ(Reports().back(), "Server: Bad message 300 format");

  // The vehicle the player drives or rides in, and the turret he is gunner of, at 1 km.
  NetworkPlayerInfo &info = AddPlayer(5, NCSBriefingRead, true, 0, 0);
  info.person = NetworkId{5, 77};
  const Vector3 far(1000, 0, 0);
  NetworkObjectInfo &driven = AddObject(1);
  static_cast<NetworkMessageUpdateTransport *>(SetUpdate(driven, 0, 104, 1, far).GetRef())->driver =
      info.person;
  NetworkObjectInfo &carried = AddObject(2);
  static_cast<NetworkMessageUpdateTransport *>(SetUpdate(carried, 0, 97, 1, far).GetRef())
      ->manCargo.Add(info.person);
  NetworkObjectInfo &turret = AddObject(3);
  static_cast<NetworkMessageUpdateTurret *>(SetUpdate(turret, 0, 103, 1, far).GetRef())->gunner =
      info.person;
  NetworkObjectInfo &other = AddObject(4);
  SetUpdate(other, 0, 104, 1, far);
  NetworkObjectInfo &empty = AddObject(6);
  EXPECT_FLOAT_EQ(server->RelevanceFactor(info, driven), 2.0f);
  EXPECT_FLOAT_EQ(server->RelevanceFactor(info, carried), 2.0f);
  EXPECT_FLOAT_EQ(server->RelevanceFactor(info, turret), 2.0f);
  EXPECT_FLOAT_EQ(server->RelevanceFactor(info, other), 0.0004f);
  EXPECT_FLOAT_EQ(server->RelevanceFactor(info, empty), -1.0f);
  // The newest class decides the position: a later position update near the camera.
  SetUpdate(other, 1, 70, 5, Vector3(10, 0, 0));
  EXPECT_FLOAT_EQ(server->RelevanceFactor(info, other), 1.0f);
}

// --- selection

TEST_F(SendingTest, NeverSentDamageGoesAtOnceGuaranteedPastTheBudget) {
  AddPlayer(5, NCSBriefingRead, true, 0, 0);
  Play();
  session.held[5] = {0, 100000, 0, 0};
  NetworkObjectInfo &record = AddObject(1);
  SetUpdate(record, 0, 69, 1000);
  Ref<NetworkMessage> damage = SetUpdate(record, 2, 125, 1000);
  server->SendQueuedMessages();
  ASSERT_EQ(session.frames.size(), 1u);
  EXPECT_EQ(session.frames[0].type, 125);
  EXPECT_EQ(session.frames[0].flags & 3, 3);
  EXPECT_EQ(Slot(record, 5, 2).lastSent.GetRef(), damage.GetRef());
  EXPECT_TRUE(Slot(record, 5, 0).lastSent.IsNull());
  EXPECT_TRUE(Slot(record, 5, 0).lastCreated.IsNull());
}

TEST_F(SendingTest, AboveEveryPriorityOnlyNeverSentUpdatesLeave) {
  NetworkPlayerInfo &info = AddPlayer(5, NCSBriefingRead, true, 0, 0);
  AddPlayer(6, NCSBriefingRead, true, 0, 0);
  Play();
  GetBasicConfigSettings().minErrorToSend = 1e30f;
  NetworkObjectInfo &known = AddObject(1);
  SetUpdate(known, 1, 70, 900000);
  HasOlder(known, 5, 1, 600000);
  NetworkObjectInfo &fresh = AddObject(2);
  SetUpdate(fresh, 0, 69, 900000);
  Ref<NetworkMessage> fire = CreateNetworkMessage(NetworkMessageFireWeapon::TypeId);
  static_cast<NetworkMessageFireWeapon *>(fire.GetRef())->visible = 1;
  server->AddDelayedMessage(6, fire.GetRef(), NetworkMessageFireWeapon::TypeId);
  ASSERT_EQ(info.delayed.Size(), 1);
  session.frames.clear();
  server->SendQueuedMessages();
  EXPECT_TRUE(Slot(known, 5, 1).lastCreated.IsNull());
  EXPECT_TRUE(Slot(fresh, 5, 0).lastCreated.NotNull());
  EXPECT_EQ(server->FindPlayerInfo(5)->delayed.Size(), 0);
}

TEST_F(SendingTest, TheLocalClientGetsEveryCandidateEachFrame) {
  AddPlayer(Bot, NCSBriefingRead, true, 0, 0);
  AddPlayer(5, NCSBriefingRead, true, 0, 0);
  Play();
  session.held[5] = {0, 100000, 0, 0};
  for (int32_t i = 0; i < 300; ++i) {
    NetworkObjectInfo &record = AddObject(1 + i, 5);
    SetUpdate(record, 0, 69, 1000, Vector3(float(i), 0, 0));
    SetUpdate(record, 1, 70, 1000, Vector3(float(i), 0, 0));
  }
  server->SendQueuedMessages();
  int32_t inFlight = 0;
  for (int32_t i = 0; i < server->GetObjectRecords().Size(); ++i)
    for (int32_t k = 0; k < 2; ++k)
      inFlight += Slot(*server->GetObjectRecords()[i], Bot, k).lastCreated.NotNull() ? 1 : 0;
  EXPECT_EQ(inFlight, 600);
  // Player 5 owns them all: nothing is offered to him.
  for (const auto &frame : session.frames)
    EXPECT_EQ(frame.to, uint32_t(Bot));
}

TEST_F(SendingTest, TheBestCandidatesGoFirstAndTheBestLeftFeedsTheDesync) {
  NetworkPlayerInfo &info = AddPlayer(5, NCSBriefingRead, true, 0, 0);
  Play();
  // One message a frame: one aggregate, filled by priority.
  GetBasicConfigSettings().maxMsgSendHost = GetBasicConfigSettings().maxMsgSendDedicated = 1;
  GetBasicConfigSettings().maxSizeNonguaranteed = 1;
  const float distances[] = {100, 10, 40, 200};
  for (int32_t i = 0; i < 4; ++i) {
    NetworkObjectInfo &record = AddObject(1 + i);
    SetUpdate(record, 1, 70, 900000, Vector3(distances[i], 0, 0));
    HasOlder(record, 5, 1, 100000);
  }
  server->SendQueuedMessages();
  // Each message is bigger than the aggregate limit: the best goes alone, nothing else.
  ASSERT_EQ(session.frames.size(), 1u);
  EXPECT_TRUE(Slot(*server->GetObjectRecords()[1], 5, 1).lastCreated.NotNull());
  // Error 100 s x 0.005 = 0.5; the best left is at 40 m: 0.25 x 0.5.
  EXPECT_FLOAT_EQ(info.desync.last, 0.125f);
}

// --- completion

TEST_F(SendingTest, AnAggregateSettlesEveryUpdateItCarried) {
  for (bool delivered : {true, false}) {
    SCOPED_TRACE(delivered);
    AddPlayer(5, NCSBriefingRead, true, 0, 0);
    Play();
    std::vector<Ref<NetworkMessage>> updates;
    for (int32_t i = 0; i < 3; ++i)
      updates.push_back(SetUpdate(AddObject(1 + i), 0, 69, 1000, Vector3(float(i), 0, 0)));
    server->SendQueuedMessages();
    ASSERT_EQ(session.frames.size(), 1u);
    EXPECT_EQ(session.frames[0].count, 3);
    EXPECT_EQ(server->GetPendingMessages().Size(), 3);
    SettleAll(delivered);
    EXPECT_EQ(server->GetPendingMessages().Size(), 0);
    for (int32_t i = 0; i < 3; ++i) {
      UpdateSlot &slot = Slot(*server->GetObjectRecords()[i], 5, 0);
      EXPECT_TRUE(slot.lastCreated.IsNull());
      EXPECT_EQ(slot.messageId, -1);
      EXPECT_EQ(slot.lastSent.GetRef(), delivered ? updates[size_t(i)].GetRef() : nullptr);
    }
    // Lost: offered again in the next frame; delivered: nothing left to send.
    server->SendQueuedMessages();
    EXPECT_EQ(session.frames.size(), delivered ? 0u : 1u);
    SettleAll(true);
    server->ClearObjects();
    server->DeletePlayer(5);
  }
}

TEST_F(SendingTest, ALateReportAfterAGuaranteedSendChangesNothing) {
  NetworkPlayerInfo &info = AddPlayer(5, NCSBriefingRead, true, 0, 0);
  Play();
  NetworkObjectInfo &record = AddObject(1);
  Ref<NetworkMessage> first = SetUpdate(record, 0, 69, 1000);
  server->SendQueuedMessages();
  ASSERT_EQ(session.frames.size(), 1u);
  const int32_t id = int32_t(session.frames[0].id);
  Ref<NetworkMessage> second = SetUpdate(record, 0, 69, 2000);
  EXPECT_GE(server->SendObjectUpdate(info, record, 0, MsgGuaranteed), 0);
  EXPECT_EQ(server->GetPendingMessages().Size(), 0);
  server->OnSendComplete(id, true);
  UpdateSlot &slot = Slot(record, 5, 0);
  EXPECT_EQ(slot.lastSent.GetRef(), second.GetRef());
  EXPECT_TRUE(slot.lastCreated.IsNull());
  EXPECT_TRUE(log.Lines(testkit::LogChannel::Debug).empty());
}

TEST_F(SendingTest, AnUnsettledUpdateTimesOutAfterFiveSeconds) {
  AddPlayer(5, NCSBriefingRead, true, 0, 0);
  Play();
  NetworkObjectInfo &record = AddObject(1);
  SetUpdate(record, 0, 69, 1000);
  server->SendQueuedMessages();
  ASSERT_EQ(session.frames.size(), 1u);
  const uint32_t sent = Slot(record, 5, 0).sendTime;
  server->CheckPendingMessages(sent + 5000);
  EXPECT_EQ(server->GetPendingMessages().Size(), 1);
  server->CheckPendingMessages(sent + 5001);
  EXPECT_EQ(server->GetPendingMessages().Size(), 0);
  char line[64];
  snprintf(line, sizeof(line), "Server: Network message %x is pending", session.frames[0].id);
  EXPECT_EQ(Reports().back(), line);
  EXPECT_TRUE(Slot(record, 5, 0).lastCreated.IsNull());
  EXPECT_EQ(Slot(record, 5, 0).messageId, -1);
  // A slot without a message settled by a stray report: only the debug line.
  UpdateSlot stray;
  stray.messageId = 9;
  EXPECT_FALSE(stray.Complete(true));
  EXPECT_EQ(stray.messageId, -1);
  EXPECT_EQ(log.Lines(testkit::LogChannel::Debug).back(), "Message ID without message");
}

// --- waiting requests

TEST_F(SendingTest, WaitingRequestsStopAtTheCapWithOneReportPerObject) {
  AddPlayer(5, NCSBriefingRead);
  NetworkObjectInfo &record = AddObject(1, 5);
  record.pendingOwner = 6;
  server->SetMaxWaitingMessages(3);
  Ref<NetworkMessage> request = CreateNetworkMessage(NetworkMessageAskForHideBody::TypeId);
  for (int32_t i = 0; i < 5; ++i)
    server->RelayToOwner(record.id, request.GetRef(), NetworkMessageAskForHideBody::TypeId);
  EXPECT_EQ(record.waitingMessages.Size(), 3);
  EXPECT_EQ(Reports(), std::vector<std::string>{"Server: Too many requests wait for object 5:1 "
                                                "(3), further ones are dropped"});
}

// --- delayed messages

TEST_F(SendingTest, EffectMessagesAreHeldForEveryOtherPlayerReadingTheBriefing) {
  for (int32_t player : {3, 4, 5, 6})
    AddPlayer(player, NCSBriefingRead);
  AddPlayer(7, NCSGameLoaded);
  Ref<NetworkMessage> fire = CreateNetworkMessage(NetworkMessageFireWeapon::TypeId);
  static_cast<NetworkMessageFireWeapon *>(fire.GetRef())->visible = 1;
  static_cast<NetworkMessageFireWeapon *>(fire.GetRef())->pos = Vector3(1, 2, 3);
  server->AddDelayedMessage(3, fire.GetRef(), NetworkMessageFireWeapon::TypeId);
  for (int32_t player : {3, 4, 5, 6, 7}) {
    SCOPED_TRACE(player);
    const AutoArray<DelayedMessageInfo> &delayed = server->FindPlayerInfo(player)->delayed;
    ASSERT_EQ(delayed.Size(), player == 3 || player == 7 ? 0 : 1);
    if (delayed.Size() == 0)
      continue;
    EXPECT_FLOAT_EQ(delayed[0].baseError, 2.0f);
    EXPECT_FLOAT_EQ(delayed[0].decay, 0.2f);
    EXPECT_FLOAT_EQ(delayed[0].position[2], 3.0f);
    EXPECT_EQ(delayed[0].creationTime, CurrentGameTime);
  }
}

TEST_F(SendingTest, ExplosionsAreRatedByTheirAmmunition) {
  struct Case {
    const char *ammo;
    float baseError;
  };
  const Case cases[] = {{"Sh_weak", 0.5f}, {"Sh_strong", 80.0f}, {"", 1.0f}, {"unknown", 1.0f}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.ammo);
    Ref<NetworkMessage> explosion =
        CreateNetworkMessage(NetworkMessageExplosionDamageEffects::TypeId);
    static_cast<NetworkMessageExplosionDamageEffects *>(explosion.GetRef())->type =
        RefString(c.ammo);
    const DelayedMessageInfo record(NetworkMessageExplosionDamageEffects::TypeId,
                                    explosion.GetRef());
    EXPECT_FLOAT_EQ(record.baseError, c.baseError);
    EXPECT_FLOAT_EQ(record.decay, 0.05f);
  }
}

TEST_F(SendingTest, ADelayedWeaponFireFadesAfterFiveSecondsAndTheOldestGivesWay) {
  NetworkPlayerInfo &info = AddPlayer(5, NCSBriefingRead, true, 0, 0);
  AddPlayer(6, NCSBriefingRead);
  Play();
  // Nothing may be sent to player 5: the record stays until it fades.
  session.held[5] = {0, 100000, 0, 0};
  Ref<NetworkMessage> fire = CreateNetworkMessage(NetworkMessageFireWeapon::TypeId);
  static_cast<NetworkMessageFireWeapon *>(fire.GetRef())->visible = 1;
  static_cast<NetworkMessageFireWeapon *>(fire.GetRef())->pos = Vector3(10, 0, 0);
  server->AddDelayedMessage(6, fire.GetRef(), NetworkMessageFireWeapon::TypeId);
  CurrentGameTime += 4970;
  server->SendQueuedMessages();
  EXPECT_EQ(info.delayed.Size(), 1);
  CurrentGameTime += 10;
  server->SendQueuedMessages();
  EXPECT_EQ(info.delayed.Size(), 0);

  for (int32_t i = 0; i < NetworkServerImpl::MaxDelayedMessages + 1; ++i) {
    CurrentGameTime = i;
    server->AddDelayedMessage(6, fire.GetRef(), NetworkMessageFireWeapon::TypeId);
  }
  ASSERT_EQ(info.delayed.Size(), NetworkServerImpl::MaxDelayedMessages);
  EXPECT_EQ(info.delayed[0].creationTime, 1);
}

TEST_F(SendingTest, AChosenDelayedMessageGoesOnceUnguaranteed) {
  NetworkPlayerInfo &info = AddPlayer(5, NCSBriefingRead, true, 0, 0);
  AddPlayer(6, NCSBriefingRead);
  Play();
  Ref<NetworkMessage> fire = CreateNetworkMessage(NetworkMessageFireWeapon::TypeId);
  static_cast<NetworkMessageFireWeapon *>(fire.GetRef())->visible = 1;
  server->AddDelayedMessage(6, fire.GetRef(), NetworkMessageFireWeapon::TypeId);
  server->SendQueuedMessages();
  ASSERT_EQ(session.frames.size(), 1u);
  EXPECT_EQ(session.frames[0].type, NetworkMessageFireWeapon::TypeId);
  EXPECT_EQ(session.frames[0].flags & 1, 0);
  EXPECT_EQ(server->GetPendingMessages().Size(), 0);
  EXPECT_EQ(info.delayed.Size(), 1);
  server->SendQueuedMessages();
  EXPECT_EQ(info.delayed.Size(), 0);
  EXPECT_EQ(session.frames.size(), 1u);
}

// --- end of a mission

TEST_F(SendingTest, ClearingTheObjectsEmptiesTheMissionState) {
  NetworkPlayerInfo &info = AddPlayer(5, NCSBriefingRead, true, 0, 0);
  AddPlayer(6, NCSBriefingRead);
  Play();
  SetUpdate(AddObject(1), 0, 69, 1000);
  server->SendQueuedMessages();
  ASSERT_EQ(server->GetPendingMessages().Size(), 2);
  info.person = info.unit = info.group = NetworkId{5, 1};
  server->AddDelayedMessage(6, CreateNetworkMessage(NetworkMessageFireWeapon::TypeId),
                            NetworkMessageFireWeapon::TypeId);
  for (const char *name : {"a", "b"}) {
    Ref<NetworkMessage> variable = CreateNetworkMessage(NetworkMessagePublicVariable::TypeId);
    static_cast<NetworkMessagePublicVariable *>(variable.GetRef())->name = RefString(name);
    server->AddInitMessage(NetworkMessagePublicVariable::TypeId, variable.GetRef());
  }
  server->AddInitMessage(NetworkMessageVehicleInit::TypeId,
                         CreateNetworkMessage(NetworkMessageVehicleInit::TypeId));
  EXPECT_EQ(std::string(server->FormatInitMessageStatistics().Data()),
            "AddInitAndRemoveOverridden statistics ... total messages = 3\n"
            "2 ... Type_10\n"
            "1 ... Type_46\n"
            "\n\n");
  server->ClearObjects();
  EXPECT_EQ(server->GetObjectRecords().Size(), 0);
  EXPECT_EQ(server->GetPendingMessages().Size(), 0);
  EXPECT_EQ(info.person.creator, 0);
  EXPECT_EQ(info.unit.creator, 0);
  EXPECT_EQ(info.group.creator, 0);
  EXPECT_EQ(info.delayed.Size(), 0);
  EXPECT_EQ(server->GetInitMessages().Size(), 0);
  // A late report of the cleared send changes nothing.
  SettleAll(true);
}

} // namespace
