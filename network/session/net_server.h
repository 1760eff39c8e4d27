// `NetServer`: the session server on the server peer. It answers enumeration requests with its
// session description, accepts connecting clients as players (one channel each), answers player
// queries after an address change, kicks and destroys players and queues their creations and
// deletions for the game, which collects them on the main thread.
//
// Threads: `OnControlMessage`, `OnChannelMessage` and `OnKickSent` run on the server peer's
// network thread (or wherever a kick message is cancelled); everything else is called on the
// main thread. Lock order: receive lock, server lock, global session lock, a peer's lock, a
// channel's lock, then the leaf locks (users table, part table, kicked ids), never held while
// calling out. A kick callback only records the player; `ProcessPlayers` destroys it later with
// no session lock held on entry, so no thread takes the server or session lock under a peer's
// or channel's lock.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <netinet/in.h>

#include "core/containers/auto_array.h"
#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "core/threads/critical_section.h"
#include "network/session/description_rate_limit.h"
#include "network/session/join_parts.h"
#include "network/session/net_transp.h"
#include "network/session/ref_hash_map.h"
#include "network/session/session_messages.h"
#include "network/transport/net_address_key.h"
#include "network/transport/net_channel.h"
#include "network/transport/net_message.h"

// One accepted player not yet handed to the game.
struct PlayerCreation {
  uint32_t playerId;
  uint8_t localClient; // bit 0 of the request's flags
  uint8_t reserved;    // always 0; handed to the game as a second flag
  uint32_t address;    // IPv4, network byte order
  char name[56];       // NUL-terminated, at most 55 characters
  char mods[80];       // NUL-terminated, at most 79 characters
};

// Split parts held for one player address, one bounded chain per class (normal and urgent).
struct PartChains {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
  uint32_t playerId = 0;
  SplitPartList normal;
  SplitPartList urgent;
};

// Users: player id -> the player's channel; 0xFFFFFFFF and 0xFFFFFFFE are the markers.
struct NetUserTableTraits {
  using KeyType = uint32_t;
  using ValueType = Ref<NetChannel>;
  static constexpr KeyType EmptyKey() { return 0xFFFFFFFF; }
  static constexpr KeyType RemovedKey() { return 0xFFFFFFFE; }
  static uint32_t Home(KeyType key) { return key; }
  static bool IsEmpty(const ValueType &value) { return !value; }
};

// Parts: the address key (`NetAddressKey`: port << 32 | IPv4, host order) -> chains; the
// markers are the pairs {0xFFFFFFFF, 0xFFFFFFFF} and {0xFFFFFFFE, 0xFFFFFFFF}, which no port
// can form. The home slot is the IPv4 address modulo the slot count.
struct NetPartTableTraits {
  using KeyType = uint64_t;
  using ValueType = PartChains;
  static constexpr KeyType EmptyKey() { return 0xFFFFFFFFFFFFFFFFULL; }
  static constexpr KeyType RemovedKey() { return 0xFFFFFFFFFFFFFFFEULL; }
  static uint32_t Home(KeyType key) { return uint32_t(key); }
  static bool IsEmpty(const ValueType &value) {
    return value.playerId == 0 && !value.normal.head && !value.urgent.head;
  }
};

// Channel -> the player id owning it, kept beside the users table under its lock. The keys are
// channel addresses, which the markers (all ones) can never be.
struct NetChannelOwnerTraits {
  using KeyType = uint64_t;
  using ValueType = uint32_t;
  static constexpr KeyType EmptyKey() { return 0xFFFFFFFFFFFFFFFFULL; }
  static constexpr KeyType RemovedKey() { return 0xFFFFFFFFFFFFFFFEULL; }
  static uint32_t Home(KeyType key) { return uint32_t(key >> 4) ^ uint32_t(key >> 32); }
  static bool IsEmpty(const ValueType &value) { return value == 0; }
};

class NetServer : public NetTranspServer {
public:
  // Caller flags of `SendMsg`.
  static constexpr int32_t SendGuaranteed = 0x01;
  static constexpr int32_t SendUrgent = 0x02;
  // Report the outcome of a guaranteed or urgent message (others are always reported).
  static constexpr int32_t SendReport = 0x08;
  // Deadline of a message that is neither guaranteed nor urgent in its channel's queue.
  static constexpr int64_t NonGuaranteedQueueTime = 800000;
  // At most one report of split parts from an address without a player per this many µs.
  static constexpr int64_t UnknownPartReportMicroseconds = 10000000;

  // Within this many µs of silence a player query from another IPv4 address is refused.
  static constexpr int64_t QuerySilenceMicroseconds = 12000000;

  // Registers itself as the current server (which builds the pool and both peers), reads the
  // server peer's port (0 without one) and logs "Pe(%u):srv".
  NetServer();
  // Kicks every player (reason 1), waits 500 ms, logs "Pe(%u):~srv", unregisters (waiting for
  // callbacks in flight) and destroys the players left. Main thread, no session lock held.
  ~NetServer() override;
  NetServer(const NetServer &) = delete;
  NetServer &operator=(const NetServer &) = delete;

  // Without a server peer: the localized "STR_DS_SERVER_CREATE_FAIL" with the requested port
  // as a console line, false. Else fills the description, logs "Pe(%u):srv(%d,'%s',%d)", true.
  bool Init(const RefString &sessionName, const RefString &password, int32_t maxPlayers,
            int32_t requestedPort, int32_t value1, int32_t value2, const NetVersionRecord &version,
            bool equalModRequired, uint32_t applicationKey) override;
  void SetMaxPlayers(int32_t maxPlayers) override;
  // Session flags := lock + 2 when a password is set.
  void SetSessionLock(uint8_t lock, bool passwordSet) override;
  // Makes sure the voice system exists and gives it a voice server; true.
  bool InitVoice() override;
  RefString GetSessionName() const override { return _sessionName; }
  uint16_t GetPort() const override { return _port.load(); }
  // Cancels every queued message of every player channel (under the global session lock).
  void CancelAllSends() override;
  // Latency (ms) and bandwidth of the player's channel; false for an unknown player. A dropped
  // player other than the local client's is destroyed.
  bool GetConnectionInfo(uint32_t playerId, int32_t &latencyMs, int32_t &bandwidth) override;
  // "maxBandwidth" of the channel parameters every channel uses.
  void GetMaxBandwidth(uint32_t &out) override;
  void SetMaxBandwidth(uint32_t value) override;
  // Class "sockets" of the configuration to the first player's channel, which makes it the
  // parameters of all channels; nothing without players.
  void UpdateNetworkParams(const ParamEntry &config) override;
  void UpdateSessionInfo(uint32_t gameState, const char *info1, const char *info2, int32_t infoKind,
                         const char *info3, int32_t value4, int32_t value2) override;
  // Kicks the player: its queue is cancelled and a `KickMessage` (text cut to 1,023 bytes)
  // sent; the player goes at the first `ProcessPlayers` after the message left. Unknown ids
  // are reported.
  void KickOff(uint32_t playerId, int32_t reason, const char *text) override;
  // "%u.%u.%u.%u:%u" of this machine and the port; false without a server peer.
  bool GetAddressText(char *buffer, size_t size) override;
  // This machine's address with the port (0.0.0.0 when the name does not resolve); true.
  bool GetLocalAddress(sockaddr_in &out) override;
  // The player's distant address; false for an unknown player. Users lock only.
  bool GetPlayerAddress(uint32_t playerId, sockaddr_in &out) override;
  // Destroys the players whose kick left, then hands the queued deletions and creations to the
  // game (deletions first) under the server lock and empties both queues.
  void ProcessPlayers(NetCreatePlayerFunction create, NetDeletePlayerFunction destroy,
                      void *context) override;
  // Empties both player queues without calling anybody.
  void RemovePlayers() override;
  // The message pool's cached messages released; their count.
  uint32_t FreeMemory() override;
  // The player's channel (counted), null when unknown. Users lock only: the voice server calls
  // it under its own locks.
  Ref<NetChannel> GetPlayerChannel(uint32_t playerId);

  // Hands every queued whole message to the callback (player id, payload, length), lowest
  // serial first, with no lock held while it runs; messages arriving meanwhile are handed over
  // in the same call. A message whose channel has no player any more is reported and dropped.
  void ProcessUserMessages(NetPlayerMessageFunction callback, void *context) override;
  void RemoveUserMessages() override;
  // Queues a whole message by its serial (the receive lock held by the caller).
  void InsertReceived(NetMessage *message);
  // The number of whole messages queued (tests).
  uint32_t GetReceivedCount();

  // Sends to one player, or to every player when `to` is 0 (never split: larger than one
  // datagram is refused). A guaranteed message larger than the server peer's payload goes in
  // parts; `messageId` gets the id of the (last) message sent and stays unchanged on failure
  // and for a send to all without players.
  bool SendMsg(uint32_t to, const uint8_t *data, int32_t size, uint32_t &messageId,
               int32_t flags) override;
  // Collected send reports, newest first, to the callback (no lock held while it runs); then
  // they are dropped. Sent means handed to the socket (states 9, 11, 12).
  void ProcessSendComplete(NetServerSendCompleteFunction callback, void *context) override;
  void RemoveSendComplete() override;
  // The player's channel queue figures; all 0 for an unknown player.
  void GetSendQueueInfo(uint32_t playerId, uint32_t &nonGuaranteedCount,
                        uint32_t &nonGuaranteedBytes, uint32_t &otherCount,
                        uint32_t &otherBytes) override;
  // Seconds since the player's channel's last arrival: 0 when that lies ahead of the clock,
  // 1.0 for an unknown player.
  float GetLastArrivalAge(uint32_t playerId) override;
  // Counts bytes the game sent outside the channel against its bandwidth; unknown: nothing.
  void AccountSent(uint32_t playerId, uint32_t bytes);
  // The one-line statistics text of the player's channel; "Unknown player ID = %d" else.
  RefString GetStatistics(uint32_t playerId) override;
  // Reports "NetServer::logUsers %s" with the count and every user id (cut to 1,023 chars).
  void logUsers();

  // The player owning the channel, -1 when none (or for null). Users lock only.
  int64_t FindPlayerOfChannel(NetChannel *channel);
  // The only way a player leaves: removed from the tables, its channel closed through the pool,
  // and a deletion queued (or, with its creation still queued, both cancelled). Reports an
  // unknown id.
  void finishDestroyPlayer(uint32_t playerId);

  // A copy of the session description as the server keeps it (tests and diagnostics).
  SessionDescription GetDescription() const;
  uint32_t GetUserCount();
  uint32_t GetServerPeerIdAtStart() const { return _peerId.load(); }
  // The player id held by the part table under the address, 0 when none (tests).
  uint32_t GetPartTablePlayer(const sockaddr_in &address);

  // Callbacks (context unused but for `OnKickSent`, which gets the player id). Each finds the
  // server through the current-server pin and does nothing without one.
  static int32_t OnControlMessage(NetMessage *message, int32_t event, uintptr_t context);
  static int32_t OnChannelMessage(NetMessage *message, int32_t event, uintptr_t context);
  static int32_t OnKickSent(NetMessage *message, int32_t event, uintptr_t playerId);
  // Send-report callback; the context is the server, honoured only while it is registered.
  static int32_t OnSendComplete(NetMessage *message, int32_t event, uintptr_t server);

private:
  // A queued whole message with the channel it came on (held, so that its identity stays
  // unique until the message is collected).
  struct ReceivedMessage {
    static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
    Ref<NetMessage> message;
    Ref<NetChannel> channel;
    uint32_t serial = 0;
  };
  struct UnknownPartSender {
    uint64_t key = 0;
    int64_t last = 0;
  };

  struct KickedPlayer {
    static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
    uint32_t playerId = 0;
    Ref<NetChannel> channel;
  };

  void AnswerEnumeration(NetMessage *request, const sockaddr_in &from);
  void AnswerPlayerQuery(NetMessage *request, const sockaddr_in &from);
  void Handshake(NetMessage *request, const sockaddr_in &from);
  // Steps 5 to 11 of the handshake under the server lock and the session lock; the status.
  int32_t AdmitPlayer(const ConnectRequest &request, const sockaddr_in &from,
                      Ref<NetChannel> &channel, uint32_t &candidate, bool &repeat);
  void SendKick(NetChannel *channel, int32_t reason, const char *text);
  void RecordKicked(uint32_t playerId, NetChannel *channel);
  Ref<NetChannel> UserChannel(uint32_t playerId);
  // Chains, joins and queues a user message (network thread).
  void ReceiveUser(NetMessage *message);
  // True when a dropped part from this address is to be reported now (receive lock held).
  bool ReportUnknownPartSender(uint64_t key, int64_t now);
  // Flags and callbacks of a new message before its payload is set.
  void PrepareMessage(NetMessage *message, uint16_t baseFlags, int32_t callerFlags);
  void DestroyKickedPlayers();

  RefString _password;
  SessionDescription _description{};
  mutable CriticalSection _serverLock;
  // Set once the registration built the peers; callbacks may read them already.
  std::atomic<uint16_t> _port{0};
  std::atomic<uint32_t> _peerId{0};
  // The server peer's largest payload (0 without one): parts of split messages are this long.
  std::atomic<uint32_t> _maxPayload{0};
  RefString _sessionName;
  RefHashMap<NetPartTableTraits> _parts;
  CriticalSection _receiveLock;
  // Whole messages in ascending serials from `_receivedFirst` on; under the receive lock.
  AutoArray<ReceivedMessage> _received;
  int32_t _receivedFirst = 0;
  UnknownPartSender _unknownPartSenders[16];
  RefHashMap<NetUserTableTraits> _users;
  // Beside `_users`, under its lock.
  RefHashMap<NetChannelOwnerTraits> _channelOwners;
  // Finished messages to report, oldest first, as taken when the channel finished them.
  CriticalSection _sendReportLock;
  AutoArray<NetSendReport> _sendReports;
  uint32_t _localClientId = 0;
  AutoArray<PlayerCreation> _creations;
  AutoArray<uint32_t> _deletions;
  uint32_t _applicationKey = 0;
  // Enumeration answers per source address; under the server lock.
  DescriptionRateLimit _enumerationLimit;
  // Players whose kick message left (or was cancelled), destroyed by `ProcessPlayers`.
  CriticalSection _kickedLock;
  AutoArray<KickedPlayer> _kicked;
};
