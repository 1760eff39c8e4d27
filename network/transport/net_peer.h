// `NetPeer`: the socket end point that serves many channels, and the fields every peer shares.
// The UDP peer derives from it and implements the address table and the socket; the peer lock
// is held by the peer's network thread around lookups and transmission passes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <netinet/in.h>

#include "core/containers/ref_count.h"
#include "core/threads/critical_section.h"
#include "core/threads/ref_count_safe.h"

class NetChannel;
class NetPool;
struct SendConditions;

// Offered every datagram that fails the peer's length checks, with no transport lock held:
// (data, bytes read, sender) -> true when it took the datagram.
using RawDatagramHandler = bool (*)(const uint8_t *data, uint32_t length,
                                    const sockaddr_in &sender);

class NetPeer : public RefCountSafe {
public:
  // Takes the next peer id of the process (0 for the first).
  explicit NetPeer(NetPool *owner);
  ~NetPeer() override;

  NetPool *GetOwner() const { return _owner; }
  uint16_t GetPort() const { return _port; }
  // The socket's local IPv4 address.
  virtual void GetLocalAddress(sockaddr_in &out) = 0;
  // "%u.%u.%u.%u:%u": the address bytes in stored (network) order, the port in host order.
  const char *GetAddressText(char *buffer, size_t size);
  uint32_t GetId() const { return _peerId; }
  // Borrowed: no reference is added.
  NetChannel *GetControlChannel() const { return _controlChannel; }
  // Registers a channel under its distant address; false when one is there already.
  virtual bool AddChannel(const sockaddr_in &address, NetChannel *channel) = 0;
  virtual void RemoveChannel(NetChannel *channel) = 0;
  // The channel registered for the address (a counted reference: another thread may remove
  // it meanwhile), or null.
  virtual Ref<NetChannel> FindChannel(const sockaddr_in &address) = 0;
  virtual uint32_t GetMaxPayload() { return 1438; }
  uint16_t GetLocalPort() const { return _port; }
  // The socket descriptor, -1 when none.
  virtual int GetSocket() = 0;
  // Closes every channel, the control channel and the socket.
  virtual void Close() = 0;
  // Told of every datagram whose checksum matched, before delivery, under the peer lock.
  virtual void OnDatagram(const uint8_t *datagram, const sockaddr_in &sender) = 0;
  // Hands one datagram to the socket; the bytes sent, 0 when the peer is closed.
  virtual int32_t SendDatagram(const uint8_t *datagram, sockaddr_in destination) = 0;
  // Cancels the queued messages of every channel (not the control channel).
  virtual void DropAllQueues() = 0;
  // Fills a transmission pass's record when given; the record's size either way.
  virtual int32_t InitStatistics(SendConditions *record) = 0;
  CriticalSection &GetPeerLock() { return _peerLock; }

protected:
  CriticalSection _peerLock;
  NetPool *_owner;
  uint16_t _port = 0;
  Ref<NetChannel> _controlChannel;
  uint32_t _peerId;
};
