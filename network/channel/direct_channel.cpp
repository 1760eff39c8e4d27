#include "network/channel/direct_channel.h"

#include <cstring>
#include <utility>

#include "core/log/clock_helpers.h"
#include "core/memory/mem_functions.h"
#include "core/platform/crc32.h"
#include "network/channel/channel_params.h"
#include "network/channel/channel_stats.h"
#include "network/channel/net_channel_basic.h"
#include "network/transport/net_datagram.h"
#include "network/transport/net_message_pool.h"

void *DirectChannel::operator new(size_t size) {
  return AllocateChecked(SafeAllocator, static_cast<int32_t>(size));
}

void DirectChannel::operator delete(void *block) { SafeAllocator->Free(block); }

DirectChannel::~DirectChannel() {
  Close();
  _peer = nullptr;
}

bool DirectChannel::Connect(NetChannel *other) {
  if (!other)
    return false;
  ScopedLock lock(_channelLock);
  _connected = true;
  _peer = other;
  _nextSerial = 1;
  return true;
}

bool DirectChannel::IsConnected() {
  ScopedLock lock(_channelLock);
  return _connected;
}

void DirectChannel::Close() {
  // The other end's reference moves into this frame before its `Close` runs: that call comes
  // back here and may drop what was the last reference to the other end while it is still
  // inside its own `Close`. No lock is held across the call, so two ends closed at once on two
  // threads cannot wait for each other.
  Ref<NetChannel> other;
  bool wasConnected;
  {
    ScopedLock lock(_channelLock);
    wasConnected = _connected;
    _connected = false;
    other = std::move(_peer);
    _peer = nullptr;
  }
  if (wasConnected && other)
    other->Close();
}

int32_t DirectChannel::Open(NetPeer *, const sockaddr_in &) { return 0; }

int32_t DirectChannel::ChangeAddress(const sockaddr_in &) { return 1; }

uint32_t DirectChannel::GetMaxPayload() {
  return GetChannelParams().maxPacketSize - NetPacketDataReserve;
}

void DirectChannel::GetDistantAddress(sockaddr_in &out) {
  out.sin_addr.s_addr = DirectChannelLocalAddress;
}

uint32_t DirectChannel::GetLatency(uint32_t *latency, uint32_t *minimum) {
  if (latency)
    *latency = 1;
  if (minimum)
    *minimum = 1;
  return 1;
}

uint32_t DirectChannel::GetBandwidth(ChannelBandwidth *out) {
  if (out)
    memset(out, 0, sizeof(*out));
  return 10000000;
}

int64_t DirectChannel::GetLastArrival() { return TimeMicrosecondsNow(); }

void DirectChannel::GetQueueStats(uint32_t &a, uint32_t &b, uint32_t &c, uint32_t &d) {
  a = b = c = d = 0;
}

void DirectChannel::Receive(const uint8_t *datagram, const sockaddr_in &sender) {
  if (!datagram)
    return;
  const uint32_t length = NetReadU16(datagram + NetHeaderLengthOffset);
  if (length < NetHeaderSize)
    return;
  Ref<NetMessage> message;
  NetMessageCallback callback;
  uintptr_t context;
  {
    ScopedLock lock(_channelLock);
    NetMessagePool *pool = GetNetMessagePool();
    message = pool ? pool->NewMessage(length - NetHeaderSize, this) : nullptr;
    if (!message)
      return;
    message->SetFromDatagram(datagram);
    const uint16_t flags = message->GetFlags();
    callback = _receiveCallback;
    context = _receiveContext;
    for (int32_t i = 0; i < _flagCallbacks.Size(); ++i) {
      if ((flags & _flagCallbacks[i].mask) == _flagCallbacks[i].value) {
        callback = _flagCallbacks[i].callback;
        context = _flagCallbacks[i].context;
        break;
      }
    }
    message->callback = callback;
    message->callbackData = context;
    message->address = sender;
    message->status = NetMessage::StatusReceived;
    message->callbackState = NetMessage::StatusReceived;
  }
  // The message is not handed back to the pool here: the handler returns it, or the pool
  // collects it once only the pool holds it.
  if (!(message->GetFlags() & NetFlagNoCallback) && callback)
    message->callbackState = callback(message, NetMessage::StatusReceived, context);
}

bool DirectChannel::Send(NetMessage *message, bool) {
  if (!message)
    return false;
  Ref<NetMessage> hold(message);
  Ref<NetChannel> other;
  uint32_t serial;
  {
    ScopedLock lock(_channelLock);
    if (!_connected)
      return false;
    if (message->GetDataLength() > GetMaxPayload()) {
      ReportChannelOversize((message->GetFlags() & NetFlagVoice) != 0);
      return false;
    }
    other = _peer;
    serial = _nextSerial;
    if (other)
      ++_nextSerial;
  }
  if (other) {
    uint8_t *header = message->GetHeader();
    NetWriteU32(header + NetHeaderSerialOffset, serial);
    message->maxQueueTime = 0;
    message->time = TimeMicrosecondsNow();
    message->lastTime = message->time;
    message->next = nullptr;
    message->status = NetMessage::StatusSending;
    NetWriteU32(header + NetHeaderAckBaseOffset, 0);
    NetWriteU32(header + NetHeaderAckBitsOffset, 0);
    NetWriteU32(header + NetHeaderPredecessorOffset, 0);
    NetWriteU32(header + NetHeaderChecksumOffset, 0);
    const uint32_t length = NetReadU16(header + NetHeaderLengthOffset);
    NetWriteU32(header + NetHeaderChecksumOffset, CRC32Update(0, header, length));
    sockaddr_in sender{};
    sender.sin_family = AF_INET;
    sender.sin_port = 0;
    sender.sin_addr.s_addr = DirectChannelLocalAddress;
    other->Receive(header, sender);
  }
  if (message->callback) {
    if (message->callbackState == NetMessage::StatusSent)
      message->callbackState =
          message->callback(message, NetMessage::StatusSent, message->callbackData);
    if (message->callbackState == NetMessage::StatusAcknowledged)
      message->callbackState =
          message->callback(message, NetMessage::StatusAcknowledged, message->callbackData);
  }
  return true;
}

Ref<NetMessage> DirectChannel::GetLastGuaranteed(bool) { return nullptr; }

void DirectChannel::AddQueueCounts(SendConditions &) {}

bool DirectChannel::PickNext(SendConditions *) {
  ScopedLock lock(_channelLock);
  _inTransmission = nullptr;
  return false;
}

int64_t DirectChannel::DatagramLeaving(int64_t) { return TimeMicrosecondsNow(); }

int64_t DirectChannel::GetSendTime(uint32_t) { return 0; }

void DirectChannel::SendStatus(int64_t) {}
