#include "network/session/session_factories.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "config/param_file.h"
#include "core/log/clock.h"
#include "network/channel/channel_params.h"
#include "network/session/net_client.h"
#include "network/session/net_server.h"
#include "network/session/net_server_test_support.h"
#include "network/session/net_session_enum.h"
#include "network/session/session_state.h"
#include "settings/command_line.h"
#include "settings/options.h"
#include "testing/fake_clock.h"

namespace {

// Every factory makes the "sockets" class the channels' defaults; the client, the enumerator
// and the server register themselves as the current ones on their peers.
TEST(SessionFactories, ApplyTheSocketsClassAndBuildTheServer) {
  ResetChannelParamsForTests();
  char line[96];
  std::snprintf(line, sizeof line, "-port=%u -pid=server.pid -ip=127.0.0.1",
                unsigned(sessiontest::FreeLoopbackPort()));
  InitStartupOptions();
  ForEachArgument(line, &ParseOptionsPass3);
  ParamFile file;
  ParamClass *sockets = file.AddClass("sockets");
  int32_t gap = 30;
  sockets->Add("dropGap", gap);
  NetClient *client = CreateSessionClient(file);
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(GetChannelParams().dropGap, 30u);
  {
    CurrentClientUse use;
    EXPECT_EQ(use.Get(), client);
  }
  delete client;
  sockets->Add("dropGap", ++gap);
  NetSessionEnum *enumerator = CreateSessionEnumerator(file);
  ASSERT_NE(enumerator, nullptr);
  EXPECT_EQ(GetChannelParams().dropGap, 31u);
  {
    CurrentEnumeratorUse use;
    EXPECT_EQ(use.Get(), enumerator);
  }
  delete enumerator;
  sockets->Add("dropGap", ++gap);
  NetServer *server = CreateSessionServer(file);
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(GetChannelParams().dropGap, 32u);
  EXPECT_NE(server->GetPort(), 0);
  {
    CurrentServerUse use;
    EXPECT_EQ(use.Get(), server);
  }
  {
    testkit::FakeClock clock(MonotonicMicroseconds());
    delete server;
    ShutdownSessionLayer();
  }
  CurrentServerUse after;
  EXPECT_EQ(after.Get(), nullptr);
  InitStartupOptions();
  ResetChannelParamsForTests();
}

} // namespace
