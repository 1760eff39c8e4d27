// The voice server and the server's own voice client in one process, joined by the loopback
// pair, with two remote players (each an in-process channel pair to the server and a UDP socket
// on 127.0.0.1): one player sends control messages and relayed voice through the server, the
// other sends voice datagrams to the client's peer-to-peer channel, the sound code queues voice,
// and the main thread changes replication sets, recomputes the topology and updates the peers.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "network/channel/direct_channel.h"
#include "network/session/session_state.h"
#include "network/transport/net_message_pool.h"
#include "network/transport/net_peer_to_peer.h"
#include "network/voice/voice_diagnostics.h"
#include "network/voice/voice_server.h"
#include "network/voice/voice_system.h"
#include "network/voice/von_client.h"
#include "network/voice/von_test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int32_t PlayerA = 20;
constexpr int32_t PlayerB = 21;
constexpr int Rounds = 200;

// Players from 8 on reach the server through their own in-process channel pair; 2 to 7 through
// the voice system's loopback.
class LoopServer final : public VoNServer {
public:
  using VoNServer::VoNServer;
  Ref<NetChannel> getPlayerChannel(int32_t id) override {
    if (id <= 7)
      return getSystem() ? Ref<NetChannel>(getSystem()->getServerLoopback()) : nullptr;
    std::lock_guard<std::mutex> lock(_lock);
    auto found = serverEnds.find(id);
    return found == serverEnds.end() ? Ref<NetChannel>() : Ref<NetChannel>(found->second);
  }
  void Add(int32_t id, DirectChannel *serverEnd) {
    {
      std::lock_guard<std::mutex> lock(_lock);
      serverEnds[id] = serverEnd;
    }
    attachPlayer(id);
  }
  void Clear() {
    std::lock_guard<std::mutex> lock(_lock);
    serverEnds.clear();
  }

private:
  std::mutex _lock;
  std::map<int32_t, Ref<DirectChannel>> serverEnds;
};

int32_t CountMessage(NetMessage *, int32_t, uintptr_t counter) {
  reinterpret_cast<std::atomic<int32_t> *>(counter)->fetch_add(1);
  return NetMessage::NoMoreEvents;
}

// A remote player: its end of the channel pair (counting what the server sends it) and its
// voice socket.
struct RemotePlayer {
  RemotePlayer(int32_t playerId, LoopServer *server) : id(playerId) {
    mine = new DirectChannel;
    theirs = new DirectChannel;
    mine->Connect(theirs);
    theirs->Connect(mine);
    FlagCallback entry;
    entry.mask = NetFlagVoice;
    entry.value = NetFlagVoice;
    entry.callback = &CountMessage;
    entry.context = reinterpret_cast<uintptr_t>(&controls);
    mine->AddFlagCallback(entry);
    server->Add(id, theirs);
    socket = ::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
    address = vontest::Address("127.0.0.1", 0);
    bind(socket, reinterpret_cast<sockaddr *>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(socket, reinterpret_cast<sockaddr *>(&address), &length);
  }
  ~RemotePlayer() {
    mine->Close();
    close(socket);
  }

  void SendControl(uint8_t type, const Bytes &payload) {
    uint32_t size = VoiceControlHeaderSize + uint32_t(payload.size());
    Ref<NetMessage> message = GetNetMessagePool()->NewMessage(size, mine);
    message->SetFlags(0xFFFF, NetFlagGuaranteed | NetFlagVoice);
    message->SetDataLength(size);
    WriteVoiceControl(message->GetData(), size, id, type, payload.data(), uint16_t(payload.size()));
    message->Send(true);
  }
  void SendDatagram(const Bytes &data, const sockaddr_in &to) {
    sendto(socket, data.data(), data.size(), 0, reinterpret_cast<const sockaddr *>(&to),
           sizeof(to));
  }
  // Datagrams waiting on the socket, read within `ms`.
  int32_t Drain(int ms) {
    int32_t count = 0;
    uint8_t buffer[2048];
    pollfd entry{socket, POLLIN, 0};
    while (poll(&entry, 1, ms) > 0 && recv(socket, buffer, sizeof(buffer), 0) > 0)
      ++count;
    return count;
  }

  int32_t id;
  Ref<DirectChannel> mine;
  Ref<DirectChannel> theirs;
  std::atomic<int32_t> controls{0};
  int socket = -1;
  sockaddr_in address{};
};

TEST(VoNRelayConcurrency, ServerAndClientInOneProcessWithThreeSendingThreads) {
  bool ownPool = false;
  if (!GetNetMessagePool()) {
    InitNetMessagePool();
    ownPool = true;
  }
  InitVoiceDiagnostics();
  VoNClient::resetKeepAliveThrottle();
  {
    Ref<VoNSystemRetranslate> system = new VoNSystemRetranslate;
    SetSessionVoiceSystem(system);
    Ref<LoopServer> server = new LoopServer(system);
    system->setServer(server);
    Ref<VoNClient> client = new VoNClient(system, true);
    Ref<PcPeerToPeerChannel> channel = new PcPeerToPeerChannel;
    ASSERT_TRUE(channel->InitOn(0, htonl(INADDR_LOOPBACK)));
    const sockaddr_in relay = vontest::Address("127.0.0.1", uint16_t(channel->GetPort()));
    client->setPeerChannel(channel);
    system->setClient(client);
    system->connectLocal();
    ASSERT_TRUE(client->getServerChannel());

    {
      RemotePlayer a(PlayerA, server);
      RemotePlayer b(PlayerB, server);
      const int32_t toB[] = {PlayerB};
      const int32_t toA[] = {PlayerA};
      server->setTargets(PlayerA, toB, 1);
      server->setTargets(PlayerB, toA, 1);
      VoNTarget peers[2];
      peers[0].address = a.address;
      peers[0].id = PlayerA;
      peers[0].channel = 0xC0;
      peers[1].address = b.address;
      peers[1].id = PlayerB;
      peers[1].channel = 0xC0;
      client->updatePeers(peers, 2);
      client->setPeerConnect(PlayerA, 1);
      a.SendDatagram(vontest::Special(PlayerA, VoiceSpecialProbeAnswer), relay);
      b.SendDatagram(vontest::Special(PlayerB, VoiceSpecialProbeAnswer), relay);
      for (int i = 0; i < 500; ++i) {
        VoNPeer pa, pb;
        if (client->findPeer(PlayerA, pa) && client->findPeer(PlayerB, pb) && pa.direct &&
            pb.direct)
          break;
        usleep(1000);
      }

      std::thread controlSender([&] {
        const Bytes relayed = vontest::VoicePacket(PlayerA, 0x40, 20, {{PlayerB, 0xC1}});
        for (int i = 0; i < Rounds; ++i) {
          a.SendControl(VoiceControlInfo, {uint8_t(i), 1, 2});
          a.SendControl(VoiceControlPeerReport, vontest::Ints({1, 2}));
          a.SendControl(VoiceControlPacket, relayed);
          a.SendControl(VoiceControlLinkLost, vontest::Ints({PlayerB, PlayerA}));
        }
      });
      std::thread voiceSender([&] {
        const Bytes packet = vontest::VoicePacket(PlayerB, 0x80, 30, {{PlayerA, 0xC2}});
        for (int i = 0; i < Rounds; ++i) {
          b.SendDatagram(packet, relay);
          if (i % 50 == 0)
            b.SendDatagram(vontest::Special(PlayerB, VoiceSpecialKeepAlive), relay);
          if (i % 20 == 0)
            usleep(1000);
        }
      });
      std::thread soundCode([&] {
        Bytes packet = vontest::VoicePacket(2, 0x40, 16);
        packet.pop_back();
        std::vector<VoNTarget> targets(peers, peers + 2);
        for (int i = 0; i < Rounds; ++i) {
          client->queueVoice(packet.data(), int32_t(packet.size()), 17, targets.data(), 2, false);
          if (i % 20 == 0)
            usleep(1000);
        }
      });
      for (int i = 0; i < Rounds; ++i) {
        server->setTargets(PlayerA, i % 2 ? toB : nullptr, i % 2);
        server->updateTopology();
        client->updatePeers(peers, 2);
        RefString info = client->targetInfo(PlayerA);
        EXPECT_NE(info.GetLength(), 0);
        if (i % 20 == 0)
          usleep(1000);
      }
      controlSender.join();
      voiceSender.join();
      soundCode.join();
      server->setTargets(PlayerA, toB, 1);

      // Both players got voice through the relay, and B got A's link notices and information.
      int32_t atA = a.Drain(100);
      int32_t atB = b.Drain(100);
      EXPECT_GT(atA, 0);
      EXPECT_GT(atB, 0);
      EXPECT_GT(b.controls.load(), 0);
      client->setPeerChannel(nullptr);
      server->removePlayer(PlayerA);
      server->removePlayer(PlayerB);
      server->Clear();
    }
    channel = nullptr;
    system->setClient(nullptr);
    system->setServer(nullptr);
    SetSessionVoiceSystem(nullptr);
  }
  ExitVoiceDiagnostics();
  if (ownPool)
    ExitNetMessagePool();
}

} // namespace
