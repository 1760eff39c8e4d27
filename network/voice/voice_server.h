// `VoNServer`: the voice end of the session server. It keeps each player's replication set (who
// hears that player), the latest voice information and peer-to-peer report of every player,
// relays control messages along the sets, hands type-7 and type-8 messages to the server's own
// voice client and computes the topology of direct links (voice_topology.cpp).
//
// Threads: the control handler runs on whatever thread delivers a channel's messages;
// `setTargets`, `removePlayer`, `updateTopology` and `dumpTopology` run on the main thread. Locks,
// after the session locks and before any channel's lock: server lock, then one of the map, set
// or attachment locks, then a `VoNChannel`'s lock. Only the topology step sends while it holds
// a voice lock (the server lock); everything else collects under the locks and sends after.
// A server is used only through its voice system, or while that system is held.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_count.h"
#include "core/threads/critical_section.h"
#include "core/threads/ref_count_safe.h"
#include "network/session/ref_hash_map.h"
#include "network/transport/net_channel.h"
#include "network/transport/net_message.h"
#include "network/voice/von_client.h"

class NetServer;
class QOStream;
class VoNSystem;

// A set of 32-bit player ids: open addressing with linear probing from the id (as an unsigned
// number) modulo the prime slot count, load at most one half; 0x80000000 marks an empty slot
// and 0x80000001 a removed one, so those two are never stored. Not locked itself.
class VoiceIdSet {
public:
  static constexpr int32_t EmptyId = int32_t(0x80000000u);
  static constexpr int32_t RemovedId = int32_t(0x80000001u);
  static bool IsReserved(int32_t id) { return id == EmptyId || id == RemovedId; }

  bool Contains(int32_t id) const;
  // False for a reserved id or one already there.
  bool Insert(int32_t id);
  bool Remove(int32_t id);
  // Empties every slot, keeping the slot count.
  void Clear();
  // The ids in slot order.
  template <class Op> void ForEach(Op op) const {
    for (int32_t i = 0; i < _slots.Size(); ++i) {
      if (!IsReserved(_slots[i]))
        op(_slots[i]);
    }
  }
  uint32_t Used() const { return _used; }

private:
  int32_t Find(int32_t id) const;
  void Rebuild(uint32_t n);

  AutoArray<int32_t> _slots;
  uint32_t _used = 0;
  uint32_t _removed = 0;
  uint32_t _threshold = 0;
};

class VoNChannel : public RefCountSafe {
public:
  explicit VoNChannel(int32_t owner) : _owner(owner) {}
  ~VoNChannel() override;

  static void *operator new(size_t size);
  static void operator delete(void *block);

  int32_t getOwner() const { return _owner; }
  // Each under the set's lock. `insert` skips the two reserved values.
  bool contains(int32_t id);
  void insert(int32_t id);
  bool remove(int32_t id);
  // Empties the set and stores the ids (reserved values skipped).
  void assign(const int32_t *ids, int32_t count);
  // The members in table order.
  void getMembers(AutoArray<int32_t> &out);
  int32_t size();

private:
  int32_t _owner;
  CriticalSection _setLock;
  VoiceIdSet _ids;
};

// Player id -> counted object; -1 and -2 are the markers and never stored.
template <class Value> struct VoicePlayerMapTraits {
  using KeyType = int32_t;
  using ValueType = Ref<Value>;
  static constexpr KeyType EmptyKey() { return -1; }
  static constexpr KeyType RemovedKey() { return -2; }
  static uint32_t Home(KeyType key) { return uint32_t(key); }
  static bool IsEmpty(const ValueType &value) { return !value; }
};

// A channel the server's handler is registered on, and the player it belongs to.
struct VoiceAttachment {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
  int32_t playerId = 0;
  Ref<NetChannel> channel;
};

// Channel object address -> attachment.
struct VoiceAttachmentTraits {
  using KeyType = uint64_t;
  using ValueType = VoiceAttachment;
  static constexpr KeyType EmptyKey() { return ~uint64_t(0); }
  static constexpr KeyType RemovedKey() { return ~uint64_t(1); }
  static uint32_t Home(KeyType key) { return uint32_t(key >> 4); }
  static bool IsEmpty(const ValueType &value) { return !value.channel; }
};

// A player's name for the diagnostics dumps.
using VoicePlayerName = VoNClient::NameOfId;

class VoNServer : public RefCountSafe {
public:
  // The flag-callback entry the server registers on every player's channel: {0x0008, 0x0008}.
  static constexpr uint16_t ControlMask = 0x0008;
  static constexpr uint16_t ControlValue = 0x0008;
  // Flags of every control message the server builds or relays: voice, guaranteed.
  static constexpr uint16_t ControlFlags = 0x8008;

  // `system` owns the server and outlives every use of it (not counted).
  explicit VoNServer(VoNSystem *system);
  ~VoNServer() override;

  static void *operator new(size_t size);
  static void operator delete(void *block);

  // The player's channel (counted), null when there is none. Any thread; may take the session's
  // users lock and the voice system's member lock, nothing else.
  virtual Ref<NetChannel> getPlayerChannel(int32_t id) = 0;
  // Adds bytes the voice client sent directly to the player's traffic; the base does nothing.
  virtual void accountSent(int32_t id, uint32_t bytes) {
    (void)id;
    (void)bytes;
  }

  // Registers the control handler on the player's channel (when there is one) and remembers
  // the channel as the player's.
  void attachPlayer(int32_t id);
  // Main thread: a leave notice (type 4) to the player's replication set, the handler off its
  // channel, then the player's set, messages and membership in other sets go.
  void removePlayer(int32_t id);
  // Main thread: the player's complete new replication set. Ids new to the set get their
  // stored information forwarded to the player (once per occurrence in the list).
  void setTargets(int32_t id, const int32_t *ids, int32_t count);
  // The player's replication set in table order; empty without one. Any thread.
  void getTargets(int32_t id, AutoArray<int32_t> &out);
  // The stored type-1 message of `fromId`, when there is one, to `toId`.
  void forwardInfo(int32_t fromId, int32_t toId);
  // A control message about `id` (header id = id) to every member of its replication set and,
  // when `toPlayerToo`, to the player itself. Members without a channel are skipped.
  void sendControl(int32_t id, uint8_t type, const uint8_t *payload, uint16_t length,
                   bool toPlayerToo);

  // The channel handler; 14 for every message. The context is the server that registered it:
  // the handler acts only while that server is the one installed in the process's voice system.
  static int32_t onControlMessage(NetMessage *message, int32_t event, uintptr_t context);
  // What the handler does for the installed server, `system` being its voice system (held).
  void handleControlMessage(NetMessage *message, VoNSystem *system);

  // Main thread, once per frame: recomputes the cliques when something changed and sends them
  // (type 6) to player 2 and its replication set.
  void updateTopology();
  // The last matrix and cliques as text.
  void dumpTopology(QOStream &out, const VoicePlayerName *names, int32_t count);

  // Tests and diagnostics.
  bool isDirty() const { return _dirty.load(); }
  void setDirty() { _dirty.store(true); }
  // The last step's id list and cliques (player ids, members ascending by index).
  void getTopology(AutoArray<int32_t> &ids, AutoArray<AutoArray<int32_t>> &cliques);
  // The player the channel was attached for, -1 when none.
  int64_t playerOfChannel(NetChannel *channel);
  bool hasStoredInfo(int32_t id);
  bool hasStoredReport(int32_t id);
  bool hasReplicationSet(int32_t id);

protected:
  VoNSystem *getSystem() const { return _system; }

private:
  // The set of the player, counted; null when none.
  Ref<VoNChannel> findSet(int32_t id);
  // A control message (header, payload) on the channel, flags 0x8008, urgent.
  static bool sendOn(NetChannel *channel, int32_t id, uint8_t type, const uint8_t *payload,
                     uint16_t length);
  // A copy of received control data on the channel, flags 0x8008, urgent.
  static bool sendCopyOn(NetChannel *channel, const uint8_t *data, uint32_t length);
  void relay(int32_t sender, const uint8_t *data, uint32_t length);

  CriticalSection _serverLock;
  VoNSystem *_system;
  // The last topology step: the reported matrix (row-major, one row per id), the cliques as
  // indexes into the id list (flat: clique c is members [starts[c], starts[c + 1])) and the id
  // list sorted descending.
  AutoArray<uint8_t> _matrix;
  AutoArray<int32_t> _cliqueMembers;
  AutoArray<int32_t> _cliqueStarts;
  AutoArray<int32_t> _ids;
  RefHashMap<VoicePlayerMapTraits<VoNChannel>> _replication;
  RefHashMap<VoicePlayerMapTraits<NetMessage>> _infos;
  RefHashMap<VoicePlayerMapTraits<NetMessage>> _reports;
  RefHashMap<VoiceAttachmentTraits> _attached;
  std::atomic<bool> _dirty{false};
};

// The server of the session server: players from 8 up are the session's players, ids up to 7
// answer with the voice system's server-side loopback (connected at start-up, never here).
class VoiceServer final : public VoNServer {
public:
  // `session` is compared with the session's current server; it is not used once it is gone.
  VoiceServer(VoNSystem *system, NetServer *session) : VoNServer(system), _session(session) {}

  Ref<NetChannel> getPlayerChannel(int32_t id) override;
  // The player's channel adds the bytes to its sent traffic.
  void accountSent(int32_t id, uint32_t bytes) override;

private:
  NetServer *_session;
};
