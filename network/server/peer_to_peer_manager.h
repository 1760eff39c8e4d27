// The peer-to-peer voice topology of the session's players: pairs of players behind different
// NAT routers wait here for a negotiation through the matchmaking kit, and the negotiations
// start so that no router takes part in two at once. A negotiation ends with the client's
// result or after 20 s. Players behind one router share one router record. Main thread.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/item_relocation.h"
#include "core/containers/ref_count.h"

class NetworkServerImpl;

class PeerToPeerManager {
public:
  // A negotiation through a router is ended after this long without a result.
  static constexpr uint32_t NegotiationTimeoutMs = 20000;
  // Ended negotiations are looked for at most this often.
  static constexpr uint32_t SweepIntervalMs = 500;

  // One NAT router: the public address its players share.
  struct P2PNATInfo : public RefCount {
    uint32_t publicAddr = 0;
    bool busy = false;
    uint32_t negotiationStart = 0;
  };
  // One player of the topology and his router.
  struct P2PPlayerInfo : public RefCount {
    int32_t player = 0;
    uint32_t publicAddr = 0;
    Ref<P2PNATInfo> router;
  };
  struct Pair {
    static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
    Ref<P2PPlayerInfo> first;
    Ref<P2PPlayerInfo> second;
  };

  explicit PeerToPeerManager(NetworkServerImpl *server) : _server(server) {}
  PeerToPeerManager(const PeerToPeerManager &) = delete;
  PeerToPeerManager &operator=(const PeerToPeerManager &) = delete;

  // Queues the pair for a negotiation; nothing when either player has no server record.
  void AddPair(int32_t first, int32_t second);
  // The player's entry, made when missing from his record's public address (null without a
  // record).
  P2PPlayerInfo *GetPlayerInfo(int32_t player);
  // The frame's step: negotiations without a result for 20 s are ended (at most every 500 ms);
  // after a change the lists are tidied and every waiting pair whose routers are both free
  // starts its negotiation (one cookie, sent to both players).
  void Simulate();
  // A client reported the result of its negotiation: its router is free again.
  void OnNegotiationResult(int32_t player);
  // Forgets the player: his pairs, his entry and his negotiation (its router freed).
  void RemovePlayer(int32_t player);

  bool IsChanged() const { return _changed; }
  int32_t GetWaitingPairCount() const { return _waiting.Size(); }
  // Active negotiations, ended ones included until the next tidy-up.
  int32_t GetActiveCount() const { return _active.Size(); }
  int32_t GetRouterCount() const { return _routers.Size(); }
  const AutoArray<Pair> &GetWaitingPairs() const { return _waiting; }

private:
  void EndNegotiation(int32_t index);

  NetworkServerImpl *_server;
  // Null slots are reused by the next new player.
  AutoArray<Ref<P2PPlayerInfo>> _players;
  // Null slots stay until the next tidy-up.
  AutoArray<Ref<P2PPlayerInfo>> _active;
  AutoArray<Ref<P2PNATInfo>> _routers;
  AutoArray<Pair> _waiting;
  bool _changed = false;
  bool _swept = false;
  uint32_t _lastSweep = 0;
};

// A negotiation cookie: the low 15 bits of r1, the low 15 bits of r2 above them and r3 shifted
// by 30, from three draws of the server's random source.
int32_t MakeRandomCookie(int32_t r1, int32_t r2, int32_t r3);
