// `NetPool`: the registry of the network layer's UDP peers (keyed by local port) and of the
// channels opened on them (keyed by distant address), both made through the pool's
// `PeerChannelFactory`. The session layer keeps one pool for the process. Each table has its
// own lock, never held together with the other or while a peer or channel is called.
#pragma once

#include <cstdint>
#include <netinet/in.h>

#include "core/containers/bit_mask.h"
#include "core/containers/ref_count.h"
#include "core/threads/ref_count_safe.h"
#include "network/transport/net_address_key.h"
#include "network/transport/net_channel.h"
#include "network/transport/net_peer.h"
#include "network/transport/ref_hash_table.h"

class NetPool;

// Makes the peers and channels of a pool; the results carry no references yet.
class PeerChannelFactory : public RefCountSafe {
public:
  // A peer bound to one port of `ports` (the pool's default set when null), or null.
  virtual NetPeer *createPeer(NetPool *pool, const BitMask *ports,
                              RawDatagramHandler rawHandler) = 0;
  // A closed channel; `control` marks a peer's control channel.
  virtual NetChannel *createChannel(NetPool *pool, bool control) = 0;
};

struct NetPeerKeyTraits {
  using KeyType = uint32_t;
  static uint32_t GetKey(NetPeer *peer) { return peer->GetPort(); }
};
using NetPeerTable = RefHashSet<NetPeer, NetPeerKeyTraits>;

class NetPool : public RefCountSafe {
public:
  // Keeps a reference to the factory and a copy of the port set (none when null).
  NetPool(PeerChannelFactory *factory, const BitMask *defaultPorts);
  // Releases the peers and channels without closing them.
  ~NetPool() override;

  virtual BitMask *getPortMask() { return _defaultPorts; }
  virtual PeerChannelFactory *getFactory() { return _factory; }
  // A peer from the factory, registered under its port (replacing an older one there); null
  // without a factory or when it makes none.
  virtual Ref<NetPeer> createPeer(const BitMask *ports, RawDatagramHandler rawHandler);
  virtual Ref<NetPeer> findPeer(uint16_t port);
  // Closes the peer, then drops the entry of its port.
  virtual void removePeer(NetPeer *peer);
  // A channel opened to the address on the peer (on the pooled peer in the lowest slot when
  // null) and registered under the address; null when there is no peer or factory, or the
  // peer refuses the address (the new channel is destroyed then).
  virtual Ref<NetChannel> createChannel(const sockaddr_in &address, NetPeer *peer);
  virtual Ref<NetChannel> findChannel(const sockaddr_in &address);
  // The control channel of the pooled peer in the lowest slot, or null.
  virtual Ref<NetChannel> getControlChannel();
  // Closes the channel, then drops the entry of its distant address.
  virtual void removeChannel(NetChannel *channel);

  uint32_t GetPeerCount();
  uint32_t GetChannelCount();

private:
  Ref<NetPeer> FirstPeer();

  Ref<PeerChannelFactory> _factory;
  Ref<BitMask> _defaultPorts;
  NetPeerTable _peers;
  NetChannelTable _channels;
};
