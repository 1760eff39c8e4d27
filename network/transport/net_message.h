// `NetMessage`: one channel datagram (a 24-byte header and the data) with the bookkeeping the
// channels keep around it. Messages come from the global message pool and go back to it. Only
// the reference count is locked; the fields belong to whoever owns the message at the time
// (the sender before `Send`, the channel while it is queued, the receiver after delivery).
#pragma once

#include <cstddef>
#include <cstdint>
#include <netinet/in.h>

#include "core/containers/ref_count.h"
#include "core/threads/ref_count_safe.h"

class NetChannel;
class NetMessage;

// Completion callback: (message, event, user value) -> the message's next `callbackState`.
using NetMessageCallback = int32_t (*)(NetMessage *message, int32_t event, uintptr_t data);

// Datagram header, all fields little-endian:
//   0  uint16 length      header and data, at most 0xFFFF
//   2  uint16 flags       NetFlag* bits
//   4  uint32 checksum    CRC-32 of the datagram with this field zero (set on transmission)
//   8  uint32 serial      given by the channel on the first send; 0 = not sent
//  12  uint32 ack base    1 after reset
//  16  uint32 ack bits
//  20  uint32 predecessor serial (with NetFlagOrdered) or further acknowledgement bits
constexpr uint32_t NetHeaderSize = 24;
constexpr uint32_t NetHeaderLengthOffset = 0;
constexpr uint32_t NetHeaderFlagsOffset = 2;
constexpr uint32_t NetHeaderChecksumOffset = 4;
constexpr uint32_t NetHeaderSerialOffset = 8;
constexpr uint32_t NetHeaderAckBaseOffset = 12;
constexpr uint32_t NetHeaderAckBitsOffset = 16;
constexpr uint32_t NetHeaderPredecessorOffset = 20;

constexpr uint16_t NetFlagControl = 0x0001;        // session connection handling
constexpr uint16_t NetFlagVoice = 0x0008;          // voice packet
constexpr uint16_t NetFlagLastPart = 0x0010;       // last part of a split message
constexpr uint16_t NetFlagSplitPart = 0x0020;      // part of a split message
constexpr uint16_t NetFlagNoCallback = 0x0040;     // delivered without a receive callback
constexpr uint16_t NetFlagUnresent = 0x0080;       // only through SetUnresentMark
constexpr uint16_t NetFlagControlChannel = 0x0800; // for the peer's control channel
constexpr uint16_t NetFlagOrdered = 0x2000;        // the field at 20 names the predecessor
constexpr uint16_t NetFlagUrgent = 0x4000;         // urgent stream
constexpr uint16_t NetFlagGuaranteed = 0x8000;     // acknowledged and retransmitted
// Bits only the channel layer sets or clears.
constexpr uint16_t NetFlagsChannelOwned = 0x25C0;

// Little-endian header field access (any alignment).
uint16_t NetReadU16(const uint8_t *at);
uint32_t NetReadU32(const uint8_t *at);
void NetWriteU16(uint8_t *at, uint16_t value);
void NetWriteU32(uint8_t *at, uint32_t value);

class NetMessage : public RefCountSafe {
public:
  // Statuses; the same numbers are the events passed to `callback`.
  static constexpr int32_t StatusSendFailed = 0;
  static constexpr int32_t StatusNew = 3;
  static constexpr int32_t StatusReceived = 5;
  static constexpr int32_t StatusSending = 8;
  static constexpr int32_t StatusSent = 9;
  static constexpr int32_t StatusExpired = 10;
  static constexpr int32_t StatusResent = 11;
  static constexpr int32_t StatusAcknowledged = 12;
  static constexpr int32_t StatusCancelled = 13;
  // A callback answering this wants no further events.
  static constexpr int32_t NoMoreEvents = 14;

  // A buffer of max(capacity, 24) bytes; the message starts reset.
  explicit NetMessage(uint32_t capacity);
  ~NetMessage() override;

  // Objects live on the thread-safe allocator: they are made and dropped on network threads.
  static void *operator new(size_t size);
  static void operator delete(void *block);

  // Status 3, no callback, channel and links dropped, header of an empty unsent datagram.
  // `callbackData`, `ackSerial`, the channel values and `allocationId` stay.
  void Reset();

  void SetChannel(NetChannel *channel) { this->channel = channel; }
  // Copies the datagram whose first uint16 gives its length: at most `capacity` bytes, and
  // never less than a header's worth of `length`. Stamps `time` and `lastTime`.
  void SetFromDatagram(const void *datagram);
  // Everything but the data, `length`, `capacity` and `allocationId`; the split bits are
  // cleared and `next` dropped.
  void CopyHeaderFrom(const NetMessage &other);
  // Over capacity: reports "setData length %d>%d", debug "Message data buffer overflow", and
  // stores what fits.
  void SetData(const void *source, uint32_t size);
  void SetDataLength(uint32_t size);
  // flags = (flags & (keep | 0x25C0)) | (set & ~0x25C0).
  void SetFlags(uint16_t keep, uint16_t set);
  // Sets the unresent mark when asked and never retransmitted; otherwise clears it.
  bool SetUnresentMark(bool mark);
  void SetPredecessor(NetMessage *predecessor);
  // Orders this message after the channel's last guaranteed message of its stream.
  void LinkToPredecessor();
  void SetMaxQueueTime(int64_t microseconds) { maxQueueTime = microseconds; }
  // `callbackState` becomes `state` with a callback, else 3.
  void SetCallback(NetMessageCallback callback, int32_t state, uintptr_t data);
  // Hands the message to its channel; false without one.
  bool Send(bool urgent);

  uint8_t *GetHeader() const { return buffer; }
  uint16_t GetFlags() const { return NetReadU16(buffer + NetHeaderFlagsOffset); }
  uint32_t GetDataLength() const { return length - NetHeaderSize; }
  uint8_t *GetData() const { return buffer ? buffer + NetHeaderSize : nullptr; }
  void GetAddress(sockaddr_in &out) const { out = address; }
  void SetAddress(const sockaddr_in &in) { address = in; }
  uint32_t GetSerial() const { return NetReadU32(buffer + NetHeaderSerialOffset); }
  NetChannel *GetChannel() const { return channel; }
  int64_t GetTime() const { return time; }
  int32_t GetStatus() const { return status; }
  bool IsSent() const { return status == 9 || status == 11 || status == 12; }
  // Status 13, and event 13 to a callback that still wants events.
  void Cancel();
  // Back to the global message pool.
  void ReleaseToPool();

  // Fields the channel layer reads and writes directly.
  NetChannel *channel = nullptr;
  sockaddr_in address{};
  int32_t status = StatusNew;
  uint8_t *buffer = nullptr;
  uint32_t capacity = 0;
  uint32_t length = 0;
  int64_t time = 0;
  int64_t lastTime = 0;
  int64_t retransmitTimeout = 0;
  int64_t maxQueueTime = 0;
  uint8_t channelMark = 0;
  uint8_t neverResent = 1;
  NetMessageCallback callback = nullptr;
  uintptr_t callbackData = 0;
  int32_t callbackState = StatusNew;
  uint32_t ackSerial = 0;
  uint32_t channelValue1 = 0;
  uint32_t channelValue2 = 0;
  Ref<NetMessage> predecessor;
  uint32_t allocationId = 0;
  Ref<NetMessage> next;

private:
  void SetHeaderLength();
};

// Drops a chain held through `next` one link at a time (a long pool chain must not unwind
// recursively); links someone else still holds stay.
void ReleaseMessageChain(Ref<NetMessage> &head);
