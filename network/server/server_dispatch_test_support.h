// A server driven in process for the dispatcher, chat and upload tests: no session is opened;
// a stand-in session records the frames sent at once, and players are records with an
// accepted identity in the client states a test gives them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <vector>

#include "core/log/console_testing.h"
#include "files/fileserver/file_server.h"
#include "network/component/test_components.h"
#include "network/manager/network_manager.h"
#include "network/messages/network_message_raw.h"
#include "network/server/network_server.h"
#include "network/session/net_transp.h"
#include "network/session/null_session_server_testing.h"
#include "testing/bot_client_stand_in.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"

namespace dispatchtest {

// The session as the server reads it: frames sent at once and kicks are recorded.
class FrameSession final : public testkit::NullSessionServer {
public:
  std::vector<std::pair<uint32_t, int32_t>> frames;
  std::vector<std::pair<uint32_t, int32_t>> kicks;

  bool SendMsg(uint32_t to, const uint8_t *data, int32_t size, uint32_t &messageId,
               int32_t) override {
    NetworkMessageRaw in(data, size);
    uint32_t type = 0;
    EXPECT_TRUE(in.ReadVarUInt(type));
    frames.push_back({to, int32_t(type)});
    messageId = uint32_t(frames.size());
    return true;
  }
  float GetLastArrivalAge(uint32_t) override { return 1.0f; }
  void KickOff(uint32_t player, int32_t reason, const char *) override {
    kicks.push_back({player, reason});
  }
  void RemovePlayers() override {}
};

// A server of the tests over a stand-in session of the type given: the file server for the
// suite, a working folder, the fake clock, the network manager and the server with the session
// as its transport view.
template <class Session> class ServerTest : public testkit::ComponentTest {
public:
  static void SetUpTestSuite() {
    if (GFileServer == nullptr) {
      InitFileServer();
      madeFileServer() = true;
    }
  }
  static void TearDownTestSuite() {
    if (madeFileServer())
      ExitFileServer();
    madeFileServer() = false;
  }
  void SetUp() override {
    ComponentTest::SetUp();
    ResetGlobalTickStartForTesting();
    server = new NetworkServerImpl(&manager, NetworkServerImpl::NoTransport());
    server->SetTransportView(&session);
  }
  void TearDown() override {
    server->SetTransportView(nullptr);
    delete server;
    ComponentTest::TearDown();
  }

  static bool &madeFileServer() {
    static bool made = false;
    return made;
  }
  testkit::ScopedWorkingDir work;
  testkit::FakeClock clock;
  Session session;
  testkit::ComponentsManager manager;
  NetworkServerImpl *server = nullptr;
};

class DispatchTest : public ServerTest<FrameSession> {
public:
  // A connected player in the state; with `identity` his login was accepted.
  void AddPlayer(int32_t player, const char *name, int32_t state, bool identity = true) {
    server->OnNewPlayer(player, 0, RefString(name), 0);
    NetworkPlayerInfo *info = server->FindPlayerInfo(player);
    ASSERT_NE(info, nullptr);
    info->clientState = state;
    if (identity) {
      PlayerIdentity accepted;
      accepted.dpnid = player;
      accepted.name = info->name;
      server->GetIdentities().Add(accepted);
    }
  }
  void ClearQueues() {
    for (int32_t i = 0; i < server->GetPlayers().Size(); ++i) {
      server->GetPlayers()[i].guaranteedQueue.Clear();
      server->GetPlayers()[i].commonQueue.Clear();
    }
    session.frames.clear();
  }
  // The players with a message of the type in their guaranteed queue, sent at once, or in
  // their unguaranteed queue.
  std::set<int32_t> Guaranteed(int32_t type) {
    std::set<int32_t> players;
    for (const NetworkPlayerInfo &info : server->GetPlayerRecords())
      for (int32_t i = 0; i < info.guaranteedQueue.Size(); ++i)
        if (info.guaranteedQueue[i].type == type)
          players.insert(info.dpnid);
    return players;
  }
  std::set<int32_t> SentAtOnce(int32_t type) {
    std::set<int32_t> players;
    for (const auto &frame : session.frames)
      if (frame.second == type)
        players.insert(int32_t(frame.first));
    return players;
  }
  std::set<int32_t> Unguaranteed(int32_t type) {
    std::set<int32_t> players;
    for (const NetworkPlayerInfo &info : server->GetPlayerRecords())
      for (int32_t i = 0; i < info.commonQueue.Size(); ++i)
        if (info.commonQueue[i].type == type)
          players.insert(info.dpnid);
    return players;
  }
  template <class Message> Ref<NetworkMessage> Make(Message *&typed) {
    Ref<NetworkMessage> message = CreateNetworkMessage(Message::TypeId);
    typed = static_cast<Message *>(message.GetRef());
    return message;
  }
};

} // namespace dispatchtest
