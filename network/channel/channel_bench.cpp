// The sent table under the churn of a busy channel, and the protocol's cost per datagram beside
// a loopback socket pair.
//
// The sent table under the churn of a busy channel (insert by rising serial, find, remove of
// acknowledged serials) against std::unordered_map holding the same references.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <ctime>
#include <sys/socket.h>
#include <unistd.h>
#include <unordered_map>
#include <vector>

#include "core/log/clock.h"
#include "core/log/clock_testing.h"
#include "network/channel/channel_harness_support.h"
#include "network/channel/channel_tables.h"
#include "network/channel/net_channel_basic.h"
#include "network/transport/net_message_pool.h"
#include "network/transport/net_peer.h"

namespace {

// Messages enough for the largest window; the message for serial s is the (s % count)-th.
std::vector<Ref<NetMessage>> MakeMessages(uint32_t count) {
  std::vector<Ref<NetMessage>> messages;
  for (uint32_t i = 0; i < count; ++i)
    messages.push_back(Ref<NetMessage>(new NetMessage(64)));
  return messages;
}

NetMessage *MessageFor(std::vector<Ref<NetMessage>> &messages, uint32_t serial) {
  NetMessage *message = messages[serial % messages.size()];
  NetWriteU32(message->GetHeader() + NetHeaderSerialOffset, serial);
  return message;
}

void BM_SentTableChurn(benchmark::State &state) {
  const uint32_t live = uint32_t(state.range(0));
  std::vector<Ref<NetMessage>> messages = MakeMessages(1024);
  NetSentTable table;
  uint32_t serial = 1;
  for (; serial <= live; ++serial)
    table.Insert(MessageFor(messages, serial));
  for (auto _ : state) {
    table.Insert(MessageFor(messages, serial));
    benchmark::DoNotOptimize(table.Find(serial - live / 2));
    table.Remove(serial - live);
    ++serial;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SentTableChurn)->Arg(80)->Arg(200)->Arg(500);

void BM_UnorderedMap_SentTableChurn(benchmark::State &state) {
  const uint32_t live = uint32_t(state.range(0));
  std::vector<Ref<NetMessage>> messages = MakeMessages(1024);
  std::unordered_map<uint32_t, Ref<NetMessage>> table;
  uint32_t serial = 1;
  for (; serial <= live; ++serial)
    table[serial] = MessageFor(messages, serial);
  for (auto _ : state) {
    table[serial] = MessageFor(messages, serial);
    auto found = table.find(serial - live / 2);
    benchmark::DoNotOptimize(found == table.end() ? nullptr : found->second.GetRef());
    table.erase(serial - live);
    ++serial;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnorderedMap_SentTableChurn)->Arg(80)->Arg(200)->Arg(500);

} // namespace

// One datagram of the channel protocol, both ends' work: `PickNext` (null record) and the
// header, the departure and the booking on the sender, then `Receive` through delivery on the
// receiver. Arg 0: the receiver's acknowledgements come back now and then and the sender's
// receive ring is empty. Arg 1024: every datagram is answered by one in the other direction,
// so each header scans the whole 1,024-counter ring for the oldest pending serial. Time is a
// virtual clock moving 1 ms per datagram (a busy channel: 1,000 datagrams a second).
namespace {

int32_t Consume(NetMessage *message, int32_t, uintptr_t) {
  message->ReleaseToPool();
  return NetMessage::NoMoreEvents;
}

// Transmits one datagram of `from` into `to`; false when nothing was picked.
bool Hop(NetChannelBasic *from, NetChannelBasic *to, const sockaddr_in &sender) {
  if (!from->PickNext(nullptr))
    return false;
  from->DatagramLeaving(0);
  NetMessage *message = from->GetInTransmission();
  message->status = message->status == NetMessage::StatusSending ? NetMessage::StatusSent
                                                                 : NetMessage::StatusResent;
  Ref<NetMessage> hold(message);
  from->MessageSent();
  to->Receive(hold->GetHeader(), sender);
  return true;
}

void QueueMessage(NetChannelBasic *channel, uint16_t flags) {
  Ref<NetMessage> message = GetNetMessagePool()->NewMessage(100, channel);
  message->SetDataLength(100);
  message->SetFlags(0, flags);
  channel->Send(message, false);
}

void BM_ChannelPerDatagram(benchmark::State &state) {
  const bool answered = state.range(0) != 0;
  channelharness::StillClock clock;
  IClock *previous = SetClockForTesting(&clock);
  InitNetMessagePool();
  {
    Ref<SilentPeer> peers[2] = {Ref<SilentPeer>(new SilentPeer), Ref<SilentPeer>(new SilentPeer)};
    sockaddr_in addresses[2] = {};
    addresses[0].sin_port = 1;
    addresses[1].sin_port = 2;
    Ref<NetChannelBasic> a(new NetChannelBasic(false));
    Ref<NetChannelBasic> b(new NetChannelBasic(false));
    a->Open(peers[0], addresses[1]);
    b->Open(peers[1], addresses[0]);
    a->SetReceiveCallback(&Consume, 0);
    b->SetReceiveCallback(&Consume, 0);
    int64_t datagrams = 0;
    uint32_t n = 0;
    for (auto _ : state) {
      QueueMessage(a, NetFlagGuaranteed);
      datagrams += Hop(a, b, addresses[0]);
      if (answered) {
        QueueMessage(b, 0);
        datagrams += Hop(b, a, addresses[1]);
      } else if ((n & 31) == 31) {
        while (Hop(b, a, addresses[1]))
          ++datagrams;
      }
      if ((++n & 63) == 0) {
        a->Tick();
        b->Tick();
        while (Hop(a, b, addresses[0]))
          ++datagrams;
      }
      clock.now += 1000;
    }
    state.counters["datagrams"] = double(datagrams);
    state.SetItemsProcessed(datagrams);
    a->Close();
    b->Close();
  }
  ExitNetMessagePool();
  SetClockForTesting(previous);
}
BENCHMARK(BM_ChannelPerDatagram)->Arg(0)->Arg(1024);

// The reference: one 124-byte datagram through a loopback UDP socket pair, sendto and recvfrom.
void BM_LoopbackSendRecvPair(benchmark::State &state) {
  const int sender = socket(AF_INET, SOCK_DGRAM, 0);
  const int receiver = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(receiver, reinterpret_cast<sockaddr *>(&address), sizeof(address));
  socklen_t length = sizeof(address);
  getsockname(receiver, reinterpret_cast<sockaddr *>(&address), &length);
  uint8_t buffer[2048] = {};
  for (auto _ : state) {
    sendto(sender, buffer, 124, 0, reinterpret_cast<sockaddr *>(&address), sizeof(address));
    sockaddr_in from{};
    socklen_t fromLength = sizeof(from);
    benchmark::DoNotOptimize(recvfrom(receiver, buffer, sizeof(buffer), 0,
                                      reinterpret_cast<sockaddr *>(&from), &fromLength));
  }
  state.SetItemsProcessed(state.iterations());
  close(sender);
  close(receiver);
}
BENCHMARK(BM_LoopbackSendRecvPair);

} // namespace
