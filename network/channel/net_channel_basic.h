// `NetChannelBasic`: the UDP channel to one distant address on a peer. It keeps three output
// queues (guaranteed, urgent, non-guaranteed), the sent and wait tables, the received and
// processed sets and the timing and bandwidth state of its protocol. This part holds the
// channel's life (open, address change, close), queueing, cancelling and the routing of
// received datagrams to their callbacks; transmission, acknowledgement and the estimators
// build on it.
//
// Locks: the peer lock before the channel lock before the table locks. The channel never
// calls its peer, and never runs a message callback, while it holds its own lock.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/containers/bit_mask.h"
#include "network/channel/channel_tables.h"
#include "network/transport/net_channel.h"

class NetChannelBasic : public NetChannel {
public:
  // A closed channel; `control` marks a peer's control channel.
  explicit NetChannelBasic(bool control);
  // Logs "~(...)" and closes.
  ~NetChannelBasic() override;

  int32_t Open(NetPeer *peer, const sockaddr_in &address) override;
  int32_t ChangeAddress(const sockaddr_in &address) override;
  uint32_t GetMaxPayload() override;
  // Takes no lock; never a torn address.
  void GetDistantAddress(sockaddr_in &out) override;
  const char *GetDescription(char *buffer, size_t size) override;
  const char *GetDiagnostics(char *buffer, size_t size) override;
  bool IsControl() override { return _control; }
  void SetParameters(const ChannelParams &params) override;
  uint32_t GetLatency(uint32_t *latency, uint32_t *minimum) override;
  uint32_t GetBandwidth(ChannelBandwidth *out) override;
  int64_t GetLastArrival() override;
  void GetQueueStats(uint32_t &a, uint32_t &b, uint32_t &c, uint32_t &d) override;
  void Receive(const uint8_t *datagram, const sockaddr_in &sender) override;
  // Queues the message (urgent also for flag 0x4000); on a closed channel the message is
  // cancelled and false answered.
  bool Send(NetMessage *message, bool urgent) override;
  Ref<NetMessage> GetLastGuaranteed(bool urgent) override;
  void AddQueueCounts(SendConditions &conditions) override;
  bool PickNext(SendConditions *conditions) override;
  int64_t DatagramLeaving(int64_t previousDeparture) override;
  void MessageSent() override;
  int64_t GetSendTime(uint32_t serial) override;
  // Empties the queues under the lock, then cancels their messages with the lock released.
  void CancelAll() override;
  void SendStatus(int64_t time) override;
  bool IsDropped() override;
  void Tick() override;
  void Close() override;

  bool IsOpen();
  // Borrowed: the peer of the last `Open` until `Close`; null before.
  NetPeer *GetPeer();
  NetSentTable &GetSentTable() { return _sentTable; }
  NetWaitTable &GetWaitTable() { return _waitTable; }

private:
  struct Queue {
    Ref<NetMessage> head;
    NetMessage *tail = nullptr;
    Ref<NetMessage> lastGuaranteed;
    uint32_t count = 0;

    void Append(NetMessage *message);
    // Empties the queue; its former head.
    Ref<NetMessage> Detach();
  };

  // Close without a reference of its own (the destructor's form).
  void CloseChannel();
  void StoreDistantAddress(const sockaddr_in &address);
  // Whether the serial counts as received (processed) already: below the low watermark
  // (wrap-safe) or set in the set.
  bool IsReceived(uint32_t serial) const;
  bool IsProcessed(uint32_t serial) const;
  // The sets' bit of a serial at or above the low watermark.
  int32_t SetIndex(uint32_t serial) const { return int32_t(serial - _setBase); }
  // Keeps the received and processed sets to "maxChannelBitMask" serials above the low
  // watermark, which a far serial raises; the sets never span more than that, whatever
  // serials a datagram names.
  void BoundReceivedSets(uint32_t serial);
  // Resets what `Open` starts afresh; under the channel lock.
  void ResetOnOpen(int64_t now);
  // Calls the message's callback with event 5; no callback gives the message back to the pool.
  static void Deliver(NetMessage *message);

  NetPeer *_peer = nullptr;
  uint32_t _ackTimeout = 1000000;
  const bool _control;
  bool _open = false;
  // IPv4 address (network order) in bits 0-31, port (network order) in 32-47, family in 48-63.
  std::atomic<uint64_t> _distantAddress{0};
  uint32_t _nextSerial = 1;
  uint32_t _lastSerial = 0xFFFFFFFF;
  Queue _guaranteedQueue;
  Queue _urgentQueue;
  Queue _plainQueue;
  BitMaskMTS _lost;
  uint32_t _firstSentEnd = 0;
  uint32_t _dropoutWindowStart = 0;
  BitMaskMTS _inFlight;

  struct HistoryEntry {
    int64_t time;
    int64_t bytes;
  };
  HistoryEntry _outputHistory[128] = {};
  uint32_t _outputHistoryIndex = 0;
  int64_t _bucketTime = 0;
  float _bucketLevel = 0;

  NetSentTable _sentTable;
  int64_t _lastResendScan = 0;
  NetWaitTable _waitTable;

  uint8_t _ackCounters[1024] = {};
  uint32_t _reackRing[8] = {};
  uint32_t _reackRead = 0;
  uint32_t _reackWrite = 0;
  uint32_t _arrivalTimes[1024] = {};
  uint32_t _ringPosition = 1;
  uint32_t _highestReceived = 1;
  uint32_t _lowestInRing = 1;
  BitMaskMTS _received;
  uint32_t _receiveLow = 1;
  // The serial of bit 0 of the received and processed sets.
  uint32_t _setBase = 0;
  bool _starving = false;
  uint32_t _guaranteedSinceSend = 0;
  BitMaskMTS _processed;
  uint32_t _ackedCount = 0;
  uint32_t _ackedBytes = 0;

  int64_t _lastArrival = 0;
  int64_t _lastDeparture = 0;
  int64_t _lastPingArrival = 0;
  int64_t _lastPingDeparture = 0;
  int64_t _nextBandwidthReport = 0;
  int64_t _lastPairDeparture = 0;
  uint32_t _heartbeat = 1000000;
  uint32_t _latency = 0;
  uint32_t _lastLatencySample = 0;
  uint32_t _minLatency = 800000;
  int64_t _lastMinLatencyUpdate = 0;
  uint32_t _goodAckBandwidth = 0;
  uint32_t _allowedBandwidth = 0;
  uint32_t _distantReceiveBandwidth = 0;
  HistoryEntry _ackHistory[32] = {};
  uint32_t _ackHistoryIndex = 0;
  int64_t _lastBandwidthStep = 0;
  int32_t _latencyLevel = 2;
  int32_t _dropoutLevel = 2;
  int32_t _combinedLevel = 3;
  uint32_t _pairGapSum = 0;
  uint32_t _pairByteSum = 0;
  uint32_t _ownReceiveBandwidth = 0;

  int64_t _statisticsStart = 0;
  uint32_t _datagramsSent = 0;
  uint32_t _guaranteedSent = 0;
  uint32_t _bytesSent = 0;
  uint32_t _datagramsReceived = 0;
  uint32_t _guaranteedReceived = 0;
  uint32_t _bytesReceived = 0;
};
