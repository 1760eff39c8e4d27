// Outside bytes into a voice client: the first byte picks the way in (a peer-to-peer datagram
// from a known peer's address or from elsewhere, a type-7 payload through the server, or the
// data of a control message on the server channel), the rest is the datagram or message. The
// client hosts no sound code; relays go to a recording channel.
#include <cstddef>
#include <cstdint>

#include "network/transport/net_message_pool.h"
#include "network/voice/voice_diagnostics.h"
#include "network/voice/von_client.h"
#include "network/voice/von_test_support.h"

namespace {

struct Setup {
  Setup() {
    InitVoiceDiagnostics();
    InitNetMessagePool();
    host.server = true;
    host.targets[20] = {21, 22};
    host.channels[21] = new vontest::RecordingChannel;
    client = new VoNClient(&host, true);
    client->setOwnId(2);
    client->setPeerChannel(peers.GetRef());
    client->setServerChannel(server.GetRef());
    for (int32_t i = 0; i < 3; ++i) {
      list[i].address = vontest::Address(i == 0   ? "10.0.0.20"
                                         : i == 1 ? "10.0.0.21"
                                                  : "10.0.0.22",
                                         2305);
      list[i].id = 20 + i;
      list[i].channel = 0xC0;
    }
    client->updatePeers(list, 3);
    peers->Deliver(vontest::Special(21, VoiceSpecialProbeAnswer), list[1].address);
    client->setSpeaker(20, speaker.GetRef());
  }

  vontest::FakeHost host;
  Ref<vontest::FakePeerChannel> peers{new vontest::FakePeerChannel};
  Ref<vontest::RecordingChannel> server{new vontest::RecordingChannel};
  Ref<vontest::CountingSpeaker> speaker{new vontest::CountingSpeaker};
  Ref<VoNClient> client;
  VoNTarget list[3];
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static Setup *setup = new Setup;
  if (size < 1 || size > 4096)
    return 0;
  const uint8_t way = data[0] % 4;
  const uint8_t *rest = data + 1;
  const int32_t length = int32_t(size - 1);
  switch (way) {
  case 0:
    setup->client->receivePacket(rest, length, vontest::Address("10.0.0.20", 2305));
    break;
  case 1:
    setup->client->receivePacket(rest, length, vontest::Address("10.9.9.9", 2305));
    break;
  case 2:
    setup->client->receiveControlPacket(20, rest, length, vontest::Address("10.0.0.20", 2305));
    break;
  default: {
    Ref<NetMessage> message = GetNetMessagePool()->NewMessage(uint32_t(length), nullptr);
    message->SetFlags(0, NetFlagVoice);
    message->SetData(rest, uint32_t(length));
    VoNClient::onControlMessage(message.GetRef(), 5, uintptr_t(setup->client.GetRef()));
    setup->client->updatePeers(setup->list, 3); // applies a stored topology
    break;
  }
  }
  setup->client->flushOutgoing();
  setup->peers->Take();
  setup->server->sent.clear();
  setup->host.channels[21]->sent.clear();
  return 0;
}
