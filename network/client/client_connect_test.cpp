// A remote client made by the network manager over the real session transport on loopback: no
// server answers, or our session server refuses the password. Either way the manager answers
// the code and keeps no client.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <thread>
#include <unistd.h>

#include "core/log/clock_helpers.h"
#include "files/fileserver/file_server.h"
#include "network/client/network_client.h"
#include "network/manager/network_manager.h"
#include "network/session/net_server.h"
#include "network/session/net_server_test_support.h"
#include "network/session/session_state.h"
#include "settings/global_config.h"
#include "settings/options.h"
#include "testing/bot_client_stand_in.h"
#include "testing/fake_clock.h"
#include "testing/recording_log.h"
#include "testing/temp_dir.h"

namespace {

using namespace sessiontest;

class ClientConnect : public testing::Test {
protected:
  void SetUp() override {
    _environment.Begin();
    if (GFileServer == nullptr) {
      InitFileServer();
      _madeFileServer = true;
    }
    InitGlobalConfig();
    SetNetworkComponentFactory(&_factory);
  }
  void TearDown() override {
    {
      testkit::FakeClock clock(MonotonicMicroseconds());
      _manager.Close();
      delete _server;
      _server = nullptr;
      ShutdownSessionLayer();
    }
    SetNetworkComponentFactory(nullptr);
    ExitGlobalConfig();
    if (_madeFileServer)
      ExitFileServer();
    InitStartupOptions();
    _environment.End();
  }
  // Options for a session on the port, loopback only.
  void Options(uint16_t port) {
    char line[96];
    std::snprintf(line, sizeof line, "-port=%u -ip=127.0.0.1", unsigned(port));
    SetOptions(line);
  }
  std::string Address(uint16_t port) { return "127.0.0.1:" + std::to_string(port); }

  testkit::RecordingLog _log;
  testkit::ScopedWorkingDir _dir;
  SessionTestEnvironment _environment;
  ClientComponentFactory _factory;
  testkit::ComponentsManager _manager;
  NetServer *_server = nullptr;
  bool _madeFileServer = false;
};

TEST_F(ClientConnect, NoServerOnThePortAnswersThreeAndLeavesNoClient) {
  const uint16_t port = FreeLoopbackPort();
  Options(port);
  // The transport waits 8 s of the clock for an answer: each of its sleeps is cut short.
  testkit::FakeClock clock(MonotonicMicroseconds());
  const std::thread::id main = std::this_thread::get_id();
  clock.SetSleepHook([main](uint32_t ms) {
    if (std::this_thread::get_id() == main)
      usleep(useconds_t(ms < 10 ? 1000 : ms * 100));
  });
  EXPECT_EQ(_manager.Connect(0, RefString(Address(port).c_str()), RefString("")), 3);
  EXPECT_EQ(_manager.GetClient(), nullptr);
}

TEST_F(ClientConnect, OurServerRefusesAWrongPasswordWithItsOwnCode) {
  const uint16_t port = FreeLoopbackPort();
  Options(port);
  _server = new NetServer;
  ASSERT_TRUE(_server->Init(RefString("Test session"), RefString("secret"), 8, port, 0, 0,
                            Version(), false, NetworkClientImpl::HandshakeTag));
  // The server hears the client's tag and version and gets as far as the password.
  EXPECT_EQ(_manager.Connect(0, RefString(Address(port).c_str()), RefString("wrong")), 1);
  EXPECT_EQ(_manager.GetClient(), nullptr);
}

TEST_F(ClientConnect, TheRightPasswordConnectsARemoteClient) {
  const uint16_t port = FreeLoopbackPort();
  Options(port);
  _server = new NetServer;
  ASSERT_TRUE(_server->Init(RefString("Test session"), RefString("secret"), 8, port, 0, 0,
                            Version(), false, NetworkClientImpl::HandshakeTag));
  ASSERT_EQ(_manager.Connect(0, RefString(Address(port).c_str()), RefString("secret")), 0);
  NetworkClient *client = _manager.GetClient();
  ASSERT_NE(client, nullptr);
  EXPECT_NE(client->GetTransport(), nullptr);
  EXPECT_EQ(client->GetConnectResult(), 0);
}

} // namespace
