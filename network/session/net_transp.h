// The three interfaces through which the game's network components see the session layer:
// `NetTranspServer`, `NetTranspClient` and `NetTranspSessionEnum`, implemented by `NetServer`,
// `NetClient` and `NetSessionEnum`. They hold no fields; an operation with a body here is the
// interface's own default, every other one is abstract. The records and callbacks they pass
// are declared here too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <netinet/in.h>

#include "core/containers/auto_array.h"
#include "core/containers/ref_string.h"

class ParamEntry;

// The version record the game hands to `NetServer::Init`: word 0 the actual version, word 1
// the required version, the mod list (80 characters) at byte 52.
struct NetVersionRecord {
  int32_t actualVersion = 0;
  int32_t requiredVersion = 0;
  uint8_t reserved[44] = {};
  char mods[80] = {};
};
static_assert(offsetof(NetVersionRecord, mods) == 52);

// The game's callbacks for collected players: (player id, local-client flag, reserved flag,
// name, mod list, IPv4 address in network order, context) and (player id, context).
using NetCreatePlayerFunction = void (*)(uint32_t playerId, bool localClient, bool reserved,
                                         const char *name, const char *mods, uint32_t address,
                                         void *context);
using NetDeletePlayerFunction = void (*)(uint32_t playerId, void *context);
// The game's callbacks for whole messages (player id, payload, length, context) and for send
// reports (message id, sent, context).
using NetPlayerMessageFunction = void (*)(uint32_t playerId, const uint8_t *data, uint32_t size,
                                          void *context);
using NetServerSendCompleteFunction = void (*)(uint32_t messageId, bool sent, void *context);

// The game's callbacks: a whole message (payload, length, user value); the outcome of a
// non-guaranteed message (message id, sent, user value).
using NetUserMessageFunction = void (*)(const uint8_t *data, uint32_t size, void *context);
using NetSendCompleteFunction = void (*)(uint32_t messageId, bool sent, void *context);

// A finished message waiting to be reported: its id and whether it went out, taken when the
// channel finished it (the message itself may still change on the transport's thread).
struct NetSendReport {
  uint32_t messageId = 0;
  bool sent = false;
};
// Asked during a NAT negotiation; false abandons it.
using NetKeepWaitingFunction = bool (*)();
// Offered every datagram that arrives on the voice client's peer-to-peer socket before the voice
// client reads it, on that channel's receiving thread: true when it consumed the datagram.
using NetRawPacketFilter = bool (*)(const uint8_t *data, int32_t length, const sockaddr_in &from,
                                    void *context);

// One further host of `StartEnumHosts`: the host text ("host" or "host:port") and its default
// port; the first word is not read.
struct EnumExtraHost {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
  uint32_t reserved = 0;
  RefString host;
  int32_t port = 0;
};

// One found session as the game lists it.
struct SessionInfo {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
  RefString address;       // "%s:%u": the answer's sender and source port
  RefString name;          // null when empty
  uint32_t lastAnswer = 0; // ms of the clock when the last answer came
  int32_t actualVersion = 0;
  int32_t requiredVersion = 0;
  uint8_t password = 0; // bit 1 of the session flags
  uint8_t locked = 0;   // bit 0 of the session flags
  // Set by the network manager against this program's version and mods.
  uint8_t tooOld = 0;
  uint8_t tooNew = 0;
  uint8_t otherMods = 0;
  uint8_t modsMissing = 0;
  uint8_t reserved = 0; // 0
  RefString info1;
  RefString info2; // localized: a string-table key when the info number is >= 33
  RefString info3;
  uint32_t gameState = 0;
  uint32_t ping = 0; // ms
  int32_t players = 0;
  int32_t maxPlayers = 0;
  int32_t value4 = 0;
  RefString separator; // " "
  RefString mods;
  uint8_t equalModRequired = 0;
  uint8_t reservedByte = 0; // 0
  int32_t value1 = 0;
  int32_t value2 = 0;
  RefString reservedText;   // null
  int32_t reservedWord = 0; // 0
};

// The session server as the game's server component sees it.
class NetTranspServer {
public:
  virtual ~NetTranspServer() = default;

  virtual bool Init(const RefString &sessionName, const RefString &password, int32_t maxPlayers,
                    int32_t requestedPort, int32_t value1, int32_t value2,
                    const NetVersionRecord &version, bool equalModRequired,
                    uint32_t applicationKey) = 0;
  virtual void SetMaxPlayers(int32_t maxPlayers) = 0;
  virtual void SetSessionLock(uint8_t lock, bool passwordSet) = 0;
  virtual bool InitVoice() = 0;
  virtual RefString GetSessionName() const = 0;
  virtual uint16_t GetPort() const = 0;
  virtual bool SendMsg(uint32_t to, const uint8_t *data, int32_t size, uint32_t &messageId,
                       int32_t flags) = 0;
  virtual void CancelAllSends() = 0;
  virtual void GetSendQueueInfo(uint32_t playerId, uint32_t &nonGuaranteedCount,
                                uint32_t &nonGuaranteedBytes, uint32_t &otherCount,
                                uint32_t &otherBytes) = 0;
  virtual bool GetConnectionInfo(uint32_t playerId, int32_t &latencyMs, int32_t &bandwidth) = 0;
  virtual uint8_t GetConnectionInfoFlag(uint32_t playerId, int32_t &latencyMs, int32_t &bandwidth) {
    return uint8_t(GetConnectionInfo(playerId, latencyMs, bandwidth));
  }
  virtual void GetMaxBandwidth(uint32_t &out) { out = 0x7FFFFFFF; }
  virtual void SetMaxBandwidth(uint32_t value) { (void)value; }
  virtual void UpdateNetworkParams(const ParamEntry &config) { (void)config; }
  virtual float GetLastArrivalAge(uint32_t playerId) = 0;
  virtual void UpdateSessionInfo(uint32_t gameState, const char *info1, const char *info2,
                                 int32_t infoKind, const char *info3, int32_t value4,
                                 int32_t value2) = 0;
  virtual void KickOff(uint32_t playerId, int32_t reason, const char *text) = 0;
  virtual bool GetAddressText(char *buffer, size_t size) = 0;
  virtual bool GetLocalAddress(sockaddr_in &out) = 0;
  virtual bool GetPlayerAddress(uint32_t playerId, sockaddr_in &out) = 0;
  virtual void ProcessUserMessages(NetPlayerMessageFunction callback, void *context) = 0;
  virtual void RemoveUserMessages() = 0;
  virtual void ProcessSendComplete(NetServerSendCompleteFunction callback, void *context) = 0;
  virtual void RemoveSendComplete() = 0;
  virtual void ProcessPlayers(NetCreatePlayerFunction create, NetDeletePlayerFunction destroy,
                              void *context) = 0;
  virtual void RemovePlayers() = 0;
  virtual RefString GetStatistics(uint32_t playerId) {
    (void)playerId;
    return RefString();
  }
  virtual uint32_t FreeMemory() { return 0; }
};

// The session client as the game's client component sees it.
class NetTranspClient {
public:
  virtual ~NetTranspClient() = default;

  virtual int32_t Init(const RefString &address, const RefString &password, bool localClient,
                       int32_t &port, const RefString &playerName, const NetVersionRecord &version,
                       uint32_t applicationKey, NetKeepWaitingFunction keepWaiting = nullptr) = 0;
  // Starts the client's voice: the four voice-mask values (or null), whether its voice client
  // may relay for others (the server's own player only), and the filter (null: none) that sees
  // the voice socket's datagrams first.
  virtual bool InitVoice(const float *voiceParams, bool relayAllowed,
                         NetRawPacketFilter filter = nullptr, void *filterContext = nullptr) = 0;
  virtual bool SendMsg(const uint8_t *data, int32_t size, uint32_t &messageId, int32_t flags) = 0;
  virtual void GetSendQueueInfo(uint32_t &nonGuaranteedCount, uint32_t &nonGuaranteedBytes,
                                uint32_t &otherCount, uint32_t &otherBytes) = 0;
  virtual bool GetConnectionInfo(int32_t &latencyMs, int32_t &bandwidth) = 0;
  virtual uint8_t GetConnectionInfoFlag(int32_t &latencyMs, int32_t &bandwidth) {
    return uint8_t(GetConnectionInfo(latencyMs, bandwidth));
  }
  virtual void UpdateNetworkParams(const ParamEntry &config) { (void)config; }
  virtual bool GetLocalAddress(uint32_t &ip) {
    (void)ip;
    return false;
  }
  virtual bool GetServerAddress(uint32_t &ip, uint16_t &port) {
    (void)ip;
    (void)port;
    return false;
  }
  virtual bool GetServerSocketAddress(sockaddr_in &out) {
    (void)out;
    return false;
  }
  // The voice client's peer-to-peer port (0 without) and socket (-1 without).
  virtual int32_t GetVoicePort() = 0;
  virtual int GetVoiceSocket() = 0;
  // The voice slots (see `SessionVoiceSystem`, which they reach through the process's voice
  // system); each does nothing, or answers 0 or false, without a voice client.
  virtual void SetVoiceSayActive(uint8_t value) = 0;
  virtual void SetVoiceSessionFlag(uint8_t value) = 0;
  virtual void SetVoiceCaptureTarget(void *target) = 0;
  virtual bool IsVoicePlayerSpeaking(uint32_t playerId) = 0;
  virtual bool IsVoiceCapturing() = 0;
  virtual bool QueryVoiceSound(int32_t value, uint8_t &first, uint8_t &second) = 0;
  virtual void ReadVoiceSound(int32_t value, uint8_t &first, uint8_t &second) = 0;
  virtual uint32_t GetVoiceSoundValue(uint32_t playerId) = 0;
  virtual void SetVoiceCapture(uint8_t on) { (void)on; }
  virtual void VoiceSoundNotify1() = 0;
  virtual void VoiceSoundNotify3() = 0;
  virtual void VoiceSoundNotify4() = 0;
  virtual void SetVoiceSoundRecord(const uint32_t record[3]) = 0;
  virtual void VoiceSoundNotify8(int32_t value, uint8_t first, uint8_t second) = 0;
  virtual float GetLastArrivalAge() = 0;
  virtual float GetLastArrivalAgeForWarning() = 0;
  virtual float GetLastMsgAge() = 0;
  virtual void ResetLastMsgAge() = 0;
  virtual bool IsSessionTerminated() = 0;
  virtual int32_t GetTerminationReason() = 0;
  virtual RefString GetTerminationText() = 0;
  virtual void ProcessUserMessages(NetUserMessageFunction callback, void *context) = 0;
  virtual void RemoveUserMessages() = 0;
  virtual void ProcessSendComplete(NetSendCompleteFunction callback, void *context) = 0;
  virtual void RemoveSendComplete() = 0;
  virtual RefString GetStatistics() { return RefString(); }
  virtual uint32_t FreeMemory() { return 0; }
};

// The session enumerator as the game's browser sees it.
class NetTranspSessionEnum {
public:
  virtual ~NetTranspSessionEnum() = default;

  virtual bool Init(uint32_t applicationKey) = 0;
  virtual bool IsSearching() const = 0;
  virtual bool StartEnumHosts(const RefString &address, int32_t port,
                              const AutoArray<EnumExtraHost> *extraHosts = nullptr) = 0;
  virtual void StopEnumHosts() = 0;
  virtual int32_t NSessions() = 0;
  virtual void GetSessions(AutoArray<SessionInfo> &out) = 0;
  virtual RefString GetAddressText(const RefString &host, int32_t port) = 0;
};
