// Feeds arbitrary datagrams through a UDP peer's receive path: the length and checksum checks,
// the raw handler, the control-channel bit and the routing to the channel of the sender. The
// first byte picks the sender (four with a channel, one stranger), the second whether the
// length field and the checksum are made right, so that routing is reached too.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "network/transport/net_datagram.h"
#include "network/transport/net_peer_udp.h"
#include "network/transport/net_pool.h"
#include "network/transport/test_peer_channel.h"

namespace {

using transporttest::LoopbackAddress;
using transporttest::ScriptedChannel;
using transporttest::ScriptedFactory;

bool TakeOddSizes(const uint8_t *, uint32_t length, const sockaddr_in &) { return length & 1; }

struct Setup {
  Setup() {
    factory = new ScriptedFactory;
    pool = new NetPool(factory, nullptr);
    peer = new NetPeerUDP(-1, 2302, pool, TakeOddSizes);
    if (auto *control = factory->lastControl.load())
      control->record = false;
    for (int32_t i = 0; i < 4; ++i) {
      channels[i] = new ScriptedChannel;
      channels[i]->record = false;
      channels[i]->Open(peer, LoopbackAddress(uint16_t(3000 + i)));
    }
  }
  Ref<ScriptedFactory> factory;
  Ref<NetPool> pool;
  Ref<NetPeerUDP> peer;
  Ref<ScriptedChannel> channels[4];
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Setup *setup = new Setup;
  if (size < 2)
    return 0;
  const sockaddr_in sender = LoopbackAddress(uint16_t(3000 + data[0] % 5));
  const uint8_t mode = data[1];
  uint8_t buffer[NetDatagramBufferSize];
  const uint32_t n = uint32_t(size - 2 > NetDatagramMaxSize ? NetDatagramMaxSize : size - 2);
  memcpy(buffer, data + 2, n);
  if ((mode & 1) && n >= 2)
    NetWriteU16(buffer + NetHeaderLengthOffset, uint16_t(n));
  if ((mode & 2) && n >= NetDatagramMinSize && NetReadU16(buffer) == n)
    SealNetDatagram(buffer, n);
  setup->peer->ProcessReceived(buffer, n, sender);
  return 0;
}
