// The voice server's topology step for 32 to 256 players with random symmetric links (every
// player reports its peers), the type-6 messages built and handed to the channels included; the
// step must stay far inside the 20 ms frame (target 2 ms at 256). Beside it the clique search
// alone, and the same search done literally (twin classes by comparing rows with every class,
// each candidate checked against every member) as the reference.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <map>
#include <random>
#include <vector>

#include "network/transport/net_message_pool.h"
#include "network/transport/test_channel.h"
#include "network/voice/voice_server.h"
#include "network/voice/voice_system.h"
#include "network/voice/voice_topology.h"
#include "network/voice/voice_wire.h"
#include "network/voice/von_test_support.h"

namespace {

void InitOnce() {
  static bool done = [] {
    InitNetMessagePool();
    return true;
  }();
  (void)done;
}

// Takes every message and drops it.
class DroppingChannel final : public transporttest::NeutralChannel {
public:
  bool Send(NetMessage *message, bool) override {
    message->ReleaseToPool();
    return true;
  }
};

class BenchServer final : public VoNServer {
public:
  using VoNServer::VoNServer;
  Ref<NetChannel> getPlayerChannel(int32_t id) override {
    auto found = channels.find(id);
    return found == channels.end() ? Ref<NetChannel>() : found->second;
  }
  std::map<int32_t, Ref<NetChannel>> channels;
};

// Symmetric links between players 100.. with the given density, fixed seed.
std::vector<std::vector<int32_t>> RandomPeers(int32_t players, double density) {
  std::mt19937 random(uint32_t(players) * 7919u);
  std::uniform_real_distribution<double> coin(0, 1);
  std::vector<std::vector<int32_t>> peers(static_cast<size_t>(players));
  for (int32_t i = 0; i < players; ++i) {
    for (int32_t j = i + 1; j < players; ++j) {
      if (coin(random) < density) {
        peers[size_t(i)].push_back(100 + j);
        peers[size_t(j)].push_back(100 + i);
      }
    }
  }
  return peers;
}

void BM_VoNServer_UpdateTopology(benchmark::State &state) {
  InitOnce();
  const int32_t players = int32_t(state.range(0));
  Ref<VoNSystemRetranslate> system = new VoNSystemRetranslate;
  SetSessionVoiceSystem(system);
  Ref<BenchServer> server = new BenchServer(system);
  system->setServer(server);
  std::vector<int32_t> ids;
  Ref<NetChannel> drop = new DroppingChannel;
  for (int32_t i = 0; i < players; ++i) {
    ids.push_back(100 + i);
    server->channels[100 + i] = drop;
    server->attachPlayer(100 + i);
    server->setTargets(100 + i, nullptr, 0);
  }
  server->channels[2] = drop;
  server->setTargets(2, ids.data(), int32_t(ids.size()));
  const std::vector<std::vector<int32_t>> peers = RandomPeers(players, 0.5);
  for (int32_t i = 0; i < players; ++i) {
    std::vector<int32_t> values{int32_t(peers[size_t(i)].size())};
    values.insert(values.end(), peers[size_t(i)].begin(), peers[size_t(i)].end());
    Ref<NetMessage> report =
        vontest::ControlMessage(100 + i, VoiceControlPeerReport, vontest::Ints(values));
    report->SetChannel(drop);
    VoNServer::onControlMessage(report, NetMessage::StatusReceived,
                                reinterpret_cast<uintptr_t>(server.GetRef()));
  }
  for (auto _ : state) {
    server->setDirty();
    server->updateTopology();
  }
  AutoArray<int32_t> list;
  AutoArray<AutoArray<int32_t>> cliques;
  server->getTopology(list, cliques);
  state.counters["cliques"] = double(cliques.Size());
  system->setServer(nullptr);
  SetSessionVoiceSystem(nullptr);
}
BENCHMARK(BM_VoNServer_UpdateTopology)
    ->RangeMultiplier(2)
    ->Range(32, 256)
    ->Unit(benchmark::kMicrosecond);

std::vector<uint8_t> MutualMatrix(int32_t players) {
  const int32_t n = players + 1; // the server's own player last, linked to everybody
  const std::vector<std::vector<int32_t>> peers = RandomPeers(players, 0.5);
  std::vector<uint8_t> s(size_t(n * n), 0);
  for (int32_t i = 0; i < players; ++i) {
    for (int32_t peer : peers[size_t(i)])
      s[size_t(i * n + (peer - 100))] = 1;
  }
  for (int32_t i = 0; i < n; ++i) {
    s[size_t(i * n + i)] = 1;
    s[size_t(i * n + players)] = 1;
    s[size_t(players * n + i)] = 1;
  }
  return s;
}

void BM_VoiceTopology_FindCliques(benchmark::State &state) {
  const int32_t players = int32_t(state.range(0));
  const std::vector<uint8_t> s = MutualMatrix(players);
  VoiceCliques cliques;
  for (auto _ : state) {
    FindVoiceCliques(s.data(), players + 1, cliques);
    benchmark::DoNotOptimize(cliques.members.Data());
  }
}
BENCHMARK(BM_VoiceTopology_FindCliques)
    ->RangeMultiplier(2)
    ->Range(32, 256)
    ->Unit(benchmark::kMicrosecond);

// The literal search: rows compared with every class, candidates with every member.
size_t LiteralCliques(const std::vector<uint8_t> &s, int32_t n) {
  std::vector<int32_t> representative;
  std::vector<int32_t> classOf(static_cast<size_t>(n));
  for (int32_t v = 0; v < n; ++v) {
    int32_t found = -1;
    for (size_t c = 0; c < representative.size() && found < 0; ++c) {
      if (std::equal(s.begin() + representative[c] * n, s.begin() + (representative[c] + 1) * n,
                     s.begin() + v * n))
        found = int32_t(c);
    }
    if (found < 0) {
      found = int32_t(representative.size());
      representative.push_back(v);
    }
    classOf[size_t(v)] = found;
  }
  const int32_t c = int32_t(representative.size());
  std::vector<std::vector<int32_t>> reduced;
  for (int32_t q = 0; q < c; ++q) {
    std::vector<int32_t> clique{q};
    for (int32_t i = 0; i < c; ++i) {
      if (i == q)
        continue;
      bool all = true;
      for (int32_t m : clique)
        all = all && s[size_t(representative[i] * n + representative[m])] != 0;
      if (all)
        clique.push_back(i);
    }
    std::sort(clique.begin(), clique.end());
    if (std::find(reduced.begin(), reduced.end(), clique) == reduced.end())
      reduced.push_back(clique);
  }
  size_t members = 0;
  for (const std::vector<int32_t> &clique : reduced) {
    std::vector<int32_t> vertices;
    for (int32_t k : clique) {
      for (int32_t v = 0; v < n; ++v) {
        if (classOf[size_t(v)] == k)
          vertices.push_back(v);
      }
    }
    std::sort(vertices.begin(), vertices.end());
    members += vertices.size();
  }
  return members;
}

void BM_VoiceTopology_FindCliquesLiteral(benchmark::State &state) {
  const int32_t players = int32_t(state.range(0));
  const std::vector<uint8_t> s = MutualMatrix(players);
  for (auto _ : state)
    benchmark::DoNotOptimize(LiteralCliques(s, players + 1));
}
BENCHMARK(BM_VoiceTopology_FindCliquesLiteral)
    ->RangeMultiplier(2)
    ->Range(32, 256)
    ->Unit(benchmark::kMicrosecond);

} // namespace
