// The key under which peers and the pool keep channels: the distant port (host order) * 2^32 +
// the IPv4 address (host order), as a 64-bit value. Pure; any thread.
#pragma once

#include <cstdint>
#include <netinet/in.h>

#include "network/transport/net_channel.h"
#include "network/transport/ref_hash_table.h"

inline uint64_t NetAddressKey(const sockaddr_in &address) {
  return uint64_t(ntohs(address.sin_port)) << 32 | ntohl(address.sin_addr.s_addr);
}

// Reads only the channel's distant address, which takes no lock.
struct NetChannelKeyTraits {
  using KeyType = uint64_t;
  static uint64_t GetKey(NetChannel *channel) {
    sockaddr_in address;
    channel->GetDistantAddress(address);
    return NetAddressKey(address);
  }
};
using NetChannelTable = RefHashSet<NetChannel, NetChannelKeyTraits>;
