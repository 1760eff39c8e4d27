// `VoNClient`: the voice end point of one player: its peers and the state of the direct link to
// each (probes, keep-alives, link reports to the voice server), the control messages from the
// server, and the routing and relaying of voice packets (von_routing.cpp). In the server process
// the server's own player (id 2) has one, joined to the voice server by the loopback pair, and it
// relays what reaches it. Threads: the peer-to-peer channel's thread receives, flushes and keeps
// links alive; the server channel's delivering thread runs `onControlMessage`; the rest is main
// thread. Lock order: peers lock, client lock, speaker map lock; the queue lock last. No voice
// lock is held while a message or datagram is sent.
#pragma once

#include <atomic>
#include <cstdint>
#include <netinet/in.h>

#include "core/containers/auto_array.h"
#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "core/threads/critical_section.h"
#include "core/threads/ref_count_safe.h"
#include "network/session/ref_hash_map.h"
#include "network/voice/voice_wire.h"

class NetChannel;
class NetMessage;
class NetPeerToPeerChannel;

// A player's playback object (the game client's sound code, which this program does not
// contain): the base plays nothing and only remembers the last channel byte it was given.
class VoNSpeaker : public RefCountSafe {
public:
  VoNSpeaker() = default;
  ~VoNSpeaker() override;

  // The message holds a voice packet (17-byte header, voice data) for playback; `channel` is
  // the channel byte it was played with.
  virtual void play(NetMessage *message, uint8_t channel);
  // Relayed voice data (magic 0xDADA8FC1) for playback.
  virtual void playData(NetMessage *message);
  virtual int32_t getLevel() { return 0; }
  virtual void setEnabled(bool on) { (void)on; }
  uint8_t getLastChannel() const { return _lastChannel; }

private:
  volatile uint8_t _lastChannel = 0;
};

// The game client's sound capture: the base never captures.
class VoNRecorder : public RefCountSafe {
public:
  VoNRecorder() = default;
  ~VoNRecorder() override;
  virtual void setCaptureEnabled(bool on) { (void)on; }
  virtual bool isCapturing() { return false; }
  // What the game's sound code captures into; kept for it.
  void setCaptureTarget(void *target) { _captureTarget.store(target); }
  void *getCaptureTarget() const { return _captureTarget.load(); }

private:
  std::atomic<void *> _captureTarget{nullptr};
};

// What a voice client asks of the voice system it belongs to. The voice system implements it
// and outlives its client (the client keeps it uncounted).
class VoNClientHost {
public:
  // The sound hooks of the voice system.
  virtual bool onSpeakerRemoved(int32_t id, bool flag) = 0;
  virtual bool onSpeakerEnabled(int32_t id, bool on) = 0;
  virtual bool onCaptureEnabled(bool on) = 0;
  // True when this process hosts the voice server (then control messages to a player go on the
  // server's channel to that player, and the replication sets are known).
  virtual bool hasVoiceServer() = 0;
  // The voice server's channel to the player (counted); null without a server or a channel.
  virtual Ref<NetChannel> getVoicePlayerChannel(int32_t id) = 0;
  // The speaker's replication set (the players its voice may reach), as the voice server keeps
  // it: false when this process hosts no voice server; else true with `out` filled (empty for a
  // speaker without a set).
  virtual bool getSpeakerTargets(int32_t speakerId, AutoArray<int32_t> &out) = 0;
  // Bytes sent directly to a player, counted as that player's session traffic (the voice
  // server's `accountSent`); only called when `hasVoiceServer`.
  virtual void accountVoiceSent(int32_t id, uint32_t bytes) = 0;

protected:
  ~VoNClientHost() = default;
};

// Offered every received datagram first; true when it consumed it. No voice lock is held.
using VoNNatFilter = bool (*)(const uint8_t *data, int32_t length, const sockaddr_in &from,
                              void *context);

// A player the session client names: its voice address (port in network order), id and
// channel byte.
struct VoNTarget {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
  sockaddr_in address{};
  int32_t id = 0;
  uint8_t channel = 0;
};

// The link to one peer.
struct VoNPeer {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
  sockaddr_in address{}; // port in network order
  int32_t id = 0;
  uint8_t channel = 0;
  uint8_t direct = 0;
  uint8_t wasDirect = 0;
  uint8_t connect = 0;       // the session client confirmed the address: probing may start
  int32_t attempts = 0;      // probes since the last reset; 20 = done
  int32_t keepAlives = 0;    // special packets received
  int32_t voiceReceived = 0; // voice packets received
  int32_t shortReceived = 0; // voice packets whose stated length did not fit
  int32_t voiceSent = 0;     // voice items addressed to this peer
  int64_t lastProbeSent = 0; // monotonic microseconds
  int64_t lastHeard = 0;     // monotonic microseconds, last special packet
  uint8_t wasProbed = 0;     // the peer has sent a probe at least once
};

// A port change of a direct peer, for the session client.
struct VoNPortChange {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
  int32_t id = 0;
  uint16_t port = 0; // network order
};

// One entry of the outgoing double buffer.
struct VoNVoiceItem {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
  static constexpr int32_t MaxTargets = 256;
  AutoArray<uint8_t> packet;
  int32_t headerLength = 0;
  AutoArray<VoNTarget> targets;
  uint8_t toServer = 0;
};

// One queued control message.
struct VoNControlItem {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
  uint8_t type = 0;
  AutoArray<uint8_t> payload;
  int32_t id = 0;
  uint8_t urgent = 0;
};

struct VoNSpeakerMapTraits {
  using KeyType = int32_t;
  using ValueType = Ref<VoNSpeaker>;
  static constexpr KeyType EmptyKey() { return -1; }
  static constexpr KeyType RemovedKey() { return -2; }
  static uint32_t Home(KeyType key) { return uint32_t(key); }
  static bool IsEmpty(const ValueType &value) { return !value; }
};

class VoNClient : public RefCountSafe {
public:
  // Probes per link before it is given up (also the "done" mark of `VoNPeer::attempts`).
  static constexpr int32_t MaxAttempts = 20;
  // A datagram's size limit on the peer-to-peer channel (its receive buffer).
  static constexpr int32_t MaxDatagram = 2048;

  // `system` outlives the client. Own id 2 until `setOwnId`.
  VoNClient(VoNClientHost *system, bool relayAllowed);
  ~VoNClient() override;

  // Keeps the channel and the filter and installs the receive and idle handlers on it.
  void setPeerChannel(NetPeerToPeerChannel *channel, VoNNatFilter natFilter = nullptr,
                      void *natContext = nullptr);
  Ref<NetPeerToPeerChannel> getPeerChannel();
  // Moves the voice handler (flags 0x0008) from the old server channel to the new one (null
  // removes it).
  void setServerChannel(NetChannel *channel);
  Ref<NetChannel> getServerChannel();
  void setOwnId(int32_t id);
  int32_t getOwnId() const { return _ownId.load(std::memory_order_relaxed); }
  bool isRelayAllowed() const { return _relayAllowed != 0; }

  // The session client's complete list of peers, sorted by ascending id.
  void updatePeers(const VoNTarget *records, int32_t count);
  void setSayList(const VoNTarget *records, int32_t count);
  void setSayChannel(uint8_t channel);
  void setSayActive(uint8_t active);
  void setSessionFlag(uint8_t flag) { _sessionFlag = flag; }
  void setPeerConnect(int32_t id, uint8_t flag);
  // The port changes of direct peers since the last call (main thread).
  void takePortChanges(AutoArray<VoNPortChange> &out);

  // Speakers, recorder and capture: the game client's sound code.
  void setSpeaker(int32_t id, VoNSpeaker *speaker);
  Ref<VoNSpeaker> getSpeaker(int32_t id);
  int32_t getSpeakerLevel(int32_t id);
  void setSpeakerEnabled(int32_t id, bool on);
  void removeSpeaker(int32_t id);
  void setRecorder(VoNRecorder *recorder);
  Ref<VoNRecorder> getRecorder();
  void setCaptureEnabled(bool on);
  bool isCapturing();

  // A control message with the own id, flags 0x8008, urgent on the server channel.
  bool sendControl(uint8_t type, const uint8_t *payload, int32_t length);
  // Towards a player: the server channel when this process hosts no voice server or id is 1,
  // else the voice server's channel to that player.
  bool sendControlTo(int32_t id, uint8_t type, const uint8_t *payload, int32_t length, bool urgent);

  // Link maintenance, on the peer-to-peer thread (idle callback, after `flushOutgoing`).
  void keepAlive();
  // The handler on the server channel; 14 for every message.
  static int32_t onControlMessage(NetMessage *message, int32_t event, uintptr_t context);
  int32_t handleControlMessage(NetMessage *message);

  RefString targetInfo(int32_t id);
  // "Cliques:\n", then per clique two spaces, the names joined by "," and "\n".
  struct NameOfId {
    int32_t id;
    const char *name;
  };
  void dumpCliques(RefString &out, const NameOfId *names, int32_t count);

  // Routing and relaying (von_routing.cpp).
  // Copies the packet and the targets into the list being filled; false (nothing queued) for
  // more than 256 targets.
  bool queueVoice(const uint8_t *packet, int32_t length, int32_t headerLength,
                  const VoNTarget *targets, int32_t count, bool toServer);
  void queueControl(int32_t id, uint8_t type, const uint8_t *payload, int32_t length, bool urgent);
  void flushOutgoing();
  // Every datagram of the peer-to-peer channel, and the payload of a type-7 control message
  // with its sender's address.
  void receivePacket(const uint8_t *packet, int32_t length, const sockaddr_in &source);
  // The payload of a type-7 control message from `senderId` (checked by the voice server or the
  // session channel it came on): voice only, special packets never travel this way.
  void receiveControlPacket(int32_t senderId, const uint8_t *packet, int32_t length,
                            const sockaddr_in &source);
  // A type-8 notice from `senderId` forwarded to its addressee (the server process's client):
  // only when the player that lost contact is the sender itself. False when not sent.
  bool forwardLinkLost(int32_t senderId, const uint8_t *payload, int32_t length);

  // Diagnostics and tests.
  bool findPeer(int32_t id, VoNPeer &out);
  int32_t peerCount();
  void getCliques(AutoArray<AutoArray<int32_t>> &out);
  uint8_t getLinksChanged();
  int32_t pendingConnectCount();

  // The process-wide keep-alive throttle (tests restart it).
  static void resetKeepAliveThrottle();

private:
  struct PendingConnect {
    static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
    int32_t id = 0;
    uint8_t flag = 0;
    uint32_t timeMs = 0;
  };
  // A datagram (or a control message) to send once the voice locks are released.
  struct Outgoing {
    static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
    sockaddr_in address{};
    int32_t id = 0; // the addressee
    AutoArray<uint8_t> data;
    // 1: a control message of `type` through `sendControlTo`; 2: `data` is a whole control
    // message for the server channel.
    uint8_t control = 0;
    uint8_t type = 0;
    uint8_t urgent = 0;
    uint8_t account = 0; // a direct datagram: its size is accounted to the session
  };
  using OutgoingList = AutoArray<Outgoing>;

  static void receiveHandler(const uint8_t *data, int32_t length, const sockaddr_in &sender,
                             void *context);
  static void idleHandler(void *context);

  // Under the peers lock.
  int32_t findPeerIndex(int32_t id) const;
  void handleSpecial(int64_t value, int32_t senderIndex, const sockaddr_in &source,
                     OutgoingList &out);
  void applyTopology();

  // Routing (von_routing.cpp), under the peers lock; datagrams collect in `out`.
  void routeVoice(const uint8_t *packet, int32_t length, int32_t headerLength,
                  const VoNTarget *targets, int32_t count, OutgoingList &out);
  void sendToPeer(int32_t id, const sockaddr_in &address, const uint8_t *packet, int32_t length,
                  int32_t headerLength, const VoiceRelayRecord *records, int32_t recordCount,
                  OutgoingList &out);
  void sendDirect(int32_t id, const sockaddr_in &address, const uint8_t *packet, int32_t length,
                  int32_t headerLength, const VoiceRelayRecord *records, int32_t recordCount,
                  OutgoingList &out);
  // Sends what was collected; no voice lock may be held.
  void sendOutgoing(OutgoingList &out);
  // The common receive path; `viaServer` for type-7 payloads.
  void receive(const uint8_t *packet, int32_t length, const sockaddr_in &source, bool viaServer,
               int32_t senderId);

  CriticalSection _clientLock;
  VoNClientHost *_system;
  Ref<NetChannel> _serverChannel;
  RefHashMap<VoNSpeakerMapTraits> _speakers;
  Ref<VoNRecorder> _recorder;
  uint8_t _relayAllowed;
  Ref<NetPeerToPeerChannel> _peerChannel;
  VoNNatFilter _natFilter = nullptr;
  void *_natContext = nullptr;
  AutoArray<VoNTarget> _sayList;
  AutoArray<VoNPeer> _peers;
  AutoArray<VoNPortChange> _portChanges;
  uint8_t _linksChanged = 0;
  AutoArray<Ref<NetMessage>> _topology;
  AutoArray<AutoArray<int32_t>> _cliques;
  CriticalSection _peersLock;
  CriticalSection _sayLock;
  uint8_t _sayChannel = 0;
  std::atomic<uint8_t> _sayActive{0};
  std::atomic<uint8_t> _sessionFlag{0};
  AutoArray<PendingConnect> _pendingConnects;
  CriticalSection _queueLock;
  AutoArray<VoNControlItem> _controls;
  int32_t _fillIndex = 0;
  AutoArray<VoNVoiceItem> _voice[2];
  std::atomic<int32_t> _ownId{2};
};
