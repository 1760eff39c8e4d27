// Support of the channel benchmark and fuzz target: a clock that stands still until the
// harness moves it, and a peer that registers every channel and sends nothing, so that two
// channels can be driven by hand on one thread.
#pragma once

#include <ctime>

#include "core/log/clock.h"
#include "network/transport/net_peer.h"

namespace channelharness {

class StillClock final : public IClock {
public:
  int64_t Now() override { return now; }
  void Sleep(uint32_t ms) override { now += int64_t(ms) * 1000; }
  void LocalTime(int64_t seconds, tm &out) override {
    time_t t = time_t(seconds);
    gmtime_r(&t, &out);
  }
  int64_t now = 1000000000LL * 1000000;
};

class SilentPeer final : public NetPeer {
public:
  SilentPeer() : NetPeer(nullptr) {}
  void GetLocalAddress(sockaddr_in &out) override { out = sockaddr_in{}; }
  bool AddChannel(const sockaddr_in &, NetChannel *) override { return true; }
  void RemoveChannel(NetChannel *) override {}
  Ref<NetChannel> FindChannel(const sockaddr_in &) override { return nullptr; }
  int GetSocket() override { return -1; }
  void Close() override {}
  void OnDatagram(const uint8_t *, const sockaddr_in &) override {}
  int32_t SendDatagram(const uint8_t *, sockaddr_in) override { return 0; }
  void DropAllQueues() override {}
  int32_t InitStatistics(SendConditions *) override { return 24; }
};

} // namespace channelharness
