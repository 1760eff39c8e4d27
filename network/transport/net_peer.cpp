#include "network/transport/net_peer.h"

#include <atomic>
#include <cstdio>

#include "network/transport/net_channel.h"

namespace {
constinit std::atomic<uint32_t> NextPeerId{0};
} // namespace

NetPeer::NetPeer(NetPool *owner) : _owner(owner), _peerId(NextPeerId.fetch_add(1)) {}

NetPeer::~NetPeer() = default;

const char *NetPeer::GetAddressText(char *buffer, size_t size) {
  if (!buffer || size == 0)
    return buffer;
  sockaddr_in local{};
  GetLocalAddress(local);
  const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&local.sin_addr.s_addr);
  snprintf(buffer, size, "%u.%u.%u.%u:%u", bytes[0], bytes[1], bytes[2], bytes[3],
           unsigned(ntohs(local.sin_port)));
  return buffer;
}
