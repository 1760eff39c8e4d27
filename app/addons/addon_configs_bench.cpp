// Ordering 1,000 addon configurations with 4,000 requirements (a generated acyclic graph, 10 %
// preloaded) by the round rule of the addon loading, side by side with a Kahn topological sort
// of the same graph; the ratio of the two is what is reported. The round rule itself is fixed.
#include <cstdint>
#include <queue>
#include <random>
#include <vector>

#include <benchmark/benchmark.h>

#include "app/addons/addon_configs.h"
#include "config/config_statics.h"
#include "config/param_file.h"
#include "core/containers/core_statics.h"

namespace {

constexpr int32_t AddonCount = 1000;
constexpr int32_t RequirementCount = 4000;

struct Graph {
  std::vector<ParamFile *> configs;
  std::vector<bool> preload;
  // requirements[a] lists addons of smaller index: the graph is acyclic.
  std::vector<std::vector<int32_t>> requirements;
};

const Graph &GetGraph() {
  static const Graph graph = [] {
    InitCoreStatics();
    InitConfigStatics();
    Graph made;
    std::mt19937 random(27);
    for (int32_t i = 0; i < AddonCount; ++i) {
      made.configs.push_back(new ParamFile());
      made.preload.push_back(random() % 10 == 0);
    }
    made.requirements.resize(AddonCount);
    for (int32_t r = 0; r < RequirementCount; ++r) {
      const int32_t from = 1 + int32_t(random() % (AddonCount - 1));
      made.requirements[from].push_back(int32_t(random() % uint32_t(from)));
    }
    return made;
  }();
  return graph;
}

void BuildWork(const Graph &graph, AutoArray<AddonRecord> &work) {
  work.Clear();
  for (int32_t i = 0; i < AddonCount; ++i) {
    AddonRecord &record = work[work.Append()];
    record.preload = graph.preload[i];
    record.configuration = graph.configs[i];
    for (int32_t required : graph.requirements[i])
      record.waitsFor.Add(graph.configs[required]);
  }
}

void BM_MergeAddonConfigs_Order(benchmark::State &state) {
  const Graph &graph = GetGraph();
  for (auto _ : state) {
    state.PauseTiming();
    AutoArray<AddonRecord> work;
    BuildWork(graph, work);
    AutoArray<ParamFile *> order;
    state.ResumeTiming();
    const bool ordered = OrderAddonRecords(work, order);
    benchmark::DoNotOptimize(ordered);
    if (!ordered || order.Size() != AddonCount)
      state.SkipWithError("the graph did not order");
  }
}
BENCHMARK(BM_MergeAddonConfigs_Order)->Unit(benchmark::kMillisecond);

// The yardstick: Kahn's algorithm over the same graph (preloaded addons not preferred).
void BM_MergeAddonConfigs_OrderKahnReference(benchmark::State &state) {
  const Graph &graph = GetGraph();
  for (auto _ : state) {
    std::vector<int32_t> waiting(AddonCount, 0);
    std::vector<std::vector<int32_t>> dependants(AddonCount);
    for (int32_t i = 0; i < AddonCount; ++i)
      for (int32_t required : graph.requirements[i]) {
        ++waiting[i];
        dependants[required].push_back(i);
      }
    std::queue<int32_t> ready;
    for (int32_t i = 0; i < AddonCount; ++i)
      if (waiting[i] == 0)
        ready.push(i);
    std::vector<ParamFile *> order;
    while (!ready.empty()) {
      const int32_t next = ready.front();
      ready.pop();
      order.push_back(graph.configs[next]);
      for (int32_t dependant : dependants[next])
        if (--waiting[dependant] == 0)
          ready.push(dependant);
    }
    benchmark::DoNotOptimize(order.data());
  }
}
BENCHMARK(BM_MergeAddonConfigs_OrderKahnReference)->Unit(benchmark::kMillisecond);

} // namespace
