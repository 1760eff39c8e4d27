#include "network/channel/net_channel_basic.h"

#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "core/log/clock_helpers.h"
#include "core/log/frame_functions.h"
#include "core/log/net_log.h"
#include "network/channel/channel_params.h"
#include "network/transport/net_message_pool.h"
#include "network/transport/net_peer.h"

// How the channel uses the message's own fields:
//   time               last transmission (for a received message: its arrival)
//   lastTime           when `Send` queued it
//   retransmitTimeout  the resend interval
//   maxQueueTime       the deadline of a non-guaranteed message (0: none)
//   neverResent        may still carry the pair mark
//   channelMark        a ping waiting for its reply
//   ackSerial          the serial of the ping a reply answers
//   channelValue1      that ping's arrival (low 32 bits of the microsecond clock)
//   channelValue2      the event of a callback waiting for the channel lock's release
//   allocationId       the order number (the resend order)

namespace {

constexpr uint16_t FlagStatus = 0x0040;
constexpr uint16_t FlagPairMark = 0x0080;
constexpr uint16_t FlagBandwidthReport = 0x0100;
constexpr uint16_t FlagPing = 0x0200;
constexpr uint16_t FlagPingReply = 0x0400;
constexpr uint16_t FlagUnsequenced = 0x1000;
// Flags that take the header word at byte 20 (the mask then covers 32 serials).
constexpr uint16_t FlagsUsingWord20 = NetFlagOrdered | FlagPingReply | FlagBandwidthReport;

constexpr uint32_t ExtendedAckTag = 0xB18AC212u;
constexpr int64_t ResendScanPeriod = 50000;
constexpr int64_t BandwidthStepPeriod = 1000000;
constexpr int64_t ReportPeriod = 10000000;
constexpr uint32_t MaxResendInterval = 7000000;
// Urgent messages queued on a peer that stop guaranteed picks; guaranteed ones that stop
// non-guaranteed picks.
constexpr uint32_t UrgentPickLimit = 65;
constexpr uint32_t GuaranteedPickLimit = 25;

constinit std::atomic<ChannelOversizeHook> OversizeHook{nullptr};

uint16_t FlagsOf(const NetMessage *message) { return message->GetFlags(); }
void WriteFlags(NetMessage *message, uint16_t flags) {
  NetWriteU16(message->GetHeader() + NetHeaderFlagsOffset, flags);
}
uint32_t Word(const NetMessage *message, uint32_t offset) {
  return NetReadU32(message->GetHeader() + offset);
}
void SetWord(NetMessage *message, uint32_t offset, uint32_t value) {
  NetWriteU32(message->GetHeader() + offset, value);
}
// A datagram's bytes on the wire: its header length plus IP and UDP overhead.
uint32_t WireBytes(const NetMessage *message) {
  return uint32_t(NetReadU16(message->GetHeader() + NetHeaderLengthOffset)) + 28;
}
// Kilobits per second, rounded, of a bytes-per-second value.
uint32_t Kb(uint64_t bytesPerSecond) { return uint32_t((bytesPerSecond + 64) / 128); }
double Seconds(int64_t from, int64_t to) { return double(to - from) * 0.000001; }

// The span the received and processed sets may cover above the low watermark, and the
// farthest a new serial may lie beyond the highest received one: the watermark a larger jump
// would set lies above every serial received so far.
uint32_t ReceiveSpan() {
  const uint32_t span = GetChannelParams().maxChannelBitMask;
  return span < 4096 + 1024 ? 4096 + 1024 : (span > (1u << 24) ? (1u << 24) : span);
}
uint32_t ReceiveWindowLimit() { return ReceiveSpan() - 4096; }

// The first ring position in [from, to) whose acknowledgement counter is 1-254, or `to`.
// Eight counters at a time: a byte is pending when it is neither 0x00 nor 0xFF.
uint32_t FindPending(const uint8_t *counters, uint32_t from, uint32_t to) {
  constexpr uint64_t Low7 = 0x7F7F7F7F7F7F7F7FULL;
  constexpr uint64_t High = 0x8080808080808080ULL;
  uint32_t i = from;
  for (; i < to && (i & 7) != 0; ++i) {
    if (uint8_t(counters[i] - 1) < 254)
      return i;
  }
  for (; i + 8 <= to; i += 8) {
    uint64_t x;
    memcpy(&x, counters + i, 8);
    const uint64_t y = ~x;
    const uint64_t nonZero = (((x & Low7) + Low7) | x) & High;
    const uint64_t nonFull = (((y & Low7) + Low7) | y) & High;
    const uint64_t pending = nonZero & nonFull;
    if (pending != 0)
      return i + uint32_t(__builtin_ctzll(pending) >> 3);
  }
  for (; i < to; ++i) {
    if (uint8_t(counters[i] - 1) < 254)
      return i;
  }
  return to;
}

// Clears the bits of a set below `index` and gives their storage back.
void TrimBelow(BitMaskMTS &set, int32_t index) {
  int32_t first = 0;
  int32_t end = 0;
  set.GetRange(first, end);
  if (first >= index)
    return;
  const int64_t n = int64_t(index < end ? index : end) - first;
  if (n > 0)
    set.SetRange(first, int32_t(n), false);
  set.Compact();
}

// The description's address form: bytes in stored order, the port in host order.
int FormatAddress(char *buffer, size_t size, const sockaddr_in &address) {
  const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&address.sin_addr.s_addr);
  return snprintf(buffer, size, "%u.%u.%u.%u:%u", bytes[0], bytes[1], bytes[2], bytes[3],
                  unsigned(ntohs(address.sin_port)));
}

// Drops a detached queue one link at a time, cancelling each message.
void CancelChain(Ref<NetMessage> head) {
  while (head) {
    Ref<NetMessage> next = head->next;
    head->next = nullptr;
    head->Cancel();
    head = next;
  }
}

} // namespace

void SetChannelOversizeHook(ChannelOversizeHook hook) { OversizeHook.store(hook); }

void ReportChannelOversize(bool voice) {
  if (ChannelOversizeHook hook = OversizeHook.load())
    hook(voice);
}

uint64_t ChannelSerialSet::Window64(int32_t low) const {
  const int64_t offset = int64_t(low) - _first;
  const int64_t firstWord = offset >= 0 ? offset / 32 : -((31 - offset) / 32);
  const int shift = int(offset - firstWord * 32);
  unsigned __int128 bits = 0;
  for (int j = 0; j < 3; ++j) {
    const int64_t w = firstWord + j;
    if (w >= 0 && w < _wordCount)
      bits |= (unsigned __int128)_words[w] << (32 * j);
  }
  return uint64_t(bits >> shift);
}

struct NetChannelBasic::DeferredCalls {
  struct Call {
    static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
    Ref<NetMessage> message;
    int32_t event;
  };
  AutoArray<Call, MemAllocLocal<Call, 16>> calls;
  bool owner = false;

  void Run() {
    for (Call &call : calls) {
      NetMessage *message = call.message;
      if (message->callback)
        message->callbackState = message->callback(message, call.event, message->callbackData);
    }
    calls.Clear();
  }
};

void NetChannelBasic::Lock(DeferredCalls &calls) {
  _channelLock.Lock();
  if (!_deferred) {
    _deferred = &calls;
    calls.owner = true;
  }
}

void NetChannelBasic::Unlock(DeferredCalls &calls) {
  if (calls.owner)
    _deferred = nullptr;
  _channelLock.Unlock();
  if (calls.owner)
    calls.Run();
}

void NetChannelBasic::DeferCallback(NetMessage *message, int32_t event) {
  if (!message->callback)
    return;
  if (!_deferred) {
    // Every caller holds the lock through `Lock`; this is only a safety net.
    message->callbackState = message->callback(message, event, message->callbackData);
    return;
  }
  DeferredCalls::Call &call = _deferred->calls[_deferred->calls.Append()];
  call.message = message;
  call.event = event;
}

void NetChannelBasic::Queue::Append(NetMessage *message) {
  message->next = nullptr;
  if (tail)
    tail->next = message;
  else
    head = message;
  tail = message;
  ++count;
  if (message->GetFlags() & NetFlagGuaranteed)
    lastGuaranteed = message;
}

Ref<NetMessage> NetChannelBasic::Queue::PopHead() {
  Ref<NetMessage> out = head;
  if (!out)
    return out;
  head = out->next;
  out->next = nullptr;
  if (!head)
    tail = nullptr;
  --count;
  return out;
}

void NetChannelBasic::Queue::InsertByOrder(NetMessage *message) {
  message->next = nullptr;
  ++count;
  if (!head) {
    head = message;
    tail = message;
    return;
  }
  if (head->allocationId > message->allocationId) {
    message->next = head;
    head = message;
    return;
  }
  NetMessage *after = head;
  while (after->next && after->next->allocationId < message->allocationId)
    after = after->next;
  message->next = after->next;
  after->next = message;
  if (after == tail)
    tail = message;
}

Ref<NetMessage> NetChannelBasic::Queue::Detach() {
  Ref<NetMessage> out = head;
  head = nullptr;
  tail = nullptr;
  lastGuaranteed = nullptr;
  count = 0;
  return out;
}

NetChannelBasic::NetChannelBasic(bool control) : _control(control) {
  ResetOnOpen(TimeMicrosecondsNow());
}

NetChannelBasic::~NetChannelBasic() {
  bool open;
  uint32_t waiting;
  uint32_t sent;
  bool guaranteedQueued;
  bool plainQueued;
  {
    ScopedLock lock(_channelLock);
    open = _open;
    guaranteedQueued = bool(_guaranteedQueue.head);
    plainQueued = bool(_plainQueue.head);
  }
  {
    ScopedLock lock(_waitTable.TableLock());
    waiting = _waitTable.Used();
  }
  {
    ScopedLock lock(_sentTable.TableLock());
    sent = _sentTable.Used();
  }
  NetLog("Ch(%u):~(%d,%u,%d,%d,%u)", _channelNumber, open ? 1 : 0, waiting,
         guaranteedQueued ? 1 : 0, plainQueued ? 1 : 0, sent);
  CloseChannel();
}

void NetChannelBasic::StoreDistantAddress(const sockaddr_in &address) {
  uint64_t word = uint64_t(address.sin_addr.s_addr) | (uint64_t(address.sin_port) << 32) |
                  (uint64_t(uint16_t(address.sin_family)) << 48);
  _distantAddress.store(word, std::memory_order_release);
}

void NetChannelBasic::GetDistantAddress(sockaddr_in &out) {
  uint64_t word = _distantAddress.load(std::memory_order_acquire);
  out = sockaddr_in{};
  out.sin_family = sa_family_t(word >> 48);
  out.sin_port = in_port_t(word >> 32);
  out.sin_addr.s_addr = in_addr_t(word);
}

void NetChannelBasic::ResetOnOpen(int64_t now) {
  const ChannelParams &params = GetChannelParams();
  _ringPosition = 1;
  _highestReceived = 1;
  _lowestInRing = 1;
  _pendingHint = 1;
  _receiveLow = 1;
  for (uint8_t &counter : _ackCounters)
    counter = 0xFF;
  _reackRead = 0;
  _reackWrite = 0;
  _guaranteedSinceSend = 0;
  _nextSerial = 1;
  _lastSerial = 0xFFFFFFFF;
  _latency = params.initLatency;
  _lastLatencySample = 0;
  _minLatency = 800000;
  _distantReceiveBandwidth = 0;
  _goodAckBandwidth = params.initBandwidth;
  _allowedBandwidth = params.initBandwidth;

  _lastPingArrival = now - 6000000;
  _lastPingDeparture = now - 3000000;
  _lastPairDeparture = now - 2000000;
  _lastArrival = now;
  _nextBandwidthReport = now;
  _lastBandwidthStep = now;
  _lastResendScan = now;
  _lastRetentionSweep = now;
  _lastDeparture = now - int64_t(_heartbeat);
  _lastMinLatencyUpdate = now - int64_t(params.minLatencyUpdate);

  _dropoutWindowStart = 0;
  _firstSentEnd = 0;
  for (HistoryEntry &entry : _ackHistory)
    entry = {now - int64_t(params.ackWindow), 0};
  _ackHistory[0] = {now, int64_t(uint64_t(params.initBandwidth) * params.ackWindow / 1000000)};
  _ackHistoryIndex = 0;
  for (HistoryEntry &entry : _outputHistory)
    entry = {now, 0};
  _outputHistoryIndex = 0;
  _bucketTime = now;
  _bucketLevel = 0;
  _latencyLevel = 2;
  _dropoutLevel = 2;
  _combinedLevel = 3;
  _pairGapSum = 0;
  _pairByteSum = 0;
  _ownReceiveBandwidth = 0;
  _statisticsStart = now;
  _datagramsSent = 0;
  _guaranteedSent = 0;
  _bytesSent = 0;
  _datagramsReceived = 0;
  _guaranteedReceived = 0;
  _bytesReceived = 0;
  // Serials start at 1 again: what an earlier opening received would read as duplicates.
  _setBase = 0;
  _received.Clear();
  _processed.Clear();
  _lost.Clear();
  _inFlight.Clear();
  _awaitingAck.Clear();
  _inSentTable.Clear();
  _beyondWindowDropped = 0;
  _beyondWindowReport = now;
  _waitFullDropped = 0;
  _waitFullReport = now;
}

int32_t NetChannelBasic::Open(NetPeer *peer, const sockaddr_in &address) {
  if (!peer)
    return 0;
  {
    ScopedLock lock(_channelLock);
    if (_open)
      return 0;
    _peer = peer;
    StoreDistantAddress(address);
  }
  if (!_control && !peer->AddChannel(address, this))
    return 2;
  // The description asks the peer: never under the channel lock.
  char description[64];
  GetDescription(description, sizeof(description));
  ScopedLock lock(_channelLock);
  NetLog("Ch(%u):open(%s)", _channelNumber, description);
  ResetOnOpen(TimeMicrosecondsNow());
  // A message picked before an earlier `Close` and never booked belongs to that opening.
  _inTransmission = nullptr;
  _open = true;
  return 1;
}

int32_t NetChannelBasic::ChangeAddress(const sockaddr_in &address) {
  Ref<NetChannel> hold(this);
  NetPeer *peer;
  {
    ScopedLock lock(_channelLock);
    if (!_open || !_peer)
      return 0;
    peer = _peer;
  }
  if (!_control)
    peer->RemoveChannel(this);
  {
    ScopedLock lock(_channelLock);
    StoreDistantAddress(address);
  }
  if (_control)
    return 1;
  return peer->AddChannel(address, this) ? 1 : 2;
}

uint32_t NetChannelBasic::GetMaxPayload() {
  NetPeer *peer = GetPeer();
  return peer ? peer->GetMaxPayload() : 1438;
}

NetPeer *NetChannelBasic::GetPeer() {
  ScopedLock lock(_channelLock);
  return _peer;
}

bool NetChannelBasic::IsOpen() {
  ScopedLock lock(_channelLock);
  return _open;
}

const char *NetChannelBasic::GetDescription(char *buffer, size_t size) {
  if (!buffer || size == 0)
    return buffer;
  sockaddr_in local{};
  if (NetPeer *peer = GetPeer())
    peer->GetLocalAddress(local);
  sockaddr_in distant{};
  GetDistantAddress(distant);
  int used = FormatAddress(buffer, size, local);
  if (used >= 0 && size_t(used) < size) {
    int more = snprintf(buffer + used, size - size_t(used), " <-> ");
    if (more >= 0 && size_t(used + more) < size)
      FormatAddress(buffer + used + more, size - size_t(used + more), distant);
  }
  return buffer;
}

const char *NetChannelBasic::GetDiagnostics(char *buffer, size_t size) {
  if (!buffer || size == 0)
    return buffer;
  char description[64];
  GetDescription(description, sizeof(description));
  const int64_t now = TimeMicrosecondsNow();
  ScopedLock lock(_channelLock);
  snprintf(buffer, size,
           "NetChannelBasic: %s,timeout=%ums,ctrl=%d,serial=%u,inputMax=%u,starvation=%d,"
           "recentVIMs=%u\n"
           "now=%" PRId64 ",lastMsgArrival=%" PRId64 ",lastMsgDeparture=%" PRId64
           ",lastPingArrival=%" PRId64 ",lastPingDeparture=%" PRId64
           ",actLatency=%.2fms,goodAckBandwidth=%ukb",
           description, _ackTimeout / 1000, _control ? 1 : 0, _nextSerial, _highestReceived,
           _starving ? 1 : 0, _guaranteedSinceSend, now, _lastArrival, _lastDeparture,
           _lastPingArrival, _lastPingDeparture, double(_lastLatencySample) * 0.001,
           _goodAckBandwidth / 128);
  return buffer;
}

void NetChannelBasic::SetParameters(const ChannelParams &params) { SetGlobalChannelParams(params); }

uint32_t NetChannelBasic::GetLatency(uint32_t *lastSample, uint32_t *minimum) {
  ScopedLock lock(_channelLock);
  if (lastSample)
    *lastSample = _lastLatencySample;
  if (minimum)
    *minimum = _minLatency;
  return _latency;
}

uint32_t NetChannelBasic::GetBandwidth(ChannelBandwidth *out) {
  ScopedLock lock(_channelLock);
  if (out) {
    const ChannelParams &params = GetChannelParams();
    out->ackRate = uint32_t(AckRate(params.ackWindow));
    out->goodAckBandwidth = _goodAckBandwidth;
    out->sendRate = SendRate(params.outWindow, TimeMicrosecondsNow());
    out->distantReceive = _distantReceiveBandwidth;
    out->ownReceive = _ownReceiveBandwidth;
    out->combinedLevel = _combinedLevel;
    out->dropoutLevel = _dropoutLevel;
    out->latencyLevel = _latencyLevel;
  }
  return _allowedBandwidth;
}

int32_t NetChannelBasic::GetPendingStats(ChannelPendingStats &out) {
  const int64_t now = TimeMicrosecondsNow();
  ScopedLock lock(_channelLock);
  uint32_t count = 0;
  uint64_t sum = 0;
  uint64_t largest = 0;
  {
    ScopedLock tableLock(_sentTable.TableLock());
    _sentTable.ForEachLocked([&](NetMessage *message) {
      if (!(FlagsOf(message) & NetFlagGuaranteed) ||
          message->status == NetMessage::StatusAcknowledged)
        return;
      const uint64_t age = uint64_t(now - message->time);
      ++count;
      sum += age;
      if (age > largest)
        largest = age;
    });
  }
  out.count = count;
  out.averageAge = count ? uint32_t(sum / count) : 0;
  out.largestAge = uint32_t(largest);
  out.dropoutWindow = _firstSentEnd - _dropoutWindowStart;
  out.lost = uint32_t(_lost.CountSet());
  return 1;
}

int64_t NetChannelBasic::GetLastArrival() {
  ScopedLock lock(_channelLock);
  return _lastArrival;
}

void NetChannelBasic::GetQueueStats(uint32_t &plainCount, uint32_t &plainBytes,
                                    uint32_t &reliableCount, uint32_t &reliableBytes) {
  plainCount = plainBytes = reliableCount = reliableBytes = 0;
  ScopedLock lock(_channelLock);
  for (NetMessage *at = _plainQueue.head; at; at = at->next) {
    ++plainCount;
    plainBytes += WireBytes(at);
  }
  for (const Queue *queue : {&_urgentQueue, &_guaranteedQueue}) {
    for (NetMessage *at = queue->head; at; at = at->next) {
      ++reliableCount;
      reliableBytes += WireBytes(at);
    }
  }
}

bool NetChannelBasic::IsReceived(uint32_t serial) const {
  if (serial < _receiveLow)
    return true;
  return serial - _receiveLow < ReceiveSpan() && _received.Get(SetIndex(serial));
}

bool NetChannelBasic::IsProcessed(uint32_t serial) const {
  if (serial < _receiveLow)
    return true;
  return serial - _receiveLow < ReceiveSpan() && _processed.Get(SetIndex(serial));
}

void NetChannelBasic::Deliver(NetMessage *message) {
  if (message->callback)
    message->callbackState =
        message->callback(message, NetMessage::StatusReceived, message->callbackData);
  else
    message->ReleaseToPool();
}

NetChannelBasic::ReceiveSnapshot NetChannelBasic::SnapshotReceiveState() {
  ScopedLock lock(_channelLock);
  ReceiveSnapshot out{};
  out.highestReceived = _highestReceived;
  out.lowestInRing = _lowestInRing;
  out.ringPosition = _ringPosition;
  out.receiveLow = _receiveLow;
  out.setBase = _setBase;
  out.guaranteedSinceSend = _guaranteedSinceSend;
  out.reackRead = _reackRead;
  out.reackWrite = _reackWrite;
  out.datagramsReceived = _datagramsReceived;
  out.guaranteedReceived = _guaranteedReceived;
  out.bytesReceived = _bytesReceived;
  out.distantReceiveBandwidth = _distantReceiveBandwidth;
  out.pairGapSum = _pairGapSum;
  out.pairByteSum = _pairByteSum;
  out.lastArrival = _lastArrival;
  out.lastPingArrival = _lastPingArrival;
  out.starving = _starving;
  memcpy(out.ackCounters, _ackCounters, sizeof(_ackCounters));
  memcpy(out.arrivalTimes, _arrivalTimes, sizeof(_arrivalTimes));
  memcpy(out.reackRing, _reackRing, sizeof(_reackRing));
  _received.GetRange(out.receivedFirst, out.receivedEnd);
  out.receivedCount = _received.CountSet();
  _processed.GetRange(out.processedFirst, out.processedEnd);
  out.processedCount = _processed.CountSet();
  out.waiting = _waiting;
  return out;
}

// ---- Receiving ----

bool NetChannelBasic::BeyondReceiveWindow(uint32_t serial, int64_t now) {
  if (serial <= _highestReceived || serial - _highestReceived <= ReceiveWindowLimit())
    return false;
  ++_beyondWindowDropped;
  if (now - _beyondWindowReport >= 0) {
    ReportLog("NetChannel %u: serial %u beyond the receive window (highest %u), %u dropped",
              _channelNumber, serial, _highestReceived, _beyondWindowDropped);
    _beyondWindowDropped = 0;
    _beyondWindowReport = now + ReportPeriod;
  }
  return true;
}

bool NetChannelBasic::WaitTableFull(uint16_t flags, const uint8_t *header, int64_t now) {
  if ((flags & (NetFlagGuaranteed | NetFlagOrdered | FlagStatus)) !=
          (NetFlagGuaranteed | NetFlagOrdered) ||
      _waiting < ChannelMaxWaiting)
    return false;
  const uint32_t predecessor = NetReadU32(header + NetHeaderPredecessorOffset);
  if (IsProcessed(predecessor))
    return false;
  ++_waitFullDropped;
  if (now - _waitFullReport >= 0) {
    ReportLog("NetChannel %u: serial %u would wait behind %u waiting messages, %u dropped",
              _channelNumber, NetReadU32(header + NetHeaderSerialOffset), _waiting,
              _waitFullDropped);
    _waitFullDropped = 0;
    _waitFullReport = now + ReportPeriod;
  }
  return true;
}

void NetChannelBasic::Receive(const uint8_t *datagram, const sockaddr_in &sender) {
  if (!datagram)
    return;
  const uint32_t length = NetReadU16(datagram + NetHeaderLengthOffset);
  if (length < NetHeaderSize)
    return;
  DeferredCalls calls;
  Lock(calls);
  NetMessagePool *pool = GetNetMessagePool();
  Ref<NetMessage> message = pool ? pool->NewMessage(length - NetHeaderSize, this) : nullptr;
  if (!message) {
    Unlock(calls);
    return;
  }
  message->SetFromDatagram(datagram);
  const uint16_t flags = message->GetFlags();
  const uint32_t serial = message->GetSerial();
  const int64_t arrival = message->GetTime();
  if (!_control) {
    bool refused = false;
    if (IsReceived(serial)) {
      DuplicateReceived(message);
      refused = true;
    } else if (!(flags & FlagUnsequenced)) {
      refused = BeyondReceiveWindow(serial, arrival) ||
                WaitTableFull(flags, message->GetHeader(), arrival);
    }
    if (refused) {
      Unlock(calls);
      message->ReleaseToPool();
      return;
    }
  }
  NetMessageCallback callback = _receiveCallback;
  uintptr_t context = _receiveContext;
  for (const FlagCallback &entry : _flagCallbacks) {
    if ((flags & entry.mask) == entry.value) {
      callback = entry.callback;
      context = entry.context;
      break;
    }
  }
  message->SetAddress(sender);
  message->callback = callback;
  message->callbackData = context;
  message->status = NetMessage::StatusReceived;
  message->callbackState = NetMessage::StatusReceived;

  if (_control || (flags & FlagUnsequenced)) {
    Unlock(calls);
    Deliver(message);
    return;
  }
  ProcessHeader(message, arrival);
  if (flags & FlagPing)
    ArrangePingReply(message, arrival);
  if (flags & FlagStatus) {
    Unlock(calls);
    message->ReleaseToPool();
    return;
  }
  if (!(flags & NetFlagGuaranteed)) {
    Unlock(calls);
    Deliver(message);
    return;
  }
  const uint32_t predecessor = Word(message, NetHeaderPredecessorOffset);
  if ((flags & NetFlagOrdered) && !IsProcessed(predecessor)) {
    {
      ScopedLock tableLock(_waitTable.TableLock());
      _waitTable.InsertChained(message);
    }
    ++_waiting;
    Unlock(calls);
    return;
  }
  Ref<NetMessage> ready = CollectInOrder(message);
  Unlock(calls);
  while (ready) {
    Ref<NetMessage> next = std::move(ready->next);
    ready->next = nullptr;
    Deliver(ready);
    ready = std::move(next);
  }
}

Ref<NetMessage> NetChannelBasic::CollectInOrder(NetMessage *message) {
  // Depth first with the waiters as an explicit stack (linked through `next`): the message,
  // then each of its waiters newest first, each followed by its own waiters.
  Ref<NetMessage> readyHead;
  NetMessage *readyTail = nullptr;
  Ref<NetMessage> stack(message);
  message->next = nullptr;
  ScopedLock tableLock(_waitTable.TableLock());
  while (stack) {
    Ref<NetMessage> at = std::move(stack);
    stack = std::move(at->next);
    at->next = nullptr;
    const uint32_t serial = at->GetSerial();
    Ref<NetMessage> waiters = _waitTable.TakeChain(serial);
    if (waiters) {
      NetMessage *last = waiters;
      uint32_t n = 1;
      for (; last->next; last = last->next)
        ++n;
      _waiting = _waiting > n ? _waiting - n : 0;
      last->next = std::move(stack);
      stack = std::move(waiters);
    }
    if (serial < _receiveLow) {
      at->ReleaseToPool();
      continue;
    }
    _processed.SetBit(SetIndex(serial));
    if (readyTail)
      readyTail->next = at;
    else
      readyHead = at;
    readyTail = at;
  }
  return readyHead;
}

void NetChannelBasic::AdvanceRing(uint32_t serial) {
  const uint32_t steps = serial - _highestReceived;
  if (steps >= 1024) {
    memset(_ackCounters, 0xFF, sizeof(_ackCounters));
    _ringPosition = (_ringPosition + steps) & 1023;
  } else {
    for (uint32_t i = 0; i < steps; ++i) {
      _ringPosition = (_ringPosition + 1) & 1023;
      _ackCounters[_ringPosition] = 0xFF;
    }
  }
  _highestReceived = serial;
  if (_highestReceived - _lowestInRing > 1023)
    _lowestInRing = _highestReceived - 1023;
}

void NetChannelBasic::RaiseLowWatermark(uint32_t newLow) {
  if (newLow <= _receiveLow)
    return;
  const uint32_t moved = newLow - _receiveLow;
  if (moved >= ReceiveSpan() + ReceiveWindowLimit()) {
    _received.Clear();
    _processed.Clear();
  } else {
    TrimBelow(_received, SetIndex(newLow));
    TrimBelow(_processed, SetIndex(newLow));
  }
  _receiveLow = newLow;
  // Bit indexes stay far from the end of their range.
  if (_receiveLow - _setBase >= (1u << 30)) {
    const int32_t shift = int32_t(_receiveLow - _setBase);
    for (BitMaskMTS *set : {&_received, &_processed}) {
      BitMaskMTS moved;
      for (int32_t i = set->FirstSet(); i != BitMask::None; i = set->NextSet(i))
        moved.SetBit(i - shift);
      *set = moved;
    }
    _setBase = _receiveLow;
  }
}

bool NetChannelBasic::OldestPending(uint32_t &serial) {
  const uint32_t from = _pendingHint < _lowestInRing ? _lowestInRing : _pendingHint;
  if (from > _highestReceived)
    return false;
  const uint32_t start = RingPositionOf(from);
  const uint32_t end = start + (_highestReceived - from + 1);
  uint32_t at;
  bool found;
  if (end <= 1024) {
    at = FindPending(_ackCounters, start, end);
    found = at != end;
  } else {
    at = FindPending(_ackCounters, start, 1024);
    found = at != 1024;
    if (!found) {
      at = FindPending(_ackCounters, 0, end - 1024);
      found = at != end - 1024;
    }
  }
  if (!found) {
    _pendingHint = _highestReceived + 1;
    return false;
  }
  serial = _highestReceived - ((_ringPosition - at) & 1023);
  _pendingHint = serial;
  return true;
}

void NetChannelBasic::ProcessHeader(NetMessage *message, int64_t arrival) {
  const ChannelParams &params = GetChannelParams();
  const uint32_t serial = message->GetSerial();
  const uint16_t flags = message->GetFlags();
  // The ring and the watermark move first, so the sets are trimmed before they widen.
  if (serial > _highestReceived)
    AdvanceRing(serial);
  const uint32_t span = ReceiveSpan();
  if (_highestReceived - _receiveLow > span)
    RaiseLowWatermark(_highestReceived + 4096 - span);
  if (serial >= _receiveLow)
    _received.SetBit(SetIndex(serial));
  if (flags & NetFlagGuaranteed)
    ++_guaranteedSinceSend;
  if (serial >= _lowestInRing && serial <= _highestReceived) {
    const uint32_t position = RingPositionOf(serial);
    const uint32_t redundancy = params.ackRedundancy;
    _ackCounters[position] = uint8_t(redundancy > 254 ? 254 : (redundancy < 1 ? 1 : redundancy));
    _arrivalTimes[position] = uint32_t(arrival);
    MarkPending(serial);
  }
  uint32_t oldest = 0;
  if (OldestPending(oldest) && _highestReceived - oldest > 31 && !_urgentQueue.head &&
      !_guaranteedQueue.head && !_plainQueue.head)
    _starving = true;
  _lastArrival = arrival;

  if (flags & FlagPingReply)
    TakeLatencySample(message, arrival);
  if (flags & FlagBandwidthReport) {
    const uint32_t value = Word(message, NetHeaderPredecessorOffset);
    _distantReceiveBandwidth =
        _distantReceiveBandwidth == 0
            ? value
            : uint32_t(double(value) * 0.15 + double(_distantReceiveBandwidth) * 0.85);
  }
  if ((flags & FlagPairMark) && serial > _lowestInRing && IsReceived(serial - 1) &&
      serial <= _highestReceived) {
    uint32_t gap = uint32_t(arrival) - _arrivalTimes[RingPositionOf(serial - 1)];
    const uint32_t size = WireBytes(message);
    const uint64_t quarter = _ownReceiveBandwidth / 4;
    if (quarter != 0) {
      const uint64_t h = uint64_t(size) * 500000;
      if (uint64_t(gap) * quarter > h)
        gap = uint32_t(h / quarter);
      if (uint64_t(gap) * _ownReceiveBandwidth < h)
        gap = uint32_t(h / _ownReceiveBandwidth);
    }
    _pairGapSum += gap;
    _pairByteSum += size;
  }
  ++_datagramsReceived;
  if (flags & NetFlagGuaranteed)
    ++_guaranteedReceived;
  _bytesReceived += WireBytes(message);
  ProcessAcknowledgements(message, arrival);
  SendStatusLocked(arrival);
}

void NetChannelBasic::AcknowledgeSerial(uint32_t serial) {
  _lost.ResetBit(int32_t(serial));
  _inFlight.ResetBit(int32_t(serial));
  // Masks report most serials several times: only those still awaiting one need the table.
  if (!_awaitingAck.Get(int32_t(serial)))
    return;
  _awaitingAck.ResetBit(int32_t(serial));
  NetMessage *message;
  {
    ScopedLock tableLock(_sentTable.TableLock());
    message = SentFind(serial);
  }
  if (!message || message->status == NetMessage::StatusAcknowledged)
    return;
  message->status = NetMessage::StatusAcknowledged;
  ++_ackedCount;
  _ackedBytes += WireBytes(message);
  if (message->callbackState == NetMessage::StatusResent ||
      message->callbackState == NetMessage::StatusAcknowledged)
    DeferCallback(message, NetMessage::StatusAcknowledged);
}

void NetChannelBasic::MarkLostUpTo(uint32_t highestHole) {
  for (int32_t i = _inFlight.FirstSet(); i != BitMask::None && uint32_t(i) <= highestHole;
       i = _inFlight.NextSet(i)) {
    _inFlight.ResetBit(i);
    if (uint32_t(i) >= _dropoutWindowStart)
      _lost.SetBit(i);
  }
}

void NetChannelBasic::ProcessAcknowledgements(NetMessage *message, int64_t arrival) {
  const uint16_t flags = message->GetFlags();
  const uint32_t width = (flags & FlagsUsingWord20) ? 32 : 64;
  const uint32_t top = Word(message, NetHeaderAckBaseOffset);
  uint64_t mask = Word(message, NetHeaderAckBitsOffset);
  if (width == 64)
    mask |= uint64_t(Word(message, NetHeaderPredecessorOffset)) << 32;
  _ackedCount = 0;
  _ackedBytes = 0;
  bool holeMet = false;
  uint32_t highestHole = 0;
  // Serials that are in a set or await acknowledgement; the others need no work.
  const uint32_t low = top >= width - 1 ? top - (width - 1) : 0;
  const uint64_t relevant = _lost.Window64(int32_t(low)) | _inFlight.Window64(int32_t(low)) |
                            _awaitingAck.Window64(int32_t(low));
  for (uint32_t k = 0; k < width && k <= top && (mask >> k) != 0; ++k) {
    const uint32_t serial = top - k;
    if ((mask >> k) & 1) {
      if ((relevant >> (serial - low)) & 1)
        AcknowledgeSerial(serial);
    } else if (!holeMet) {
      holeMet = true;
      highestHole = serial;
    }
  }
  // The extended payload of a status message: whole mask words only, lowest serial first.
  const uint32_t payload = message->GetDataLength();
  const uint8_t *data = message->GetData();
  if ((flags & FlagStatus) && payload >= 20 && NetReadU32(data) == ExtendedAckTag) {
    const uint32_t bandwidth = NetReadU32(data + 4);
    if (bandwidth != 0)
      _distantReceiveBandwidth =
          _distantReceiveBandwidth == 0
              ? bandwidth
              : uint32_t(double(bandwidth) * 0.15 + double(_distantReceiveBandwidth) * 0.85);
    const uint64_t highest = NetReadU32(data + 8);
    const uint64_t lowest = NetReadU32(data + 12);
    const uint32_t words = (payload - 16) / 4;
    for (uint32_t i = 0; i < words; ++i) {
      const uint64_t first = lowest + 32 * uint64_t(i);
      if (first + 31 > highest)
        break;
      const uint32_t bits = NetReadU32(data + 16 + 4 * i);
      for (uint32_t b = 0; b < 32; ++b) {
        const uint32_t serial = uint32_t(first + b);
        if ((bits >> b) & 1) {
          AcknowledgeSerial(serial);
          if (serial > highestHole)
            highestHole = serial;
        } else {
          holeMet = true;
        }
      }
    }
  }
  if (holeMet)
    MarkLostUpTo(highestHole);
  if (_ackedCount > 0)
    RecordAcknowledged(_ackedBytes, arrival);
}

void NetChannelBasic::TakeLatencySample(NetMessage *message, int64_t arrival) {
  const ChannelParams &params = GetChannelParams();
  const uint32_t pingSerial = Word(message, NetHeaderAckBaseOffset);
  NetMessage *ping;
  {
    ScopedLock tableLock(_sentTable.TableLock());
    ping = SentFind(pingSerial);
  }
  if (!ping || !ping->channelMark)
    return;
  _lastPingArrival = arrival;
  const uint32_t rtt = uint32_t(arrival) - uint32_t(ping->time);
  const uint32_t hold = Word(message, NetHeaderPredecessorOffset);
  if (hold > rtt)
    return;
  const uint32_t sample = rtt - hold;
  _lastLatencySample = sample;
  if (sample <= _minLatency) {
    _minLatency = sample;
    _lastMinLatencyUpdate = arrival;
  } else if (arrival - _lastMinLatencyUpdate > int64_t(params.minLatencyUpdate)) {
    _minLatency = uint32_t(float(_minLatency) * params.minLatencyMul + params.minLatencyAdd);
    if (AckRate(params.ackWindow) < double(_goodAckBandwidth)) {
      _goodAckBandwidth = uint32_t(float(_goodAckBandwidth) * params.goodAckBandFade);
      const uint32_t floor = uint32_t(float(params.minBandwidth) / params.safeMaxBandOverGood);
      if (_goodAckBandwidth < floor)
        _goodAckBandwidth = floor;
    }
    _lastMinLatencyUpdate = arrival;
  }
  if (_latency == params.initLatency)
    _latency = sample;
  else
    _latency = uint32_t(double(sample) * 0.3 + double(_latency) * 0.7);
  const float m = float(_minLatency);
  const float s = float(sample);
  if (s > m * params.latencyOverMul + params.latencyOverAdd)
    _latencyLevel = -2;
  else if (s > m * params.latencyWorseMul + params.latencyWorseAdd)
    _latencyLevel = -1;
  else if (s > m * params.latencyOkMul + params.latencyOkAdd)
    _latencyLevel = 0;
  else
    _latencyLevel = s <= m * params.latencyBestMul + params.latencyBestAdd ? 2 : 1;
  const uint64_t timeout = uint64_t(params.ackTimeoutA) * _latency + params.ackTimeoutB;
  const uint64_t heartbeat = timeout - _latency - params.ackTimeoutB / 2;
  _heartbeat = uint32_t(heartbeat < 2000000 ? heartbeat : 2000000);
  _ackTimeout = uint32_t(timeout < 4000000 ? timeout : 4000000);
  NetLog("Ch(%u):uRTT(%.2f,%d,%u,%u,%u,%.2f)", _channelNumber, double(_latency) / 1000,
         _latencyLevel, pingSerial, rtt, hold, double(sample) / 1000);
  ping->channelMark = 0;
}

void NetChannelBasic::ArrangePingReply(NetMessage *ping, int64_t arrival) {
  NetMessage *reply = nullptr;
  for (NetMessage *at = _urgentQueue.head; at; at = at->next) {
    if (!(FlagsOf(at) & FlagsUsingWord20)) {
      reply = at;
      break;
    }
  }
  if (!reply && _plainQueue.head) {
    Ref<NetMessage> moved = _plainQueue.PopHead();
    _urgentQueue.Append(moved);
    reply = moved;
  }
  if (!reply) {
    NetMessagePool *pool = GetNetMessagePool();
    Ref<NetMessage> fresh = pool ? pool->NewMessage(0, this) : nullptr;
    if (!fresh)
      return;
    // Marked a status message, so the pinging end takes the reply's header and delivers
    // nothing.
    WriteFlags(fresh, FlagStatus);
    _urgentQueue.Append(fresh);
    reply = fresh;
  }
  WriteFlags(reply, uint16_t(FlagsOf(reply) | FlagPingReply));
  reply->ackSerial = ping->GetSerial();
  reply->channelValue1 = uint32_t(arrival);
}

void NetChannelBasic::DuplicateReceived(NetMessage *message) {
  const uint32_t serial = message->GetSerial();
  if (serial < _receiveLow)
    return;
  if (serial < _lowestInRing) {
    if (_reackWrite - _reackRead < 8)
      _reackRing[_reackWrite++ & 7] = serial;
    return;
  }
  if (serial > _highestReceived)
    return;
  const uint32_t position = RingPositionOf(serial);
  _arrivalTimes[position] = uint32_t(message->GetTime());
  if (message->GetFlags() & NetFlagGuaranteed) {
    const uint32_t redundancy = GetChannelParams().ackRedundancy;
    _ackCounters[position] = uint8_t(redundancy > 254 ? 254 : (redundancy < 1 ? 1 : redundancy));
    MarkPending(serial);
  }
}

void NetChannelBasic::SendStatus(int64_t time) {
  DeferredCalls calls;
  Lock(calls);
  if (_open)
    SendStatusLocked(time != 0 ? time : TimeMicrosecondsNow());
  Unlock(calls);
}

void NetChannelBasic::LogStatus(const char *kind, int64_t t, NetMessage *message) {
  NetLog("Ch(%u):%s(%.2f,%.2f,%.2f,%.2f,%u)", _channelNumber, kind, Seconds(_lastPingDeparture, t),
         Seconds(_lastPingArrival, t), Seconds(_lastDeparture, t), Seconds(_lastArrival, t),
         message->GetDataLength());
}

void NetChannelBasic::SendStatusLocked(int64_t t) {
  if (_control || !_open)
    return;
  const bool due = _starving ||
                   (_guaranteedSinceSend > 0 && t >= _lastDeparture + int64_t(_heartbeat / 2)) ||
                   (t >= _lastPingArrival + 6000000 && t >= _lastPingDeparture + 3000000) ||
                   t >= _lastDeparture + int64_t(_heartbeat);
  if (!due)
    return;
  NetMessage *status = _urgentQueue.head;
  if (!status) {
    NetMessagePool *pool = GetNetMessagePool();
    Ref<NetMessage> fresh = pool ? pool->NewMessage(0, this) : nullptr;
    if (!fresh)
      return;
    BuildExtendedAck(fresh);
    _urgentQueue.Append(fresh);
    status = fresh;
  }
  // At least 3 s (the time `Open` sets): the first status after `Open` pings even when the
  // clock has not moved since.
  if (t - _lastPingDeparture >= 3000000) {
    WriteFlags(status, uint16_t(FlagsOf(status) | FlagPing));
    LogStatus("sInst", t, status);
    _lastPingDeparture = t;
  } else {
    LogStatus(_starving ? "sStar" : "sHB", t, status);
  }
  _starving = false;
  _lastDeparture = t;
}

void NetChannelBasic::BuildExtendedAck(NetMessage *message) {
  WriteFlags(message, uint16_t(FlagsOf(message) | FlagStatus));
  const uint32_t payload = message->GetDataLength();
  if (payload < 20)
    return;
  uint8_t *data = message->GetData();
  NetWriteU32(data, ExtendedAckTag);
  NetWriteU32(data + 4, _pairGapSum != 0 ? TakeBandwidthReport() : 0);
  const int32_t lowestBit = _received.FirstSet();
  if (lowestBit == BitMask::None) {
    NetWriteU32(data + 8, 1);
    NetWriteU32(data + 12, 1);
    return;
  }
  const uint32_t highest = _highestReceived;
  const uint32_t lowest = uint32_t(lowestBit) + _setBase;
  const uint32_t words = (payload - 16) / 4;
  uint64_t span = (uint64_t(highest) + 32 - lowest) & ~uint64_t(31);
  if (span > 32 * uint64_t(words))
    span = 32 * uint64_t(words);
  uint32_t top;
  uint32_t bottom;
  if (span <= highest) {
    top = highest;
    bottom = uint32_t(highest + 1 - span);
  } else {
    bottom = 1;
    top = uint32_t(span);
  }
  NetWriteU32(data + 8, top);
  NetWriteU32(data + 12, bottom);
  for (uint32_t i = 0; i < span / 32; ++i) {
    uint32_t bits = 0;
    for (uint32_t b = 0; b < 32; ++b) {
      const uint32_t serial = bottom + 32 * i + b;
      if (serial >= _receiveLow && _received.Get(SetIndex(serial)))
        bits |= 1u << b;
    }
    NetWriteU32(data + 16 + 4 * i, bits);
  }
}

// ---- Sending ----

bool NetChannelBasic::Send(NetMessage *message, bool urgent) {
  if (!message)
    return false;
  Ref<NetMessage> hold(message);
  // Asks the peer: before the channel lock.
  const uint32_t maxPayload = GetMaxPayload();
  const uint16_t flags = message->GetFlags();
  _channelLock.Lock();
  if (!_open) {
    _channelLock.Unlock();
    message->Cancel();
    return false;
  }
  if (message->GetDataLength() > maxPayload) {
    _channelLock.Unlock();
    message->Cancel();
    ReportChannelOversize((flags & NetFlagVoice) != 0);
    return false;
  }
  if (flags & NetFlagUrgent)
    urgent = true;
  message->SetChannel(this);
  const int64_t now = TimeMicrosecondsNow();
  message->lastTime = now;
  message->time = now;
  if (flags & NetFlagGuaranteed)
    message->maxQueueTime = 0;
  if (urgent)
    _urgentQueue.Append(message);
  else if (flags & NetFlagGuaranteed)
    _guaranteedQueue.Append(message);
  else
    _plainQueue.Append(message);
  _channelLock.Unlock();
  return true;
}

Ref<NetMessage> NetChannelBasic::GetLastGuaranteed(bool urgent) {
  ScopedLock lock(_channelLock);
  return urgent ? _urgentQueue.lastGuaranteed : _guaranteedQueue.lastGuaranteed;
}

Ref<NetMessage> NetChannelBasic::GetLastGuaranteedState(bool urgent, uint16_t &flags,
                                                        uint32_t &serial) {
  ScopedLock lock(_channelLock);
  Ref<NetMessage> last = urgent ? _urgentQueue.lastGuaranteed : _guaranteedQueue.lastGuaranteed;
  flags = last.NotNull() ? FlagsOf(last) : 0;
  serial = last.NotNull() ? last->GetSerial() : 0;
  return last;
}

void NetChannelBasic::AddQueueCounts(SendConditions &conditions) {
  if (conditions.size < sizeof(SendConditions))
    return;
  ++conditions.channels;
  ScopedLock lock(_channelLock);
  if (_urgentQueue.count > 0) {
    ++conditions.urgentChannels;
    conditions.urgentMessages += _urgentQueue.count;
  }
  if (_guaranteedQueue.count > 0) {
    ++conditions.guaranteedChannels;
    conditions.guaranteedMessages += _guaranteedQueue.count;
  }
}

bool NetChannelBasic::PickNext(SendConditions *conditions) {
  DeferredCalls calls;
  Lock(calls);
  if (!_open) {
    Unlock(calls);
    return false;
  }
  if (_inTransmission) {
    // Picked earlier and not booked yet: it is still the one to send.
    Unlock(calls);
    return true;
  }
  const int64_t now = TimeMicrosecondsNow();
  if (conditions && !_control) {
    UpdateDropoutLevel();
    DrainBucket(now);
    if (!(_bucketLevel < float(_allowedBandwidth) * 0.1f)) {
      Unlock(calls);
      return false;
    }
  }
  const uint32_t urgentCount = conditions ? conditions->urgentMessages : 0;
  const uint32_t guaranteedCount = conditions ? conditions->guaranteedMessages : 0;
  Ref<NetMessage> message;
  if (_urgentQueue.head) {
    message = _urgentQueue.PopHead();
  } else if (urgentCount < UrgentPickLimit) {
    if (_guaranteedQueue.head) {
      message = _guaranteedQueue.PopHead();
    } else if (guaranteedCount < GuaranteedPickLimit) {
      while (_plainQueue.head && _plainQueue.head->maxQueueTime != 0 &&
             now > _plainQueue.head->time + _plainQueue.head->maxQueueTime) {
        Ref<NetMessage> expired = _plainQueue.PopHead();
        expired->status = NetMessage::StatusExpired;
        const int32_t filter = expired->callbackState;
        if (filter == NetMessage::StatusSent || filter == NetMessage::StatusExpired ||
            filter == NetMessage::StatusResent)
          DeferCallback(expired, NetMessage::StatusExpired);
      }
      message = _plainQueue.PopHead();
    }
  }
  if (!message) {
    Unlock(calls);
    return false;
  }
  _inTransmission = message;
  PrepareHeader(message, now);
  Unlock(calls);
  return true;
}

uint32_t NetChannelBasic::TakeBandwidthReport() {
  const uint32_t value = uint32_t(uint64_t(_pairByteSum) * 1000000 / _pairGapSum);
  _ownReceiveBandwidth = _ownReceiveBandwidth == 0
                             ? value
                             : uint32_t(double(value) * 0.25 + double(_ownReceiveBandwidth) * 0.75);
  _pairGapSum = 0;
  _pairByteSum = 0;
  return value;
}

void NetChannelBasic::PrepareHeader(NetMessage *message, int64_t now) {
  message->next = nullptr;
  const int32_t status = message->status;
  uint16_t flags = message->GetFlags();
  if (status == NetMessage::StatusSent || status == NetMessage::StatusResent ||
      status == NetMessage::StatusSendFailed) {
    const uint64_t interval = uint64_t(message->retransmitTimeout) + _ackTimeout;
    message->retransmitTimeout =
        int64_t(interval < MaxResendInterval ? interval : MaxResendInterval);
    message->neverResent = 0;
  } else {
    SetWord(message, NetHeaderSerialOffset, _nextSerial);
    if (++_nextSerial == 0)
      _nextSerial = 1;
    message->status = NetMessage::StatusSending;
    message->retransmitTimeout = _ackTimeout;
  }
  if (flags & FlagPing)
    message->channelMark = 1;
  if (_pairGapSum != 0 && !(flags & FlagsUsingWord20) && now > _nextBandwidthReport) {
    flags |= FlagBandwidthReport;
    SetWord(message, NetHeaderPredecessorOffset, TakeBandwidthReport());
    _nextBandwidthReport = now + 600000;
  }
  const uint32_t width = (flags & FlagsUsingWord20) ? 32 : 64;
  uint32_t top;
  if (flags & FlagPingReply) {
    top = message->ackSerial;
  } else if (_ackCounters[_ringPosition] == 0xFF) {
    top = _highestReceived;
  } else if (_reackWrite != _reackRead) {
    top = _reackRing[_reackRead++ & 7];
  } else {
    uint32_t oldest = 0;
    if (OldestPending(oldest) && uint64_t(oldest) + width - 1 <= _highestReceived)
      top = oldest + width - 1;
    else
      top = _highestReceived;
  }
  if (top >= _lowestInRing) {
    const uint32_t bottom = top >= _lowestInRing + width - 1 ? top - (width - 1) : _lowestInRing;
    const uint32_t upper = top < _highestReceived ? top : _highestReceived;
    for (uint32_t serial = bottom; serial <= upper && serial >= bottom; ++serial) {
      uint8_t &counter = _ackCounters[RingPositionOf(serial)];
      if (uint8_t(counter - 1) < 254)
        --counter;
    }
  }
  uint64_t mask = 0;
  for (uint32_t k = 0; k < width && k <= top; ++k) {
    const uint32_t serial = top - k;
    if (serial >= _receiveLow && _received.Get(SetIndex(serial)))
      mask |= uint64_t(1) << k;
  }
  _guaranteedSinceSend = 0;
  if ((flags & NetFlagOrdered) && message->predecessor) {
    SetWord(message, NetHeaderPredecessorOffset, message->predecessor->GetSerial());
    message->predecessor = nullptr;
  }
  WriteFlags(message, flags);
  SetWord(message, NetHeaderAckBaseOffset, top);
  SetWord(message, NetHeaderAckBitsOffset, uint32_t(mask));
  if (width == 64)
    SetWord(message, NetHeaderPredecessorOffset, uint32_t(mask >> 32));
}

int64_t NetChannelBasic::DatagramLeaving(int64_t previousDeparture) {
  ScopedLock lock(_channelLock);
  const int64_t now = TimeMicrosecondsNow();
  const int64_t oldDeparture = _lastDeparture;
  _lastDeparture = now;
  NetMessage *message = _inTransmission;
  if (!message)
    return now;
  message->time = now;
  uint16_t flags = message->GetFlags();
  if (flags & FlagPingReply)
    SetWord(message, NetHeaderPredecessorOffset, uint32_t(now) - message->channelValue1);
  if (flags & FlagPing)
    _lastPingDeparture = now;
  const uint32_t serial = message->GetSerial();
  if (message->neverResent && serial == _lastSerial + 1 && previousDeparture != 0 &&
      previousDeparture <= oldDeparture && now - oldDeparture <= 50000) {
    flags |= FlagPairMark;
    _lastPairDeparture = now;
  } else {
    flags &= uint16_t(~FlagPairMark);
  }
  WriteFlags(message, flags);
  _lastSerial = serial;
  if (message->status == NetMessage::StatusSending) {
    if (serial >= _dropoutWindowStart)
      _inFlight.SetBit(int32_t(serial));
    if (_firstSentEnd <= serial)
      _firstSentEnd = serial + 1;
  }
  ++_datagramsSent;
  if (flags & NetFlagGuaranteed)
    ++_guaranteedSent;
  _bytesSent += WireBytes(message);
  return now;
}

void NetChannelBasic::MessageSent() {
  DeferredCalls calls;
  Lock(calls);
  Ref<NetMessage> message = std::move(_inTransmission);
  _inTransmission = nullptr;
  if (!message || !_open) {
    Unlock(calls);
    return;
  }
  {
    ScopedLock tableLock(_sentTable.TableLock());
    _sentTable.Insert(message);
  }
  _inSentTable.SetBit(int32_t(message->GetSerial()));
  _awaitingAck.SetBit(int32_t(message->GetSerial()));
  const int64_t now = TimeMicrosecondsNow();
  const uint32_t bytes = WireBytes(message);
  RecordSent(bytes, now);
  DrainBucket(now);
  _bucketLevel += float(bytes);
  const int32_t filter = message->callbackState;
  if (filter == NetMessage::StatusSent || filter == NetMessage::StatusExpired ||
      filter == NetMessage::StatusResent)
    DeferCallback(message, message->status);
  Unlock(calls);
}

int64_t NetChannelBasic::GetSendTime(uint32_t serial) {
  ScopedLock lock(_channelLock);
  ScopedLock tableLock(_sentTable.TableLock());
  NetMessage *message = SentFind(serial);
  return message ? message->time : 0;
}

void NetChannelBasic::ResendScan(int64_t now) {
  _lastResendScan = now;
  if (!_open)
    return;
  const ChannelParams &params = GetChannelParams();
  const double lostAfter = double(_latency) * params.lostLatencyMul + params.lostLatencyAdd;
  const int64_t lostLimit = lostAfter >= 9.0e18 ? INT64_MAX : int64_t(uint64_t(lostAfter));
  const int64_t window = int64_t(params.outWindow);
  ScopedLock tableLock(_sentTable.TableLock());
  // Timeouts: in flight too long counts as lost. The in-flight set is far smaller than the
  // table, so it leads the walk.
  for (int32_t i = _inFlight.FirstSet(); i != BitMask::None; i = _inFlight.NextSet(i)) {
    NetMessage *message = SentFind(uint32_t(i));
    if (message && now - message->time > lostLimit) {
      _inFlight.ResetBit(i);
      if (uint32_t(i) >= _dropoutWindowStart)
        _lost.SetBit(i);
    }
  }
  for (BitMaskMTS *set : {&_lost, &_inFlight}) {
    for (int32_t i = set->FirstSet(); i != BitMask::None; i = set->NextSet(i)) {
      NetMessage *message = SentFind(uint32_t(i));
      if (!message || now - message->time > window)
        set->ResetBit(i);
    }
  }
  uint32_t start = _dropoutWindowStart;
  for (uint32_t serial = _dropoutWindowStart; serial < _firstSentEnd; ++serial) {
    NetMessage *message = SentFind(serial);
    if (!message || now - message->time > window)
      start = serial + 1;
  }
  if (_firstSentEnd - start > params.maxOutputAckMask && _firstSentEnd > start)
    start = _firstSentEnd - params.maxOutputAckMask;
  if (start != _dropoutWindowStart) {
    _dropoutWindowStart = start;
    TrimBelow(_lost, int32_t(start));
    TrimBelow(_inFlight, int32_t(start));
  }
  // Retransmission: guaranteed messages still awaiting acknowledgement past their interval.
  for (int32_t i = _awaitingAck.FirstSet(); i != BitMask::None; i = _awaitingAck.NextSet(i)) {
    NetMessage *message = SentFind(uint32_t(i));
    if (!message || !(FlagsOf(message) & NetFlagGuaranteed) ||
        message->status == NetMessage::StatusAcknowledged ||
        message->time + message->retransmitTimeout >= now)
      continue;
    Ref<NetMessage> hold(message);
    _sentTable.Remove(uint32_t(i));
    _inSentTable.ResetBit(i);
    _awaitingAck.ResetBit(i);
    _urgentQueue.InsertByOrder(hold);
  }
  // Retention: every other message leaves once its time is up. Retention is a lower bound, so
  // this sweep over the whole table runs twice a second rather than at every scan. Removal
  // leaves a marker in the slot, so the walk by slot index stays valid.
  if (now - _lastRetentionSweep >= 500000) {
    _lastRetentionSweep = now;
    for (uint32_t slot = 0; slot < _sentTable.Capacity(); ++slot) {
      NetMessage *message = _sentTable.SlotAt(slot);
      if (!NetSentTable::IsObject(message))
        continue;
      if ((FlagsOf(message) & NetFlagGuaranteed) &&
          message->status != NetMessage::StatusAcknowledged)
        continue;
      int64_t keep = 2 * message->retransmitTimeout;
      if (message->channelMark)
        keep = 4 * message->retransmitTimeout;
      if (keep < window)
        keep = window;
      if (message->time + keep < now) {
        _awaitingAck.ResetBit(int32_t(message->GetSerial()));
        _inSentTable.ResetBit(int32_t(message->GetSerial()));
        _sentTable.Remove(message->GetSerial());
      }
    }
    // Consecutive serials under linear probing: once removed markers fill the slots ahead of
    // the newest serial, every insert walks the whole run. A rebuild at half load clears them
    // and leaves room for the next half second of serials.
    if (_sentTable.Removed() > 0)
      _sentTable.Rebuild(_sentTable.Used() * 2 + NetSentTable::InitialRoom);
  }
  _awaitingAck.Compact();
  _inSentTable.Compact();
}

void NetChannelBasic::CancelAll() {
  Ref<NetMessage> urgent;
  Ref<NetMessage> guaranteed;
  Ref<NetMessage> plain;
  {
    ScopedLock lock(_channelLock);
    urgent = _urgentQueue.Detach();
    guaranteed = _guaranteedQueue.Detach();
    plain = _plainQueue.Detach();
  }
  CancelChain(urgent);
  CancelChain(guaranteed);
  CancelChain(plain);
}

// ---- Estimators ----

void NetChannelBasic::RecordSent(uint32_t bytes, int64_t t) {
  HistoryEntry &newest = _outputHistory[_outputHistoryIndex];
  const double span = double(GetChannelParams().outWindow) * 0.004032258;
  if (double(t - newest.time) < span) {
    newest.bytes += bytes;
    return;
  }
  const int64_t cumulative = newest.bytes + bytes;
  _outputHistoryIndex = (_outputHistoryIndex + 1) & 127;
  _outputHistory[_outputHistoryIndex] = {t, cumulative};
}

void NetChannelBasic::AccountSent(uint32_t bytes) {
  ScopedLock lock(_channelLock);
  RecordSent(bytes, TimeMicrosecondsNow());
}

uint32_t NetChannelBasic::SendRate(uint32_t period, int64_t t) const {
  const HistoryEntry &newest = _outputHistory[_outputHistoryIndex];
  uint32_t found = _outputHistoryIndex;
  for (uint32_t step = 2; step <= 128; ++step) {
    const uint32_t at = (_outputHistoryIndex + step) & 127;
    if (newest.time - _outputHistory[at].time <= int64_t(period)) {
      found = at;
      break;
    }
  }
  if (found == _outputHistoryIndex)
    found = (_outputHistoryIndex + 127) & 127;
  const HistoryEntry &from = _outputHistory[found];
  if (t == from.time)
    return 0;
  return uint32_t(uint64_t(newest.bytes - from.bytes) * 1000000 / uint64_t(t - from.time));
}

void NetChannelBasic::RecordAcknowledged(uint32_t bytes, int64_t t) {
  HistoryEntry &newest = _ackHistory[_ackHistoryIndex];
  if (t - newest.time < 100000) {
    newest.bytes += bytes;
    return;
  }
  const int64_t cumulative = newest.bytes + bytes;
  _ackHistoryIndex = (_ackHistoryIndex + 1) & 31;
  _ackHistory[_ackHistoryIndex] = {t, cumulative};
}

double NetChannelBasic::AckRate(uint32_t window) const {
  const HistoryEntry &newest = _ackHistory[_ackHistoryIndex];
  const double start = double(newest.time) - double(window);
  const uint32_t oldestIndex = (_ackHistoryIndex + 1) & 31;
  const HistoryEntry &oldest = _ackHistory[oldestIndex];
  if (double(oldest.time) > start) {
    if (newest.time == oldest.time)
      return 0;
    return double(newest.bytes - oldest.bytes) * 1000000.0 / double(newest.time - oldest.time);
  }
  for (uint32_t step = 2; step <= 32; ++step) {
    const uint32_t k = (_ackHistoryIndex + step) & 31;
    const HistoryEntry &at = _ackHistory[k];
    if (double(at.time) <= start)
      continue;
    const HistoryEntry &before = _ackHistory[(k + 31) & 31];
    double bytes = double(newest.bytes - at.bytes);
    if (at.time != before.time)
      bytes += (double(at.time) - start) * double(at.bytes - before.bytes) /
               double(at.time - before.time);
    return window == 0 ? 0 : bytes * 1000000.0 / double(window);
  }
  return 0;
}

void NetChannelBasic::DrainBucket(int64_t t) {
  if (t > _bucketTime) {
    _bucketLevel -= float(double(t - _bucketTime) * 0.000001 * double(_allowedBandwidth));
    if (_bucketLevel < 0)
      _bucketLevel = 0;
  }
  _bucketTime = t;
}

void NetChannelBasic::UpdateDropoutLevel() {
  const ChannelParams &params = GetChannelParams();
  const uint32_t lost = uint32_t(_lost.CountSet());
  const uint32_t window = _firstSentEnd - _dropoutWindowStart;
  if (window < params.minAckHistory) {
    _dropoutLevel = 2;
    return;
  }
  const float ratio = float(lost) / float(window);
  if (ratio > params.maxDropouts) {
    const uint32_t base =
        _goodAckBandwidth > params.minBandwidth ? _goodAckBandwidth : params.minBandwidth;
    const uint32_t cap = uint32_t(params.safeMaxBandOverGood * float(base));
    if (_allowedBandwidth > cap)
      _allowedBandwidth = cap;
    _dropoutLevel = -2;
  } else if (ratio > params.midDropouts) {
    _dropoutLevel = -1;
  } else if (ratio > params.okDropouts) {
    _dropoutLevel = 0;
  } else {
    _dropoutLevel = ratio <= params.minDropouts ? 2 : 1;
  }
}

void NetChannelBasic::UpdateBandwidth(int64_t now) {
  if (_control) {
    _lastBandwidthStep = now;
    return;
  }
  const ChannelParams &params = GetChannelParams();
  const int32_t level = _latencyLevel < _dropoutLevel ? _latencyLevel : _dropoutLevel;
  if (_combinedLevel < 3) {
    _combinedLevel = level;
    if (level > 0 && SendRate(params.outWindow, now) < params.minActivity)
      _combinedLevel = 0;
  } else if (level < 2) {
    _combinedLevel = level;
  }
  int32_t index = _combinedLevel + 2;
  index = index < 0 ? 0 : (index > 5 ? 5 : index);
  const float grown =
      float(_allowedBandwidth) * params.grow[index].multiplier + params.grow[index].addend;
  if (!(grown >= float(params.minBandwidth)))
    _allowedBandwidth = params.minBandwidth;
  else if (grown > float(params.maxBandwidth))
    _allowedBandwidth = params.maxBandwidth;
  else
    _allowedBandwidth = uint32_t(grown);
  const double rate = AckRate(params.ackWindow);
  if (rate > double(_goodAckBandwidth) && _combinedLevel > 0) {
    const double limit = double(_allowedBandwidth) / double(params.safeMaxBandOverGood);
    _goodAckBandwidth = uint32_t(rate < limit ? rate : limit);
  }
  const uint32_t base =
      _goodAckBandwidth > params.minBandwidth ? _goodAckBandwidth : params.minBandwidth;
  const double cap = double(base) * double(params.maxBandOverGood);
  if (double(_allowedBandwidth) > cap)
    _allowedBandwidth = uint32_t(cap);
  _lastBandwidthStep = now;
}

bool NetChannelBasic::IsDropped() {
  const int64_t now = TimeMicrosecondsNow();
  ScopedLock lock(_channelLock);
  const uint64_t gap = uint64_t(GetChannelParams().dropGap) * 1000000;
  if (now - _lastPingArrival > 12000000 && uint64_t(now - _lastArrival) > gap) {
    NetLog("Ch(%u):drop(%.3f,%.3f)", _channelNumber, Seconds(_lastPingArrival, now),
           Seconds(_lastArrival, now));
    return true;
  }
  return false;
}

void NetChannelBasic::LogStatistics(int64_t now) {
  const ChannelParams &params = GetChannelParams();
  const double interval = double(now - _statisticsStart);
  uint32_t sent;
  uint32_t waiting;
  {
    ScopedLock tableLock(_sentTable.TableLock());
    sent = _sentTable.Used();
  }
  {
    ScopedLock tableLock(_waitTable.TableLock());
    waiting = _waitTable.Used();
  }
  const double departureAge = _control ? -1.0 : Seconds(_lastDeparture, now);
  const double arrivalAge = _control ? -1.0 : Seconds(_lastArrival, now);
  NetLog("Ch(%u):st(%u,%u,%u,%u,%u,%u,%u,%d,%u/%u,%.0f,%.2f,%u/%u,%.0f,%.2f,%u,%u)", _channelNumber,
         Kb(_goodAckBandwidth), Kb(_allowedBandwidth), Kb(_distantReceiveBandwidth),
         Kb(_allowedBandwidth + _distantReceiveBandwidth * 0),
         Kb(uint64_t(AckRate(params.ackWindow))), Kb(SendRate(params.outWindow, now)),
         Kb(_ownReceiveBandwidth), _combinedLevel, _datagramsSent - _guaranteedSent,
         _guaranteedSent, interval > 0 ? double(_bytesSent) * 1000000.0 / 128 / interval : 0.0,
         departureAge, _datagramsReceived - _guaranteedReceived, _guaranteedReceived,
         interval > 0 ? double(_bytesReceived) * 1000000.0 / 128 / interval : 0.0, arrivalAge, sent,
         waiting);
  _datagramsSent = 0;
  _guaranteedSent = 0;
  _bytesSent = 0;
  _datagramsReceived = 0;
  _guaranteedReceived = 0;
  _bytesReceived = 0;
  _statisticsStart = now;
}

void NetChannelBasic::Tick() {
  DeferredCalls calls;
  Lock(calls);
  const int64_t now = TimeMicrosecondsNow();
  if (now - _lastResendScan > ResendScanPeriod)
    ResendScan(now);
  if (now - _lastBandwidthStep > BandwidthStepPeriod)
    UpdateBandwidth(now);
  if (now - _statisticsStart > (_control ? 16000000 : 4000000))
    LogStatistics(now);
  Unlock(calls);
}

void NetChannelBasic::Close() {
  Ref<NetChannel> hold(this);
  CloseChannel();
}

void NetChannelBasic::CloseChannel() {
  NetPeer *peer;
  {
    ScopedLock lock(_channelLock);
    if (!_open)
      return;
    _open = false;
    peer = _peer;
    _peer = nullptr;
  }
  CancelAll();
  if (!_control && peer)
    peer->RemoveChannel(this);
  {
    ScopedLock lock(_channelLock);
    _flagCallbacks.Clear();
    _receiveCallback = nullptr;
    _receiveContext = 0;
    {
      ScopedLock tableLock(_waitTable.TableLock());
      _waitTable.Clear();
    }
    _waiting = 0;
    {
      ScopedLock tableLock(_sentTable.TableLock());
      _sentTable.Clear();
    }
    _awaitingAck.Clear();
    _inSentTable.Clear();
    NetLog("Ch(%u):close", _channelNumber);
  }
  if (NetMessagePool *pool = GetNetMessagePool())
    pool->CollectUnreturned();
}
