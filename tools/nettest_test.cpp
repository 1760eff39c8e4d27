#include "tools/nettest_commands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "core/log/clock.h"
#include "network/session/net_server.h"
#include "network/session/net_server_test_support.h"
#include "network/session/session_state.h"
#include "settings/command_line.h"
#include "settings/options.h"
#include "testing/fake_clock.h"
#include "testing/recording_log.h"
#include "testing/temp_dir.h"
#include "testing/tool_runner.h"

namespace {

void ExpectAllKept(const testkit::ToolRun &run) {
  EXPECT_EQ(run.result, 0) << run.output;
  EXPECT_EQ(run.output.find("FAIL"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("end 1 received"), std::string::npos) << run.output;
}

TEST(NettestTest, CleanAndLossyWiresKeepEveryPromise) {
  ExpectAllKept(testkit::RunTool(&RunNettest, "nettest", {"pair", "--msgs", "300"}));
  ExpectAllKept(testkit::RunTool(
      &RunNettest, "nettest",
      {"pair", "--seed", "3", "--loss", "0.3", "--dup", "0.1", "--reorder", "--msgs", "300"}));
  ExpectAllKept(testkit::RunTool(
      &RunNettest, "nettest",
      {"pair", "--seed", "4", "--delay", "0", "--msgs", "200", "--max-size", "1438"}));
}

// Two real peers on loopback: guaranteed messages up to the largest payload arrive once and in
// order per class, the checks being the fake wire's.
TEST(NettestTest, LoopbackPeersKeepEveryPromise) {
  const testkit::ToolRun run = testkit::RunTool(&RunNettest, "nettest",
                                                {"pair", "--udp", "--seed", "5", "--msgs", "300",
                                                 "--max-size", "1438", "--max-seconds", "120"});
  ExpectAllKept(run);
  EXPECT_NE(run.output.find("loopback time"), std::string::npos) << run.output;
}

// A run that cannot finish in its time reports it.
TEST(NettestTest, AnUnfinishedRunFails) {
  const testkit::ToolRun run = testkit::RunTool(
      &RunNettest, "nettest", {"pair", "--loss", "0.9", "--msgs", "200", "--max-seconds", "2"});
  EXPECT_EQ(run.result, 1);
  EXPECT_NE(run.output.find("FAIL: not complete after 2.0 s"), std::string::npos) << run.output;
}

// A session server in this process on a free loopback port, for the session commands.
class NettestSessionTest : public testing::Test {
protected:
  void SetUp() override {
    _environment.Begin();
    _port = sessiontest::FreeLoopbackPort();
    char line[96];
    std::snprintf(line, sizeof line, "-port=%u -pid=server.pid -ip=127.0.0.1", unsigned(_port));
    InitStartupOptions();
    ForEachArgument(line, &ParseOptionsPass3);
    _server = new NetServer;
    NetVersionRecord version;
    version.actualVersion = 159;
    version.requiredVersion = 159;
    std::strcpy(version.mods, "base");
    ASSERT_EQ(_server->GetPort(), _port);
    ASSERT_TRUE(_server->Init(RefString("Tool session"), RefString(""), 6, _port, 0, 0, version,
                              false, Key));
  }

  void TearDown() override {
    {
      testkit::FakeClock clock(MonotonicMicroseconds());
      delete _server;
      ShutdownSessionLayer();
    }
    InitStartupOptions();
    _environment.End();
  }

  std::string Text(uint32_t value) { return std::to_string(value); }

  static constexpr uint32_t Key = 0x4E455454;
  testkit::RecordingLog _log;
  testkit::ScopedWorkingDir _dir;
  sessiontest::SessionTestEnvironment _environment;
  NetServer *_server = nullptr;
  uint16_t _port = 0;
};

// A client that the server accepts gets in and leaves again; a refused one is told why.
TEST_F(NettestSessionTest, ConnectReportsTheServersAnswer) {
  const std::string address = "127.0.0.1:" + Text(_port);
  const std::string port = Text(_port);
  const std::string key = Text(Key);
  testkit::ToolRun run = testkit::RunTool(&RunNettest, "nettest",
                                          {"connect", address.c_str(), "--port", port.c_str(),
                                           "--ip", "127.0.0.1", "--key", key.c_str(), "--name",
                                           "Probe", "--version", "159", "--mods", "base"});
  EXPECT_EQ(run.result, 0) << run.output << run.errors;
  EXPECT_NE(run.output.find("status 0 (accepted)"), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("server port " + port), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("ping"), std::string::npos) << run.output;
  // The server saw the client come and go: its creation and deletion cancel out.
  bool left = false;
  for (int i = 0; i < 300 && !left; ++i) {
    for (const std::string &line : _log.Lines(testkit::LogChannel::Report))
      left = left || line.find("DESTROY immediately after CREATE") != std::string::npos;
    if (!left)
      usleep(10000);
  }
  EXPECT_TRUE(left);

  run = testkit::RunTool(&RunNettest, "nettest",
                         {"connect", "--port", port.c_str(), "--ip", "127.0.0.1", "--key",
                          key.c_str(), "--version", "100", "--mods", "base"});
  EXPECT_EQ(run.result, 1);
  EXPECT_NE(run.output.find("connect 127.0.0.1: status 2 (version or mod list mismatch)"),
            std::string::npos)
      << run.output;
}

// The search from the port below finds the server on the next candidate port.
TEST_F(NettestSessionTest, EnumListsTheSessionsFound) {
  const std::string base = Text(_port - 12u);
  const std::string key = Text(Key);
  const testkit::ToolRun run =
      testkit::RunTool(&RunNettest, "nettest",
                       {"enum", "127.0.0.1", "--port", base.c_str(), "--ip", "127.0.0.1", "--key",
                        key.c_str(), "--seconds", "1"});
  EXPECT_EQ(run.result, 0) << run.output << run.errors;
  const std::string line = "session 127.0.0.1:" + Text(_port) + " 'Tool session' ping ";
  EXPECT_NE(run.output.find(line), std::string::npos) << run.output;
  EXPECT_NE(run.output.find("players 0/5, version 159 (required 159), state 0, mods 'base'"),
            std::string::npos)
      << run.output;
  EXPECT_NE(run.output.find("1 session found"), std::string::npos) << run.output;
}

TEST(NettestTest, UsageErrors) {
  struct Case {
    std::initializer_list<const char *> args;
  };
  const Case cases[] = {
      {{}},
      {{"solo"}},
      {{"pair", "--loss"}},
      {{"pair", "--loss", "1.5"}},
      {{"pair", "--msgs", "x"}},
      {{"pair", "--max-size", "2000"}},
      {{"pair", "--udp", "--loss", "0.1"}},
      {{"pair", "--reorder", "--udp"}},
      {{"connect", "--port", "70000"}},
      {{"connect", "a", "b"}},
      {{"connect", "--key"}},
      {{"enum", "--seconds", "0"}},
      {{"enum", "--name", "x"}},
  };
  for (const Case &c : cases) {
    testkit::ToolRun run = testkit::RunTool(&RunNettest, "nettest", c.args);
    EXPECT_EQ(run.result, 2);
    EXPECT_NE(run.errors.find("usage: nettest pair"), std::string::npos);
  }
}

} // namespace
