// The replay list with 10,000 kept entries, half keyed public variables and half waypoint
// creations, taking one keyed message per iteration (it replaces its earlier entry: a removal
// in the middle of the list and an append at its end), side by side with an
// std::unordered_map that erases and inserts the same key per message, the least work any
// index by key does.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/containers/core_statics.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/server/init_message_list.h"

namespace {

constexpr int32_t Kept = 10000;
constexpr int32_t Keyed = Kept / 2;

struct Fixture {
  std::vector<std::string> names;
  std::vector<Ref<NetworkMessage>> variables;
  std::vector<Ref<NetworkMessage>> waypoints;

  Fixture() {
    InitCoreStatics();
    for (int32_t i = 0; i < Keyed; ++i) {
      names.push_back("var_" + std::to_string(i * 7919 % 100003));
      auto *variable = new NetworkMessagePublicVariable();
      variable->name = RefString(names.back().c_str());
      variables.emplace_back(variable);
      waypoints.emplace_back(new NetworkMessageWaypointCreate());
    }
  }
  // The arrival order of the kept entries: keyed and keyless interleaved.
  void Fill(InitMessageList &list) const {
    for (int32_t i = 0; i < Keyed; ++i) {
      list.Add(NetworkMessagePublicVariable::TypeId, variables[size_t(i)].GetRef());
      list.Add(NetworkMessageWaypointCreate::TypeId, waypoints[size_t(i)].GetRef());
    }
  }
};

const Fixture &Data() {
  static const Fixture fixture;
  return fixture;
}

// The order in which keys arrive again: a stride through all of them.
size_t KeyAt(int64_t iteration) { return size_t(iteration * 2654435761u % uint64_t(Keyed)); }

void BM_AddInitMessage(benchmark::State &state) {
  const Fixture &data = Data();
  InitMessageList list;
  data.Fill(list);
  int64_t i = 0;
  for (auto _ : state) {
    const size_t key = KeyAt(i++);
    benchmark::DoNotOptimize(
        list.Add(NetworkMessagePublicVariable::TypeId, data.variables[key].GetRef()));
  }
  if (list.Size() != Kept)
    state.SkipWithError("the list lost entries");
  state.SetItemsProcessed(state.iterations());
}

void BM_AddInitMessage_StdUnorderedMap(benchmark::State &state) {
  const Fixture &data = Data();
  std::unordered_map<std::string, NetworkMessage *> index;
  for (int32_t i = 0; i < Keyed; ++i)
    index.emplace(data.names[size_t(i)], data.variables[size_t(i)].GetRef());
  int64_t i = 0;
  for (auto _ : state) {
    const size_t key = KeyAt(i++);
    index.erase(data.names[key]);
    benchmark::DoNotOptimize(index.emplace(data.names[key], data.variables[key].GetRef()));
  }
  state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_AddInitMessage);
BENCHMARK(BM_AddInitMessage_StdUnorderedMap);
