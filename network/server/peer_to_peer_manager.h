// The peer-to-peer voice topology of the session's players, as the server's frame drives it:
// which players take part, which pairs negotiate a direct path through the matchmaking kit and
// the connections made. Stand-in of the peer-to-peer topology subsystem, which replaces the frame
// step (nothing yet) and fills the lists; forgetting a player is built. Main thread.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/item_relocation.h"

class PeerToPeerManager {
public:
  // Two players negotiating a direct voice path.
  struct NatPair {
    static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
    int32_t first = 0;
    int32_t second = 0;
  };
  // A connection slot; an emptied slot stays in the list.
  struct Connection {
    static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
    int32_t player = 0;
    bool empty = false;
  };

  void Simulate() {}
  // Forgets the player: the topology is marked changed, every pair with him goes, his first
  // player entry goes, and his first connection slot is emptied.
  void RemovePlayer(int32_t player);

  bool IsChanged() const { return _changed; }
  void SetChanged(bool changed) { _changed = changed; }
  AutoArray<NatPair> &GetNatPairs() { return _natPairs; }
  AutoArray<int32_t> &GetPlayers() { return _players; }
  AutoArray<Connection> &GetConnections() { return _connections; }

private:
  bool _changed = false;
  AutoArray<NatPair> _natPairs;
  AutoArray<int32_t> _players;
  AutoArray<Connection> _connections;
};
