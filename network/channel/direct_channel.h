// `DirectChannel`: a channel without a socket. Two of them are connected to each other inside
// one process (the voice server and the voice client of the same process talk through such a
// pair); a message sent on one end is delivered at once, on the sender's thread, as a datagram
// to the other end's receive path. Everything that only makes sense over a network
// (acknowledgement, retransmission, bandwidth, queues) answers with fixed values.
#pragma once

#include <cstdint>

#include "core/containers/ref_count.h"
#include "network/transport/net_channel.h"

// 127.0.0.1 as a host-order number: its bytes in memory read 1, 0, 0, 127.
constexpr uint32_t DirectChannelLocalAddress = (127u << 24) + 1;

class DirectChannel final : public NetChannel {
public:
  DirectChannel() = default;
  // Closes (which closes the other end too) and drops the other end.
  ~DirectChannel() override;

  // Channels may be dropped on any thread: storage from the thread-safe allocator.
  static void *operator new(size_t size);
  static void operator delete(void *block);

  // Links this end to `other` (each end is connected separately) and restarts the serials at
  // 1; false for null.
  bool Connect(NetChannel *other);
  bool IsConnected();

  int32_t Open(NetPeer *peer, const sockaddr_in &address) override;
  int32_t ChangeAddress(const sockaddr_in &address) override;
  // The data limit of the UDP channels ("maxPacketSize" less the datagram reserve), so that the
  // voice code sees one limit whichever way it sends.
  uint32_t GetMaxPayload() override;
  // Only the address field: 127.0.0.1 in host order.
  void GetDistantAddress(sockaddr_in &out) override;
  uint32_t GetLatency(uint32_t *latency, uint32_t *minimum) override;
  uint32_t GetBandwidth(ChannelBandwidth *out) override;
  int64_t GetLastArrival() override;
  void GetQueueStats(uint32_t &a, uint32_t &b, uint32_t &c, uint32_t &d) override;
  // Builds a pool message from the datagram, routes it by its flags and calls the chosen
  // callback with event 5 (not for a datagram flagged 0x0040).
  void Receive(const uint8_t *datagram, const sockaddr_in &sender) override;
  // Delivers to the other end at once. Nothing happens when not connected; a message above
  // `GetMaxPayload` is refused through the channels' oversize hook. Then the message's own
  // callback gets event 9 and, when it answers 12, event 12.
  bool Send(NetMessage *message, bool urgent) override;
  Ref<NetMessage> GetLastGuaranteed(bool urgent) override;
  void AddQueueCounts(SendConditions &conditions) override;
  // Drops the message in transmission: a peer never finds anything to transmit here.
  bool PickNext(SendConditions *conditions) override;
  int64_t DatagramLeaving(int64_t previousDeparture) override;
  void MessageSent() override {}
  int64_t GetSendTime(uint32_t serial) override;
  void CancelAll() override {}
  void SendStatus(int64_t time) override;
  bool IsDropped() override { return false; }
  void Tick() override {}
  // Disconnects this end and the other one.
  void Close() override;

private:
  bool _connected = false;
  Ref<NetChannel> _peer;
  uint32_t _nextSerial = 1;
};
