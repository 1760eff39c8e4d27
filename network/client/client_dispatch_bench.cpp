// Messages per second through the client's dispatcher (a mix of session, voice and routed
// messages, decoded already, with the server's formats received), side by side with one round
// trip of a small datagram between two UDP sockets on the loopback address.
#include <cstdint>
#include <cstring>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#include <benchmark/benchmark.h>

#include "network/client/network_client.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/messages/catalogue/message_catalogue.h"
#include "network/messages/network_message_registry.h"
#include "network/messages/network_string_tables.h"
#include "network/payload/session_messages.h"
#include "settings/global_config.h"

namespace {

class BenchClient : public NetworkClientImpl {
public:
  BenchClient() : NetworkClientImpl(nullptr, NoTransport{}) {
    _serverState = NGSPlaying;
    _clientState = NCSGameLoaded;
    _roles.Resize(16);
  }
};

// Every format from 4 up, as the server sends them when the player has connected.
void GiveAllFormats(NetworkClientImpl &client) {
  for (int32_t type = 4; type <= NetworkClientImpl::MaxMessageType; ++type) {
    Ref<NetworkMessage> message = CreateNetworkMessage(NetworkMessageMsgFormat::TypeId);
    static_cast<NetworkMessageMsgFormat &>(*message).index = type;
    NetworkMessageContext context(message.GetRef(), &client, true);
    MessageFormats[type]->TransferMsg(context);
    client.OnMsgFormat(message.GetRef());
  }
}

struct Received {
  int32_t type;
  Ref<NetworkMessage> message;
};

std::vector<Received> MessageMix() {
  std::vector<Received> mix;
  auto add = [&](int32_t type) -> NetworkMessage & {
    Ref<NetworkMessage> message = CreateNetworkMessage(type);
    NetworkComponent::SetOwnFormatDefaults(message.GetRef(), type);
    mix.push_back({type, message});
    return *message;
  };
  static_cast<NetworkMessageServerTime &>(add(NetworkMessageServerTime::TypeId)).time = 1000;
  static_cast<NetworkMessagePlayerRoleUpdate &>(add(NetworkMessagePlayerRoleUpdate::TypeId)).index =
      3;
  static_cast<NetworkMessageConnectVoiceDirect &>(add(NetworkMessageConnectVoiceDirect::TypeId))
      .dpnid = 9;
  add(NetworkMessageChat::TypeId);
  static_cast<NetworkMessageServerTimeout &>(add(NetworkMessageServerTimeout::TypeId)).timeout = 5;
  add(NetworkMessageMissionStats::TypeId);
  add(67); // an object update: routed to the replication part
  add(NetworkMessagePlayerClientState::TypeId);
  return mix;
}

void BM_NetworkClient_Dispatch(benchmark::State &state) {
  InitGlobalConfig();
  InitNetworkStringTables();
  InitNetworkManagerStatics();
  InstallMessageCatalogue(GetMessageCatalogue());
  RegisterMessageFormats();
  {
    BenchClient client;
    GiveAllFormats(client);
    const std::vector<Received> mix = MessageMix();
    // One pass before timing: the messages are handled, not dropped.
    for (const Received &next : mix)
      client.OnMessage(ServerPlayerId, next.message.GetRef(), next.type);
    if (client.GetServerTime() != 1000 || client.GetServerTimeout() != 5)
      state.SkipWithError("messages were not handled");
    size_t k = 0;
    for (auto _ : state) {
      const Received &next = mix[k];
      client.OnMessage(ServerPlayerId, next.message.GetRef(), next.type);
      k = k + 1 == mix.size() ? 0 : k + 1;
    }
  }
  ClearMessageFormats();
  ExitNetworkManagerStatics();
  InstallMessageCatalogue(nullptr);
  ExitGlobalConfig();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NetworkClient_Dispatch);

int LoopbackSocket(sockaddr_in &address) {
  const int fd = socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  address = sockaddr_in{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
    return -1;
  return fd;
}

// The reference: a 32-byte datagram from one loopback socket to the other and back.
void BM_LoopbackUdp_RoundTrip(benchmark::State &state) {
  sockaddr_in first{}, second{};
  const int a = LoopbackSocket(first);
  const int b = LoopbackSocket(second);
  if (a < 0 || b < 0) {
    state.SkipWithError("no loopback sockets");
    return;
  }
  uint8_t datagram[32] = {};
  uint8_t buffer[64];
  for (auto _ : state) {
    sendto(a, datagram, sizeof datagram, 0, reinterpret_cast<const sockaddr *>(&second),
           sizeof second);
    benchmark::DoNotOptimize(recv(b, buffer, sizeof buffer, 0));
    sendto(b, datagram, sizeof datagram, 0, reinterpret_cast<const sockaddr *>(&first),
           sizeof first);
    benchmark::DoNotOptimize(recv(a, buffer, sizeof buffer, 0));
  }
  close(a);
  close(b);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LoopbackUdp_RoundTrip);

} // namespace
