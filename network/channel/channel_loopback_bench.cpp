// Guaranteed messages between two channels over real UDP sockets on loopback, one message
// delivered per iteration, beside ENet's reliable packets between two hosts on loopback. A
// report, not a race: the channel's bandwidth controller paces its ends (32 kB/s growing from
// the start phase), ENet's window does not. Rates are per wall second; CPU per message is the
// benchmark's CPU time.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <enet/enet.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include "core/log/clock.h"
#include "network/channel/net_channel_basic.h"
#include "network/transport/net_message_pool.h"
#include "network/transport/net_peer.h"

namespace {

class SocketPeer final : public NetPeer {
public:
  SocketPeer() : NetPeer(nullptr) {}
  void GetLocalAddress(sockaddr_in &out) override { out = address; }
  bool AddChannel(const sockaddr_in &, NetChannel *) override { return true; }
  void RemoveChannel(NetChannel *) override {}
  Ref<NetChannel> FindChannel(const sockaddr_in &) override { return nullptr; }
  int GetSocket() override { return fd; }
  void Close() override {}
  void OnDatagram(const uint8_t *, const sockaddr_in &) override {}
  int32_t SendDatagram(const uint8_t *, sockaddr_in) override { return 0; }
  void DropAllQueues() override {}
  int32_t InitStatistics(SendConditions *) override { return 24; }

  int fd = -1;
  sockaddr_in address{};
};

int32_t Count(NetMessage *message, int32_t, uintptr_t data) {
  ++*reinterpret_cast<int64_t *>(data);
  message->ReleaseToPool();
  return NetMessage::NoMoreEvents;
}

struct End {
  Ref<SocketPeer> peer{new SocketPeer};
  Ref<NetChannelBasic> channel{new NetChannelBasic(false)};
  int64_t delivered = 0;
};

// One cycle of an end, as the peer thread runs it: receive what waits, one transmission pass,
// the periodic work. Answers whether anything moved.
bool Cycle(End &end, const sockaddr_in &to, uint32_t cycle) {
  bool moved = false;
  uint8_t buffer[2048];
  for (int i = 0; i < 3; ++i) {
    sockaddr_in from{};
    socklen_t length = sizeof(from);
    const ssize_t n =
        recvfrom(end.peer->fd, buffer, 2047, 0, reinterpret_cast<sockaddr *>(&from), &length);
    if (n < 24 || NetReadU16(buffer) != n)
      break;
    end.channel->Receive(buffer, from);
    moved = true;
  }
  SendConditions conditions;
  end.channel->AddQueueCounts(conditions);
  int64_t previous = 0;
  for (int k = 0; k < 3 && end.channel->PickNext(&conditions); ++k) {
    previous = end.channel->DatagramLeaving(previous);
    NetMessage *message = end.channel->GetInTransmission();
    const bool sent = sendto(end.peer->fd, message->GetHeader(), NetReadU16(message->GetHeader()),
                             0, reinterpret_cast<const sockaddr *>(&to), sizeof(to)) > 0;
    message->status =
        !sent ? NetMessage::StatusSendFailed
              : (message->status == NetMessage::StatusSending ? NetMessage::StatusSent
                                                              : NetMessage::StatusResent);
    end.channel->MessageSent();
    moved = true;
  }
  if (cycle % 41 == 0)
    end.channel->Tick();
  if (cycle % 401 == 0)
    end.channel->SendStatus(0);
  return moved;
}

void BM_ChannelLoopback(benchmark::State &state) {
  const uint32_t size = uint32_t(state.range(0));
  InitNetMessagePool();
  {
    End ends[2];
    for (End &end : ends) {
      end.peer->fd = socket(AF_INET, SOCK_DGRAM, 0);
      fcntl(end.peer->fd, F_SETFL, O_NONBLOCK);
      end.peer->address.sin_family = AF_INET;
      end.peer->address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      bind(end.peer->fd, reinterpret_cast<sockaddr *>(&end.peer->address),
           sizeof(end.peer->address));
      socklen_t length = sizeof(end.peer->address);
      getsockname(end.peer->fd, reinterpret_cast<sockaddr *>(&end.peer->address), &length);
    }
    for (int e = 0; e < 2; ++e) {
      ends[e].channel->Open(ends[e].peer, ends[1 - e].peer->address);
      ends[e].channel->SetReceiveCallback(&Count, reinterpret_cast<uintptr_t>(&ends[e].delivered));
    }
    uint32_t cycle = 0;
    bool stuck = false;
    for (auto _ : state) {
      Ref<NetMessage> message = GetNetMessagePool()->NewMessage(size, ends[0].channel);
      message->SetDataLength(size);
      message->SetFlags(0, NetFlagGuaranteed);
      ends[0].channel->Send(message, false);
      const int64_t target = ends[1].delivered + 1;
      // At most 10 s of cycles for one message.
      for (uint32_t spins = 0; ends[1].delivered < target; ++spins) {
        if (spins > 10000) {
          stuck = true;
          break;
        }
        ++cycle;
        const bool a = Cycle(ends[0], ends[1].peer->address, cycle);
        const bool b = Cycle(ends[1], ends[0].peer->address, cycle);
        if (!a && !b)
          SleepMs(1);
      }
      if (stuck)
        break;
    }
    if (stuck)
      state.SkipWithError("a message was not delivered within 10 s");
    state.SetItemsProcessed(ends[1].delivered);
    state.SetBytesProcessed(ends[1].delivered * int64_t(size));
    for (End &end : ends) {
      end.channel->Close();
      close(end.peer->fd);
    }
  }
  ExitNetMessagePool();
}
BENCHMARK(BM_ChannelLoopback)->Arg(64)->Arg(512)->Arg(1400)->UseRealTime();

void BM_ENet_ReliableLoopback(benchmark::State &state) {
  const size_t size = size_t(state.range(0));
  enet_initialize();
  ENetAddress address{};
  enet_address_set_host(&address, "127.0.0.1");
  address.port = 0;
  ENetHost *server = enet_host_create(&address, 1, 1, 0, 0);
  ENetHost *client = enet_host_create(nullptr, 1, 1, 0, 0);
  if (!server || !client) {
    state.SkipWithError("no ENet host");
    return;
  }
  enet_socket_get_address(server->socket, &address);
  enet_address_set_host(&address, "127.0.0.1");
  ENetPeer *peer = enet_host_connect(client, &address, 1, 0);
  ENetEvent event;
  bool connected = false;
  for (int i = 0; i < 2000 && !connected; ++i) {
    enet_host_service(server, &event, 1);
    if (enet_host_service(client, &event, 1) > 0 && event.type == ENET_EVENT_TYPE_CONNECT)
      connected = true;
  }
  std::vector<uint8_t> data(size, 0x5A);
  int64_t received = 0;
  for (auto _ : state) {
    enet_peer_send(peer, 0, enet_packet_create(data.data(), size, ENET_PACKET_FLAG_RELIABLE));
    enet_host_flush(client);
    const int64_t target = received + 1;
    for (int spins = 0; received < target && spins < 100000; ++spins) {
      while (enet_host_service(server, &event, 0) > 0) {
        if (event.type == ENET_EVENT_TYPE_RECEIVE) {
          ++received;
          enet_packet_destroy(event.packet);
        }
      }
      enet_host_service(client, &event, 0);
    }
  }
  state.SetItemsProcessed(received);
  state.SetBytesProcessed(received * int64_t(size));
  enet_host_destroy(client);
  enet_host_destroy(server);
  enet_deinitialize();
}
BENCHMARK(BM_ENet_ReliableLoopback)->Arg(64)->Arg(512)->Arg(1400)->UseRealTime();

} // namespace
