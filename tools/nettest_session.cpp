// `nettest connect` and `nettest enum`: a session client and a session enumerator driven from the
// command line against a running session server (see nettest_commands.h).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/containers/auto_array.h"
#include "core/log/clock.h"
#include "core/log/clock_helpers.h"
#include "network/session/net_client.h"
#include "network/session/net_server.h"
#include "network/session/net_session_enum.h"
#include "network/session/session_state.h"
#include "network/transport/net_message_pool.h"
#include "network/transport/net_pool.h"
#include "settings/command_line.h"
#include "settings/options.h"
#include "tools/nettest_commands.h"
#include "tools/session_scope.h"

namespace {

struct SessionOptions {
  std::string address;
  int32_t port = 2302;
  std::string ip;
  uint32_t key = 0;
  std::string name = "nettest";
  std::string password;
  int32_t version = 0;
  std::string mods;
  uint32_t seconds = 3;
};

bool ParseUnsigned(const char *text, uint64_t limit, uint64_t &out) {
  char *end = nullptr;
  if (!text || !*text || *text == '-')
    return false;
  out = strtoull(text, &end, 0);
  return end && *end == 0 && out <= limit;
}

// Reads the options after the command word; false on a usage error.
bool ParseSessionOptions(int argc, char **argv, bool connect, SessionOptions &options) {
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--", 0) != 0) {
      if (!options.address.empty())
        return false;
      options.address = arg;
      continue;
    }
    if (i + 1 >= argc)
      return false;
    const char *value = argv[++i];
    uint64_t number = 0;
    if (arg == "--port" && ParseUnsigned(value, 0xFFFF, number))
      options.port = int32_t(number);
    else if (arg == "--ip" && *value)
      options.ip = value;
    else if (arg == "--key" && ParseUnsigned(value, 0xFFFFFFFF, number))
      options.key = uint32_t(number);
    else if (connect && arg == "--name" && std::strlen(value) < 40)
      options.name = value;
    else if (connect && arg == "--password" && std::strlen(value) < 40)
      options.password = value;
    else if (connect && arg == "--version" && ParseUnsigned(value, 0x7FFFFFFF, number))
      options.version = int32_t(number);
    else if (connect && arg == "--mods" && std::strlen(value) < 80)
      options.mods = value;
    else if (!connect && arg == "--seconds" && ParseUnsigned(value, 3600, number) && number > 0)
      options.seconds = uint32_t(number);
    else
      return false;
  }
  return true;
}

} // namespace

const char *ConnectStatusText(int32_t status) {
  switch (status) {
  case ConnectAccepted:
    return "accepted";
  case ConnectBadPassword:
    return "wrong password";
  case ConnectVersionMismatch:
    return "version or mod list mismatch";
  case ConnectUnknown:
    return "no channel or no answer";
  case ConnectSessionFull:
    return "session full";
  default:
    return "unknown status";
  }
}

ToolSessionScope::ToolSessionScope(int32_t port, const char *ip) {
  InitStartupOptions();
  char line[96];
  std::snprintf(line, sizeof line, "-port=%d", port);
  ForEachArgument(line, &ParseOptionsPass3);
  if (ip != nullptr && *ip != 0) {
    std::snprintf(line, sizeof line, "-ip=%s", ip);
    ForEachArgument(line, &ParseOptionsPass3);
  }
  _ownLayer = !CurrentChannelPool();
  if (!GetNetMessagePool()) {
    InitNetMessagePool();
    _ownPool = true;
  }
}

ToolSessionScope::~ToolSessionScope() {
  if (_ownLayer)
    ShutdownSessionLayer();
  if (_ownPool)
    ExitNetMessagePool();
}

int RunNettestConnect(int argc, char **argv, FILE *out, FILE *err) {
  SessionOptions options;
  if (!ParseSessionOptions(argc, argv, true, options))
    return NettestUsage(err);
  ToolSessionScope scope(options.port, options.ip.c_str());
  NetVersionRecord version;
  version.actualVersion = options.version;
  version.requiredVersion = options.version;
  std::memcpy(version.mods, options.mods.data(), options.mods.size());
  int32_t port = options.port;
  int32_t status = ConnectUnknown;
  {
    NetClient client;
    status = client.Init(RefString(options.address.c_str()), RefString(options.password.c_str()),
                         false, port, RefString(options.name.c_str()), version, options.key);
    fprintf(out, "connect %s: status %d (%s)\n",
            options.address.empty() ? "127.0.0.1" : options.address.c_str(), status,
            ConnectStatusText(status));
    if (status == ConnectAccepted) {
      fprintf(out, "player %d, server port %d\n", client.GetPlayerId(), port);
      fprintf(out, "%s\n", client.GetStatistics().Data());
    }
    // Leaving tells the server (a destroy message) before the channel closes.
  }
  return status == ConnectAccepted ? 0 : 1;
}

int RunNettestEnum(int argc, char **argv, FILE *out, FILE *err) {
  SessionOptions options;
  if (!ParseSessionOptions(argc, argv, false, options))
    return NettestUsage(err);
  ToolSessionScope scope(options.port, options.ip.c_str());
  AutoArray<SessionInfo> sessions;
  bool started = false;
  {
    NetSessionEnum enumerator;
    enumerator.Init(options.key);
    // As the game does: the search starts again every 3 s while it runs.
    const int64_t start = TimeMicrosecondsNow();
    const int64_t end = start + int64_t(options.seconds) * 1000000;
    int64_t nextStart = start;
    while (TimeMicrosecondsNow() < end) {
      if (TimeMicrosecondsNow() >= nextStart) {
        if (enumerator.StartEnumHosts(RefString(options.address.c_str()), options.port))
          started = true;
        nextStart += 3000000;
      }
      SleepMs(100);
    }
    enumerator.StopEnumHosts();
    enumerator.GetSessions(sessions);
  }
  for (int32_t i = 0; i < sessions.Size(); ++i) {
    const SessionInfo &s = sessions[i];
    fprintf(out,
            "session %s '%s' ping %u ms, players %d/%d, version %d (required %d), state %u, "
            "mods '%s'%s%s\n",
            s.address.Data(), s.name.Data(), s.ping, s.players, s.maxPlayers, s.actualVersion,
            s.requiredVersion, s.gameState, s.mods.Data(), s.password ? ", password" : "",
            s.locked ? ", locked" : "");
  }
  fprintf(out, "%d session%s found\n", sessions.Size(), sessions.Size() == 1 ? "" : "s");
  if (!started) {
    fprintf(out, "FAIL: no request could be sent\n");
    return 1;
  }
  return 0;
}
