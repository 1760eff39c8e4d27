// The session server's frame work on loopback, each beside the plain standard-library form of
// the same sequence: 64 players with 40 whole messages each queued and handed to the game, and
// one 200-byte message sent to all 64 players.
#include "network/session/net_server.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "core/log/clock.h"
#include "core/log/net_log.h"
#include "network/session/net_server_test_support.h"
#include "network/session/session_state.h"
#include "network/transport/net_message_pool.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"
#include "testing/test_process.h"

namespace {

using namespace sessiontest;

constexpr uint32_t ReplyMagic = 0xAAA51A7E;
constexpr uint32_t Players = 64;
constexpr uint32_t MessagesPerPlayer = 40;
constexpr uint32_t FirstPlayerId = 20;

// A server on a free loopback port with 64 raw players joined (ids 20 to 83), in a scratch
// working folder; torn down with the fake clock so that the kick wait passes at once.
class LoopbackSession {
public:
  LoopbackSession() {
    static const bool process = (testkit::SetUpTestProcess(), true);
    (void)process;
    _environment.Begin();
    SetNetLogEnabled(false);
    const uint16_t port = FreeLoopbackPort();
    char line[96];
    std::snprintf(line, sizeof line, "-port=%u -ip=127.0.0.1", unsigned(port));
    SetOptions(line);
    _server = std::make_unique<NetServer>();
    _ok = _server->Init(RefString("Bench session"), RefString(""), 0, port, 0, 0, Version(), true,
                        ApplicationKey);
    const sockaddr_in to = Loopback(port);
    for (uint32_t i = 0; _ok && i < Players; ++i) {
      _clients.push_back(std::make_unique<RawClient>());
      Request r;
      r.id = FirstPlayerId + i;
      _clients.back()->Send(to, ConnectPayload(r), 0x0801);
      Received reply;
      _ok = _clients.back()->ReceiveMagic(ReplyMagic, reply, 2000) && reply.Word(8) == r.id;
      Ref<NetChannel> channel = _ok ? _server->GetPlayerChannel(r.id) : nullptr;
      _ok = _ok && channel;
      if (_ok)
        _channels.push_back(channel);
    }
    // The game took the creations (so that the leaving players are plain deletions).
    _server->RemovePlayers();
  }

  ~LoopbackSession() {
    {
      testkit::FakeClock clock(MonotonicMicroseconds());
      _channels.clear();
      _server.reset();
      ShutdownSessionLayer();
    }
    _clients.clear();
    InitStartupOptions();
    _environment.End();
  }

  LoopbackSession(const LoopbackSession &) = delete;
  LoopbackSession &operator=(const LoopbackSession &) = delete;

  bool Ok() const { return _ok; }
  NetServer &Server() { return *_server; }
  const std::vector<Ref<NetChannel>> &Channels() const { return _channels; }

private:
  testkit::ScopedWorkingDir _dir;
  SessionTestEnvironment _environment;
  std::unique_ptr<NetServer> _server;
  std::vector<std::unique_ptr<RawClient>> _clients;
  std::vector<Ref<NetChannel>> _channels;
  bool _ok = false;
};

// One frame's arrivals as a player channel hands them over: 40 rounds of one 32-byte whole
// message per player, each player's serials rising from `base`.
void BuildFrame(const LoopbackSession &session, uint32_t base, std::vector<Ref<NetMessage>> &out) {
  out.clear();
  const std::vector<uint8_t> payload(32, 'm');
  for (uint32_t round = 0; round < MessagesPerPlayer; ++round) {
    const std::vector<uint8_t> datagram = Datagram(payload, 0, base + round);
    for (const Ref<NetChannel> &channel : session.Channels()) {
      Ref<NetMessage> m = NewSessionMessage(channel, uint32_t(payload.size()), 0);
      if (!m)
        continue;
      m->SetFromDatagram(datagram.data());
      out.push_back(std::move(m));
    }
  }
}

void CountBytes(uint32_t player, const uint8_t *data, uint32_t size, void *context) {
  benchmark::DoNotOptimize(data);
  *static_cast<uint64_t *>(context) += player + size;
}

// The frames of both sides are built the same way outside the timing; the timing covers the
// queueing of 2,560 messages and handing them all to the game.
template <typename Frame> void RunFrames(benchmark::State &state, Frame frame) {
  LoopbackSession session;
  if (!session.Ok()) {
    state.SkipWithError("the loopback session did not start");
    return;
  }
  std::vector<Ref<NetMessage>> arrivals;
  arrivals.reserve(Players * MessagesPerPlayer);
  uint32_t base = 1;
  uint64_t sum = 0;
  for (auto _ : state) {
    state.PauseTiming();
    arrivals.clear();
    BuildFrame(session, base, arrivals);
    base += MessagesPerPlayer;
    state.ResumeTiming();
    frame(session, arrivals, sum);
  }
  arrivals.clear();
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(int64_t(state.iterations()) * Players * MessagesPerPlayer);
}

void BM_ServerFrame(benchmark::State &state) {
  RunFrames(state,
            [](LoopbackSession &session, std::vector<Ref<NetMessage>> &arrivals, uint64_t &sum) {
              for (const Ref<NetMessage> &m : arrivals)
                NetServer::OnChannelMessage(m, NetMessage::StatusReceived, 0);
              session.Server().ProcessUserMessages(CountBytes, &sum);
            });
}
BENCHMARK(BM_ServerFrame)->Unit(benchmark::kMicrosecond);

// The reference: each arrival inserted by serial into a std::multimap under a lock, then the
// map walked in order with the channel's player found in a std::unordered_map.
void BM_ServerFrame_StdMaps(benchmark::State &state) {
  std::mutex lock;
  std::multimap<uint32_t, std::pair<Ref<NetMessage>, Ref<NetChannel>>> received;
  std::unordered_map<const NetChannel *, uint32_t> owners;
  bool owned = false;
  RunFrames(
      state, [&](LoopbackSession &session, std::vector<Ref<NetMessage>> &arrivals, uint64_t &sum) {
        if (!owned) {
          for (uint32_t i = 0; i < session.Channels().size(); ++i)
            owners.emplace(session.Channels()[i].GetRef(), FirstPlayerId + i);
          owned = true;
        }
        for (const Ref<NetMessage> &m : arrivals) {
          std::lock_guard<std::mutex> guard(lock);
          received.emplace(m->GetSerial(), std::make_pair(m, Ref<NetChannel>(m->GetChannel())));
        }
        std::unique_lock<std::mutex> guard(lock);
        while (!received.empty()) {
          auto entry = std::move(received.begin()->second);
          received.erase(received.begin());
          const auto owner = owners.find(entry.second.GetRef());
          guard.unlock();
          if (owner != owners.end())
            CountBytes(owner->second, entry.first->GetData(), entry.first->GetDataLength(), &sum);
          entry = {};
          guard.lock();
        }
      });
}
BENCHMARK(BM_ServerFrame_StdMaps)->Unit(benchmark::kMicrosecond);

// Sends to all 64 players; every 64 sends, outside the timing, the channel queues are emptied
// and the send reports dropped (as the game's frame collects them).
template <typename SendAll> void RunSends(benchmark::State &state, SendAll sendAll) {
  LoopbackSession session;
  if (!session.Ok()) {
    state.SkipWithError("the loopback session did not start");
    return;
  }
  uint8_t data[200];
  for (size_t i = 0; i < sizeof data; ++i)
    data[i] = uint8_t(i * 13);
  uint64_t n = 0;
  for (auto _ : state) {
    if (!sendAll(session, data, uint32_t(sizeof data))) {
      state.SkipWithError("a send failed");
      break;
    }
    if (++n % 64 == 0) {
      state.PauseTiming();
      session.Server().CancelAllSends();
      session.Server().RemoveSendComplete();
      state.ResumeTiming();
    }
  }
  session.Server().CancelAllSends();
  session.Server().RemoveSendComplete();
  state.SetItemsProcessed(int64_t(state.iterations()) * Players);
}

void BM_SendToAll(benchmark::State &state) {
  RunSends(state, [](LoopbackSession &session, const uint8_t *data, uint32_t size) {
    uint32_t id = 0;
    return session.Server().SendMsg(0, data, int32_t(size), id, 0);
  });
}
BENCHMARK(BM_SendToAll)->Unit(benchmark::kMicrosecond);

// The reference: per player the pool's take, a copy of the data and the channel's send.
void BM_SendToAll_PerChannel(benchmark::State &state) {
  RunSends(state, [](LoopbackSession &session, const uint8_t *data, uint32_t size) {
    for (const Ref<NetChannel> &channel : session.Channels()) {
      Ref<NetMessage> message = NewSessionMessage(channel, size, 0);
      if (!message)
        return false;
      std::memcpy(message->GetData(), data, size);
      channel->Send(message, false);
    }
    return true;
  });
}
BENCHMARK(BM_SendToAll_PerChannel)->Unit(benchmark::kMicrosecond);

} // namespace
