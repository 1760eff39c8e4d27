#include "network/channel/peer_channel_factory_udp.h"

#include "network/channel/channel_params.h"
#include "network/channel/net_channel_basic.h"
#include "network/transport/net_peer_udp.h"
#include "settings/options.h"

NetPeer *PeerChannelFactoryUDP::createPeer(NetPool *pool, const BitMask *ports,
                                           RawDatagramHandler rawHandler) {
  const ChannelParams &channelParams = GetChannelParams();
  PeerSocketParams params;
  params.rcvBufSize = channelParams.rcvBufSize;
  params.maxPacketSize = channelParams.maxPacketSize;
  params.bindAddress = GetBindAddress();
  return CreateUdpPeer(pool, ports, rawHandler, params);
}

NetChannel *PeerChannelFactoryUDP::createChannel(NetPool *pool, bool control) {
  (void)pool;
  return new NetChannelBasic(control);
}
