// Object look-up of the client (remote table, then local table, through their indexes) at 1k,
// 5k and 20k records, for ids present and absent, side by side with one look-up in a
// std::unordered_map<uint64_t, uint32_t> holding the same ids.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "network/client/network_client.h"
#include "settings/global_config.h"

namespace {

constexpr int32_t Probes = 4096;

NetworkId IdOf(int32_t i) { return NetworkId{3 + i % 5, 17 + i * 3}; }

// Ids to look up: present ones spread over both tables, or absent ones.
std::vector<NetworkId> ProbeIds(int32_t records, bool hits) {
  std::vector<NetworkId> ids;
  uint32_t state = 12345;
  for (int32_t i = 0; i < Probes; ++i) {
    state = state * 1664525u + 1013904223u;
    const int32_t pick = int32_t(state % uint32_t(records));
    NetworkId id = IdOf(pick);
    if (!hits)
      id.id += 1;
    ids.push_back(id);
  }
  return ids;
}

void BM_NetworkClient_GetObject(benchmark::State &state) {
  const int32_t records = int32_t(state.range(0));
  const bool hits = state.range(1) != 0;
  InitGlobalConfig();
  {
    NetworkClientImpl client(nullptr, NetworkClientImpl::NoTransport{});
    std::vector<Ref<ClientInfoObject>> objects;
    for (int32_t i = 0; i < records; ++i) {
      objects.push_back(new ClientInfoObject());
      // Half of the records remote, half local.
      if (i % 2 == 0)
        client.AddRemoteObject(IdOf(i), objects.back().GetRef());
      else
        client.AddLocalObject(IdOf(i), objects.back().GetRef());
    }
    const std::vector<NetworkId> probes = ProbeIds(records, hits);
    int32_t k = 0;
    for (auto _ : state) {
      benchmark::DoNotOptimize(client.GetObject(probes[size_t(k)]));
      k = (k + 1) & (Probes - 1);
    }
  }
  ExitGlobalConfig();
  state.SetItemsProcessed(state.iterations());
}

void BM_UnorderedMap_Find(benchmark::State &state) {
  const int32_t records = int32_t(state.range(0));
  const bool hits = state.range(1) != 0;
  std::unordered_map<uint64_t, uint32_t> map;
  for (int32_t i = 0; i < records; ++i)
    map.emplace(NetworkIdIndex::Key(IdOf(i)), uint32_t(i));
  const std::vector<NetworkId> probes = ProbeIds(records, hits);
  int32_t k = 0;
  for (auto _ : state) {
    auto found = map.find(NetworkIdIndex::Key(probes[size_t(k)]));
    benchmark::DoNotOptimize(found == map.end() ? 0u : found->second);
    k = (k + 1) & (Probes - 1);
  }
  state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_NetworkClient_GetObject)->ArgsProduct({{1000, 5000, 20000}, {1, 0}});
BENCHMARK(BM_UnorderedMap_Find)->ArgsProduct({{1000, 5000, 20000}, {1, 0}});
