// Feeds arbitrary datagrams to an open channel, as the peer thread hands over what passed its
// length and checksum checks, with transmission passes and periodic work between them. Input:
// records {uint16 little-endian size, that many bytes}; each record becomes one datagram whose
// length field is set to its size (24 to 2047 bytes). Every operation must stay within its
// bounds: the waiting messages and the received set's span are checked after each datagram.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ctime>

#include "core/containers/core_statics.h"
#include "core/log/clock.h"
#include "core/log/clock_testing.h"
#include "network/channel/channel_harness_support.h"
#include "network/channel/net_channel_basic.h"
#include "network/transport/net_message_pool.h"
#include "network/transport/net_peer.h"

namespace {

int32_t Drop(NetMessage *message, int32_t, uintptr_t) {
  message->ReleaseToPool();
  return NetMessage::NoMoreEvents;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static channelharness::StillClock clock;
  static bool initialised = [] {
    InitCoreStatics();
    InitNetMessagePool();
    SetClockForTesting(&clock);
    return true;
  }();
  (void)initialised;
  Ref<SilentPeer> peer(new SilentPeer);
  Ref<NetChannelBasic> channel(new NetChannelBasic(false));
  sockaddr_in distant{};
  channel->Open(peer, distant);
  channel->SetReceiveCallback(&Drop, 0);
  uint8_t datagram[2048];
  size_t at = 0;
  while (at + 2 <= size) {
    size_t length = size_t(data[at]) | (size_t(data[at + 1]) << 8);
    at += 2;
    if (length > size - at)
      length = size - at;
    const size_t used = length;
    if (length < 24)
      length = 24;
    if (length > 2047)
      length = 2047;
    memset(datagram, 0, sizeof(datagram));
    memcpy(datagram, data + at, used < length ? used : length);
    datagram[0] = uint8_t(length);
    datagram[1] = uint8_t(length >> 8);
    at += used;
    channel->Receive(datagram, distant);
    const NetChannelBasic::ReceiveSnapshot state = channel->SnapshotReceiveState();
    if (state.waiting > ChannelMaxWaiting ||
        int64_t(state.receivedEnd) - state.receivedFirst > int64_t(1 << 24) * 2)
      __builtin_trap();
    SendConditions conditions;
    channel->AddQueueCounts(conditions);
    int64_t previous = 0;
    for (int k = 0; k < 3 && channel->PickNext(&conditions); ++k) {
      previous = channel->DatagramLeaving(previous);
      channel->GetInTransmission()->status = NetMessage::StatusSent;
      channel->MessageSent();
    }
    clock.now += 20000;
    channel->Tick();
  }
  channel->Close();
  return 0;
}
