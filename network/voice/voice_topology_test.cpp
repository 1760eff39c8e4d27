#include "network/voice/voice_topology.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "files/streams/output_stream.h"
#include "network/channel/channel_params.h"
#include "network/channel/direct_channel.h"
#include "network/session/session_state.h"
#include "network/transport/net_message_pool.h"
#include "network/voice/voice_server.h"
#include "network/voice/voice_system.h"
#include "network/voice/voice_wire.h"
#include "network/voice/von_test_support.h"

namespace {

using vontest::Ints;
using vontest::RecordingChannel;
using Bytes = std::vector<uint8_t>;
using Clique = std::vector<int32_t>;

// The cliques as the algorithm is described, step by step and without shortcuts: the oracle.
std::vector<Clique> NaiveCliques(const std::vector<uint8_t> &s, int32_t n) {
  auto row = [&](int32_t v) {
    return std::vector<uint8_t>(s.begin() + v * n, s.begin() + (v + 1) * n);
  };
  std::vector<int32_t> representative;
  std::vector<int32_t> classOf(static_cast<size_t>(n));
  for (int32_t v = 0; v < n; ++v) {
    int32_t found = -1;
    for (size_t c = 0; c < representative.size() && found < 0; ++c) {
      if (row(representative[c]) == row(v))
        found = int32_t(c);
    }
    if (found < 0) {
      found = int32_t(representative.size());
      representative.push_back(v);
    }
    classOf[size_t(v)] = found;
  }
  const int32_t c = int32_t(representative.size());
  auto r = [&](int32_t a, int32_t b) {
    return a == b || s[size_t(representative[a] * n + representative[b])] != 0;
  };
  std::vector<Clique> reduced;
  for (int32_t q = 0; q < c; ++q) {
    Clique clique{q};
    for (int32_t i = 0; i < c; ++i) {
      if (i == q)
        continue;
      bool all = true;
      for (int32_t m : clique)
        all = all && r(i, m);
      if (all)
        clique.push_back(i);
    }
    std::sort(clique.begin(), clique.end());
    if (std::find(reduced.begin(), reduced.end(), clique) == reduced.end())
      reduced.push_back(clique);
  }
  std::vector<Clique> out;
  for (const Clique &classes : reduced) {
    Clique vertices;
    for (int32_t k : classes) {
      for (int32_t v = 0; v < n; ++v) {
        if (classOf[size_t(v)] == k)
          vertices.push_back(v);
      }
    }
    std::sort(vertices.begin(), vertices.end());
    if (out.empty() || out.back() != vertices)
      out.push_back(vertices);
  }
  return out;
}

std::vector<Clique> AsVectors(const VoiceCliques &cliques) {
  std::vector<Clique> out;
  for (int32_t c = 0; c < cliques.Count(); ++c)
    out.emplace_back(cliques.Members(c), cliques.Members(c) + cliques.Size(c));
  return out;
}

TEST(VoiceTopology, CliquesAgreeWithTheStepByStepSearch) {
  const uint32_t seed = 20261217;
  std::mt19937 random(seed);
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  struct Shape {
    int32_t n;
    double density;
    int32_t twinGroups; // 0: every vertex its own row
  };
  const Shape shapes[] = {{1, 0, 0},    {2, 1, 0},    {5, 0.5, 0},  {17, 0.3, 0},  {40, 0.8, 0},
                          {64, 0.5, 0}, {65, 0.6, 0}, {90, 0.5, 7}, {130, 0.9, 3}, {70, 0.1, 20}};
  for (const Shape &shape : shapes) {
    for (int round = 0; round < 4; ++round) {
      SCOPED_TRACE(testing::Message() << "n " << shape.n << " round " << round);
      const int32_t n = shape.n;
      std::vector<uint8_t> s(size_t(n * n), 0);
      std::uniform_real_distribution<double> coin(0, 1);
      // Twins: vertices of one group share their links (and link each other).
      std::vector<int32_t> group(static_cast<size_t>(n));
      for (int32_t v = 0; v < n; ++v)
        group[size_t(v)] = shape.twinGroups ? int32_t(random() % uint32_t(shape.twinGroups)) : v;
      std::map<std::pair<int32_t, int32_t>, bool> linked;
      for (int32_t i = 0; i < n; ++i) {
        for (int32_t j = 0; j < n; ++j) {
          const int32_t a = std::min(group[size_t(i)], group[size_t(j)]);
          const int32_t b = std::max(group[size_t(i)], group[size_t(j)]);
          auto key = std::make_pair(a, b);
          if (!linked.count(key))
            linked[key] = a == b || coin(random) < shape.density;
          s[size_t(i * n + j)] = linked[key] ? 1 : 0;
        }
      }
      VoiceCliques found;
      FindVoiceCliques(s.data(), n, found);
      EXPECT_EQ(AsVectors(found), NaiveCliques(s, n));
    }
  }
}

std::vector<std::vector<int32_t>> Messages(const VoiceCliques &cliques,
                                           const std::vector<int32_t> &ids, int32_t limit) {
  std::vector<std::vector<int32_t>> out;
  BuildVoiceTopologyMessages(
      cliques, ids.data(), limit,
      [](const int32_t *values, int32_t count, void *context) {
        static_cast<std::vector<std::vector<int32_t>> *>(context)->emplace_back(values,
                                                                                values + count);
      },
      &out);
  return out;
}

VoiceCliques Make(const std::vector<Clique> &cliques) {
  VoiceCliques out;
  out.Clear();
  for (const Clique &clique : cliques) {
    for (int32_t member : clique)
      out.members.Add(member);
    out.starts.Add(out.members.Size());
  }
  return out;
}

TEST(VoiceTopology, MessagesSplitBelowTheLimitWithContinuationCounts) {
  const std::vector<int32_t> ids = {50, 40, 30, 20, 10, 2};
  struct Case {
    const char *what;
    std::vector<Clique> cliques;
    int32_t limit;
    std::vector<std::vector<int32_t>> messages;
  };
  const Case cases[] = {
      {"nothing", {}, 10, {{0}}},
      {"one of each", {{5}, {0, 5}}, 10, {{2, 1, 2, 2, 50, 2}}},
      {"exactly below the limit", {{0, 1, 5}, {2, 3}}, 9, {{2, 3, 50, 40, 2, 2, 30, 20}}},
      {"one over", {{0, 1, 5}, {2, 3, 4}}, 9, {{1, 3, 50, 40, 2}, {-1, 3, 30, 20, 10}}},
      {"a clique larger than any message is cut",
       {{0, 1, 2, 3, 4, 5}},
       6,
       {{1, 3, 50, 40, 30}, {-1, 3, 20, 10, 2}}},
      {"a big clique starts a message of its own",
       {{5}, {0, 1, 2, 3, 4, 5}},
       7,
       {{1, 1, 2}, {-1, 4, 50, 40, 30, 20}, {-1, 2, 10, 2}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Messages(Make(c.cliques), ids, c.limit), c.messages);
  }
  // The limits of the channel parameters: each message with its header stays within the
  // channel's data limit.
  for (uint32_t size : {ChannelMinPacketSize, 1490u, ChannelMaxPacketSize}) {
    SCOPED_TRACE(size);
    const int32_t limit = VoiceTopologyIntLimit(size);
    EXPECT_LE(VoiceControlHeaderSize + 4 * uint32_t(limit - 1), size - 52);
    EXPECT_GT(VoiceControlHeaderSize + 4 * uint32_t(limit), size - 52);
  }
  EXPECT_EQ(VoiceTopologyIntLimit(1490), 357);
}

// The server with recording channels and the process's voice system around it.
class TestServer final : public VoNServer {
public:
  using VoNServer::VoNServer;
  Ref<NetChannel> getPlayerChannel(int32_t id) override {
    std::lock_guard<std::mutex> lock(_lock);
    auto found = channels.find(id);
    return found == channels.end() ? Ref<NetChannel>() : Ref<NetChannel>(found->second);
  }
  std::map<int32_t, Ref<RecordingChannel>> channels;

private:
  std::mutex _lock;
};

class TopologyTest : public testing::Test {
protected:
  TopologyTest() {
    if (!GetNetMessagePool()) {
      InitNetMessagePool();
      _ownPool = true;
    }
    system = new VoNSystemRetranslate;
    SetSessionVoiceSystem(system);
    server = new TestServer(system);
    system->setServer(server);
    AddPlayer(2);
  }
  ~TopologyTest() override {
    system->setServer(nullptr);
    SetSessionVoiceSystem(nullptr);
    server = nullptr;
    system = nullptr;
    if (_ownPool)
      ExitNetMessagePool();
  }

  void AddPlayer(int32_t id) {
    server->channels[id] = new RecordingChannel;
    server->attachPlayer(id);
  }
  // Players with replication sets (player 2 hears everybody, as the server's own player).
  void Players(const std::vector<int32_t> &ids) {
    for (int32_t id : ids) {
      AddPlayer(id);
      server->setTargets(id, nullptr, 0);
    }
    server->setTargets(2, ids.data(), int32_t(ids.size()));
  }
  void Report(int32_t id, const std::vector<int32_t> &peers) {
    std::vector<int32_t> values{int32_t(peers.size())};
    values.insert(values.end(), peers.begin(), peers.end());
    Ref<NetMessage> message = vontest::ControlMessage(id, VoiceControlPeerReport, Ints(values));
    message->SetChannel(server->channels[id]);
    VoNServer::onControlMessage(message, NetMessage::StatusReceived,
                                reinterpret_cast<uintptr_t>(server.GetRef()));
  }
  // The type-6 messages player `id` got since the last call, as integers.
  std::vector<std::vector<int32_t>> Topology(int32_t id) {
    std::vector<std::vector<int32_t>> out;
    for (const Bytes &payload : server->channels[id]->Payloads(VoiceControlTopology)) {
      std::vector<int32_t> values(payload.size() / 4);
      for (size_t i = 0; i < values.size(); ++i)
        values[i] = int32_t(NetReadU32(payload.data() + 4 * i));
      out.push_back(values);
    }
    server->channels[id]->sent.clear();
    return out;
  }
  std::string Dump(const std::vector<VoicePlayerName> &names = {}) {
    QOStrStream out;
    server->dumpTopology(out, names.data(), int32_t(names.size()));
    return std::string(out.GetData() ? out.GetData() : "", size_t(out.GetLength()));
  }

  Ref<VoNSystemRetranslate> system;
  Ref<TestServer> server;

private:
  bool _ownPool = false;
};

TEST_F(TopologyTest, NoPlayersGiveOneCliqueOfTheServersOwnPlayer) {
  server->setDirty();
  server->updateTopology();
  EXPECT_EQ(Topology(2), (std::vector<std::vector<int32_t>>{{1, 1, 2}}));
  // Nothing changed: nothing is sent.
  server->updateTopology();
  EXPECT_TRUE(Topology(2).empty());
  EXPECT_EQ(Dump(), "Matrix:\n  #2: \nCliques:\n  #2");
}

TEST_F(TopologyTest, MutualLinksMakeOverlappingCliquesAndEveryHearerGetsThem) {
  Players({10, 11, 12});
  Report(10, {11, 99});
  Report(11, {10, 12});
  Report(12, {11});
  server->updateTopology();
  const std::vector<std::vector<int32_t>> expected = {{2, 3, 12, 11, 2, 3, 11, 10, 2}};
  EXPECT_EQ(Topology(2), expected);
  for (int32_t id : {10, 11, 12}) {
    SCOPED_TRACE(id);
    EXPECT_EQ(Topology(id), expected);
  }
  EXPECT_EQ(Dump({{10, "Alpha"}, {11, "Bravo"}, {12, ""}}),
            "Matrix:\n  #12: Bravo\n  Bravo: #12,Alpha\n  Alpha: Bravo\n  #2: \n"
            "Cliques:\n  #12,Bravo,#2\n  Bravo,Alpha,#2");
}

TEST_F(TopologyTest, OneWayReportsGiveNoLinkAndMarkTheDump) {
  Players({10, 11});
  Report(10, {11});
  server->updateTopology();
  EXPECT_EQ(Topology(2), (std::vector<std::vector<int32_t>>{{2, 2, 11, 2, 2, 10, 2}}));
  const std::string dump = Dump();
  EXPECT_EQ(dump, "Matrix:\n  #11: \n  #10: #11\n  #2: \nCliques:\n  #11,#2\n  #10,#2"
                  "\nAssymetric P2P matrix!");
}

std::vector<int32_t> AllIds(const std::vector<std::vector<int32_t>> &messages) {
  std::vector<int32_t> ids;
  for (const std::vector<int32_t> &m : messages) {
    size_t at = 1;
    for (int32_t c = 0; c < std::abs(m[0]); ++c) {
      const int32_t size = m[at++];
      ids.insert(ids.end(), m.begin() + int64_t(at), m.begin() + int64_t(at) + size);
      at += size_t(size);
    }
    EXPECT_EQ(at, m.size());
    EXPECT_LE(VoiceControlHeaderSize + 4 * m.size(), GetChannelParams().maxPacketSize - 52);
  }
  return ids;
}

TEST_F(TopologyTest, ManyCliquesAreSplitAndOnlyTheFirstCountIsNonNegative) {
  std::vector<int32_t> players;
  for (int32_t id = 100; id < 400; ++id)
    players.push_back(id);
  Players(players);
  server->updateTopology();
  const std::vector<std::vector<int32_t>> messages = Topology(2);
  ASSERT_GE(messages.size(), 3u);
  int32_t cliques = 0;
  for (size_t i = 0; i < messages.size(); ++i) {
    EXPECT_EQ(messages[i][0] >= 0, i == 0);
    cliques += std::abs(messages[i][0]);
  }
  EXPECT_EQ(cliques, 300);
  std::vector<int32_t> ids = AllIds(messages);
  EXPECT_EQ(ids.size(), 600u);
  std::set<int32_t> distinct(ids.begin(), ids.end());
  EXPECT_EQ(distinct.size(), 301u);
}

TEST_F(TopologyTest, ACliqueLargerThanAMessageIsSentInParts) {
  std::vector<int32_t> players;
  for (int32_t id = 1000; id < 1400; ++id)
    players.push_back(id);
  Players(players);
  for (int32_t id : players)
    Report(id, players);
  server->updateTopology();
  AutoArray<int32_t> ids;
  AutoArray<AutoArray<int32_t>> cliques;
  server->getTopology(ids, cliques);
  ASSERT_EQ(cliques.Size(), 1);
  EXPECT_EQ(cliques[0].Size(), 401);
  const std::vector<std::vector<int32_t>> messages = Topology(2);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0][0], 1);
  EXPECT_EQ(messages[1][0], -1);
  const std::vector<int32_t> all = AllIds(messages);
  EXPECT_EQ(std::set<int32_t>(all.begin(), all.end()).size(), 401u);
  EXPECT_EQ(all.size(), 401u);
}

TEST_F(TopologyTest, TheServersPlayerReceivesTheWholeTopologyOverTheLoopback) {
  // The real path: player 2's end of the loopback pair takes type-6 messages whole.
  Ref<VoNClient> client = new VoNClient(system, true);
  server->channels.erase(2);
  system->setClient(client);
  // With a recording server the loopback is not the player-2 channel; use the real server.
  Ref<VoiceServer> real = new VoiceServer(system, nullptr);
  system->setServer(real);
  system->connectLocal();
  std::vector<int32_t> players;
  for (int32_t id = 1000; id < 1400; ++id)
    players.push_back(id);
  // Ids from 8 have no channel without a session server; the topology still reaches player 2.
  for (int32_t id : players)
    real->setTargets(id, nullptr, 0);
  real->setTargets(2, players.data(), int32_t(players.size()));
  real->updateTopology();
  client->updatePeers(nullptr, 0);
  AutoArray<AutoArray<int32_t>> cliques;
  client->getCliques(cliques);
  std::set<int32_t> seen;
  for (int32_t c = 0; c < cliques.Size(); ++c) {
    for (int32_t k = 0; k < cliques[c].Size(); ++k)
      seen.insert(cliques[c][k]);
  }
  EXPECT_EQ(seen.size(), 401u);
  EXPECT_EQ(cliques.Size(), 400);
  system->setClient(nullptr);
}

} // namespace
