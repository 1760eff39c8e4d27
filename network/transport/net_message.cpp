#include "network/transport/net_message.h"

#include <cstring>

#include "core/log/clock_helpers.h"
#include "core/log/frame_functions.h"
#include "core/memory/mem_functions.h"
#include "network/transport/net_channel.h"
#include "network/transport/net_message_pool.h"

uint16_t NetReadU16(const uint8_t *at) { return uint16_t(at[0] | (at[1] << 8)); }

uint32_t NetReadU32(const uint8_t *at) {
  return uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) |
         (uint32_t(at[3]) << 24);
}

void NetWriteU16(uint8_t *at, uint16_t value) {
  at[0] = uint8_t(value);
  at[1] = uint8_t(value >> 8);
}

void NetWriteU32(uint8_t *at, uint32_t value) {
  at[0] = uint8_t(value);
  at[1] = uint8_t(value >> 8);
  at[2] = uint8_t(value >> 16);
  at[3] = uint8_t(value >> 24);
}

void ReleaseMessageChain(Ref<NetMessage> &head) {
  while (head.NotNull() && head->RefCounter() == 1) {
    Ref<NetMessage> rest = std::move(head->next);
    head.Release();
    head = std::move(rest);
  }
  head.Release();
}

void *NetMessage::operator new(size_t size) {
  return AllocateChecked(SafeAllocator, static_cast<int32_t>(size));
}

void NetMessage::operator delete(void *block) { SafeAllocator->Free(block); }

NetMessage::NetMessage(uint32_t capacity) {
  this->capacity = capacity < NetHeaderSize ? NetHeaderSize : capacity;
  if (this->capacity > uint32_t(INT32_MAX))
    OutOfMemory(int64_t(this->capacity));
  buffer = static_cast<uint8_t *>(AllocateChecked(SafeAllocator, int32_t(this->capacity)));
  Reset();
}

NetMessage::~NetMessage() {
  Reset();
  SafeAllocator->Free(buffer);
  buffer = nullptr;
}

void NetMessage::Reset() {
  status = StatusNew;
  callback = nullptr;
  ReleaseMessageChain(next);
  ReleaseMessageChain(predecessor);
  channel = nullptr;
  memset(buffer, 0, capacity);
  NetWriteU16(buffer + NetHeaderLengthOffset, uint16_t(NetHeaderSize));
  NetWriteU32(buffer + NetHeaderAckBaseOffset, 1);
  length = NetHeaderSize;
  callbackState = StatusNew;
  memset(&address, 0, sizeof(address));
  channelMark = 0;
  neverResent = 1;
  time = 0;
  lastTime = 0;
  retransmitTimeout = 0;
  maxQueueTime = 0;
}

void NetMessage::SetHeaderLength() {
  NetWriteU16(buffer + NetHeaderLengthOffset, uint16_t(length > 0xFFFF ? 0xFFFF : length));
}

void NetMessage::SetFromDatagram(const void *datagram) {
  const uint8_t *bytes = static_cast<const uint8_t *>(datagram);
  uint32_t size = NetReadU16(bytes + NetHeaderLengthOffset);
  // A caller's sizing error must not write past the buffer.
  if (size > capacity)
    size = capacity;
  memcpy(buffer, bytes, size);
  length = size < NetHeaderSize ? NetHeaderSize : size;
  SetHeaderLength();
  time = TimeMicrosecondsNow();
  lastTime = time;
}

void NetMessage::CopyHeaderFrom(const NetMessage &other) {
  channel = other.channel;
  address = other.address;
  status = other.status;
  const uint16_t flags = other.GetFlags() & uint16_t(~(NetFlagLastPart | NetFlagSplitPart));
  NetWriteU16(buffer + NetHeaderFlagsOffset, flags);
  for (uint32_t offset : {NetHeaderSerialOffset, NetHeaderAckBaseOffset, NetHeaderAckBitsOffset,
                          NetHeaderPredecessorOffset})
    NetWriteU32(buffer + offset, NetReadU32(other.buffer + offset));
  time = other.time;
  lastTime = other.lastTime;
  retransmitTimeout = other.retransmitTimeout;
  maxQueueTime = other.maxQueueTime;
  channelMark = other.channelMark;
  neverResent = other.neverResent;
  callback = other.callback;
  callbackData = other.callbackData;
  callbackState = other.callbackState;
  ackSerial = other.ackSerial;
  channelValue1 = other.channelValue1;
  channelValue2 = other.channelValue2;
  predecessor = other.predecessor;
  ReleaseMessageChain(next);
}

void NetMessage::SetData(const void *source, uint32_t size) {
  const uint32_t room = capacity - NetHeaderSize;
  if (size > room) {
    ReportLog("setData length %d>%d", int32_t(size), int32_t(room));
    DebugLog("Message data buffer overflow");
    size = room;
  }
  if (size > 0)
    memcpy(buffer + NetHeaderSize, source, size);
  length = size + NetHeaderSize;
  SetHeaderLength();
}

void NetMessage::SetDataLength(uint32_t size) {
  uint64_t wanted = uint64_t(size) + NetHeaderSize;
  length = wanted > capacity ? capacity : uint32_t(wanted);
  SetHeaderLength();
}

void NetMessage::SetFlags(uint16_t keep, uint16_t set) {
  const uint16_t flags = GetFlags();
  NetWriteU16(buffer + NetHeaderFlagsOffset, uint16_t((flags & (keep | NetFlagsChannelOwned)) |
                                                      (set & uint16_t(~NetFlagsChannelOwned))));
}

bool NetMessage::SetUnresentMark(bool mark) {
  const uint16_t flags = GetFlags();
  if (mark && neverResent) {
    NetWriteU16(buffer + NetHeaderFlagsOffset, uint16_t(flags | NetFlagUnresent));
    return true;
  }
  NetWriteU16(buffer + NetHeaderFlagsOffset, uint16_t(flags & ~NetFlagUnresent));
  return false;
}

void NetMessage::SetPredecessor(NetMessage *p) {
  uint16_t flags = GetFlags();
  if (!p) {
    NetWriteU16(buffer + NetHeaderFlagsOffset, uint16_t(flags & ~NetFlagOrdered));
    predecessor.Release();
    return;
  }
  if (!(p->GetFlags() & NetFlagGuaranteed))
    return;
  NetWriteU16(buffer + NetHeaderFlagsOffset, uint16_t(flags | NetFlagOrdered | NetFlagGuaranteed));
  const uint32_t serial = p->GetSerial();
  if (serial != 0) {
    NetWriteU32(buffer + NetHeaderPredecessorOffset, serial);
    predecessor.Release();
  } else {
    predecessor = p;
  }
}

void NetMessage::LinkToPredecessor() {
  Ref<NetChannel> hold(channel);
  Ref<NetMessage> last;
  // The last message's flags and serial are read under the channel's lock: its sending thread
  // may be writing them.
  uint16_t lastFlags = 0;
  uint32_t serial = 0;
  if (hold.NotNull())
    last = hold->GetLastGuaranteedState((GetFlags() & NetFlagUrgent) != 0, lastFlags, serial);
  predecessor = last;
  uint16_t flags = GetFlags();
  if (last.IsNull()) {
    NetWriteU16(buffer + NetHeaderFlagsOffset, uint16_t(flags & ~NetFlagOrdered));
    return;
  }
  flags |= NetFlagOrdered | NetFlagGuaranteed;
  if (lastFlags & NetFlagUrgent)
    flags |= NetFlagUrgent;
  NetWriteU16(buffer + NetHeaderFlagsOffset, flags);
  if (serial != 0) {
    NetWriteU32(buffer + NetHeaderPredecessorOffset, serial);
    predecessor.Release();
  }
}

void NetMessage::SetCallback(NetMessageCallback function, int32_t state, uintptr_t data) {
  callback = function;
  callbackData = data;
  callbackState = function ? state : StatusNew;
}

bool NetMessage::Send(bool urgent) { return channel ? channel->Send(this, urgent) : false; }

void NetMessage::Cancel() {
  status = StatusCancelled;
  if (callback && callbackState != NoMoreEvents)
    callbackState = callback(this, StatusCancelled, callbackData);
}

void NetMessage::ReleaseToPool() {
  if (NetMessagePool *pool = GetNetMessagePool())
    pool->ReleaseMessage(this);
}
