// The session layer for one command of a tool that talks to a session server: the port options
// its peer binds, the message pool when the process has none, and on the way out the layer shut
// down when the command built it. Main thread; one scope at a time.
#pragma once

#include <cstdint>

class ToolSessionScope {
public:
  // Sets "port=" to `port` and, when not empty, "ip=" to `ip` (the startup options are reset
  // first).
  ToolSessionScope(int32_t port, const char *ip);
  ~ToolSessionScope();
  ToolSessionScope(const ToolSessionScope &) = delete;
  ToolSessionScope &operator=(const ToolSessionScope &) = delete;

private:
  bool _ownLayer = false;
  bool _ownPool = false;
};

// The text of a session server's answer to a connection ("accepted", "wrong password", ...).
const char *ConnectStatusText(int32_t status);
