// The time-budget question against the raw clock read it is built on.
#include <benchmark/benchmark.h>

#include <ctime>

#include "script/base/eval_interrupt.h"

namespace {

void BM_EvalTimeInterrupt_ShouldInterrupt(benchmark::State &state) {
  EvalTimeInterrupt interrupt(1e9f);
  for (auto _ : state)
    benchmark::DoNotOptimize(interrupt.ShouldInterrupt());
}
BENCHMARK(BM_EvalTimeInterrupt_ShouldInterrupt);

// Reference: one clock_gettime(CLOCK_REALTIME) read.
void BM_ClockGettime_Realtime(benchmark::State &state) {
  for (auto _ : state) {
    timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    benchmark::DoNotOptimize(now);
  }
}
BENCHMARK(BM_ClockGettime_Realtime);

} // namespace
