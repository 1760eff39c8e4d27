// Support of the channel benchmark and fuzz target: a clock that stands still until the
// harness moves it; with the silent peer, two channels can be driven by hand on one thread.
#pragma once

#include <ctime>

#include "core/log/clock.h"
#include "network/transport/silent_peer.h"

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

} // namespace channelharness
