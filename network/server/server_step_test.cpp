// The server's frame step, guarded send, small operations and game-state changes, driven in
// process on a fake clock with a stand-in session; what went out is read from the players' send
// queues and from the frames the stand-in session was handed.
#include <gtest/gtest.h>

#include <climits>
#include <map>
#include <string>
#include <vector>

#include "core/log/console_testing.h"
#include "files/fileserver/file_server.h"
#include "files/fileserver/file_server_functions.h"
#include "network/manager/network_manager.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/messages/catalogue/message_catalogue.h"
#include "network/messages/network_message.h"
#include "network/messages/network_message_raw.h"
#include "network/messages/network_message_registry.h"
#include "network/messages/network_string_tables.h"
#include "network/payload/chat_messages.h"
#include "network/payload/session_messages.h"
#include "network/server/network_server.h"
#include "network/server/server_tables.h"
#include "network/session/net_transp.h"
#include "network/session/null_session_server_testing.h"
#include "script/game_state.h"
#include "settings/product.h"
#include "testing/fake_clock.h"
#include "testing/recording_log.h"

namespace {

struct SentFrame {
  uint32_t to;
  std::vector<uint8_t> data;
  int32_t flags;
};

// The session as the server's frame reads it: silence and bandwidth per player, the frames
// handed over and the last session description.
class StandInSession final : public testkit::NullSessionServer {
public:
  std::map<uint32_t, float> silence;
  std::map<uint32_t, int32_t> bandwidth;
  std::vector<SentFrame> frames;
  uint32_t maxBandwidth = 0x7FFFFFFF;
  struct Description {
    uint32_t state = 0;
    std::string gameType, name, island;
    int32_t minutes = -1;
  } description;
  int32_t updates = 0;
  uint8_t lock = 0;

  void SetSessionLock(uint8_t value, bool) override { lock = value; }
  bool SendMsg(uint32_t to, const uint8_t *data, int32_t size, uint32_t &messageId,
               int32_t flags) override {
    frames.push_back({to, std::vector<uint8_t>(data, data + size), flags});
    messageId = uint32_t(frames.size());
    return true;
  }
  bool GetConnectionInfo(uint32_t player, int32_t &latency, int32_t &value) override {
    auto found = bandwidth.find(player);
    if (found == bandwidth.end())
      return false;
    latency = 50;
    value = found->second;
    return true;
  }
  void GetMaxBandwidth(uint32_t &out) override { out = maxBandwidth; }
  float GetLastArrivalAge(uint32_t player) override {
    auto found = silence.find(player);
    return found != silence.end() ? found->second : 1.0f;
  }
  void UpdateSessionInfo(uint32_t state, const char *info1, const char *info2, int32_t,
                         const char *info3, int32_t value4, int32_t) override {
    description = {state, info1, info2, info3, value4};
    ++updates;
  }

  // The type ids of the frames to the player, in order.
  std::vector<int32_t> TypesTo(uint32_t player) const {
    std::vector<int32_t> types;
    for (const SentFrame &frame : frames)
      if (frame.to == player) {
        NetworkMessageRaw in(frame.data.data(), int32_t(frame.data.size()));
        uint32_t type = 0;
        EXPECT_TRUE(in.ReadVarUInt(type));
        types.push_back(int32_t(type));
      }
    return types;
  }
  int32_t CountTo(uint32_t player, int32_t type) const {
    int32_t count = 0;
    for (int32_t t : TypesTo(player))
      count += t == type;
    return count;
  }
};

class ServerStep : public testing::Test {
protected:
  void SetUp() override {
    ResetGlobalTickStartForTesting();
    InitNetworkStringTables();
    InitNetworkManagerStatics();
    InstallMessageCatalogue(GetMessageCatalogue());
    RegisterMessageFormats();
    server.SetTransportView(&session);
  }
  void TearDown() override {
    server.SetTransportView(nullptr);
    ClearMessageFormats();
    ExitNetworkManagerStatics();
    InstallMessageCatalogue(nullptr);
  }

  NetworkPlayerInfo &AddPlayer(int32_t id, int32_t state, const char *name) {
    server.OnNewPlayer(id, 0, RefString(name), 0);
    // What the connection itself sent (formats, state, notices) is not looked at here.
    for (int32_t i = 0; i < server.GetPlayers().Size(); ++i) {
      server.GetPlayers()[i].guaranteedQueue.Clear();
      server.GetPlayers()[i].commonQueue.Clear();
    }
    NetworkPlayerInfo *info = server.FindPlayerInfo(id);
    info->clientState = state;
    return *info;
  }
  NetworkPlayerInfo &Player(int32_t id) { return *server.FindPlayerInfo(id); }
  // The type ids queued for the player (guaranteed or common queue).
  std::vector<int32_t> Queued(int32_t id, bool guaranteed = true) {
    std::vector<int32_t> types;
    const NetworkPlayerInfo &info = Player(id);
    for (const NetworkMessageQueueItem &item : guaranteed ? info.guaranteedQueue : info.commonQueue)
      types.push_back(item.type);
    return types;
  }
  // A queued message read back into its payload.
  template <class Payload> void ReadQueued(const NetworkMessageQueueItem &item, Payload &payload) {
    NetworkMessageContext context(item.message.GetRef(), &server, false);
    EXPECT_EQ(payload.TransferMsg(context), 0);
  }
  template <class Payload> Payload ReadQueued(const NetworkMessageQueueItem &item) {
    Payload payload;
    ReadQueued(item, payload);
    return payload;
  }
  // A frame handed to the session read back into its payload.
  template <class Payload> Payload ReadFrame(const SentFrame &frame) {
    NetworkMessageRaw in(frame.data.data(), int32_t(frame.data.size()));
    uint32_t type = 0;
    int32_t time = 0;
    EXPECT_TRUE(in.ReadVarUInt(type));
    EXPECT_TRUE(in.ReadTime(time, CompressNone));
    Ref<NetworkMessage> message = CreateNetworkMessage(int32_t(type));
    EXPECT_NE(message.GetRef(), nullptr);
    EXPECT_TRUE(server.DecodeMessageItems(message.GetRef(), in, *server.GetFormat(int32_t(type)),
                                          int32_t(type)));
    Payload payload;
    NetworkMessageContext context(message.GetRef(), &server, false);
    EXPECT_EQ(payload.TransferMsg(context), 0);
    return payload;
  }
  std::vector<std::string> Lines(const std::string &prefix) {
    std::vector<std::string> lines;
    for (const std::string &line : log.Lines(testkit::LogChannel::Report))
      if (line.rfind(prefix, 0) == 0)
        lines.push_back(line);
    return lines;
  }
  // The debug texts queued for the administrator.
  std::vector<std::string> DebugTexts(int32_t admin) {
    std::vector<std::string> texts;
    for (const NetworkMessageQueueItem &item : Player(admin).guaranteedQueue)
      if (item.type == NetworkCommandMessage::TypeId) {
        NetworkCommandMessage command;
        ReadQueued(item, command);
        texts.emplace_back(reinterpret_cast<const char *>(command.content.Data()));
      }
    return texts;
  }

  testkit::FakeClock clock;
  testkit::RecordingLog log;
  StandInSession session;
  NetworkServerImpl server{nullptr, NetworkServerImpl::NoTransport()};
};

TEST_F(ServerStep, ConnectionLosingWarnsOnceUntilTheSilenceFallsAndRisesAgain) {
  AddPlayer(2, NCSBriefingRead, "Local");
  AddPlayer(3, NCSBriefingRead, "Bob");
  AddPlayer(4, NCSGameLoaded, "Carl");
  session.silence[2] = 100.0f;
  session.silence[4] = 100.0f;
  struct Case {
    float silence;
    int32_t warnings;
    bool flag;
  } cases[] = {
      {9.9f, 0, false}, {10.0f, 1, true}, {30.0f, 1, true}, {6.0f, 1, true},
      {5.0f, 1, false}, {9.0f, 1, false}, {10.0f, 2, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.silence);
    session.silence[3] = c.silence;
    server.OnSimulate();
    // Every player above "CREATED" hears each warning.
    EXPECT_EQ(session.CountTo(4, LocalizedChatMessage::TypeId), c.warnings);
    EXPECT_EQ(Player(3).connectionLosing, c.flag);
    EXPECT_FALSE(Player(2).connectionLosing);
    EXPECT_FALSE(Player(4).connectionLosing);
  }
  // The chat carries the text's key and the player's name for each client to localize.
  for (const SentFrame &frame : session.frames)
    if (frame.to == 4) {
      LocalizedChatMessage chat = ReadFrame<LocalizedChatMessage>(frame);
      ASSERT_EQ(chat.args.Size(), 2);
      EXPECT_STREQ(chat.args[0].text.Data(), "STR_MP_CONNECTION_LOOSING");
      EXPECT_EQ(chat.args[0].kind, LocalizedString::Stringtable);
      EXPECT_STREQ(chat.args[1].text.Data(), "Bob");
      EXPECT_EQ(chat.channel, 0);
    }
}

TEST_F(ServerStep, ServerLoadLevelsLeaveTheLocalClientOut) {
  struct Case {
    float desync;
    int32_t level;
  } cases[] = {{20.0f, 0}, {200.0f, 1}, {200.5f, 2}, {0.0f, 0}};
  AddPlayer(2, NCSBriefingRead, "Local");
  AddPlayer(3, NCSBriefingRead, "Bob");
  server.SetGameState(NGSPlaying);
  // An object of the local client whose newest position update Bob has an older copy of; his
  // budget is used up (no frame time yet), so it stays his best unsent update: its priority,
  // the age in s x 0.005, is his desync. The local client's figure would push every case above
  // 200.
  NetworkObjectInfo *record = server.GetObjectRecords().Add(NetworkId{2, 1});
  record->owner = 2;
  Ref<NetworkMessage> update = CreateNetworkMessage(70);
  update->SetTime(50000000);
  record->updates[1].type = 70;
  record->updates[1].sender = 2;
  record->updates[1].message = update;
  for (const Case &c : cases) {
    SCOPED_TRACE(c.desync);
    Player(2).desync.Add(100000.0f, 1.0f);
    Ref<NetworkMessage> older = CreateNetworkMessage(70);
    older->SetTime(50000000 - int32_t(c.desync / 0.005f * 1000.0f + 0.5f));
    UpdateSlot &slot = record->GetPlayerObjectInfo(3)->updates[1];
    slot.lastSent = c.desync > 0 ? older : update;
    slot.cachedErrorValid = false;
    // Evaluated every 5 s over the frames since the last evaluation.
    clock.AdvanceMs(5001);
    server.OnSimulate();
    clock.AdvanceMs(5001);
    server.OnSimulate();
    EXPECT_FLOAT_EQ(server.GetSmoothedLoad(), c.desync);
    EXPECT_EQ(server.GetLoadLevel(), c.level);
    EXPECT_EQ(server.GetDesyncLevel(), c.level);
  }
}

TEST_F(ServerStep, ServerTimeGoesToConnectedPlayersEveryFiveMinutes) {
  AddPlayer(3, NCSConnected, "Bob");
  AddPlayer(4, NCSCreated, "Carl");
  server.SetMissionEnd(700000, 0);
  clock.AdvanceMs(300000);
  server.OnSimulate();
  EXPECT_EQ(session.CountTo(3, ServerTimeMessage::TypeId), 0) << "elapsed must pass 300,000 ms";
  clock.AdvanceMs(1);
  server.OnSimulate();
  ASSERT_EQ(session.CountTo(3, ServerTimeMessage::TypeId), 1);
  EXPECT_EQ(session.CountTo(4, ServerTimeMessage::TypeId), 0);
  const SentFrame &frame = session.frames.back();
  EXPECT_EQ(frame.flags, MsgGuaranteed | MsgUrgent);
  ServerTimeMessage time = ReadFrame<ServerTimeMessage>(frame);
  EXPECT_EQ(time.time, 300001);
  EXPECT_EQ(time.endTime, 700000);
  clock.AdvanceMs(300000);
  server.OnSimulate();
  EXPECT_EQ(session.CountTo(3, ServerTimeMessage::TypeId), 1);
  clock.AdvanceMs(1);
  server.OnSimulate();
  EXPECT_EQ(session.CountTo(3, ServerTimeMessage::TypeId), 2);
}

TEST_F(ServerStep, IdentityStatisticsGoOutAsUpdatesEveryThirtySeconds) {
  AddPlayer(3, NCSLoggedIn, "Bob");
  AddPlayer(4, NCSCreated, "Carl");
  PlayerIdentity &identity = server.GetIdentities()[server.GetIdentities().Append()];
  identity.dpnid = 3;
  identity.name = RefString("Bob");
  Player(3).latency.Add(40.0f, 1.0f);
  Player(3).latency.Add(60.0f, 1.0f);
  Player(3).bandwidth.Add(12800.0f, 1.0f);
  Player(3).desync.Add(2000.0f, 1.0f); // above 1000: sent as 100000
  // Each frame's sending samples the connection too: latency 50, bandwidth 12800.
  session.bandwidth[3] = 12800;

  auto updates = [&] {
    int32_t count = 0;
    for (const NetworkMessageQueueItem &item : Player(3).commonQueue)
      count += item.type == PlayerIdentity::UpdateTypeId;
    return count;
  };
  clock.AdvanceMs(4999);
  server.OnSimulate();
  EXPECT_EQ(updates(), 0);
  clock.AdvanceMs(1);
  server.OnSimulate();
  ASSERT_EQ(updates(), 1);
  EXPECT_EQ(Player(4).commonQueue.Size(), 0);
  const NetworkMessageQueueItem &item = Player(3).commonQueue[0];
  auto *update = static_cast<NetworkMessagePlayerUpdate *>(item.message.GetRef());
  EXPECT_EQ(update->dpnid, 3);
  EXPECT_EQ(update->minPing, 40);
  EXPECT_EQ(update->avgPing, 50);
  EXPECT_EQ(update->maxPing, 60);
  EXPECT_EQ(update->avgBandwidth, 100);
  EXPECT_EQ(update->desync, 100000);
  // The statistics start again: no samples give 0.
  EXPECT_EQ(Player(3).latency.totalWeight, 0.0f);
  clock.AdvanceMs(29999);
  server.OnSimulate();
  EXPECT_EQ(updates(), 1);
  clock.AdvanceMs(1);
  server.OnSimulate();
  ASSERT_EQ(updates(), 2);
  auto *second =
      static_cast<NetworkMessagePlayerUpdate *>(Player(3).commonQueue[1].message.GetRef());
  // Only the frames' own samples since then.
  EXPECT_EQ(second->avgPing, 50);
  EXPECT_EQ(second->desync, 0);
}

TEST_F(ServerStep, SendMsgRefusesUnknownPlayersAndUnregisteredTypes) {
  AddPlayer(3, NCSCreated, "Bob");
  ServerStateMessage state; // type 4
  EXPECT_EQ(server.SendMsg(9, &state, MsgGuaranteed), -1);
  EXPECT_EQ(Lines("Server: cannot send message"),
            std::vector<std::string>{"Server: cannot send message - player 9 is not known."});
  EXPECT_EQ(server.SendMsg(3, &state, MsgGuaranteed), -1);
  EXPECT_EQ(Lines("Server: cannot send message - player's").size(), 1u);
  EXPECT_EQ(Lines("Server: cannot send message - player's")[0],
            "Server: cannot send message - player's Bob messages are not registred yet.");
  EXPECT_TRUE(Queued(3).empty());
  // Type 3 ("Messages") is among the formats a new player is sent first.
  Ref<NetworkMessage> formats = CreateNetworkMessage(3);
  ASSERT_NE(formats.GetRef(), nullptr);
  class Formats : public NetworkSimpleObject {
  public:
    int32_t GetNMType(NetworkMessageClass) const override { return 3; }
    int32_t TransferMsg(NetworkMessageContext &) override { return 0; }
  } messages;
  EXPECT_NE(server.SendMsg(3, &messages, MsgGuaranteed), -1);
  EXPECT_EQ(Queued(3), std::vector<int32_t>{3});
  Player(3).clientState = NCSConnected;
  EXPECT_NE(server.SendMsg(3, &state, MsgGuaranteed), -1);
  EXPECT_EQ(Queued(3), (std::vector<int32_t>{3, 4}));
}

TEST_F(ServerStep, DebugReport) {
  const bool madeFileServer = GFileServer == nullptr;
  if (madeFileServer)
    InitFileServer();
  server.LoadConfig(RefString("missing-server.cfg")); // dedicated
  if (madeFileServer)
    ExitFileServer();
  ASSERT_TRUE(server.IsDedicated());
  AddPlayer(3, NCSConnected, "Bob");
  AddPlayer(4, NCSConnected, "Carl");
  server.GetDebugCategories().Add(DebugUserSent);
  {
    SCOPED_TRACE("no administrator: one report, then none");
    server.SetDebugInterval(1.0f);
    server.SetNextDebugTime(int32_t(GlobalTickCount()));
    server.OnSimulate();
    EXPECT_EQ(server.GetNextDebugTime(), INT32_MAX);
  }
  {
    SCOPED_TRACE("0.0005 s acts as off after one report");
    server.SetAdminPlayer(3, false);
    server.SetDebugInterval(0.0005f);
    server.CountSent(3, 10);
    server.SetNextDebugTime(int32_t(GlobalTickCount()));
    server.OnSimulate();
    EXPECT_EQ(server.GetNextDebugTime(), INT32_MAX);
    EXPECT_EQ(DebugTexts(3).size(), 1u);
    Player(3).guaranteedQueue.Clear();
  }
  {
    SCOPED_TRACE("a line per known player, every interval");
    server.SetDebugInterval(0.5f);
    const uint32_t now = GlobalTickCount();
    server.SetNextDebugTime(int32_t(now));
    server.CountSent(3, 100);
    server.CountSent(3, 50);
    server.CountReceived(4, 25);
    server.CountSent(7, 1000); // no such player
    server.OnSimulate();
    EXPECT_EQ(server.GetNextDebugTime(), int32_t(now + 500));
    EXPECT_EQ(DebugTexts(3), (std::vector<std::string>{
                                 "Bob: sent 2400 bps (4.00 Msgps), received 0 bps (0.00 Msgps)",
                                 "Carl: sent 0 bps (0.00 Msgps), received 400 bps (2.00 Msgps)"}));
    EXPECT_EQ(server.GetTrafficStats().Size(), 0);
  }
}

TEST_F(ServerStep, MinutesLeftTransferRateAndMonitorInterval) {
  {
    SCOPED_TRACE("minutes left");
    EXPECT_EQ(server.GetMinutesLeft(), 0);
    server.SetGameState(NGSPlaying);
    EXPECT_EQ(server.GetMinutesLeft(), 15);
    server.GetMissionHeader().estimatedEndTime = GlobalGameTime() + 20000;
    EXPECT_EQ(server.GetMinutesLeft(), 1);
    server.GetMissionHeader().estimatedEndTime = GlobalGameTime() + 95000;
    EXPECT_EQ(server.GetMinutesLeft(), 2);
    server.SetGameState(NGSDebriefing);
    EXPECT_EQ(server.GetMinutesLeft(), 0);
  }
  {
    SCOPED_TRACE("transfer rate");
    EXPECT_EQ(server.GetTransferRate(2, 3), INT32_MAX);
    EXPECT_EQ(server.GetTransferRate(3, 0), 100);
    session.bandwidth[3] = 10000;
    EXPECT_EQ(server.GetTransferRate(3, 0), 12600);
    EXPECT_GE(server.GetTransferRate(3, 1), 12600);
    session.maxBandwidth = 1;
    EXPECT_EQ(server.GetTransferRate(3, 1), 12600);
  }
  {
    SCOPED_TRACE("monitor interval");
    const uint32_t now = GlobalTickCount();
    server.SetMonitorInterval(2.5f);
    EXPECT_EQ(server.GetMonitorNextTime(), now + 2500);
    for (float off : {0.0f, -1.0f}) {
      server.SetMonitorInterval(off);
      EXPECT_EQ(server.GetMonitorNextTime(), UINT32_MAX);
      EXPECT_EQ(server.GetMonitorInterval(), 4294967296.0f);
    }
  }
}

TEST_F(ServerStep, NamesTablesFormatsAndSmallHelpers) {
  EXPECT_EQ(GetEnumValue(GetServerStateNames(), "playing"), 7);
  EXPECT_EQ(GetEnumValue(GetDebugCategoryNames(), "UserQueue"), 4);
  EXPECT_EQ(GetEnumValue(GetRespawnModeNames(), "side"), 5);
  EXPECT_EQ(FindServerEventByName("regularcheck"), 6);
  EXPECT_EQ(FindServerEventByName("Other"), INT32_MIN);
  EXPECT_NE(server.GetFormat(0), nullptr);
  EXPECT_NE(server.GetFormat(272), nullptr);
  EXPECT_EQ(server.GetFormat(273), nullptr);
  EXPECT_EQ(server.GetFormat(-1), nullptr);
  EXPECT_EQ(server.GetFormat(INT32_MIN), nullptr);
  EXPECT_TRUE(IsVehicleUpdateType(246));
  EXPECT_FALSE(IsVehicleUpdateType(69));
  EXPECT_TRUE(IsAIUnitUpdateType(89));
  EXPECT_EQ(RoundToMultiple(64, 10), 60);
  EXPECT_EQ(RoundToMultiple(5, 10), 10);
  const float commanding[] = {0.0f, 2.0f, 1.0f, 2.0f};
  EXPECT_EQ(FindMaxCommander(commanding, 4), 1);
  EXPECT_EQ(FindMaxCommander(commanding, 1), -1);
  char line[FormatLineSize];
  FormatLine(line, "%s", std::string(600, 'x').c_str());
  EXPECT_EQ(std::string(line).size(), 511u);
}

TEST_F(ServerStep, RoleFileNames) {
  InitProductSettings();
  struct Case {
    int32_t type;
    const char *name;
  } cases[] = {{0, "autosave.roles.fps"},
               {2, "continue.roles.fps"},
               {3, "save2.roles.fps"},
               {7, "save6.roles.fps"},
               {8, ""},
               {-1, ""}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_STREQ(GetRolesFileName(c.type).Data(), c.name);
  }
  EXPECT_EQ(log.Lines(testkit::LogChannel::Debug),
            (std::vector<std::string>{"Save game type", "Save game type"}));
}

TEST_F(ServerStep, SessionDescriptionAndLock) {
  server.GetMissionHeader().gameType = RefString("CTF");
  server.GetMissionHeader().island = RefString("Farm");
  server.GetMissionHeader().name.text = RefString("Capture");
  {
    SCOPED_TRACE("below ASSIGNING ROLES no mission data");
    server.SetGameState(NGSEditingMission);
    EXPECT_EQ(session.description.state, uint32_t(NGSEditingMission));
    EXPECT_EQ(session.description.gameType, "");
    EXPECT_EQ(session.description.name, "");
    EXPECT_EQ(session.description.minutes, 0);
  }
  {
    SCOPED_TRACE("from ASSIGNING ROLES on the mission is advertised");
    server.SetGameState(NGSPlaying);
    EXPECT_EQ(session.description.gameType, "CTF");
    EXPECT_EQ(session.description.name, "Capture");
    EXPECT_EQ(session.description.island, "Farm");
    EXPECT_EQ(session.description.minutes, 15);
  }
  {
    SCOPED_TRACE("lock with the current value refreshes nothing");
    const int32_t updates = session.updates;
    server.SetSessionLocked(false);
    EXPECT_EQ(session.updates, updates);
    server.SetSessionLocked(true);
    EXPECT_EQ(session.updates, updates + 1);
    EXPECT_EQ(session.lock, 1);
    EXPECT_TRUE(server.IsSessionLocked());
  }
  {
    SCOPED_TRACE("the frame passes changed minutes on");
    const int32_t updates = session.updates;
    server.OnSimulate();
    EXPECT_EQ(session.updates, updates);
    server.GetMissionHeader().estimatedEndTime = GlobalGameTime() + 300000;
    server.OnSimulate();
    EXPECT_EQ(session.updates, updates + 1);
    EXPECT_EQ(session.description.minutes, 5);
    server.OnSimulate();
    EXPECT_EQ(session.updates, updates + 1);
  }
}

TEST_F(ServerStep, TimeOutsOfQuestionsKicksAndVoiceDiagnostics) {
  AddPlayer(3, NCSBriefingRead, "Bob");
  AddPlayer(4, NCSBriefingRead, "Carl");
  const uint32_t now = GlobalTickCount();
  Player(3).pendingIntegrityQuestions.Resize(2);
  Player(3).pendingIntegrityQuestions[0].deadline = now - 1;
  Player(3).pendingIntegrityQuestions[1].kind = 1;
  Player(3).pendingIntegrityQuestions[1].deadline = now + 1000;
  {
    SCOPED_TRACE("an unanswered question is reported once and forgotten");
    server.OnSimulate();
    ASSERT_EQ(Player(3).pendingIntegrityQuestions.Size(), 1);
    EXPECT_EQ(Player(3).pendingIntegrityQuestions[0].kind, 1);
    clock.AdvanceMs(1001);
    server.OnSimulate();
    EXPECT_EQ(Player(3).pendingIntegrityQuestions.Size(), 0);
    EXPECT_NE(server.FindPlayerInfo(3), nullptr) << "the player stays connected";
  }
  {
    SCOPED_TRACE("a kicked identity goes once its time has come");
    for (int32_t id : {3, 4}) {
      PlayerIdentity &identity = server.GetIdentities()[server.GetIdentities().Append()];
      identity.dpnid = id;
    }
    server.GetIdentities()[0].kickPending = true;
    server.GetIdentities()[0].kickTime = int32_t(GlobalTickCount() + 100);
    server.OnSimulate();
    EXPECT_NE(server.FindPlayerInfo(3), nullptr);
    clock.AdvanceMs(100);
    server.OnSimulate();
    EXPECT_EQ(server.FindPlayerInfo(3), nullptr);
    EXPECT_EQ(server.FindIdentity(3), nullptr);
    EXPECT_NE(server.FindPlayerInfo(4), nullptr);
  }
  {
    SCOPED_TRACE("voice diagnostics: due at its deadline or once every answer came");
    server.RequestVoiceDiagnostics(int32_t(GlobalTickCount() + 1000), 2);
    server.OnSimulate();
    EXPECT_TRUE(server.IsVoiceDiagnosticsPending());
    server.OnVoiceDiagnosticsAnswer();
    server.OnVoiceDiagnosticsAnswer();
    server.OnSimulate();
    EXPECT_FALSE(server.IsVoiceDiagnosticsPending());
    server.RequestVoiceDiagnostics(int32_t(GlobalTickCount() + 1000), 5);
    clock.AdvanceMs(1000);
    server.OnSimulate();
    EXPECT_TRUE(server.IsVoiceDiagnosticsPending());
    clock.AdvanceMs(1);
    server.OnSimulate();
    EXPECT_FALSE(server.IsVoiceDiagnosticsPending());
  }
}

TEST_F(ServerStep, AWaitingIdentityWithoutSquadJoinsTheIdentities) {
  AddPlayer(3, NCSLoggedIn, "Bob");
  PlayerIdentity login;
  login.dpnid = 3;
  login.name = RefString("Bob");
  server.GetWaitingIdentities().Add(login);
  for (int32_t frame = 0; frame < 20 && server.GetWaitingIdentities().Size() > 0; ++frame)
    server.OnSimulate();
  EXPECT_EQ(server.GetWaitingIdentities().Size(), 0);
  ASSERT_NE(server.FindIdentity(3), nullptr);
  EXPECT_STREQ(server.FindIdentity(3)->name.Data(), "Bob");
}

TEST_F(ServerStep, ScriptFunctionsAreRegistered) {
  GameState *state = server.GetScriptState();
  ASSERT_NE(state, nullptr);
  server.RegisterScriptFunctions();
  EXPECT_NE(state->FindNular("users"), nullptr);
}

// --- game states

class GameStates : public ServerStep {
protected:
  void AddRole(int32_t player) { server.GetRoles()[server.GetRoles().Append()].player = player; }
};

TEST_F(GameStates, LoadingAndPlayingSendServerTimeToRolePlayers) {
  AddPlayer(3, NCSRoleAssigned, "Bob");
  AddPlayer(4, NCSRoleAssigned, "Carl");
  AddRole(3);
  AddRole(NoPlayerId);
  server.SetMissionEnd(90000, 40000);
  clock.AdvanceMs(1000);
  server.SetGameState(NGSLoadingGame);
  clock.AdvanceMs(1000);
  server.SetGameState(NGSLoadingGame);
  ASSERT_EQ(session.CountTo(3, ServerTimeMessage::TypeId), 2);
  EXPECT_EQ(session.CountTo(4, ServerTimeMessage::TypeId), 0);
  for (const SentFrame &frame : session.frames) {
    if (frame.to == 3) {
      EXPECT_EQ(ReadFrame<ServerTimeMessage>(frame).endTime, 0);
    }
  }
  EXPECT_EQ(server.GetMissionEndTime(), 0u);
  server.SetGameState(NGSPlaying);
  EXPECT_EQ(session.CountTo(3, ServerTimeMessage::TypeId), 2) << "no end time: nothing sent";
  EXPECT_EQ(server.GetPlayingStartTime(), int32_t(GlobalTickCount()));
  {
    SCOPED_TRACE("an announced end moves by the time spent before playing");
    server.SetMissionEnd(60000, 30000);
    clock.AdvanceMs(5000);
    server.SetGameState(NGSPlaying);
    ASSERT_EQ(session.CountTo(3, ServerTimeMessage::TypeId), 3);
    ServerTimeMessage time = ReadFrame<ServerTimeMessage>(session.frames.back());
    EXPECT_EQ(time.time, 7000);
    EXPECT_EQ(time.endTime, 37000);
  }
}

TEST_F(GameStates, StateNoticesCamerasAndClientStates) {
  AddPlayer(3, NCSMissionAsked, "Bob");
  AddPlayer(4, NCSCreated, "Carl");
  AddRole(3);
  Player(3).cameraPosition[0] = 10.0f;
  Player(3).lastCameraTime = 500;
  Player(3).joinedInProgress = true;
  {
    SCOPED_TRACE("ASSIGNING ROLES from SELECTING MISSION keeps the cameras");
    server.SetGameState(NGSAssigningRoles);
    EXPECT_EQ(Player(3).cameraPosition[0], 10.0f);
    EXPECT_EQ(Player(3).lastCameraTime, 500);
  }
  {
    SCOPED_TRACE("SENDING MISSION assigns the asking players' roles");
    server.SetGameState(NGSSendingMission);
    EXPECT_EQ(Player(3).clientState, NCSRoleAssigned);
    EXPECT_FALSE(Player(3).joinedInProgress);
  }
  {
    SCOPED_TRACE("ASSIGNING ROLES from a later state clears them");
    server.SetGameState(NGSPlaying);
    server.SetGameState(NGSAssigningRoles);
    EXPECT_EQ(Player(3).cameraPosition[0], -3.4028235e38f);
    EXPECT_EQ(Player(3).cameraPosition[2], -3.4028235e38f);
    EXPECT_EQ(Player(3).lastCameraTime, -2147483647);
  }
  // Every change went to the player above "CREATED", none to the one in it.
  std::vector<int32_t> states;
  for (const NetworkMessageQueueItem &item : Player(3).guaranteedQueue)
    if (item.type == ServerStateMessage::TypeId)
      states.push_back(ReadQueued<ServerStateMessage>(item).serverState);
  EXPECT_EQ(states, (std::vector<int32_t>{NGSAssigningRoles, NGSSendingMission, NGSPlaying,
                                          NGSAssigningRoles}));
  for (const NetworkMessageQueueItem &item : Player(4).guaranteedQueue)
    EXPECT_NE(item.type, ServerStateMessage::TypeId);
  EXPECT_GT(session.updates, 0);
  EXPECT_EQ(session.description.state, uint32_t(NGSAssigningRoles));
  {
    SCOPED_TRACE("NONE sends nothing");
    const int32_t queued = Player(3).guaranteedQueue.Size();
    server.SetGameState(NGSNone);
    EXPECT_EQ(server.GetGameState(), NGSNone);
    EXPECT_EQ(Player(3).guaranteedQueue.Size(), queued);
  }
}

TEST_F(GameStates, BriefingGivesPlayersTheirPersons) {
  AddPlayer(3, NCSGameLoaded, "Bob");
  AddPlayer(4, NCSGameLoaded, "Carl");
  Player(3).person = NetworkId{2, 17};
  Player(3).cameraPosition[0] = 1.0f;
  Player(3).cameraPosition[1] = 2.0f;
  Player(3).cameraPosition[2] = 3.0f;
  server.SetGameState(NGSBriefing);
  std::vector<SelectPlayerMessage> selections;
  for (const NetworkMessageQueueItem &item : Player(3).guaranteedQueue)
    if (item.type == SelectPlayerMessage::TypeId)
      selections.push_back(ReadQueued<SelectPlayerMessage>(item));
  ASSERT_EQ(selections.size(), 1u);
  EXPECT_EQ(selections[0].player, 3);
  EXPECT_EQ(selections[0].creator, 2);
  EXPECT_EQ(selections[0].id, 17);
  EXPECT_EQ(selections[0].position.y, 2.0f);
  EXPECT_FALSE(selections[0].respawn);
  for (const NetworkMessageQueueItem &item : Player(4).guaranteedQueue)
    EXPECT_NE(item.type, SelectPlayerMessage::TypeId);
  EXPECT_EQ(server.GetPlayerPosition(3).z, 3.0f);
  EXPECT_EQ(server.GetPlayerPosition(9).x, 0.0f);
  EXPECT_EQ(server.GetPlayerGameTime(3), INT32_MAX);
  EXPECT_EQ(server.GetPlayerGameTime(9), INT32_MAX);
}

// A manager whose server log is a temporary file.
class LogManager final : public NetworkManager {
public:
  FILE *file = tmpfile();
  ~LogManager() override {
    if (file != nullptr)
      fclose(file);
  }
  FILE *GetLogFile() override { return file; }
  std::string Text() {
    fflush(file);
    rewind(file);
    std::string text;
    char buffer[4096];
    size_t read;
    while ((read = fread(buffer, 1, sizeof(buffer), file)) > 0)
      text.append(buffer, read);
    return text;
  }
};

TEST_F(GameStates, LeavingPlayAppendsTheSessionStatisticsToTheLog) {
  LogManager manager;
  ASSERT_NE(manager.file, nullptr);
  SetNetworkManager(&manager);
  AutoArray<AIStatsMPRow> &rows = GetAIStatsMPRows();
  rows.Clear();
  for (const char *name : {"Ann", "Ben", "Cid"}) {
    AIStatsMPRow &row = rows[rows.Append()];
    row.name = RefString(name);
    row.killsInfantry = 3;
    row.killed = 1;
  }
  rows[1].role = -1; // rows without a role are written all the same
  server.GetMissionHeader().island = RefString("Farm");
  server.GetMissionHeader().gameType = RefString("COOP");
  server.SetGameState(NGSMissionAborted); // not from "PLAYING": nothing
  EXPECT_EQ(manager.Text(), "");
  server.SetGameState(NGSPlaying);
  clock.AdvanceMs(2500);
  server.SetGameState(NGSDebriefing);
  const std::string text = manager.Text();
  SetNetworkManager(nullptr);
  rows.Clear();
  EXPECT_NE(text.find("class Session\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("island=\"Farm\";\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("gameType=\"COOP\";\r\n"), std::string::npos) << text;
  EXPECT_NE(text.find("duration=2.5;"), std::string::npos) << text;
  const size_t first = text.find("class Player1");
  const size_t second = text.find("class Player2");
  const size_t third = text.find("class Player3");
  ASSERT_NE(first, std::string::npos) << text;
  EXPECT_LT(first, second);
  EXPECT_LT(second, third);
  EXPECT_EQ(text.find("class Player4"), std::string::npos);
  EXPECT_NE(text.find("name=\"Cid\";", third), std::string::npos);
  EXPECT_EQ(text.find("\n", 0), text.find("\r\n", 0) + 1);
}

TEST_F(GameStates, VoiceDiagnosticsGoToTheServerLogBetweenMarkers) {
  LogManager manager;
  ASSERT_NE(manager.file, nullptr);
  SetNetworkManager(&manager);
  server.RequestVoiceDiagnostics(int32_t(GlobalTickCount() + 1000), 0);
  server.OnSimulate();
  const std::string text = manager.Text();
  SetNetworkManager(nullptr);
  EXPECT_FALSE(server.IsVoiceDiagnosticsPending());
  const std::string begin = "*** VoN Topology Diagnostics ((***\n";
  const std::string end = "*** VoN Topology Diagnostics ))***\n";
  ASSERT_GE(text.size(), begin.size() + end.size());
  EXPECT_EQ(text.substr(0, begin.size()), begin);
  EXPECT_EQ(text.substr(text.size() - end.size()), end);
}

} // namespace
