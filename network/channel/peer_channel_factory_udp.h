// `PeerChannelFactoryUDP`: the factory of the process's pool. Its peers are UDP peers bound to
// the first free port of a port set, with the receive buffer, packet size and bind address of
// the settings; its channels are `NetChannelBasic`. No state of its own; any thread.
#pragma once

#include "network/transport/net_pool.h"

class PeerChannelFactoryUDP final : public PeerChannelFactory {
public:
  // Logs "Fac:cp(...)" for the port it binds, or why it made no peer.
  NetPeer *createPeer(NetPool *pool, const BitMask *ports, RawDatagramHandler rawHandler) override;
  NetChannel *createChannel(NetPool *pool, bool control) override;
};
