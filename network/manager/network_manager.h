// The game-facing network facade. Stand-in until the network manager subsystem: it holds no
// server or client component, so it has no mission header, applies no voice mask, has no idle
// work and no log file. Main
// thread only.
#pragma once

#include <cstdint>
#include <cstdio>

#include "network/component/network_identities.h"

class RefString;

class NetworkManager {
public:
  NetworkManager() = default;
  virtual ~NetworkManager() = default;
  NetworkManager(const NetworkManager &) = delete;
  NetworkManager &operator=(const NetworkManager &) = delete;

  // The mission header of the client component, else of the server component; null without
  // either.
  virtual const MissionHeader *GetMissionHeader() const { return nullptr; }
  // Applies the "CfgVoiceMask" entry of that name to the client's voice recorder; nothing
  // without a client.
  virtual void SetVoiceMask(const RefString &mask) { (void)mask; }
  // The idle step between the sleeps of the frame fill: idle handlers, the server's
  // between-frames work and the matchmaking kit. Nothing without components.
  virtual void OnIdle() {}
  // Close-down: destroys the client, the server and the session enumerator, shuts the session
  // layer down and closes the log file. Nothing to destroy without components.
  virtual void Done() { CloseLogFile(); }
  // Closes the server log file; nothing when none is open.
  virtual void CloseLogFile() {}
  // The server log file, or null when none is open (never, without a server).
  virtual FILE *GetLogFile() { return nullptr; }
};

// The one network manager.
NetworkManager &GetNetworkManager();
// Test seam: answers with another manager until called with null.
void SetNetworkManager(NetworkManager *manager);
