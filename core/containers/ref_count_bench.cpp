// AddRef/Release through `Ref` against std::shared_ptr copy and destroy, on one thread and with
// four threads sharing one object (the count's cache line bounces between cores).
#include <memory>

#include <benchmark/benchmark.h>

#include "core/containers/ref_count.h"

namespace {

class Counted : public RefCount {
public:
  int value = 1;
};

struct Plain {
  int value = 1;
};

Ref<Counted> &SharedRef() {
  static Ref<Counted> object(new Counted);
  return object;
}

std::shared_ptr<Plain> &SharedPtr() {
  static std::shared_ptr<Plain> object = std::make_shared<Plain>();
  return object;
}

void BM_Ref_CopyRelease(benchmark::State &state) {
  const Ref<Counted> &source = SharedRef();
  for (auto _ : state) {
    Ref<Counted> copy = source;
    benchmark::DoNotOptimize(copy.GetRef());
  }
}
BENCHMARK(BM_Ref_CopyRelease);
BENCHMARK(BM_Ref_CopyRelease)->Threads(4)->UseRealTime();

void BM_SharedPtr_CopyRelease(benchmark::State &state) {
  const std::shared_ptr<Plain> &source = SharedPtr();
  for (auto _ : state) {
    std::shared_ptr<Plain> copy = source;
    benchmark::DoNotOptimize(copy.get());
  }
}
BENCHMARK(BM_SharedPtr_CopyRelease);
BENCHMARK(BM_SharedPtr_CopyRelease)->Threads(4)->UseRealTime();

} // namespace
