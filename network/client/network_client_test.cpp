// The client component: object look-up, its own info objects, the temporary folder, the send
// paths, closing and the small helpers.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdlib>

#include "core/containers/ref_count.h"
#include "network/client/client_camera_position.h"
#include "network/client/client_test_support.h"
#include "network/messages/catalogue/generated/message_classes_objects.h"
#include "network/payload/session_messages.h"
#include "settings/shell.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"

namespace {

using clienttest::ClientTest;
using clienttest::RecordingServices;
using clienttest::TestClient;
using testkit::LogChannel;

class ClientComponent : public ClientTest {};

constexpr float Unset = -3.4028235e38f;

TEST_F(ClientComponent, LookUpByCreator) {
  RecordingServices services;
  TestClient &c = MakeClient();
  Ref<ClientInfoObject> remote = new ClientInfoObject();
  Ref<ClientInfoObject> local = new ClientInfoObject();
  Ref<ClientInfoObject> other = new ClientInfoObject();
  Ref<ClientInfoObject> landscape = new ClientInfoObject();
  c.AddRemoteObject(NetworkId{5, 1}, remote.GetRef());
  c.AddLocalObject(NetworkId{5, 1}, local.GetRef());
  c.AddLocalObject(NetworkId{5, 2}, other.GetRef());
  // Tables may hold ids of creator 0 and 1; the look-up never reaches them.
  c.AddRemoteObject(NetworkId{0, 3}, other.GetRef());
  c.AddLocalObject(NetworkId{1, 7}, other.GetRef());
  services.landscapeObject = landscape.GetRef();

  struct Case {
    NetworkId id;
    NetworkObject *expected;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {{0, 3}, nullptr, {}},         {{1, 7}, landscape.GetRef(), {"landscape 1:7"}},
      {{5, 1}, remote.GetRef(), {}}, {{5, 2}, other.GetRef(), {}},
      {{5, 3}, nullptr, {}},         {{6, 1}, nullptr, {}},
  };
  for (const Case &row : cases) {
    SCOPED_TRACE(std::to_string(row.id.creator) + ":" + std::to_string(row.id.id));
    services.calls.clear();
    EXPECT_EQ(c.GetObject(row.id), row.expected);
    EXPECT_EQ(services.calls, row.calls);
  }
}

TEST_F(ClientComponent, TheFirstRecordOfAnIdAnswersAndDeletionsKeepTheOrder) {
  TestClient &c = MakeClient();
  Ref<ClientInfoObject> first = new ClientInfoObject();
  Ref<ClientInfoObject> second = new ClientInfoObject();
  Ref<ClientInfoObject> third = new ClientInfoObject();
  c.AddLocalObject(NetworkId{4, 1}, first.GetRef());
  c.AddLocalObject(NetworkId{4, 2}, third.GetRef());
  c.AddLocalObject(NetworkId{4, 1}, second.GetRef());
  EXPECT_EQ(c.GetObject(NetworkId{4, 1}), first.GetRef());
  c.DeleteLocalObjects(0);
  EXPECT_EQ(c.GetObject(NetworkId{4, 1}), second.GetRef());
  EXPECT_EQ(c.GetObject(NetworkId{4, 2}), third.GetRef());
  ASSERT_EQ(c.GetLocalObjects().Size(), 2);
  EXPECT_EQ(c.GetLocalObjects()[0].id.id, 2);
  // A remote record of the same id wins until it goes.
  c.AddRemoteObject(NetworkId{4, 2}, first.GetRef());
  EXPECT_EQ(c.GetObject(NetworkId{4, 2}), first.GetRef());
  c.DeleteRemoteObjects(0);
  EXPECT_EQ(c.GetObject(NetworkId{4, 2}), third.GetRef());
  // A range outside the table changes nothing.
  c.DeleteLocalObjects(1, 5);
  EXPECT_EQ(c.GetLocalObjects().Size(), 2);
}

TEST_F(ClientComponent, ManyRecordsAgreeWithAWalkFromTheFront) {
  TestClient &c = MakeClient();
  std::vector<Ref<ClientInfoObject>> objects;
  for (int32_t i = 0; i < 300; ++i) {
    objects.push_back(new ClientInfoObject());
    // Every tenth id twice.
    c.AddRemoteObject(NetworkId{7, i % 10 == 0 ? i / 10 : 1000 + i}, objects.back().GetRef());
  }
  c.DeleteRemoteObjects(3, 40);
  for (int32_t i = 0; i < 400; ++i) {
    const NetworkId id{7, i < 30 ? i : 1000 + i};
    NetworkObject *walk = nullptr;
    for (int32_t k = 0; k < c.GetRemoteObjects().Size() && walk == nullptr; ++k)
      if (c.GetRemoteObjects()[k].id.id == id.id)
        walk = static_cast<NetworkObject *>(c.GetRemoteObjects()[k].object.GetLink());
    EXPECT_EQ(c.GetObject(id), walk) << i;
  }
}

TEST_F(ClientComponent, OwnInfoObjectsStartWithoutAPositionAndTheCameraErrorIsCapped) {
  TestClient &c = MakeClient();
  ClientInfoObject &info = *c.GetClientInfo();
  EXPECT_EQ(info.cameraPosition, Vector3(Unset, Unset, Unset));
  EXPECT_EQ(c.GetCameraPosition()->position, Vector3(Unset, Unset, Unset));
  EXPECT_EQ(info.GetNMType(NMCUpdateGeneric), 127);
  EXPECT_EQ(info.GetNMType(NMCUpdatePosition), 244);
  EXPECT_EQ(info.GetNMType(NMCUpdateDamage), -1);

  ClientInfoObject::SetCameraSource([](Vector3 &position) {
    position = Vector3(0, 0, 0);
    return true;
  });
  struct Case {
    Vector3 sent;
    float error;
  };
  const Case cases[] = {
      {Vector3(3, 4, 0), 25.0f},
      {Vector3(10000, 0, 0), 1000000.0f},
  };
  for (const Case &row : cases) {
    Ref<NetworkMessage> last = CreateNetworkMessage(127);
    static_cast<NetworkMessageUpdateClientInfo &>(*last).cameraPosition = row.sent;
    NetworkMessageContext context(last.GetRef(), &c, false);
    context.msgClass = NMCUpdateGeneric;
    EXPECT_FLOAT_EQ(info.CalculateError(context), row.error);
  }
  ClientInfoObject::SetCameraSource(nullptr);
}

TEST_F(ClientComponent, CameraPositionObjectsTravelAsTheirOwnTypes) {
  ClientCameraPositionObject camera;
  EXPECT_EQ(camera.GetNMType(NMCCreate), 267);
  EXPECT_EQ(camera.GetNMType(NMCUpdateGeneric), 268);
  EXPECT_EQ(camera.GetNMType(NMCUpdatePosition), -1);
  camera.dpnid = 9;
  camera.position = Vector3(1, 2, 3);
  Ref<NetworkMessage> create = CreateNetworkMessage(267);
  NetworkMessageContext writeCreate(create.GetRef(), nullptr, true);
  writeCreate.msgClass = NMCCreate;
  EXPECT_EQ(camera.TransferMsg(writeCreate), 0);
  EXPECT_EQ(static_cast<NetworkMessageCreateClientCameraPosition &>(*create).dpnid, 9);
  Ref<NetworkMessage> update = CreateNetworkMessage(268);
  NetworkMessageContext writeUpdate(update.GetRef(), nullptr, true);
  EXPECT_EQ(camera.TransferMsg(writeUpdate), 0);
  EXPECT_EQ(static_cast<NetworkMessageUpdateClientCameraPosition &>(*update).position,
            Vector3(1, 2, 3));
}

class ClientTempFolder : public ClientTest {
protected:
  testkit::ScopedWorkingDir work;
};

TEST_F(ClientTempFolder, AFolderMadeHereIsMarkedAndRemovedWithTheClient) {
  struct stat info;
  {
    TestClient c(&manager, true);
    ASSERT_TRUE(work.Dir().Write("tmp/players/a/face.paa", "x"));
    EXPECT_EQ(lstat("tmp/.client-tmp", &info), 0);
  }
  EXPECT_NE(lstat("tmp", &info), 0);
}

TEST_F(ClientTempFolder, AMarkedFolderIsEmptiedThenRemoved) {
  ASSERT_TRUE(work.Dir().Write("tmp/.client-tmp", ""));
  ASSERT_TRUE(work.Dir().Write("tmp/old.txt", "old"));
  ASSERT_TRUE(work.Dir().Write("tmp/sub/deep.txt", "old"));
  struct stat info;
  {
    TestClient c(&manager, true);
    EXPECT_NE(lstat("tmp/old.txt", &info), 0);
    EXPECT_NE(lstat("tmp/sub", &info), 0);
    EXPECT_EQ(lstat("tmp", &info), 0);
  }
  EXPECT_NE(lstat("tmp", &info), 0);
  EXPECT_TRUE(log.Lines(LogChannel::Report).empty());
}

TEST_F(ClientTempFolder, AnUnmarkedFolderIsLeftAsItIs) {
  ASSERT_TRUE(work.Dir().Write("tmp/mine.txt", "keep"));
  {
    TestClient c(&manager, true);
    EXPECT_EQ(work.Dir().Read("tmp/mine.txt"), "keep");
  }
  EXPECT_EQ(work.Dir().Read("tmp/mine.txt"), "keep");
  EXPECT_EQ(log.Lines(LogChannel::Report),
            std::vector<std::string>{"Temporary folder tmp is not ours, left as it is"});
}

TEST_F(ClientTempFolder, ALinkNamedTmpIsNeitherFollowedNorRemoved) {
  ASSERT_TRUE(work.Dir().Write("elsewhere/.client-tmp", ""));
  ASSERT_TRUE(work.Dir().Write("elsewhere/data.txt", "keep"));
  ASSERT_EQ(symlink("elsewhere", "tmp"), 0);
  { TestClient c(&manager, true); }
  EXPECT_EQ(work.Dir().Read("elsewhere/data.txt"), "keep");
  struct stat info;
  EXPECT_EQ(lstat("tmp", &info), 0);
}

TEST_F(ClientComponent, SendsGoToTheQueuesOrAtOnceAndBesideAServerIntoItsQueue) {
  TestClient &c = MakeClient();
  ClientStateMessage report;
  report.clientState = 5;
  EXPECT_EQ(c.SendToServerGuaranteed(&report), 0);
  EXPECT_EQ(c.SendToServer(&report, 0), 1);
  EXPECT_EQ(c.GetGuaranteedQueue().Size(), 1);
  EXPECT_EQ(c.GetCommonQueue().Size(), 1);
  // Guaranteed and at once: straight to the transport.
  EXPECT_EQ(c.SendToServer(&report, MsgGuaranteed | MsgUrgent), 0);
  ASSERT_EQ(c.Transport()->sent.size(), 1u);
  EXPECT_EQ(c.Transport()->sent[0].type, 5);
  // Without a payload nothing is sent.
  EXPECT_EQ(c.SendToServer(nullptr, MsgGuaranteed), -1);

  // Beside a server of this process the message goes into the server's own queue.
  testkit::ComponentsManager hosting;
  auto *server = new managertest::RecordingServer(&hosting);
  hosting.Attach(server, nullptr);
  TestClient local(&hosting);
  local.ReceiveOwnFormats();
  EXPECT_EQ(local.SendToServerGuaranteed(&report), 0);
  ASSERT_EQ(server->GetLocalMessages().Size(), 1);
  EXPECT_EQ(server->GetLocalMessages()[0].from, LocalClientPlayerId);
  EXPECT_EQ(local.GetGuaranteedQueue().Size(), 0);
}

TEST_F(ClientComponent, AStepHandsTheQueuedMessagesToTheTransport) {
  TestClient &c = MakeClient();
  ClientStateMessage report;
  report.clientState = 3;
  c.SendToServerGuaranteed(&report);
  c.SendToServer(&report, 0);
  c.OnSimulate();
  ASSERT_EQ(c.Transport()->sent.size(), 2u);
  EXPECT_EQ(c.Transport()->sent[0].flags & MsgGuaranteed, MsgGuaranteed);
  EXPECT_EQ(c.Transport()->sent[1].flags & MsgGuaranteed, 0);
  EXPECT_EQ(c.GetGuaranteedQueue().Size(), 0);
  EXPECT_EQ(c.GetCommonQueue().Size(), 0);
}

TEST_F(ClientComponent, ACloseAskedForIsDoneByTheNextStepAfterItsReceivePass) {
  TestClient &c = MakeClient();
  c._clientState = NCSBriefingRead;
  c.RequestClose();
  EXPECT_EQ(c._clientState, 0);
  EXPECT_EQ(c._serverState, 0);
  EXPECT_NE(c.GetTransport(), nullptr);
  EXPECT_TRUE(c.IsClosePending());
  c.OnSimulate();
  EXPECT_EQ(c.GetTransport(), nullptr);
  EXPECT_FALSE(c.IsClosePending());
  EXPECT_FALSE(c.HasTransport());
}

TEST_F(ClientComponent, ChatChannelsAndVoicePorts) {
  struct Case {
    int32_t in, out;
  };
  for (const Case row : {Case{0, 5}, Case{5, 0}, Case{1, 1}, Case{4, 4}, Case{-1, -1}})
    EXPECT_EQ(NetworkClientImpl::ConvertChatChannel(row.in), row.out) << row.in;
  TestClient &c = MakeClient();
  PlayerIdentity &identity = c.GetIdentities()[c.GetIdentities().Append()];
  identity.dpnid = 7;
  c.StoreVoicePort(7, 0x1234);
  c.StoreVoicePort(8, 0x5678);
  EXPECT_EQ(c.GetIdentities()[0].voiceAddress[2], 0x12);
  EXPECT_EQ(c.GetIdentities()[0].voiceAddress[3], 0x34);
}

TEST_F(ClientComponent, ConstructionGivesTheStartingValues) {
  TestClient &c = MakeClient();
  EXPECT_EQ(c._player, LocalClientPlayerId);
  EXPECT_EQ(c._clientState, NCSCreated);
  EXPECT_EQ(c._serverState, 1);
  EXPECT_EQ(c._serverTimeout, INT32_MAX);
  EXPECT_EQ(c._toCreate, -1);
  EXPECT_FALSE(c._addressHasHash);
  EXPECT_FALSE(c._missionFileValid);
  EXPECT_STREQ(c.GetName(), "Client");
  EXPECT_FALSE(c.IsLocalClient(2));
}

} // namespace

namespace {

class ClientConnectPoll : public ClientTest {
protected:
  testkit::FakeClock clock;
};

// Run in a child: the quit flag is never cleared once set.
TEST_F(ClientConnectPoll, GoesOnWithinTwoHundredMillisecondsAndStopsWhenQuitting) {
  EXPECT_EXIT(
      {
        RequestQuit();
        clock.Advance(1000000);
        const bool first = NetworkClientImpl::ConnectPoll();
        clock.Advance(150000);
        const bool soon = NetworkClientImpl::ConnectPoll();
        clock.Advance(100000);
        const bool later = NetworkClientImpl::ConnectPoll();
        std::exit(!first && soon && !later ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

} // namespace
