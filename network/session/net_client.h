// `NetClient`: the session client over one channel of the client peer to one session server. It
// connects (a `ConnectRequest` every 2 s for 8 s, or first a NAT negotiation through the kit),
// re-identifies itself after an address change (`PlayerQuery`), handles the server's answers
// and kicks, sends the game's messages (split into parts when guaranteed and larger than a
// datagram's payload), joins what arrives and hands whole messages over in serial order.
//
// Threads: `OnChannelMessage` runs on the client peer's network thread, `OnSendReport` wherever
// the channel finishes a non-guaranteed message; everything else on the main thread. Lock
// order: global session lock, the client peer's lock, then the client lock or the receive lock
// (never both), then the channel's. `Init` and `Reconnect` hold none of them while they sleep.
#pragma once

#include <atomic>
#include <cstdint>
#include <netinet/in.h>

#include "core/containers/auto_array.h"
#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "core/threads/critical_section.h"
#include "network/session/join_parts.h"
#include "network/session/net_transp.h"
#include "network/transport/net_channel.h"
#include "network/transport/net_message.h"

class NetClient : public NetTranspClient {
public:
  // Flags argument of `SendMsg`.
  static constexpr int32_t SendGuaranteed = 1;
  static constexpr int32_t SendUrgent = 2; // only together with SendGuaranteed
  // Deadline of a non-guaranteed message in the channel's queue.
  static constexpr int64_t NonGuaranteedQueueTime = 800000;

  // Registers itself as the current client (which builds the pool and the client peer) and
  // logs "Pe(%u):cli".
  NetClient();
  // Ends the session (a `DestroyPlayerMessage` when it was still running, then 500 ms for it to
  // leave, no lock held), unregisters (waiting for callbacks in flight), drops the queued
  // messages and closes the channel. Main thread, no session lock held.
  ~NetClient() override;
  NetClient(const NetClient &) = delete;
  NetClient &operator=(const NetClient &) = delete;

  // Connects to "host[:port]" ("127.0.0.1:<port>" when empty; "host[:port]#cookie" negotiates
  // NAT first). 0 when accepted, the server's status otherwise, 3 when the client failed by
  // itself or no answer came within 8 s. `port` gives the default port and, when an answer
  // came, receives the server's. The channel stays open whatever the result.
  int32_t Init(const RefString &address, const RefString &password, bool localClient, int32_t &port,
               const RefString &playerName, const NetVersionRecord &version,
               uint32_t applicationKey, NetKeepWaitingFunction keepWaiting = nullptr) override;
  // Asks the server whether it still knows this player on this channel: 0 when it does, its
  // status otherwise, 3 without a channel or an answer within 8 s.
  int32_t Reconnect();

  // Starts the voice client through the process's voice system (made when missing). Main thread,
  // after `Init`. True.
  bool InitVoice(const float *voiceParams, bool relayAllowed, NetRawPacketFilter filter = nullptr,
                 void *filterContext = nullptr) override;
  int32_t GetVoicePort() override;
  int GetVoiceSocket() override;
  // The voice slots: forwarded to the process's voice system, which acts on its voice client.
  void SetVoiceSayActive(uint8_t value) override;
  void SetVoiceSessionFlag(uint8_t value) override;
  void SetVoiceCaptureTarget(void *target) override;
  bool IsVoicePlayerSpeaking(uint32_t playerId) override;
  bool IsVoiceCapturing() override;
  // Both outputs 0 (and false) without a voice system.
  bool QueryVoiceSound(int32_t value, uint8_t &first, uint8_t &second) override;
  void ReadVoiceSound(int32_t value, uint8_t &first, uint8_t &second) override;
  uint32_t GetVoiceSoundValue(uint32_t playerId) override;
  void SetVoiceCapture(uint8_t on) override;
  void VoiceSoundNotify1() override;
  void VoiceSoundNotify3() override;
  void VoiceSoundNotify4() override;
  void SetVoiceSoundRecord(const uint32_t record[3]) override;
  void VoiceSoundNotify8(int32_t value, uint8_t first, uint8_t second) override;
  // 0x7FFFFFFF: the client sets no bandwidth limit of its own.
  void GetMaxBandwidth(uint32_t &out) { out = 0x7FFFFFFF; }

  // The channel to the server (counted), null before `Init`.
  Ref<NetChannel> GetServerChannel();

  bool IsSessionTerminated() override;
  int32_t GetTerminationReason() override;
  // A copy of the server's kick text; null when empty.
  RefString GetTerminationText() override;
  int32_t GetPlayerId();

  // This machine's IPv4 address (network order); false when its name does not resolve.
  bool GetLocalAddress(uint32_t &ip) override;
  // The server's IPv4 address and port, both in network order; false without a channel.
  bool GetServerAddress(uint32_t &ip, uint16_t &port) override;
  bool GetServerSocketAddress(sockaddr_in &out) override;

  // Sends the game's message (flags: SendGuaranteed, SendUrgent); the id of the (last) message
  // sent goes to `messageId`. False without a channel, data or size, when the pool gives no
  // message, and for a non-guaranteed message larger than the channel's payload.
  bool SendMsg(const uint8_t *data, int32_t size, uint32_t &messageId, int32_t flags) override;
  // Hands every queued whole message to the callback, lowest serial first; the receive lock is
  // not held while the callback runs.
  void ProcessUserMessages(NetUserMessageFunction callback, void *context) override;
  void RemoveUserMessages() override;
  // Reports every non-guaranteed message finished since the last call (newest first), then
  // drops the reports. Sent means handed to the socket (states 9, 11, 12).
  void ProcessSendComplete(NetSendCompleteFunction callback, void *context) override;
  void RemoveSendComplete() override;

  // The one-line statistics text of the channel.
  RefString GetStatistics() override;
  void GetSendQueueInfo(uint32_t &nonGuaranteedCount, uint32_t &nonGuaranteedBytes,
                        uint32_t &otherCount, uint32_t &otherBytes) override;
  // Latency in ms and allowed bandwidth in bytes per second; false without a channel.
  bool GetConnectionInfo(int32_t &latencyMs, int32_t &bandwidth) override;
  // Seconds since the channel's last arrival: 0 when that lies ahead of the clock, 1.0 without
  // a channel.
  float GetLastArrivalAge() override;
  float GetLastArrivalAgeForWarning() override { return GetLastArrivalAge(); }
  // Seconds since the last message the channel handed over (or the last reset).
  float GetLastMsgAge() override;
  void ResetLastMsgAge() override;
  // Class "sockets" of the configuration to the channel.
  void UpdateNetworkParams(const ParamEntry &config) override;
  // The message pool's cached messages released; their count.
  uint32_t FreeMemory() override;

  // The proposed player id of a request made at `clock` (µs): within 20..0x7FFFFFF4, the ids
  // the server accepts.
  static uint32_t ProposedPlayerId(uint64_t clock);

  // Callbacks. The channel callback works on the registered current client; the send-report
  // callback's context is the client, honoured only while it is the registered one.
  static int32_t OnChannelMessage(NetMessage *message, int32_t event, uintptr_t context);
  static int32_t OnSendReport(NetMessage *message, int32_t event, uintptr_t context);

private:
  class Locks;

  void HandleControl(NetMessage *message);
  void ReceiveUser(NetMessage *message);
  // Sends one piece of a guaranteed message; null when the pool gives none.
  Ref<NetMessage> SendGuaranteedPiece(const uint8_t *data, uint32_t size, uint16_t flags,
                                      bool urgent);
  // The NAT negotiation of `Init`: 0 and the other side's address, or the failure status.
  int32_t Negotiate(uint32_t cookie, NetKeepWaitingFunction keepWaiting, sockaddr_in &target);
  // Sends `payload` every 2 s for at most 8 s, polling each 100 ms; `Locks` held on entry and
  // on return. True when an answer came.
  bool WaitForAnswer(Locks &locks, const uint8_t *payload, uint32_t size, bool stepKit,
                     int64_t &start);

  std::atomic<int64_t> _lastMessageTime{0};
  Ref<NetChannel> _channel;
  int32_t _connectStatus = -1;
  int32_t _playerId = 2;
  bool _localClient = false;
  std::atomic<bool> _terminated{false};
  int32_t _terminationReason = 9;
  char _terminationText[512] = {};
  // Whole messages, ascending serials, and the two part lists: under the receive lock.
  Ref<NetMessage> _received;
  SplitPartList _parts;
  SplitPartList _urgentParts;
  CriticalSection _receiveLock;
  // Finished non-guaranteed messages to report, oldest first, as taken when the channel
  // finished them: under the client lock.
  AutoArray<NetSendReport> _sendReports;
  CriticalSection _clientLock;
  uint32_t _applicationKey = 0;
};
