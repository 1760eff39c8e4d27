// The server's per-frame sending with P players in "BRIEFING READ" during "PLAYING" and N objects
// of the local client, each with a generic and a position update that every player has an older
// copy of (ages up to 10 minutes, objects and cameras spread over 300 m), so every player has
// candidates of all priorities and a budget of about 2,500 bytes and 128 messages a frame. The
// stand-in session reports every frame lost, so each frame offers the same candidates again.
// Beside it a reference over the same records: each player's record of an object found in an
// std::unordered_map, the rating computed per player, every candidate collected into a vector
// and std::partial_sort to the budget, then the same posting and aggregation.
//
// The pending list with 12,800 entries (aggregates of 4 updates) settled and refilled per
// iteration, beside an std::unordered_multimap from message id to entry.
#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <random>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "core/containers/core_statics.h"
#include "files/fileserver/file_server.h"
#include "network/component/network_seams.h"
#include "network/manager/network_manager.h"
#include "network/messages/catalogue/generated/message_classes_objects.h"
#include "network/messages/catalogue/message_catalogue.h"
#include "network/messages/network_message_registry.h"
#include "network/messages/network_string_tables.h"
#include "network/payload/pending_identity.h"
#include "network/server/network_server.h"
#include "network/server/server_fake_session.h"
#include "network/server/server_tables.h"
#include "settings/basic_config.h"

namespace {

float TwentyMs(int32_t) { return 20.0f; }
int32_t GameTimeNow() { return 1000000; }

void InitOnce() {
  static bool done = false;
  if (done)
    return;
  done = true;
  InitCoreStatics();
  InitFileServer();
  InitNetworkStringTables();
  InitNetworkManagerStatics();
  InstallMessageCatalogue(GetMessageCatalogue());
  RegisterMessageFormats();
  SetAvgFrameDurationSource(TwentyMs);
  SetGlobalGameTimeSource(GameTimeNow);
}

Ref<NetworkMessage> MakeUpdate(int32_t type, int32_t time, const Vector3 &position) {
  Ref<NetworkMessage> message = CreateNetworkMessage(type);
  message->SetTime(time);
  static_cast<NetworkMessageNetworkObject *>(message.GetRef())->objectPosition = position;
  return message;
}

struct Session {
  sendtest::FakeSession session;
  NetworkManager manager;
  NetworkServerImpl *server = nullptr;
  // Reference: per object, the player records by player id.
  std::vector<std::unordered_map<int32_t, NetworkPlayerObjectInfo *>> byPlayer;

  Session(int32_t players, int32_t objects) {
    InitOnce();
    server = new NetworkServerImpl(&manager, NetworkServerImpl::NoTransport());
    server->SetTransportView(&session);
    session.record = false;
    std::mt19937 random(59);
    std::uniform_real_distribution<float> place(0.0f, 300.0f);
    std::uniform_int_distribution<int32_t> age(0, 600000);
    for (int32_t p = 0; p < players; ++p) {
      const int32_t id = 3 + p;
      server->OnNewPlayer(id, 0, RefString("player"), 0);
      NetworkPlayerInfo *info = server->FindPlayerInfo(id);
      info->clientState = NCSBriefingRead;
      info->cameraPosition[0] = place(random);
      info->cameraPosition[1] = 0;
      info->cameraPosition[2] = place(random);
      PlayerIdentity identity;
      identity.dpnid = id;
      server->GetIdentities().Add(identity);
      session.connections[uint32_t(id)] = {50, 100000};
    }
    server->SetGameState(NGSPlaying);
    for (int32_t p = 0; p < server->GetPlayers().Size(); ++p) {
      server->GetPlayers()[p].guaranteedQueue.Clear();
      server->GetPlayers()[p].commonQueue.Clear();
    }
    const int32_t now = GameTimeNow();
    for (int32_t i = 0; i < objects; ++i) {
      NetworkObjectInfo *record = server->GetObjectRecords().Add(NetworkId{2, 1 + i});
      record->owner = LocalClientPlayerId;
      const Vector3 position(place(random), 0, place(random));
      const int32_t types[2] = {NetworkMessageUpdateVehicle::TypeId,
                                NetworkMessageUpdatePositionVehicle::TypeId};
      Ref<NetworkMessage> older[2];
      for (int32_t k = 0; k < 2; ++k) {
        record->updates[k].type = types[k];
        record->updates[k].sender = LocalClientPlayerId;
        record->updates[k].message = MakeUpdate(types[k], now - (k == 0 ? 0 : 10), position);
        older[k] = MakeUpdate(types[k], now - age(random), position);
      }
      std::unordered_map<int32_t, NetworkPlayerObjectInfo *> map;
      for (int32_t p = 0; p < players; ++p) {
        NetworkPlayerObjectInfo *received = record->GetPlayerObjectInfo(3 + p);
        for (int32_t k = 0; k < 2; ++k)
          received->updates[k].lastSent = older[k];
        map[3 + p] = received;
      }
      byPlayer.push_back(std::move(map));
    }
  }
  ~Session() {
    server->SetTransportView(nullptr);
    delete server;
  }
  // Every frame of the last sending is reported lost.
  int64_t SettleLost() {
    const int64_t sent = int64_t(session.ids.size());
    for (uint32_t id : session.ids)
      server->OnSendComplete(int32_t(id), false);
    session.ids.clear();
    return sent;
  }
};

void BM_SendQueuedMessages(benchmark::State &state) {
  Session session(int32_t(state.range(0)), int32_t(state.range(1)));
  int64_t frames = 0, sent = 0;
  for (auto _ : state) {
    session.server->SendQueuedMessages();
    state.PauseTiming();
    sent += session.SettleLost();
    ++frames;
    state.ResumeTiming();
  }
  state.counters["frames_per_player"] = double(sent) / double(frames) / double(state.range(0));
}
BENCHMARK(BM_SendQueuedMessages)
    ->Args({8, 500})
    ->Args({64, 2000})
    ->Args({64, 10000})
    ->Unit(benchmark::kMillisecond);

// --- reference

struct ReferenceCandidate {
  NetworkObjectInfo *object;
  int32_t kind;
  float priority;
};

void ReferenceSend(Session &session, std::vector<ReferenceCandidate> &candidates) {
  NetworkServerImpl &server = *session.server;
  const int32_t maxCommon = GetMaxSizeNonguaranteed();
  const float minError = GetMinErrorToSend();
  NetworkObjectRegistry &registry = server.GetObjectRecords();
  for (int32_t p = 0; p < server.GetPlayers().Size(); ++p) {
    NetworkPlayerInfo &info = server.GetPlayers()[p];
    int32_t maxMessages = 0, maxBytes = 0;
    server.GetSendLimits(info, server.GetIdentities().Size(), maxMessages, maxBytes);
    candidates.clear();
    for (int32_t i = 0; i < registry.Size(); ++i) {
      NetworkObjectInfo &record = *registry[i];
      if (record.owner == info.dpnid)
        continue;
      const float factor = server.RelevanceFactor(info, record);
      if (factor < 0)
        continue;
      NetworkPlayerObjectInfo *received = session.byPlayer[size_t(i)].at(info.dpnid);
      for (int32_t k = 0; k < ObjectUpdateClassCount; ++k) {
        NetworkMessage *message = record.updates[k].message.GetRef();
        UpdateSlot &slot = received->updates[k];
        if (message == nullptr || slot.lastCreated.NotNull())
          continue;
        float priority = FLT_MAX;
        if (const NetworkMessage *last = slot.lastSent.GetRef()) {
          if (!slot.cachedErrorValid) {
            slot.cachedError = message->CalculateError(*last);
            slot.cachedErrorValid = true;
          }
          const float seconds = float(message->GetTime() - last->GetTime()) * 0.001f;
          priority =
              factor * (message->CalculateTimeError(*last, seconds) + slot.cachedError +
                        NetworkServerImpl::AgeError(record.updates[k].type, *message, *last));
        }
        if (minError < priority)
          candidates.push_back({&record, k, priority});
      }
    }
    // Enough for the budget: every message of an aggregate takes at least 8 bytes.
    const size_t budget = std::min(candidates.size(), size_t(std::max(0, maxBytes / 8) + 1));
    std::partial_sort(candidates.begin(), candidates.begin() + ptrdiff_t(budget), candidates.end(),
                      [](const ReferenceCandidate &a, const ReferenceCandidate &b) {
                        return a.priority > b.priority;
                      });
    size_t cursor = 0;
    auto next = [&]() {
      while (cursor < budget) {
        const ReferenceCandidate &candidate = candidates[cursor++];
        if (server.SendObjectUpdate(info, *candidate.object, candidate.kind, 0) >= 0)
          return true;
      }
      return false;
    };
    AutoArray<NetworkMessageQueueItem> &common = info.commonQueue;
    int64_t messagesSent = 0, bytesSent = 0;
    while (messagesSent < maxMessages && bytesSent < maxBytes) {
      if (!next())
        break;
      while (common.Size() > 0) {
        int32_t count = 0, total = 0;
        if (messagesSent >= maxMessages || bytesSent >= maxBytes) {
          const int32_t id =
              server.SendMsgNow(info.dpnid, common[0].message.GetRef(), common[0].type, 4);
          server.OnUpdateSent(id, common[0]);
          bytesSent += common[0].message->GetSize();
          common.Delete(0);
          ++messagesSent;
          continue;
        }
        for (;;) {
          if (count == common.Size() && (!next() || count == common.Size()))
            break;
          const int32_t size = common[count].message->GetSize();
          if (total + size > maxCommon)
            break;
          total += size;
          ++count;
        }
        const int32_t id = server.SendMsgsAggregated(info.dpnid, common, 0, count, 0);
        for (int32_t i = 0; i < count; ++i)
          server.OnUpdateSent(id, common[i]);
        common.Delete(0, count);
        bytesSent += total;
        ++messagesSent;
      }
    }
  }
}

// The set of (player, object, class) in flight after one frame: the two ways must agree.
std::vector<int64_t> SentSet(Session &session) {
  std::vector<int64_t> set;
  NetworkObjectRegistry &registry = session.server->GetObjectRecords();
  for (int32_t i = 0; i < registry.Size(); ++i)
    for (int32_t p = 0; p < registry[i]->PlayerObjectCount(); ++p)
      for (int32_t k = 0; k < ObjectUpdateClassCount; ++k)
        if (registry[i]->PlayerObjectAt(p)->updates[k].lastCreated.NotNull())
          set.push_back((int64_t(registry[i]->PlayerObjectAt(p)->player) << 40) |
                        (int64_t(i) << 2) | k);
  std::sort(set.begin(), set.end());
  return set;
}

void BM_SendQueuedMessagesReference(benchmark::State &state) {
  Session session(int32_t(state.range(0)), int32_t(state.range(1)));
  std::vector<ReferenceCandidate> candidates;
  {
    // The reference must send what the server sends.
    Session ours(int32_t(state.range(0)), int32_t(state.range(1)));
    ours.server->SendQueuedMessages();
    ReferenceSend(session, candidates);
    const bool same = SentSet(ours) == SentSet(session);
    session.SettleLost();
    if (!same) {
      state.SkipWithError("the reference sends other updates");
      return;
    }
  }
  int64_t frames = 0, sent = 0;
  for (auto _ : state) {
    ReferenceSend(session, candidates);
    state.PauseTiming();
    sent += session.SettleLost();
    ++frames;
    state.ResumeTiming();
  }
  state.counters["frames_per_player"] = double(sent) / double(frames) / double(state.range(0));
}

BENCHMARK(BM_SendQueuedMessagesReference)
    ->Args({8, 500})
    ->Args({64, 2000})
    ->Args({64, 10000})
    ->Unit(benchmark::kMillisecond);

// --- pending entries

constexpr int32_t PendingEntries = 12800;
constexpr int32_t PerAggregate = 4;

struct PendingFixture {
  std::vector<Ref<NetworkObjectInfo>> objects;
  std::vector<NetworkPlayerObjectInfo *> players;
  Ref<NetworkMessage> update;

  PendingFixture() {
    InitOnce();
    update = MakeUpdate(NetworkMessageUpdatePositionVehicle::TypeId, 0, Vector3());
    for (int32_t i = 0; i < PendingEntries; ++i) {
      objects.emplace_back(new NetworkObjectInfo());
      players.push_back(objects.back()->GetPlayerObjectInfo(3));
    }
  }
  // The slot of entry i in flight with the message id of its aggregate.
  void Arm(int32_t i, int32_t id) {
    UpdateSlot &slot = players[size_t(i)]->updates[1];
    slot.lastCreated = update;
    slot.messageId = id;
  }
};

void BM_OnSendComplete(benchmark::State &state) {
  PendingFixture fixture;
  PendingMessageList list;
  int32_t base = 1;
  for (auto _ : state) {
    for (int32_t i = 0; i < PendingEntries; ++i) {
      const int32_t id = base + i / PerAggregate;
      fixture.Arm(i, id);
      list.Add(PendingMessage{fixture.objects[size_t(i)].GetRef(), fixture.players[size_t(i)],
                              &fixture.players[size_t(i)]->updates[1], id});
    }
    for (int32_t id = base; id < base + PendingEntries / PerAggregate; ++id)
      list.TakeAll(id, [&](const PendingMessage &entry) {
        if (entry.slot->messageId == id)
          entry.slot->Complete(true);
      });
    base += PendingEntries / PerAggregate;
  }
  state.SetItemsProcessed(state.iterations() * PendingEntries);
}
BENCHMARK(BM_OnSendComplete)->Unit(benchmark::kMicrosecond);

void BM_OnSendCompleteReference(benchmark::State &state) {
  PendingFixture fixture;
  std::unordered_multimap<int32_t, PendingMessage> list;
  int32_t base = 1;
  for (auto _ : state) {
    for (int32_t i = 0; i < PendingEntries; ++i) {
      const int32_t id = base + i / PerAggregate;
      fixture.Arm(i, id);
      list.emplace(id,
                   PendingMessage{fixture.objects[size_t(i)].GetRef(), fixture.players[size_t(i)],
                                  &fixture.players[size_t(i)]->updates[1], id});
    }
    for (int32_t id = base; id < base + PendingEntries / PerAggregate; ++id) {
      const auto range = list.equal_range(id);
      for (auto at = range.first; at != range.second; ++at)
        if (at->second.slot->messageId == id)
          at->second.slot->Complete(true);
      list.erase(range.first, range.second);
    }
    base += PendingEntries / PerAggregate;
  }
  state.SetItemsProcessed(state.iterations() * PendingEntries);
}
BENCHMARK(BM_OnSendCompleteReference)->Unit(benchmark::kMicrosecond);

} // namespace
