// The client's frame: the send budget, the choice of local-object updates by error, the packing
// of the queues, the transport's verdicts, the ageing of pending updates, the lag levels and the
// end of a lost session.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "network/client/client_camera_position.h"
#include "network/client/client_message_test_support.h"
#include "network/client/client_test_support.h"
#include "network/messages/catalogue/generated/message_classes_objects.h"
#include "network/payload/families/damage_messages.h"
#include "network/payload/network_object.h"
#include "network/payload/session_messages.h"
#include "settings/basic_config.h"
#include "testing/fake_clock.h"

namespace clienttest {
namespace {

using testkit::LogChannel;

// A local object whose three message classes all update with type 67 and whose error the test
// sets.
class FakeObject : public NetworkObject {
public:
  explicit FakeObject(NetworkId id) : _id(id) {}
  int32_t GetNMType(NetworkMessageClass messageClass) const override {
    return types[int32_t(messageClass)];
  }
  void SetNetworkId(const NetworkId &id) override { _id = id; }
  NetworkId GetNetworkId() const override { return _id; }
  Vector3 GetCurrentPosition() const override { return Vector3(); }
  bool IsLocal() const override { return local; }
  void SetLocal(bool value) override { local = value; }
  void DestroyObject() override {}
  int32_t TransferMsg(NetworkMessageContext &context) override {
    ++transfers;
    return NetworkObject::TransferMsg(context);
  }
  float CalculateError(NetworkMessageContext &context) override {
    return errors[int32_t(context.msgClass)];
  }
  int32_t GetObjectSize() const override { return int32_t(sizeof(FakeObject)); }

  int32_t types[3] = {NetworkMessageUpdateObject::TypeId, -1, -1};
  float errors[3] = {1, 1, 1};
  bool local = true;
  int32_t transfers = 0;

private:
  NetworkId _id;
};

// A transport that tells what it still holds and its connection figures, and reports verdicts.
class BudgetTransport : public RecordingTransport {
public:
  void GetSendQueueInfo(uint32_t &a, uint32_t &b, uint32_t &c, uint32_t &d) override {
    a = commonCount;
    b = commonBytes;
    c = guaranteedCount;
    d = guaranteedBytes;
  }
  bool GetConnectionInfo(int32_t &latency, int32_t &bandwidth) override {
    latency = rtt;
    bandwidth = estimate;
    return known;
  }
  bool IsSessionTerminated() override { return terminated; }
  int32_t GetTerminationReason() override { return reason; }
  RefString GetTerminationText() override { return RefString(reasonText.c_str()); }
  void ProcessSendComplete(NetSendCompleteFunction callback, void *context) override {
    for (const NetSendReport &report : reports)
      callback(report.messageId, report.sent, context);
    reports.clear();
  }
  float GetLastArrivalAge() override { return silence; }
  float GetLastMsgAge() override { return sinceWarning; }
  void ResetLastMsgAge() override { sinceWarning = 0; }

  uint32_t commonCount = 0, commonBytes = 0, guaranteedCount = 0, guaranteedBytes = 0;
  int32_t rtt = 0, estimate = 0;
  bool known = false;
  bool terminated = false;
  int32_t reason = 0;
  std::string reasonText;
  std::vector<NetSendReport> reports;
  float silence = 0;
  float sinceWarning = 100;
};

class UpdatesClient : public TestClient {
public:
  using NetworkClientImpl::_desyncLevel;
  using NetworkClientImpl::_lagLevel;
  using NetworkClientImpl::_localObjects;
  using NetworkClientImpl::_remoteObjects;
  using NetworkClientImpl::_serverSilent;
  using TestClient::TestClient;

  BudgetTransport &UseBudgetTransport() {
    auto *transport = new BudgetTransport();
    AdoptTransport(transport);
    return *transport;
  }
  BudgetTransport &Budget() { return *static_cast<BudgetTransport *>(_client); }
  NetworkUpdateInfo &Info(int32_t index, int32_t messageClass) {
    return _localObjects[index].updates[messageClass];
  }
};

class ClientUpdates : public ClientTest {
protected:
  UpdatesClient &Make(bool hosting = false) {
    if (hosting) {
      auto *server = new managertest::RecordingServer(&hostingManager);
      hostingManager.Attach(server, nullptr);
    }
    own = new UpdatesClient(hosting ? &hostingManager : &manager);
    client = own;
    own->UseBudgetTransport();
    own->ReceiveOwnFormats();
    own->_clientState = NCSBriefingRead;
    return *own;
  }
  FakeObject &AddObject(int32_t id) {
    objects.push_back(new FakeObject(NetworkId{3, id}));
    own->AddLocalObject(NetworkId{3, id}, objects.back().GetRef());
    return *objects.back();
  }

  testkit::ComponentsManager hostingManager;
  UpdatesClient *own = nullptr;
  std::vector<Ref<FakeObject>> objects;
};

TEST_F(ClientUpdates, TheBudgetFollowsTheConnectionAndTheFrameTime) {
  struct Case {
    const char *name;
    int32_t estimate;
    bool known;
    int32_t rtt;
    uint32_t pendingBytes;
    int32_t identities;
    int32_t bytes;
    int32_t lag;
  };
  const Case cases[] = {
      // 1024 + 10000 + 2500 = 13524 B/s over 20 ms, 100 bytes still held.
      {"estimate", 10000, true, 100, 100, 0, 170, 0},
      {"slow round trip", 10000, true, 500, 100, 0, 170, 1},
      {"round trip just fast", 10000, true, 499, 100, 0, 170, 0},
      // Two identities: at least "MinBandwidth" / 8 = 8000 B/s.
      {"no channel, two identities", 0, false, 0, 0, 2, 160, 0},
      {"no channel", 0, false, 0, 0, 0, 20, 0},
  };
  for (const Case &row : cases) {
    SCOPED_TRACE(row.name);
    UpdatesClient c(&manager);
    BudgetTransport &t = c.UseBudgetTransport();
    c.frameMs = 20;
    t.estimate = row.estimate;
    t.known = row.known;
    t.rtt = row.rtt;
    t.commonBytes = row.pendingBytes;
    t.commonCount = 3;
    for (int32_t i = 0; i < row.identities; ++i)
      c.GetIdentities()[c.GetIdentities().Append()].dpnid = 10 + i;
    int32_t messages = 0, bytes = 0;
    c.GetSendBudget(messages, bytes);
    EXPECT_EQ(bytes, row.bytes);
    EXPECT_EQ(messages, 64 - 3);
    EXPECT_EQ(c._lagLevel, row.lag);
  }
  // Beside the server of this process nothing limits the frame.
  UpdatesClient &local = Make(true);
  int32_t messages = 0, bytes = 0;
  local.GetSendBudget(messages, bytes);
  EXPECT_EQ(messages, INT32_MAX);
  EXPECT_EQ(bytes, INT32_MAX);
}

TEST_F(ClientUpdates, CandidatesAreTheUnresolvedClassesAboveTheMinimumErrorLargestFirst) {
  UpdatesClient &c = Make();
  FakeObject &a = AddObject(1);
  FakeObject &b = AddObject(2);
  FakeObject &never = AddObject(3);
  a.types[1] = b.types[1] = never.types[1] = NetworkMessageUpdateObject::TypeId;
  // Sent before: errors decide; the third object was never sent.
  for (int32_t i = 0; i < 2; ++i)
    for (int32_t k = 0; k < 2; ++k)
      c.Info(i, k).lastSentMsg = CreateNetworkMessage(NetworkMessageUpdateObject::TypeId);
  a.errors[0] = 0.01f; // exactly the minimum: not sent
  a.errors[1] = 5;
  b.errors[0] = 7;
  b.errors[1] = 0.5f;
  // A class still in flight is no candidate, whatever its error.
  c.Info(1, 1).lastCreatedMsg = CreateNetworkMessage(NetworkMessageUpdateObject::TypeId);
  AutoArray<NetworkClientImpl::UpdateCandidate> list;
  c.CollectUpdateCandidates(list);
  struct Expected {
    int32_t index, messageClass;
    float error;
  };
  const Expected expected[] = {{2, 0, 3.4028235e38f}, {2, 1, 3.4028235e38f}, {1, 0, 7}, {0, 1, 5}};
  ASSERT_EQ(list.Size(), 4);
  for (int32_t i = 2; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list[i].objectIndex, expected[i].index);
    EXPECT_EQ(list[i].messageClass, expected[i].messageClass);
    EXPECT_EQ(list[i].error, expected[i].error);
  }
  EXPECT_EQ(list[0].objectIndex, 2);
  EXPECT_EQ(list[1].objectIndex, 2);
}

TEST_F(ClientUpdates, UpdatesOfAFrameLeaveInOneAggregateAndOneVerdictResolvesThemAll) {
  UpdatesClient &c = Make();
  AddObject(1);
  AddObject(2);
  c.PrepareNextUpdate();
  // Both small updates went in one frame under one message id.
  ASSERT_EQ(c.Transport()->sent.size(), 1u);
  EXPECT_EQ(c.Transport()->sent[0].type, 3);
  EXPECT_EQ(c.GetCommonQueue().Size(), 0);
  const int32_t id = c.Info(0, 0).lastCreatedMsgId;
  EXPECT_GT(id, 0);
  EXPECT_EQ(c.Info(1, 0).lastCreatedMsgId, id);
  Ref<NetworkMessage> first = c.Info(0, 0).lastCreatedMsg;
  ASSERT_TRUE(first.NotNull());

  // A verdict for another id changes nothing.
  c.OnSendComplete(id + 7, true);
  EXPECT_EQ(c.Info(0, 0).lastCreatedMsgId, id);
  // Delivered: both become the last sent message.
  c.Budget().reports.push_back({uint32_t(id), true});
  c.CheckSessionLost();
  for (int32_t i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(c.Info(i, 0).lastCreatedMsg.IsNull());
    EXPECT_EQ(c.Info(i, 0).lastCreatedMsgId, -1);
    EXPECT_EQ(c.Info(i, 0).lastCreatedMsgTime, 0u);
    EXPECT_TRUE(c.Info(i, 0).lastSentMsg.NotNull());
  }
  EXPECT_EQ(c.Info(0, 0).lastSentMsg.GetRef(), first.GetRef());

  // Lost: the last sent message stays.
  objects[0]->errors[0] = 3;
  c.PrepareNextUpdate();
  const int32_t second = c.Info(0, 0).lastCreatedMsgId;
  ASSERT_GT(second, id);
  c.OnSendComplete(second, false);
  EXPECT_EQ(c.Info(0, 0).lastSentMsg.GetRef(), first.GetRef());
  EXPECT_TRUE(c.Info(0, 0).lastCreatedMsg.IsNull());
}

TEST_F(ClientUpdates, AnExhaustedBudgetSendsOnlyUrgentDamageAndDeletions) {
  UpdatesClient &c = Make();
  c.frameMs = 0;
  FakeObject &a = AddObject(1);
  a.types[2] = NetworkMessageUpdateObject::TypeId;
  a.errors[2] = 10000;
  Ref<FakeObject> gone = new FakeObject(NetworkId{3, 9});
  c.AddLocalObject(NetworkId{3, 9}, gone.GetRef());
  gone = nullptr;
  ClientStateMessage report;
  c.SendToServer(&report, 0);
  c.SendToServerGuaranteed(&report);
  c.PrepareNextUpdate();
  // The damage update went guaranteed and at once; it counts as delivered.
  ASSERT_EQ(c.Transport()->sent.size(), 1u);
  EXPECT_EQ(c.Transport()->sent[0].type, NetworkMessageUpdateObject::TypeId);
  EXPECT_TRUE(c.Info(0, 2).lastSentMsg.NotNull());
  EXPECT_TRUE(c.Info(0, 0).lastCreatedMsg.IsNull());
  // The gone object was announced (queued guaranteed) and forgotten; the queues wait.
  EXPECT_EQ(c.GetLocalObjects().Size(), 1);
  ASSERT_EQ(c.GetGuaranteedQueue().Size(), 2);
  EXPECT_EQ(c.GetGuaranteedQueue()[1].type, DeleteObjectMessage::TypeId);
  EXPECT_EQ(c.GetCommonQueue().Size(), 1);
}

TEST_F(ClientUpdates, OutsideBriefingReadNoUpdateIsMade) {
  UpdatesClient &c = Make();
  c._clientState = NCSBriefingShown;
  FakeObject &a = AddObject(1);
  c.PrepareNextUpdate();
  EXPECT_EQ(a.transfers, 0);
  EXPECT_TRUE(c.Transport()->sent.empty());
}

TEST_F(ClientUpdates, BesideAHostingServerEveryUpdateIsHandedOverAndCountsAsSent) {
  UpdatesClient &c = Make(true);
  for (int32_t i = 1; i <= 5; ++i)
    AddObject(i);
  c.PrepareNextUpdate();
  for (int32_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(c.Info(i, 0).lastSentMsg.NotNull());
    EXPECT_TRUE(c.Info(i, 0).lastCreatedMsg.IsNull());
  }
  EXPECT_TRUE(c.Transport()->sent.empty());
}

TEST_F(ClientUpdates, APendingUpdateExpiresAfterFiveSeconds) {
  testkit::FakeClock clock;
  UpdatesClient &c = Make();
  AddObject(1);
  c.PrepareNextUpdate();
  ASSERT_TRUE(c.Info(0, 0).lastCreatedMsg.NotNull());
  clock.AdvanceMs(5000);
  c.ExpirePendingUpdates();
  EXPECT_TRUE(c.Info(0, 0).lastCreatedMsg.NotNull());
  clock.AdvanceMs(1);
  log.Clear();
  c.ExpirePendingUpdates();
  EXPECT_TRUE(c.Info(0, 0).lastCreatedMsg.IsNull());
  EXPECT_EQ(c.Info(0, 0).lastCreatedMsgId, -1);
  ASSERT_EQ(log.Count(LogChannel::Report), 1u);
  EXPECT_NE(log.Lines(LogChannel::Report)[0].find("is pending"), std::string::npos);
  // A candidate again in the next frame.
  AutoArray<NetworkClientImpl::UpdateCandidate> list;
  c.CollectUpdateCandidates(list);
  EXPECT_EQ(list.Size(), 1);
}

TEST_F(ClientUpdates, AnExpiredUpdateIgnoresItsLateVerdictAlsoAcrossTheTickWrap) {
  // Ticks just below the 32-bit wrap: the five seconds run across it.
  for (const int64_t startMs : {int64_t(1000), int64_t(0xFFFFF000u)}) {
    SCOPED_TRACE(startMs);
    testkit::FakeClock clock;
    clock.Set(startMs * 1000);
    delete client;
    objects.clear();
    UpdatesClient &c = Make();
    AddObject(1);
    c.PrepareNextUpdate();
    const int32_t id = c.Info(0, 0).lastCreatedMsgId;
    ASSERT_GT(id, 0);
    clock.AdvanceMs(5000);
    c.ExpirePendingUpdates();
    ASSERT_TRUE(c.Info(0, 0).lastCreatedMsg.NotNull());
    clock.AdvanceMs(1);
    c.ExpirePendingUpdates();
    ASSERT_TRUE(c.Info(0, 0).lastCreatedMsg.IsNull());
    c.OnSendComplete(id, true);
    EXPECT_TRUE(c.Info(0, 0).lastSentMsg.IsNull());
    // Sent again under a new id, that verdict counts.
    c.PrepareNextUpdate();
    const int32_t again = c.Info(0, 0).lastCreatedMsgId;
    ASSERT_GT(again, id);
    c.OnSendComplete(again, true);
    EXPECT_TRUE(c.Info(0, 0).lastSentMsg.NotNull());
    EXPECT_TRUE(c.Info(0, 0).lastCreatedMsg.IsNull());
  }
}

TEST_F(ClientUpdates, RecordsMovedByTheTableStillResolveTheirQueuedUpdates) {
  UpdatesClient &c = Make();
  c.frameMs = 0;
  AddObject(1);
  c._clientState = NCSBriefingRead;
  c.NetworkClientImpl::UpdateObjectAll(objects[0].GetRef(), 0);
  ASSERT_EQ(c.GetCommonQueue().Size(), 1);
  // Many more records: the table grows and moves; then the first record goes.
  for (int32_t i = 2; i < 40; ++i)
    AddObject(i);
  c.frameMs = 1000;
  c.PrepareNextUpdate();
  EXPECT_GT(c.Info(0, 0).lastCreatedMsgId, 0);
  c.DeleteLocalObjects(0);
  c.PrepareNextUpdate();
  EXPECT_EQ(c.GetCommonQueue().Size(), 0);
}

TEST_F(ClientUpdates, SmallGuaranteedMessagesLeaveAsOneAggregateAndASingleOneAsItself) {
  UpdatesClient &c = Make();
  ClientStateMessage report;
  report.clientState = 3;
  for (int32_t i = 0; i < 3; ++i)
    c.SendToServerGuaranteed(&report);
  c.PrepareNextUpdate();
  ASSERT_EQ(c.Transport()->sent.size(), 1u);
  EXPECT_EQ(c.Transport()->sent[0].type, 3);
  EXPECT_EQ(c.Transport()->sent[0].flags & MsgGuaranteed, MsgGuaranteed);
  c.SendToServer(&report, 0);
  c.PrepareNextUpdate();
  ASSERT_EQ(c.Transport()->sent.size(), 2u);
  EXPECT_EQ(c.Transport()->sent[1].type, ClientStateMessage::TypeId);
  EXPECT_EQ(c.GetGuaranteedQueue().Size(), 0);
  EXPECT_EQ(c.GetCommonQueue().Size(), 0);
}

TEST_F(ClientUpdates, CommonRunsStayWithinTheSizeLimitAndAMessageOfTheLimitGoesAlone) {
  UpdatesClient &c = Make();
  ClientStateMessage report;
  report.clientState = 3;
  Ref<NetworkMessage> probe = CreateNetworkMessage(ClientStateMessage::TypeId);
  NetworkMessageContext context(probe.GetRef(), &c, true);
  report.TransferMsg(context);
  const int32_t size = c.CalculateMessageSize(probe.GetRef(), ClientStateMessage::TypeId);
  ASSERT_GT(size, 0);
  BasicConfigSettings &settings = GetBasicConfigSettings();
  const int32_t saved = settings.maxSizeNonguaranteed;
  struct Case {
    int32_t limit;
    std::vector<int32_t> types;
  };
  const int32_t single = ClientStateMessage::TypeId;
  const Case cases[] = {
      // An aggregate may reach the limit exactly; the last message goes as itself.
      {2 * size, {3, 3, single}},
      {2 * size + 1, {3, 3, single}},
      // A message of the limit's size goes alone.
      {size, {single, single, single, single, single}},
  };
  for (const Case &row : cases) {
    SCOPED_TRACE(row.limit);
    settings.maxSizeNonguaranteed = row.limit;
    c.Transport()->sent.clear();
    for (int32_t i = 0; i < 5; ++i)
      c.SendToServer(&report, 0);
    c.PrepareNextUpdate();
    std::vector<int32_t> types;
    for (const RecordingTransport::Frame &frame : c.Transport()->sent)
      types.push_back(frame.type);
    EXPECT_EQ(types, row.types);
  }
  settings.maxSizeNonguaranteed = saved;
}

class CameraClient : public UpdatesClient {
public:
  using UpdatesClient::UpdatesClient;
  bool GetFreeCameraPosition(Vector3 &position) override {
    position = Vector3(1, 2, 3);
    return free;
  }
  bool free = true;
};

TEST_F(ClientUpdates, TheCameraPositionFollowsAFreeCameraElseItIsUnset) {
  CameraClient c(&manager);
  c.UseBudgetTransport();
  c.OnSimulate();
  ASSERT_NE(c.GetCameraPosition(), nullptr);
  EXPECT_EQ(c.GetCameraPosition()->position.x, 1);
  EXPECT_EQ(c.GetCameraPosition()->position.z, 3);
  c.free = false;
  c.OnSimulate();
  EXPECT_EQ(c.GetCameraPosition()->position.x, ClientCameraPositionObject::NoPosition);
}

TEST_F(ClientUpdates, TheNoMessageLineRepeatsOnlyAfterFiveSeconds) {
  ChatServices chat;
  UpdatesClient &c = Make();
  Ref<FakeObject> remote = new FakeObject(NetworkId{4, 1});
  c.AddRemoteObject(NetworkId{4, 1}, remote.GetRef());
  c.Budget().silence = 10.5f;
  c.OnSimulate();
  EXPECT_EQ(chat.lines.size(), 1u);
  // The warning stamp was just set: no second line.
  c.OnSimulate();
  EXPECT_EQ(chat.lines.size(), 1u);
  c.Budget().sinceWarning = 5;
  c.OnSimulate();
  EXPECT_EQ(chat.lines.size(), 2u);
  // Silence of exactly 10 s writes nothing.
  c.Budget().silence = 10;
  c.Budget().sinceWarning = 100;
  c.OnSimulate();
  EXPECT_EQ(chat.lines.size(), 2u);
}

TEST_F(ClientUpdates, SilenceAndDesyncSetTheLevels) {
  RecordingServices services;
  UpdatesClient &c = Make();
  Ref<FakeObject> remote = new FakeObject(NetworkId{4, 1});
  c.AddRemoteObject(NetworkId{4, 1}, remote.GetRef());
  c._player = 5;
  PlayerIdentity &own = c.GetIdentities()[c.GetIdentities().Append()];
  own.dpnid = 5;
  struct Case {
    float silence;
    int32_t desync;
    int32_t lag, desyncLevel;
    bool silent;
  };
  const Case cases[] = {{5, 2000, 0, 0, false},
                        {5.5f, 20000, 1, 1, false},
                        {10, 20001, 1, 2, false},
                        {10.5f, 0, 2, 0, true}};
  for (const Case &row : cases) {
    SCOPED_TRACE(row.silence);
    c.Budget().silence = row.silence;
    c.GetIdentities()[0].desync = row.desync;
    c.OnSimulate();
    EXPECT_EQ(c._lagLevel, row.lag);
    EXPECT_EQ(c._desyncLevel, row.desyncLevel);
    EXPECT_EQ(c._serverSilent, row.silent);
  }
}

TEST_F(ClientUpdates, ALostSessionShowsItsReasonAndCloses) {
  struct Case {
    int32_t reason;
    const char *text;
    const char *key;
  };
  const Case cases[] = {{0, "", "STR_MP_TIMEOUT_CLIENT"}, {1, "", "STR_MP_SESSION_LOST"},
                        {2, "", "STR_MP_KICKED_CLIENT"},  {3, "", "STR_MP_BANNED_CLIENT"},
                        {4, "", "STR_MP_SESSION_LOST"},   {7, "", "STR_MP_SESSION_LOCKED"},
                        {9, "", "STR_MP_SESSION_LOST"}};
  for (const Case &row : cases) {
    SCOPED_TRACE(row.reason);
    EXPECT_EQ(std::string(NetworkClientImpl::GetSessionLostText(row.reason, RefString()).Data()),
              std::string(LocalizeString(row.key).Data()));
  }
  EXPECT_EQ(std::string(NetworkClientImpl::GetSessionLostText(2, RefString("abc")).Data()),
            std::string(LocalizeString("STR_MP_KICKED_CLIENT").Data()) + " (abc)");

  UpdatesClient &c = Make();
  c._player = 5;
  c._serverState = NGSPlaying;
  c.Budget().terminated = true;
  c.Budget().reason = 3;
  c.OnSimulate();
  EXPECT_EQ(c._serverState, 0);
  EXPECT_EQ(c._clientState, 0);
  EXPECT_EQ(c.GetTransport(), nullptr);
  EXPECT_EQ(log.Lines(LogChannel::Warning),
            std::vector<std::string>{LocalizeString("STR_MP_BANNED_CLIENT").Data()});

  // The local client beside the server never takes this branch.
  delete client;
  UpdatesClient &local = Make();
  local._player = LocalClientPlayerId;
  local._serverState = NGSPlaying;
  local.Budget().terminated = true;
  local.OnSimulate();
  EXPECT_NE(local.GetTransport(), nullptr);
  EXPECT_EQ(local._serverState, NGSPlaying);
}

TEST_F(ClientUpdates, VoiceConnectionKindNames) {
  EXPECT_STREQ(NetworkClientImpl::GetVoiceConnectionKindName(0), "* BAD VALUE *");
  EXPECT_STREQ(NetworkClientImpl::GetVoiceConnectionKindName(1), "Direct");
  EXPECT_STREQ(NetworkClientImpl::GetVoiceConnectionKindName(2), "NAT");
  EXPECT_STREQ(NetworkClientImpl::GetVoiceConnectionKindName(3), "* BAD VALUE *");
}

TEST_F(ClientUpdates, TheDiagnosticsTextListsTheConnections) {
  UpdatesClient &c = Make();
  c._player = 3;
  c._serverVoiceConnection = 1;
  c.Budget().capture = 0;
  PlayerIdentity &own = c.GetIdentities()[c.GetIdentities().Append()];
  own.dpnid = 3;
  PlayerIdentity &other = c.GetIdentities()[c.GetIdentities().Append()];
  other.dpnid = 5;
  PlayerIdentity &named = c.GetIdentities()[c.GetIdentities().Append()];
  named.dpnid = 6;
  named.id = RefString("1234");
  named.voiceConnection = 2;
  EXPECT_EQ(std::string(c.GetConnectionDiagnostics().Data()), "Version: 1.59.79548\n"
                                                              "Connections:\n"
                                                              "  #5: * BAD VALUE * \n"
                                                              "  1234: NAT \n"
                                                              "  #2: Direct \n");
  // The server's own client writes no server line.
  c._player = LocalClientPlayerId;
  EXPECT_EQ(std::string(c.GetConnectionDiagnostics().Data()), "Version: 1.59.79548\n"
                                                              "Connections:\n"
                                                              "  #3: * BAD VALUE * \n"
                                                              "  #5: * BAD VALUE * \n"
                                                              "  1234: NAT \n");
}

} // namespace
} // namespace clienttest
