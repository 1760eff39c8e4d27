// `NetChannelBasic`: the UDP channel to one distant address on a peer, and the protocol two
// such ends run over their datagrams: serials, three output queues (urgent, guaranteed,
// non-guaranteed), acknowledgement masks, retransmission of guaranteed messages, in-order
// delivery through the wait table, pings, and the latency, bandwidth and drop-out estimators
// that pace the channel. Both ends run the same code; connections are the session layer's.
//
// Threads: the peer's network thread transmits (`AddQueueCounts`, `PickNext`,
// `DatagramLeaving`, `MessageSent`), receives and runs `Tick`; the session layer opens, closes,
// sends and reads statistics from the main thread. Locks: the peer lock before the channel lock
// before the table locks. Message callbacks for delivery, acknowledgement, expiry and
// transmission run with the channel lock released; cancellation callbacks run after the queues
// are emptied, also without it.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/containers/bit_mask.h"
#include "network/channel/channel_stats.h"
#include "network/channel/channel_tables.h"
#include "network/transport/net_channel.h"

// Told of each message `Send` refused for its size; `voice` for one with flag 0x0008. Start-up
// installs the voice diagnostics' recorder; without one nothing is recorded. Any thread.
using ChannelOversizeHook = void (*)(bool voice);
void SetChannelOversizeHook(ChannelOversizeHook hook);
// Tells the installed hook, when there is one, of a refused message.
void ReportChannelOversize(bool voice);

// A set of sent serials (bit index = serial) that reads 64 bits at a time.
class ChannelSerialSet : public BitMaskMTS {
public:
  // Bits low .. low + 63 as one word, bit k for index low + k; bits outside the window read 0.
  uint64_t Window64(int32_t low) const;
};

// The most received ordered messages that wait for their predecessor on one channel.
constexpr uint32_t ChannelMaxWaiting = 1024;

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
  // Two lines: addresses, timeout and receive state; then the times and the latency.
  const char *GetDiagnostics(char *buffer, size_t size) override;
  bool IsControl() override { return _control; }
  void SetParameters(const ChannelParams &params) override;
  // The latency; the last sample and the minimum when asked (microseconds).
  uint32_t GetLatency(uint32_t *lastSample, uint32_t *minimum) override;
  // The allowed bandwidth B; the estimators when asked.
  uint32_t GetBandwidth(ChannelBandwidth *out) override;
  // Guaranteed messages awaiting acknowledgement and the drop-out window; answers 1.
  int32_t GetPendingStats(ChannelPendingStats &out) override;
  int64_t GetLastArrival() override;
  // Non-guaranteed queue length and bytes, then urgent and guaranteed together.
  void GetQueueStats(uint32_t &plainCount, uint32_t &plainBytes, uint32_t &reliableCount,
                     uint32_t &reliableBytes) override;
  void Receive(const uint8_t *datagram, const sockaddr_in &sender) override;
  // Bytes the voice relay sent for this channel's player join the send history.
  void AccountSent(uint32_t bytes) override;
  // Queues the message (urgent also for flag 0x4000). On a closed channel, or with a payload
  // above `GetMaxPayload`, the message is cancelled and false answered.
  bool Send(NetMessage *message, bool urgent) override;
  Ref<NetMessage> GetLastGuaranteed(bool urgent) override;
  Ref<NetMessage> GetLastGuaranteedState(bool urgent, uint16_t &flags, uint32_t &serial) override;
  void AddQueueCounts(SendConditions &conditions) override;
  // Makes the next message to transmit the message in transmission, its header prepared;
  // with a record the bandwidth gate and the 65-urgent / 25-guaranteed rule apply.
  bool PickNext(SendConditions *conditions) override;
  // Stamps the departure of the message in transmission; answers the time used.
  int64_t DatagramLeaving(int64_t previousDeparture) override;
  // Books the message in transmission after the socket took (or refused) it.
  void MessageSent() override;
  // The last transmission time of a serial still in the sent table, 0 when absent.
  int64_t GetSendTime(uint32_t serial) override;
  // Empties the queues under the lock, then cancels their messages with the lock released.
  void CancelAll() override;
  // Queues a status message (acknowledgements, maybe a ping) when one is due at `time`
  // (0: now).
  void SendStatus(int64_t time) override;
  // True once the distant end has been silent past both limits; logs "drop(...)".
  bool IsDropped() override;
  // Resend scan, bandwidth step and statistics line, each when its period has passed.
  void Tick() override;
  void Close() override;
  // Adds bytes sent at time `t` to the output history.
  void RecordSent(uint32_t bytes, int64_t t);

  bool IsOpen();
  // Borrowed: the peer of the last `Open` until `Close`; null before.
  NetPeer *GetPeer();
  NetSentTable &GetSentTable() { return _sentTable; }
  NetWaitTable &GetWaitTable() { return _waitTable; }
  // Borrowed: the message `PickNext` chose, until `MessageSent`.
  NetMessage *GetInTransmission() { return _inTransmission; }

  // A copy of the receive side's state, for tests that show a datagram changed nothing.
  struct ReceiveSnapshot {
    uint32_t highestReceived, lowestInRing, ringPosition, receiveLow, setBase;
    uint32_t guaranteedSinceSend, reackRead, reackWrite;
    uint32_t datagramsReceived, guaranteedReceived, bytesReceived;
    uint32_t distantReceiveBandwidth, pairGapSum, pairByteSum;
    int64_t lastArrival, lastPingArrival;
    bool starving;
    uint8_t ackCounters[1024];
    uint32_t arrivalTimes[1024];
    uint32_t reackRing[8];
    int32_t receivedFirst, receivedEnd, receivedCount;
    int32_t processedFirst, processedEnd, processedCount;
    uint32_t waiting;
  };
  ReceiveSnapshot SnapshotReceiveState();

private:
  struct Queue {
    Ref<NetMessage> head;
    NetMessage *tail = nullptr;
    Ref<NetMessage> lastGuaranteed;
    uint32_t count = 0;

    void Append(NetMessage *message);
    // Takes the head out of the queue (null when empty).
    Ref<NetMessage> PopHead();
    // Inserts by ascending order number (the resend order).
    void InsertByOrder(NetMessage *message);
    // Empties the queue; its former head.
    Ref<NetMessage> Detach();
  };

  // Close without a reference of its own (the destructor's form).
  void CloseChannel();
  void StoreDistantAddress(const sockaddr_in &address);
  // Whether the serial counts as received (processed) already: below the low watermark or in
  // the set.
  bool IsReceived(uint32_t serial) const;
  bool IsProcessed(uint32_t serial) const;
  // The sets' bit of a serial at or above the low watermark.
  int32_t SetIndex(uint32_t serial) const { return int32_t(serial - _setBase); }
  // Resets what `Open` starts afresh; under the channel lock.
  void ResetOnOpen(int64_t now);
  // Calls the message's callback with event 5; no callback gives the message back to the pool.
  static void Deliver(NetMessage *message);

  // Receiving, under the channel lock.
  void ProcessHeader(NetMessage *message, int64_t arrival);
  void AdvanceRing(uint32_t serial);
  void RaiseLowWatermark(uint32_t newLow);
  uint32_t RingPositionOf(uint32_t serial) const {
    return (_ringPosition - (_highestReceived - serial)) & 1023;
  }
  // The oldest serial in the ring whose counter is 1-254; false when none.
  bool OldestPending(uint32_t &serial);
  // A counter at `serial` became 1-254.
  void MarkPending(uint32_t serial) {
    if (serial < _pendingHint)
      _pendingHint = serial;
  }
  void ProcessAcknowledgements(NetMessage *message, int64_t arrival);
  void AcknowledgeSerial(uint32_t serial);
  void MarkLostUpTo(uint32_t highestHole);
  void TakeLatencySample(NetMessage *message, int64_t arrival);
  void ArrangePingReply(NetMessage *ping, int64_t arrival);
  void DuplicateReceived(NetMessage *message);
  // The received guaranteed message and every message that waited for it, in delivery order
  // (a chain through `next`).
  Ref<NetMessage> CollectInOrder(NetMessage *message);
  // Whether a datagram must be refused before any bookkeeping; reports it (rate-limited).
  bool BeyondReceiveWindow(uint32_t serial, int64_t now);
  bool WaitTableFull(uint16_t flags, const uint8_t *header, int64_t now);
  void SendStatusLocked(int64_t time);
  void BuildExtendedAck(NetMessage *message);

  // Sending, under the channel lock.
  void PrepareHeader(NetMessage *message, int64_t now);
  uint32_t TakeBandwidthReport();
  void ResendScan(int64_t now);
  void SendSetRemove(BitMaskMTS &set, uint32_t serial) { set.ResetBit(int32_t(serial)); }

  // Estimators, under the channel lock.
  uint32_t SendRate(uint32_t period, int64_t t) const;
  double AckRate(uint32_t window) const;
  void RecordAcknowledged(uint32_t bytes, int64_t t);
  void DrainBucket(int64_t t);
  void UpdateDropoutLevel();
  void UpdateBandwidth(int64_t now);
  void LogStatistics(int64_t now);
  void LogStatus(const char *kind, int64_t t, NetMessage *message);

  // Callbacks collected under the lock and called once it is released.
  struct DeferredCalls;
  void DeferCallback(NetMessage *message, int32_t event);
  // Takes the channel lock and collects callbacks into `calls` until `Unlock`, which releases
  // the lock and calls them.
  void Lock(DeferredCalls &calls);
  void Unlock(DeferredCalls &calls);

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
  // Sent serials, bit index = serial.
  ChannelSerialSet _lost;
  uint32_t _firstSentEnd = 0;
  uint32_t _dropoutWindowStart = 0;
  ChannelSerialSet _inFlight;
  // Serials of sent-table messages not acknowledged yet.
  ChannelSerialSet _awaitingAck;
  // Serials in the sent table. Its keys are consecutive serials, so linear probing packs them
  // into one long run that a lookup of an absent serial would walk to its end.
  ChannelSerialSet _inSentTable;
  NetMessage *SentFind(uint32_t serial) const {
    return _inSentTable.Get(int32_t(serial)) ? _sentTable.Find(serial) : nullptr;
  }
  // When the resend scan last dropped acknowledged and non-guaranteed messages past retention.
  int64_t _lastRetentionSweep = 0;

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
  uint32_t _waiting = 0;

  uint8_t _ackCounters[1024] = {};
  uint32_t _reackRing[8] = {};
  // Free-running: the ring holds write - read serials.
  uint32_t _reackRead = 0;
  uint32_t _reackWrite = 0;
  uint32_t _arrivalTimes[1024] = {};
  uint32_t _ringPosition = 1;
  uint32_t _highestReceived = 1;
  uint32_t _lowestInRing = 1;
  // No serial below it has a counter of 1-254: the search for the oldest pending starts here.
  uint32_t _pendingHint = 1;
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

  // Refused datagrams since the last report, and when the next report may be written.
  uint32_t _beyondWindowDropped = 0;
  int64_t _beyondWindowReport = 0;
  uint32_t _waitFullDropped = 0;
  int64_t _waitFullReport = 0;

  // The callbacks of the operation that holds the lock (null between operations).
  DeferredCalls *_deferred = nullptr;
};
