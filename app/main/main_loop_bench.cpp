// Frame pacing of the main loop on the real clock: 500 frames of a World whose step keeps the
// processor busy for 3 ms, beside a plain clock_nanosleep loop of 20 ms periods as the outside
// reference. Reported per run: the mean frame period, the 99th percentile of how late a frame's
// last idle step comes after the frame's planned end (for the reference: of the overshoot of
// each wake-up), and the longest gap between two idle steps.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "app/main/main_loop.h"
#include "core/containers/core_statics.h"
#include "core/log/clock.h"
#include "network/manager/network_manager.h"
#include "world/world.h"

namespace {

constexpr int Frames = 500;

int64_t NowUs() { return TimeMicroseconds(); }

class BusyWorld final : public World {
public:
  void Simulate(float step, bool &draw, bool &draw2) override {
    (void)step, (void)draw, (void)draw2;
    const int64_t end = NowUs() + 3000;
    while (NowUs() < end) {
    }
  }
};

class IdleTimes final : public NetworkManager {
public:
  void OnIdle() override { idles.push_back(NowUs()); }
  std::vector<int64_t> idles;
};

double Percentile99(std::vector<double> values) {
  if (values.empty())
    return 0;
  std::sort(values.begin(), values.end());
  return values[std::min(values.size() - 1, values.size() * 99 / 100)];
}

void BM_FramePacing(benchmark::State &state) {
  InitCoreStatics();
  BusyWorld world;
  IdleTimes idle;
  SetNetworkManager(&idle);
  GWorld = &world;
  FrameStepEnabled = true;
  for (auto _ : state) {
    idle.idles.clear();
    std::vector<double> late;
    const int64_t start = NowUs();
    for (int i = 0; i < Frames; ++i) {
      const int64_t frameStart = NowUs();
      DoFrame();
      const int64_t lastIdle = idle.idles.empty() ? frameStart : idle.idles.back();
      late.push_back(double(lastIdle - (frameStart + 20000)) / 1000.0);
    }
    const int64_t end = NowUs();
    double longestGap = 0;
    for (size_t i = 1; i < idle.idles.size(); ++i)
      longestGap = std::max(longestGap, double(idle.idles[i] - idle.idles[i - 1]) / 1000.0);
    state.counters["mean_period_ms"] = double(end - start) / 1000.0 / Frames;
    state.counters["p99_late_ms"] = Percentile99(late);
    state.counters["max_idle_gap_ms"] = longestGap;
  }
  GWorld = nullptr;
  FrameStepEnabled = false;
  SetNetworkManager(nullptr);
}
BENCHMARK(BM_FramePacing)->Iterations(1)->Unit(benchmark::kMillisecond);

// The reference: absolute 20 ms periods with clock_nanosleep and the same 3 ms of work.
void BM_FramePacing_ClockNanosleepReference(benchmark::State &state) {
  for (auto _ : state) {
    timespec next;
    clock_gettime(CLOCK_MONOTONIC, &next);
    std::vector<double> overshoot;
    const int64_t start = NowUs();
    for (int i = 0; i < Frames; ++i) {
      const int64_t end = NowUs() + 3000;
      while (NowUs() < end) {
      }
      next.tv_nsec += 20000000;
      if (next.tv_nsec >= 1000000000) {
        next.tv_nsec -= 1000000000;
        ++next.tv_sec;
      }
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &next, nullptr);
      timespec now;
      clock_gettime(CLOCK_MONOTONIC, &now);
      overshoot.push_back(double(now.tv_sec - next.tv_sec) * 1000.0 +
                          double(now.tv_nsec - next.tv_nsec) / 1e6);
    }
    state.counters["mean_period_ms"] = double(NowUs() - start) / 1000.0 / Frames;
    state.counters["p99_overshoot_ms"] = Percentile99(overshoot);
  }
}
BENCHMARK(BM_FramePacing_ClockNanosleepReference)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
