// The game-facing network facade. Stand-in until the network manager subsystem: it holds no
// server or client component, so it has no mission header and applies no voice mask. Main
// thread only.
#pragma once

#include <cstdint>

class RefString;

// What the game reads of a session's mission header: one difficulty flag per difficulty option
// (0 off, else on), in the order of the difficulty options.
struct MissionHeader {
  static constexpr int32_t DifficultyFlagCount = 21;
  uint8_t difficultyFlags[DifficultyFlagCount] = {};
};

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
};

// The one network manager.
NetworkManager &GetNetworkManager();
// Test seam: answers with another manager until called with null.
void SetNetworkManager(NetworkManager *manager);
