#include "network/transport/net_pool.h"

NetPool::NetPool(PeerChannelFactory *factory, const BitMask *defaultPorts) : _factory(factory) {
  if (defaultPorts)
    _defaultPorts = new BitMask(*defaultPorts);
}

NetPool::~NetPool() {
  // Released after the locks: a peer or channel that nobody else holds ends here, and its end
  // takes the peer's and the channel's locks, which come before a table's.
  AutoArray<Ref<NetChannel>> channels;
  {
    ScopedLock lock(_channels.TableLock());
    _channels.TakeAll(channels);
    _channels.Free();
  }
  channels.Clear();
  AutoArray<Ref<NetPeer>> peers;
  {
    ScopedLock lock(_peers.TableLock());
    _peers.TakeAll(peers);
    _peers.Free();
  }
  peers.Clear();
  _defaultPorts = nullptr;
  _factory = nullptr;
}

Ref<NetPeer> NetPool::createPeer(const BitMask *ports, RawDatagramHandler rawHandler) {
  if (!_factory)
    return nullptr;
  Ref<NetPeer> peer = _factory->createPeer(this, ports, rawHandler);
  if (!peer)
    return nullptr;
  Ref<NetPeer> replaced;
  ScopedLock lock(_peers.TableLock());
  replaced = _peers.Find(peer->GetPort());
  _peers.Insert(peer);
  return peer;
}

Ref<NetPeer> NetPool::findPeer(uint16_t port) {
  ScopedLock lock(_peers.TableLock());
  return _peers.Find(port);
}

void NetPool::removePeer(NetPeer *peer) {
  if (!peer)
    return;
  Ref<NetPeer> hold(peer);
  peer->Close();
  Ref<NetPeer> removed;
  ScopedLock lock(_peers.TableLock());
  removed = _peers.Find(peer->GetPort());
  if (removed)
    _peers.Remove(peer->GetPort());
}

Ref<NetPeer> NetPool::FirstPeer() {
  ScopedLock lock(_peers.TableLock());
  for (uint32_t i = 0; i < _peers.Capacity(); ++i) {
    NetPeer *peer = _peers.SlotAt(i);
    if (NetPeerTable::IsObject(peer))
      return peer;
  }
  return nullptr;
}

Ref<NetChannel> NetPool::createChannel(const sockaddr_in &address, NetPeer *peer) {
  Ref<NetPeer> on = peer ? Ref<NetPeer>(peer) : FirstPeer();
  if (!on || !_factory)
    return nullptr;
  // Dropped on refusal: a channel that never opened ends without an "open" line.
  Ref<NetChannel> channel = _factory->createChannel(this, false);
  if (!channel || channel->Open(on, address) != 1)
    return nullptr;
  Ref<NetChannel> replaced;
  ScopedLock lock(_channels.TableLock());
  replaced = _channels.Find(NetChannelKeyTraits::GetKey(channel));
  _channels.Insert(channel);
  return channel;
}

Ref<NetChannel> NetPool::findChannel(const sockaddr_in &address) {
  ScopedLock lock(_channels.TableLock());
  return _channels.Find(NetAddressKey(address));
}

Ref<NetChannel> NetPool::getControlChannel() {
  Ref<NetPeer> peer = FirstPeer();
  if (!peer)
    return nullptr;
  // Under the peer lock: a concurrent `Close` drops the control channel under it.
  ScopedLock lock(peer->GetPeerLock());
  return peer->GetControlChannel();
}

void NetPool::removeChannel(NetChannel *channel) {
  if (!channel)
    return;
  Ref<NetChannel> hold(channel);
  channel->Close();
  const uint64_t key = NetChannelKeyTraits::GetKey(channel);
  Ref<NetChannel> removed;
  ScopedLock lock(_channels.TableLock());
  removed = _channels.Find(key);
  if (removed)
    _channels.Remove(key);
}

uint32_t NetPool::GetPeerCount() {
  ScopedLock lock(_peers.TableLock());
  return _peers.Used();
}

uint32_t NetPool::GetChannelCount() {
  ScopedLock lock(_channels.TableLock());
  return _channels.Used();
}
