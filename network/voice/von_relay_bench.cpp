// The server's own voice client as a relay over loopback: one voice packet from player A
// through the relay's peer-to-peer channel to player B (arrival, hand-over to the callback,
// routing and the send included), against the same packet sent from A to B directly; a burst of
// packets for the relay's packets per second; and the receive path alone without sockets.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "network/transport/net_message_pool.h"
#include "network/transport/net_peer_to_peer.h"
#include "network/voice/voice_diagnostics.h"
#include "network/voice/von_client.h"
#include "network/voice/von_test_support.h"

namespace {

using vontest::FakeHost;

constexpr int32_t SpeakerId = 20;
constexpr int32_t ListenerId = 21;
// Waiting for a datagram gives up after this long (one lost on a loaded machine).
constexpr int PatienceMs = 200;

void InitOnce() {
  static bool done = [] {
    InitVoiceDiagnostics();
    InitNetMessagePool();
    return true;
  }();
  (void)done;
}

int BoundSocket(sockaddr_in &address) {
  int fd = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  int size = 1 << 20;
  setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
  address = vontest::Address("127.0.0.1", 0);
  bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address));
  socklen_t length = sizeof(address);
  getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length);
  return fd;
}

bool Receive(int fd, uint8_t *buffer, size_t size) {
  pollfd entry{fd, POLLIN, 0};
  if (poll(&entry, 1, PatienceMs) <= 0)
    return false;
  return recv(fd, buffer, size, 0) > 0;
}

void SendBytes(int fd, const std::vector<uint8_t> &data, const sockaddr_in &to) {
  sendto(fd, data.data(), data.size(), 0, reinterpret_cast<const sockaddr *>(&to), sizeof(to));
}

// Players A and B with sockets of their own, and the relay: the voice client of player 2 with
// relaying allowed, in a process that hosts the voice server (A's replication set holds B).
class RelaySetup {
public:
  RelaySetup() {
    InitOnce();
    a = BoundSocket(aAddress);
    b = BoundSocket(bAddress);
    host.server = true;
    host.targets[SpeakerId] = {ListenerId};
    channel = new PcPeerToPeerChannel;
    ok = channel->InitOn(0, htonl(INADDR_LOOPBACK));
    relayAddress = vontest::Address("127.0.0.1", uint16_t(channel->GetPort()));
    client = new VoNClient(&host, true);
    client->setPeerChannel(channel.GetRef());
    VoNTarget peers[2];
    peers[0].address = aAddress;
    peers[0].id = SpeakerId;
    peers[0].channel = 0xC0;
    peers[1].address = bAddress;
    peers[1].id = ListenerId;
    peers[1].channel = 0xC0;
    client->updatePeers(peers, 2);
    // Both links become direct with a probe answer from each player.
    SendBytes(a, vontest::Special(SpeakerId, VoiceSpecialProbeAnswer), relayAddress);
    SendBytes(b, vontest::Special(ListenerId, VoiceSpecialProbeAnswer), relayAddress);
    for (int i = 0; i < 200 && ok; ++i) {
      VoNPeer pa, pb;
      if (client->findPeer(SpeakerId, pa) && client->findPeer(ListenerId, pb) && pa.direct &&
          pb.direct)
        break;
      usleep(1000);
      ok = i < 199;
    }
    packet = vontest::VoicePacket(SpeakerId, 0x40, 60, {{ListenerId, 0x81}});
  }
  ~RelaySetup() {
    client->setPeerChannel(nullptr);
    client = nullptr;
    channel = nullptr;
    close(a);
    close(b);
  }

  FakeHost host;
  Ref<PcPeerToPeerChannel> channel;
  Ref<VoNClient> client;
  int a = -1;
  int b = -1;
  sockaddr_in aAddress{}, bAddress{}, relayAddress{};
  std::vector<uint8_t> packet;
  bool ok = false;
};

// One packet A -> relay -> B at a time: the relayed hop's round.
void BM_VoNClient_RelayHop(benchmark::State &state) {
  RelaySetup setup;
  if (!setup.ok) {
    state.SkipWithError("relay set-up failed");
    return;
  }
  uint8_t buffer[2048];
  int64_t lost = 0;
  for (auto _ : state) {
    SendBytes(setup.a, setup.packet, setup.relayAddress);
    if (!Receive(setup.b, buffer, sizeof(buffer)))
      ++lost;
  }
  state.counters["lost"] = double(lost);
}
BENCHMARK(BM_VoNClient_RelayHop)->UseRealTime();

// The reference: the same packet from A straight to B.
void BM_VoNClient_DirectHopReference(benchmark::State &state) {
  RelaySetup setup;
  uint8_t buffer[2048];
  int64_t lost = 0;
  for (auto _ : state) {
    SendBytes(setup.a, setup.packet, setup.bAddress);
    if (!Receive(setup.b, buffer, sizeof(buffer)))
      ++lost;
  }
  state.counters["lost"] = double(lost);
}
BENCHMARK(BM_VoNClient_DirectHopReference)->UseRealTime();

// Bursts of packets through the relay: packets per second.
void BM_VoNClient_RelayBurst(benchmark::State &state) {
  RelaySetup setup;
  if (!setup.ok) {
    state.SkipWithError("relay set-up failed");
    return;
  }
  const int64_t burst = state.range(0);
  uint8_t buffer[2048];
  int64_t lost = 0;
  for (auto _ : state) {
    for (int64_t i = 0; i < burst; ++i)
      SendBytes(setup.a, setup.packet, setup.relayAddress);
    for (int64_t i = 0; i < burst; ++i)
      if (!Receive(setup.b, buffer, sizeof(buffer)))
        ++lost;
  }
  state.SetItemsProcessed(state.iterations() * burst);
  state.counters["lost"] = double(lost);
}
BENCHMARK(BM_VoNClient_RelayBurst)->Arg(16)->UseRealTime();

// The reference burst: A straight to B.
void BM_VoNClient_DirectBurstReference(benchmark::State &state) {
  RelaySetup setup;
  const int64_t burst = state.range(0);
  uint8_t buffer[2048];
  int64_t lost = 0;
  for (auto _ : state) {
    for (int64_t i = 0; i < burst; ++i)
      SendBytes(setup.a, setup.packet, setup.bAddress);
    for (int64_t i = 0; i < burst; ++i)
      if (!Receive(setup.b, buffer, sizeof(buffer)))
        ++lost;
  }
  state.SetItemsProcessed(state.iterations() * burst);
  state.counters["lost"] = double(lost);
}
BENCHMARK(BM_VoNClient_DirectBurstReference)->Arg(16)->UseRealTime();

// The receive path alone: a relayed packet checked, routed and handed to a channel that keeps
// nothing.
void BM_VoNClient_ReceivePacket(benchmark::State &state) {
  InitOnce();
  FakeHost host;
  host.server = true;
  host.targets[SpeakerId] = {ListenerId};
  Ref<vontest::FakePeerChannel> channel(new vontest::FakePeerChannel);
  Ref<VoNClient> client(new VoNClient(&host, true));
  client->setPeerChannel(channel.GetRef());
  VoNTarget peers[2];
  peers[0].address = vontest::Address("127.0.0.1", 3000);
  peers[0].id = SpeakerId;
  peers[1].address = vontest::Address("127.0.0.2", 3000);
  peers[1].id = ListenerId;
  client->updatePeers(peers, 2);
  channel->Deliver(vontest::Special(SpeakerId, VoiceSpecialProbeAnswer), peers[0].address);
  channel->Deliver(vontest::Special(ListenerId, VoiceSpecialProbeAnswer), peers[1].address);
  std::vector<uint8_t> packet = vontest::VoicePacket(SpeakerId, 0x40, 60, {{ListenerId, 0x81}});
  for (auto _ : state) {
    client->receivePacket(packet.data(), int32_t(packet.size()), peers[0].address);
    if (channel->sent.size() >= 4096)
      channel->sent.clear();
  }
  state.SetItemsProcessed(state.iterations());
  client->setPeerChannel(nullptr);
}
BENCHMARK(BM_VoNClient_ReceivePacket);

} // namespace
