#include "network/channel/net_channel_basic.h"

#include <cstdio>

#include "core/log/clock_helpers.h"
#include "core/log/net_log.h"
#include "network/channel/channel_params.h"
#include "network/transport/net_message_pool.h"
#include "network/transport/net_peer.h"

namespace {

constexpr uint16_t FlagStatus = 0x0040;
constexpr uint16_t FlagUnsequenced = 0x1000;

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
  return GetDescription(buffer, size);
}

void NetChannelBasic::SetParameters(const ChannelParams &params) { SetGlobalChannelParams(params); }

uint32_t NetChannelBasic::GetLatency(uint32_t *latency, uint32_t *minimum) {
  ScopedLock lock(_channelLock);
  if (latency)
    *latency = _latency;
  if (minimum)
    *minimum = _minLatency;
  return _latency;
}

uint32_t NetChannelBasic::GetBandwidth(ChannelBandwidth *out) {
  (void)out;
  ScopedLock lock(_channelLock);
  return _allowedBandwidth;
}

int64_t NetChannelBasic::GetLastArrival() {
  ScopedLock lock(_channelLock);
  return _lastArrival;
}

void NetChannelBasic::GetQueueStats(uint32_t &a, uint32_t &b, uint32_t &c, uint32_t &d) {
  ScopedLock lock(_channelLock);
  a = _urgentQueue.count;
  b = _guaranteedQueue.count;
  c = _plainQueue.count;
  ScopedLock tableLock(_sentTable.TableLock());
  d = _sentTable.Used();
}

namespace {

// Serials compare wrap-safely: below means less than half the serial space behind.
bool SerialBelow(uint32_t serial, uint32_t low) { return serial - low >= 0x80000000u; }

uint32_t SetSpan() {
  const uint32_t span = GetChannelParams().maxChannelBitMask;
  return span < 32 ? 32 : (span > (1u << 24) ? (1u << 24) : span);
}

// Copies the set bits into a set whose bit 0 is `shift` bits further up.
void Rebase(BitMaskMTS &set, int32_t shift) {
  BitMaskMTS moved;
  for (int32_t i = set.FirstSet(); i != BitMask::None; i = set.NextSet(i))
    moved.SetBit(i - shift);
  set = moved;
}

} // namespace

bool NetChannelBasic::IsReceived(uint32_t serial) const {
  if (SerialBelow(serial, _receiveLow))
    return true;
  return serial - _receiveLow < SetSpan() && _received.Get(SetIndex(serial));
}

bool NetChannelBasic::IsProcessed(uint32_t serial) const {
  if (SerialBelow(serial, _receiveLow))
    return true;
  return serial - _receiveLow < SetSpan() && _processed.Get(SetIndex(serial));
}

void NetChannelBasic::BoundReceivedSets(uint32_t serial) {
  const uint32_t span = SetSpan();
  if (serial - _receiveLow >= span) {
    const uint32_t newLow = serial - span + 1;
    if (newLow - _receiveLow >= span) {
      _received.Clear();
      _processed.Clear();
    } else {
      _received.SetRange(SetIndex(_receiveLow), int32_t(newLow - _receiveLow), false);
      _processed.SetRange(SetIndex(_receiveLow), int32_t(newLow - _receiveLow), false);
      _received.Compact();
      _processed.Compact();
    }
    _receiveLow = newLow;
  }
  // Bit indexes stay far from the end of their range.
  if (_receiveLow - _setBase >= (1u << 30)) {
    Rebase(_received, int32_t(_receiveLow - _setBase));
    Rebase(_processed, int32_t(_receiveLow - _setBase));
    _setBase = _receiveLow;
  }
}

void NetChannelBasic::Deliver(NetMessage *message) {
  if (message->callback)
    message->callbackState =
        message->callback(message, NetMessage::StatusReceived, message->callbackData);
  else
    message->ReleaseToPool();
}

void NetChannelBasic::Receive(const uint8_t *datagram, const sockaddr_in &sender) {
  if (!datagram)
    return;
  const uint32_t length = NetReadU16(datagram + NetHeaderLengthOffset);
  if (length < NetHeaderSize)
    return;
  _channelLock.Lock();
  NetMessagePool *pool = GetNetMessagePool();
  Ref<NetMessage> message = pool ? pool->NewMessage(length - NetHeaderSize, this) : nullptr;
  if (!message) {
    _channelLock.Unlock();
    return;
  }
  message->SetFromDatagram(datagram);
  const uint16_t flags = message->GetFlags();
  const uint32_t serial = message->GetSerial();
  if (!_control && IsReceived(serial)) {
    _channelLock.Unlock();
    message->ReleaseToPool();
    return;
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
  _lastArrival = message->GetTime();
  ++_datagramsReceived;
  _bytesReceived += message->length + 28;

  if (_control || (flags & FlagUnsequenced)) {
    _channelLock.Unlock();
    Deliver(message);
    return;
  }
  BoundReceivedSets(serial);
  _received.SetBit(SetIndex(serial));
  if (flags & FlagStatus) {
    _channelLock.Unlock();
    message->ReleaseToPool();
    return;
  }
  if (!(flags & NetFlagGuaranteed)) {
    _channelLock.Unlock();
    Deliver(message);
    return;
  }
  ++_guaranteedReceived;
  const uint32_t predecessor = NetReadU32(message->GetHeader() + NetHeaderPredecessorOffset);
  if ((flags & NetFlagOrdered) && !IsProcessed(predecessor)) {
    {
      ScopedLock tableLock(_waitTable.TableLock());
      _waitTable.InsertChained(message);
    }
    _channelLock.Unlock();
    return;
  }
  // Deliverable: this message, then every message that waited for one delivered here. Each
  // message leaves the wait table once, so the walk ends.
  Ref<NetMessage> ready = message;
  NetMessage *readyTail = message;
  message->next = nullptr;
  {
    ScopedLock tableLock(_waitTable.TableLock());
    for (NetMessage *at = message; at; at = at->next) {
      if (!SerialBelow(at->GetSerial(), _receiveLow))
        _processed.SetBit(SetIndex(at->GetSerial()));
      Ref<NetMessage> chain = _waitTable.TakeChain(at->GetSerial());
      if (chain) {
        readyTail->next = chain;
        while (readyTail->next)
          readyTail = readyTail->next;
      }
    }
  }
  _channelLock.Unlock();
  while (ready) {
    Ref<NetMessage> next = ready->next;
    ready->next = nullptr;
    Deliver(ready);
    ready = next;
  }
}

bool NetChannelBasic::Send(NetMessage *message, bool urgent) {
  if (!message)
    return false;
  Ref<NetMessage> hold(message);
  _channelLock.Lock();
  if (!_open) {
    _channelLock.Unlock();
    message->Cancel();
    return false;
  }
  const uint16_t flags = message->GetFlags();
  if (flags & NetFlagUrgent)
    urgent = true;
  message->SetChannel(this);
  message->time = TimeMicrosecondsNow();
  message->lastTime = message->time;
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

// Transmission is the protocol's: until it is built nothing is ever picked.
bool NetChannelBasic::PickNext(SendConditions *conditions) {
  (void)conditions;
  ScopedLock lock(_channelLock);
  return false;
}

int64_t NetChannelBasic::DatagramLeaving(int64_t previousDeparture) {
  return previousDeparture != 0 ? previousDeparture : TimeMicrosecondsNow();
}

void NetChannelBasic::MessageSent() {}

int64_t NetChannelBasic::GetSendTime(uint32_t serial) {
  ScopedLock lock(_sentTable.TableLock());
  NetMessage *message = _sentTable.Find(serial);
  return message ? message->lastTime : 0;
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

void NetChannelBasic::SendStatus(int64_t time) { (void)time; }

bool NetChannelBasic::IsDropped() { return false; }

void NetChannelBasic::Tick() {}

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
    {
      ScopedLock tableLock(_sentTable.TableLock());
      _sentTable.Clear();
    }
    NetLog("Ch(%u):close", _channelNumber);
  }
  if (NetMessagePool *pool = GetNetMessagePool())
    pool->CollectUnreturned();
}
