#include "network/session/net_server.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include "core/log/net_log.h"
#include "network/channel/peer_channel_factory_udp.h"
#include "network/session/net_server_test_support.h"
#include "network/session/session_state.h"
#include "network/transport/net_message_pool.h"
#include "network/transport/net_peer_udp.h"
#include "network/transport/net_pool.h"
#include "settings/command_line.h"
#include "settings/options.h"
#include "testing/recording_log.h"

namespace {

using namespace sessiontest;

constexpr int Clients = 8;
constexpr int Rounds = 12;

// What one test client learnt from the server, written by its peer's thread.
struct ClientState {
  std::atomic<int32_t> status{-1};
  std::atomic<uint32_t> id{0};
  std::atomic<uint32_t> replies{0};
  std::atomic<uint32_t> kicks{0};
};

int32_t OnClientMessage(NetMessage *message, int32_t event, uintptr_t context) {
  ClientState *state = reinterpret_cast<ClientState *>(context);
  if (event == NetMessage::StatusReceived && message->GetDataLength() >= 12) {
    const uint8_t *data = message->GetData();
    const uint32_t magic = Get32(data);
    if (magic == 0xAAA51A7E) {
      state->id.store(Get32(data + 8));
      state->status.store(int32_t(Get32(data + 4)));
      state->replies.fetch_add(1);
    } else if (magic == 0x777814A1) {
      state->kicks.fetch_add(1);
    }
  }
  // The channel writes the answer into the message after this returns: no recycling here.
  return NetMessage::NoMoreEvents;
}

void SendOn(NetChannel *channel, const std::vector<uint8_t> &payload, uint16_t flags) {
  NetMessagePool *pool = GetNetMessagePool();
  Ref<NetMessage> message = pool ? pool->NewMessage(uint32_t(payload.size()), channel) : nullptr;
  if (!message)
    return;
  message->SetDataLength(uint32_t(payload.size()));
  std::memcpy(message->GetData(), payload.data(), payload.size());
  message->SetFlags(0, flags);
  channel->Send(message, true);
}

// One test client: a UDP peer of its own with a channel to the server. Each round it connects
// (proposing ids that sometimes repeat its last one and sometimes replace it), asks for itself
// after a pretended address change and leaves (every other round without saying so).
void RunClient(int index, const sockaddr_in &server, std::atomic<bool> &stop) {
  Ref<PeerChannelFactory> factory = new PeerChannelFactoryUDP;
  Ref<NetPool> pool = new NetPool(factory, nullptr);
  BitMask ports;
  ports.SetBit(int32_t(FreeLoopbackPort()));
  Ref<NetPeer> peer = pool->createPeer(&ports, nullptr);
  if (!peer) {
    ADD_FAILURE() << "client " << index << " got no peer";
    return;
  }
  Ref<NetChannel> channel = pool->createChannel(server, peer);
  if (!channel) {
    ADD_FAILURE() << "client " << index << " got no channel";
    pool->removePeer(peer);
    return;
  }
  ClientState state;
  channel->SetReceiveCallback(OnClientMessage, reinterpret_cast<uintptr_t>(&state));
  for (int round = 0; round < Rounds && !stop.load(); ++round) {
    Request request;
    request.id = uint32_t(1000 * (index + 1) + 20 + 7 * round);
    request.name = "Client" + std::to_string(index);
    const uint32_t before = state.replies.load();
    SendOn(channel, ConnectPayload(request), 0x0801);
    for (int wait = 0; wait < 100 && state.replies.load() == before && !stop.load(); ++wait)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (state.status.load() == 0) {
      SendOn(channel, WordsPayload(0x111044EC, state.id.load()), 0x0801);
      // Game traffic: a split message and a whole one.
      SendOn(channel, std::vector<uint8_t>(40, 0x61), 0x0020);
      SendOn(channel, std::vector<uint8_t>(10, 0x62), 0x0030);
      SendOn(channel, std::vector<uint8_t>(8, 0x63), 0x0000);
      if (round % 2 == 0)
        SendOn(channel, DestroyPayload(), 0x0001);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2 + index % 3));
  }
  // Let the last acknowledgements go before the channel closes.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  pool->removeChannel(channel);
  channel->SetReceiveCallback(nullptr, 0);
  pool->removePeer(peer);
}

struct Counts {
  NetServer *server = nullptr;
  std::atomic<uint32_t> created{0};
  std::atomic<uint32_t> deleted{0};
  std::atomic<uint32_t> messages{0};
  std::atomic<uint32_t> reports{0};
  // The last id each client was given, so that the main thread works on live players.
  std::atomic<uint32_t> last[Clients] = {};
};

void Created(uint32_t id, bool, bool, const char *, const char *, uint32_t, void *context) {
  Counts *counts = static_cast<Counts *>(context);
  counts->created.fetch_add(1);
  const uint32_t client = id / 1000 - 1;
  if (client < uint32_t(Clients))
    counts->last[client].store(id);
}

void Deleted(uint32_t, void *context) { static_cast<Counts *>(context)->deleted.fetch_add(1); }

// Each whole message is answered at once from within the callback.
void Arrived(uint32_t id, const uint8_t *data, uint32_t size, void *context) {
  Counts *counts = static_cast<Counts *>(context);
  counts->messages.fetch_add(1);
  uint32_t messageId = 0;
  counts->server->SendMsg(id, data, int32_t(size), messageId, NetServer::SendReport);
}

void Reported(uint32_t, bool, void *context) {
  static_cast<Counts *>(context)->reports.fetch_add(1);
}

// Eight clients connect, query, send game messages and leave while the main thread kicks, asks
// for connection figures, collects players and messages (answering each), sends to all and
// collects send reports; then the server goes while their traffic still arrives. No
// deadlock (every loop is bounded), no race, nothing left behind.
TEST(NetServerConcurrency, ClientsComeAndGoWhileTheMainThreadKicksAndCollects) {
  testkit::RecordingLog log;
  SetNetLogEnabled(false);
  const bool ownPool = GetNetMessagePool() == nullptr;
  if (ownPool)
    InitNetMessagePool();
  const uint16_t port = FreeLoopbackPort();
  char line[96];
  std::snprintf(line, sizeof line, "-port=%u -pid=server.pid -ip=127.0.0.1", unsigned(port));
  InitStartupOptions();
  ForEachArgument(line, &ParseOptionsPass3);
  NetServer *server = new NetServer;
  ASSERT_EQ(server->GetPort(), port);
  NetVersionRecord version;
  version.actualVersion = 159;
  version.requiredVersion = 159;
  std::strcpy(version.mods, "base");
  ASSERT_TRUE(server->Init(RefString("Stress"), RefString(""), 0, port, 0, 0, version, false,
                           ApplicationKey));
  const sockaddr_in address = Loopback(port);

  std::atomic<bool> stop{false};
  std::vector<std::thread> clients;
  for (int i = 0; i < Clients; ++i)
    clients.emplace_back(RunClient, i, std::cref(address), std::ref(stop));

  Counts counts;
  counts.server = server;
  uint32_t seed = 12345;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  for (int step = 0; step < 3000 && std::chrono::steady_clock::now() < end; ++step) {
    seed = seed * 1103515245u + 12345u;
    const int client = int((seed >> 16) % Clients);
    const uint32_t id = counts.last[client].load();
    switch (step % 5) {
    case 0:
      if ((seed >> 4) % 4 == 0)
        server->KickOff(id, 2, "stress");
      break;
    case 1: {
      int32_t latency = 0;
      int32_t bandwidth = 0;
      server->GetConnectionInfo(id, latency, bandwidth);
      server->GetPlayerChannel(id);
      break;
    }
    case 2: {
      server->ProcessUserMessages(Arrived, &counts);
      break;
    }
    case 3: {
      const uint8_t all[] = {'a', 'l', 'l'};
      uint32_t messageId = 0;
      server->SendMsg(0, all, 3, messageId, NetServer::SendGuaranteed);
      server->ProcessSendComplete(Reported, &counts);
      uint32_t queue[4] = {};
      server->GetSendQueueInfo(id, queue[0], queue[1], queue[2], queue[3]);
      server->GetStatistics(id);
      server->GetLastArrivalAge(id);
      break;
    }
    default:
      server->ProcessPlayers(Created, Deleted, &counts);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The server goes while the clients may still be talking to it.
  delete server;
  stop.store(true);
  for (std::thread &client : clients)
    client.join();
  ShutdownSessionLayer();
  InitStartupOptions();
  if (ownPool)
    ExitNetMessagePool();
  EXPECT_GT(counts.created.load(), 0u);
  EXPECT_GT(counts.deleted.load(), 0u);
  EXPECT_GT(counts.messages.load(), 0u);
  CurrentServerUse after;
  EXPECT_EQ(after.Get(), nullptr);
}

} // namespace
