// Object look-up of the client (remote table before local table, through its index) at 1k, 5k
// and 20k records, for ids present and absent, side by side with the same look-up made through
// a std::unordered_map<uint64_t, uint32_t> as the index (id to table and position, then the
// record's link), and with the bare map look-up as the lower bound.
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

// The same client's tables, indexed by an unordered map: value = position * 2 + table (0
// remote, 1 local); a remote record takes the place of a local one of the same id.
void BM_UnorderedMapIndex_GetObject(benchmark::State &state) {
  const int32_t records = int32_t(state.range(0));
  const bool hits = state.range(1) != 0;
  InitGlobalConfig();
  {
    NetworkClientImpl client(nullptr, NetworkClientImpl::NoTransport{});
    std::vector<Ref<ClientInfoObject>> objects;
    std::unordered_map<uint64_t, uint32_t> map;
    for (int32_t i = 0; i < records; ++i) {
      objects.push_back(new ClientInfoObject());
      if (i % 2 == 0) {
        const int32_t at = client.AddRemoteObject(IdOf(i), objects.back().GetRef());
        map[NetworkIdIndex::Key(IdOf(i))] = uint32_t(at) * 2;
      } else {
        const int32_t at = client.AddLocalObject(IdOf(i), objects.back().GetRef());
        map.emplace(NetworkIdIndex::Key(IdOf(i)), uint32_t(at) * 2 + 1);
      }
    }
    const AutoArray<RemoteObjectRecord> &remote = client.GetRemoteObjects();
    const AutoArray<LocalObjectRecord> &local = client.GetLocalObjects();
    const std::vector<NetworkId> probes = ProbeIds(records, hits);
    int32_t k = 0;
    for (auto _ : state) {
      const NetworkId &id = probes[size_t(k)];
      NetworkObject *object = nullptr;
      if (id.creator > 1) {
        auto found = map.find(NetworkIdIndex::Key(id));
        if (found != map.end()) {
          const int32_t at = int32_t(found->second >> 1);
          const LockedObjectLink &link =
              (found->second & 1) == 0 ? remote[at].object : local[at].object;
          object = static_cast<NetworkObject *>(link.GetLink());
        }
      }
      benchmark::DoNotOptimize(object);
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
BENCHMARK(BM_UnorderedMapIndex_GetObject)->ArgsProduct({{1000, 5000, 20000}, {1, 0}});
BENCHMARK(BM_UnorderedMap_Find)->ArgsProduct({{1000, 5000, 20000}, {1, 0}});
