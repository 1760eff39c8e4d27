// `NetChannel`: the interface of every channel (UDP and in-process) that carries messages to
// one distant address, and the fields all channels share. The channel lock guards the shared
// fields; callers reach channels only through this interface.
#pragma once

#include <cstdint>
#include <netinet/in.h>

#include "core/containers/auto_array.h"
#include "core/containers/ref_count.h"
#include "core/threads/critical_section.h"
#include "core/threads/ref_count_safe.h"
#include "network/transport/net_message.h"

class NetPeer;
struct ChannelParams;
struct ChannelBandwidth;
struct ChannelPendingStats;

// What a peer's transmission pass collects from its channels before it picks: the record's own
// size (24), the channels asked, and the channels with urgent or guaranteed messages waiting
// with the counts of those messages.
struct SendConditions {
  uint32_t size = 24;
  uint32_t channels = 0;
  uint32_t urgentChannels = 0;
  uint32_t urgentMessages = 0;
  uint32_t guaranteedChannels = 0;
  uint32_t guaranteedMessages = 0;
};
static_assert(sizeof(SendConditions) == 24);

// Routes a received message: the first entry whose mask AND the flags equals its value
// supplies the callback and its context.
struct FlagCallback {
  uint16_t mask = 0;
  uint16_t value = 0;
  NetMessageCallback callback = nullptr;
  uintptr_t context = 0;
};

class NetChannel : public RefCountSafe {
public:
  // Takes the next channel number of the process (shared by every kind of channel).
  NetChannel();
  // Drops the message in transmission and the flag-callback table.
  ~NetChannel() override;

  // 0: already open or no peer; 1: open; 2: the peer refused the address.
  virtual int32_t Open(NetPeer *peer, const sockaddr_in &address) = 0;
  virtual int32_t ChangeAddress(const sockaddr_in &address) = 0;
  virtual uint32_t GetMaxPayload() { return 1438; }
  virtual void GetDistantAddress(sockaddr_in &out) = 0;
  // The base answers "local channel (DirectChannel)" for both.
  virtual const char *GetDescription(char *buffer, size_t size);
  virtual const char *GetDiagnostics(char *buffer, size_t size);
  virtual bool IsControl() { return false; }
  virtual void SetParameters(const ChannelParams &params) { (void)params; }
  // Latency figures in microseconds.
  virtual uint32_t GetLatency(uint32_t *latency, uint32_t *minimum) = 0;
  virtual uint32_t GetBandwidth(ChannelBandwidth *out) = 0;
  virtual int32_t GetPendingStats(ChannelPendingStats &out) { return (void)out, 0; }
  virtual int64_t GetLastArrival() = 0;
  virtual void GetQueueStats(uint32_t &a, uint32_t &b, uint32_t &c, uint32_t &d) = 0;
  virtual void Receive(const uint8_t *datagram, const sockaddr_in &sender) = 0;
  // Stored under the channel lock: the channel may be receiving meanwhile.
  virtual void SetReceiveCallback(NetMessageCallback callback, uintptr_t context);
  virtual void AccountSent(uint32_t bytes) { (void)bytes; }
  // Under the channel lock: drops an entry with the same mask and value, then appends this one.
  virtual void AddFlagCallback(const FlagCallback &entry);
  // Under the channel lock: deletes the first entry with the same mask and value; true when one
  // was there.
  virtual bool RemoveFlagCallback(const FlagCallback &entry);
  virtual bool Send(NetMessage *message, bool urgent) = 0;
  // The last guaranteed message queued on the urgent or the normal stream, or null.
  virtual Ref<NetMessage> GetLastGuaranteed(bool urgent) = 0;
  // The same message with its flag word and serial, read while the channel cannot change them
  // (a sending thread writes a message's flags and serial as it leaves); 0 and 0 without one.
  virtual Ref<NetMessage> GetLastGuaranteedState(bool urgent, uint16_t &flags, uint32_t &serial);
  virtual void AddQueueCounts(SendConditions &conditions) = 0;
  virtual bool PickNext(SendConditions *conditions) = 0;
  virtual int64_t DatagramLeaving(int64_t previousDeparture) = 0;
  virtual void MessageSent() = 0;
  virtual int64_t GetSendTime(uint32_t serial) = 0;
  virtual void CancelAll() = 0;
  virtual void SendStatus(int64_t time) = 0;
  virtual bool IsDropped() = 0;
  virtual void Tick() = 0;
  virtual void Close() = 0;

  // The message `PickNext` chose, under the channel lock; null when there is none.
  Ref<NetMessage> GetMessageInTransmission();
  uint32_t GetChannelNumber() const { return _channelNumber; }
  CriticalSection &GetChannelLock() { return _channelLock; }

protected:
  CriticalSection _channelLock;
  NetMessageCallback _receiveCallback = nullptr;
  uintptr_t _receiveContext = 0;
  AutoArray<FlagCallback> _flagCallbacks;
  uint32_t _channelNumber;
  Ref<NetMessage> _inTransmission;
};
