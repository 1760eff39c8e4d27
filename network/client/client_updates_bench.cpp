// The client's frame of outgoing updates (`PrepareNextUpdate`, then the transport's verdicts on
// what it sent through `OnSendComplete`) for 1k, 5k and 20k local objects with three message
// classes each, of which 1 %, 10 % or 100 % changed since their last delivered update; the
// allocations of the main allocator per frame are reported. Beside it the candidate order
// against std::sort of the same 16-byte records, and one verdict on a message id through the
// list of sent updates beside a scan of every record.
#include <algorithm>
#include <cstdint>
#include <vector>

#include <benchmark/benchmark.h>

#include "network/client/network_client.h"
#include "network/manager/network_manager_test_support.h"
#include "network/messages/catalogue/generated/message_classes_objects.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/messages/catalogue/message_catalogue.h"
#include "network/messages/network_message_registry.h"
#include "network/messages/network_string_tables.h"
#include "network/payload/session_messages.h"
#include "settings/global_config.h"
#include "testing/counting_allocator.h"

namespace {

// A local object whose three classes update with type 67; its error is set by the frame.
class BenchObject : public NetworkObject {
public:
  explicit BenchObject(NetworkId id) : _id(id) {}
  int32_t GetNMType(NetworkMessageClass) const override {
    return NetworkMessageUpdateObject::TypeId;
  }
  void SetNetworkId(const NetworkId &id) override { _id = id; }
  NetworkId GetNetworkId() const override { return _id; }
  Vector3 GetCurrentPosition() const override { return Vector3(); }
  bool IsLocal() const override { return true; }
  void SetLocal(bool) override {}
  void DestroyObject() override {}
  float CalculateError(NetworkMessageContext &context) override {
    return errors[int32_t(context.msgClass)];
  }
  int32_t GetObjectSize() const override { return int32_t(sizeof(BenchObject)); }

  float errors[3] = {0, 0, 0};

private:
  NetworkId _id;
};

// Keeps only the ids of what it sent; a connection of 64 kB/s.
class BenchTransport : public managertest::FakeClientTransport {
public:
  bool SendMsg(const uint8_t *, int32_t, uint32_t &messageId, int32_t) override {
    messageId = ++_lastId;
    sentIds.push_back(messageId);
    return true;
  }
  bool GetConnectionInfo(int32_t &latency, int32_t &bandwidth) override {
    latency = 100;
    bandwidth = 64000;
    return true;
  }
  std::vector<uint32_t> sentIds;

private:
  uint32_t _lastId = 0;
};

class BenchClient : public NetworkClientImpl {
public:
  BenchClient() : NetworkClientImpl(nullptr, NoTransport{}) {
    _serverState = NGSPlaying;
    _clientState = NCSBriefingRead;
    AdoptTransport(new BenchTransport());
  }
  BenchTransport &Transport() { return *static_cast<BenchTransport *>(_client); }
  float GetAverageFrameDuration() override { return 20.0f; }
  // What stays pending after the frame (queued beyond the budget) counts as delivered, so that
  // every frame starts alike.
  void SettleRecords() {
    for (LocalObjectRecord &record : _localObjects)
      for (NetworkUpdateInfo &info : record.updates)
        if (info.lastCreatedMsg.NotNull()) {
          info.lastSentMsg = info.lastCreatedMsg;
          info.lastCreatedMsg = nullptr;
          info.lastCreatedMsgId = -1;
          info.lastCreatedMsgTime = 0;
        }
    _sendQueueCommon.Clear();
    _sendQueueGuaranteed.Clear();
  }
  // Every class gets a last delivered update, the base of its error.
  void Prime() {
    for (LocalObjectRecord &record : _localObjects)
      for (NetworkUpdateInfo &info : record.updates)
        info.lastSentMsg = CreateNetworkMessage(NetworkMessageUpdateObject::TypeId);
  }
};

void GiveAllFormats(NetworkClientImpl &client) {
  for (int32_t type = 4; type <= NetworkClientImpl::MaxMessageType; ++type) {
    Ref<NetworkMessage> message = CreateNetworkMessage(NetworkMessageMsgFormat::TypeId);
    static_cast<NetworkMessageMsgFormat &>(*message).index = type;
    NetworkMessageContext context(message.GetRef(), &client, true);
    MessageFormats[type]->TransferMsg(context);
    client.OnMsgFormat(message.GetRef());
  }
}

struct Statics {
  Statics() {
    InitGlobalConfig();
    InitNetworkStringTables();
    InitNetworkManagerStatics();
    InstallMessageCatalogue(GetMessageCatalogue());
    RegisterMessageFormats();
  }
  ~Statics() {
    ClearMessageFormats();
    ExitNetworkManagerStatics();
    InstallMessageCatalogue(nullptr);
    ExitGlobalConfig();
  }
};

uint32_t Next(uint32_t &state) {
  state = state * 1664525u + 1013904223u;
  return state;
}

void BM_NetworkClient_PrepareNextUpdate(benchmark::State &state) {
  const int32_t count = int32_t(state.range(0));
  const int32_t dirtyPercent = int32_t(state.range(1));
  Statics statics;
  int64_t allocations = 0;
  {
    BenchClient client;
    GiveAllFormats(client);
    std::vector<Ref<BenchObject>> objects;
    for (int32_t i = 0; i < count; ++i) {
      objects.push_back(new BenchObject(NetworkId{3, i + 1}));
      client.AddLocalObject(NetworkId{3, i + 1}, objects.back().GetRef());
    }
    client.Prime();
    uint32_t random = 777;
    testkit::CountingAllocator counter(testkit::CountingAllocator::Install::ThisThread);
    for (auto _ : state) {
      state.PauseTiming();
      // The changed objects of this frame, with errors of 1 to 1000.
      for (Ref<BenchObject> &object : objects) {
        const bool dirty = int32_t(Next(random) % 100u) < dirtyPercent;
        for (float &error : object->errors)
          error = dirty ? 1.0f + float(Next(random) % 1000u) : 0.0f;
      }
      client.Transport().sentIds.clear();
      counter.Reset();
      state.ResumeTiming();
      client.PrepareNextUpdate();
      for (const uint32_t id : client.Transport().sentIds)
        client.OnSendComplete(int32_t(id), true);
      state.PauseTiming();
      allocations += counter.Allocations();
      client.SettleRecords();
      state.ResumeTiming();
    }
  }
  state.counters["allocations_per_frame"] =
      benchmark::Counter(double(allocations) / double(std::max<int64_t>(state.iterations(), 1)));
}
BENCHMARK(BM_NetworkClient_PrepareNextUpdate)
    ->ArgsProduct({{1000, 5000, 20000}, {1, 10, 100}})
    ->Unit(benchmark::kMicrosecond);

// Records of `count` objects with 64 updates in flight spread over them; each iteration gives
// the verdict on the oldest id and sends that record's update again under a new id.
class VerdictClient : public BenchClient {
public:
  static constexpr int32_t InFlight = 64;

  void Arm(int32_t objectIndex, int32_t id) {
    NetworkUpdateInfo &info = _localObjects[objectIndex].updates[0];
    Ref<NetworkMessage> message = CreateNetworkMessage(NetworkMessageUpdateObject::TypeId);
    message->updateRecord = &info;
    info.lastCreatedMsg = message;
    info.lastCreatedMsgId = id;
    info.lastCreatedMsgTime = 1;
    SentUpdate sent;
    sent.messageId = id;
    sent.message = message;
    _sentUpdates.Add(static_cast<SentUpdate &&>(sent));
  }
  // The verdict found by looking at every record of every object.
  void OnSendCompleteByScan(int32_t messageId, bool delivered) {
    for (LocalObjectRecord &record : _localObjects)
      for (NetworkUpdateInfo &info : record.updates) {
        if (info.lastCreatedMsgId != messageId)
          continue;
        if (delivered && info.lastCreatedMsg.NotNull())
          info.lastSentMsg = info.lastCreatedMsg;
        if (info.lastCreatedMsg.NotNull())
          info.lastCreatedMsg->updateRecord = nullptr;
        info.lastCreatedMsg = nullptr;
        info.lastCreatedMsgId = -1;
        info.lastCreatedMsgTime = 0;
      }
    // The list is kept alike for both forms.
    for (int32_t i = 0; i < _sentUpdates.Size(); ++i)
      if (_sentUpdates[i].messageId == messageId) {
        _sentUpdates.Delete(i);
        break;
      }
  }
};

template <bool Scan> void RunVerdicts(benchmark::State &state) {
  const int32_t count = int32_t(state.range(0));
  Statics statics;
  {
    VerdictClient client;
    std::vector<Ref<BenchObject>> objects;
    for (int32_t i = 0; i < count; ++i) {
      objects.push_back(new BenchObject(NetworkId{3, i + 1}));
      client.AddLocalObject(NetworkId{3, i + 1}, objects.back().GetRef());
    }
    const int32_t step = count / VerdictClient::InFlight;
    int32_t nextId = 1;
    for (int32_t k = 0; k < VerdictClient::InFlight; ++k)
      client.Arm(k * step, nextId++);
    int32_t oldest = 1;
    for (auto _ : state) {
      if (Scan)
        client.OnSendCompleteByScan(oldest, true);
      else
        client.OnSendComplete(oldest, true);
      client.Arm(((oldest - 1) % VerdictClient::InFlight) * step, nextId++);
      ++oldest;
    }
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_NetworkClient_OnSendComplete(benchmark::State &state) { RunVerdicts<false>(state); }
BENCHMARK(BM_NetworkClient_OnSendComplete)->Arg(1000)->Arg(5000)->Arg(20000);

void BM_FlatScan_OnSendComplete(benchmark::State &state) { RunVerdicts<true>(state); }
BENCHMARK(BM_FlatScan_OnSendComplete)->Arg(1000)->Arg(5000)->Arg(20000);

// The candidates of `count` objects, three classes each, with random errors.
std::vector<NetworkClientImpl::UpdateCandidate> Candidates(int32_t count) {
  std::vector<NetworkClientImpl::UpdateCandidate> list;
  uint32_t random = 99;
  for (int32_t i = 0; i < count; ++i)
    for (int32_t c = 0; c < 3; ++c)
      list.push_back({i, c, float(Next(random) % 100000u) * 0.01f, false});
  return list;
}

void BM_NetworkClient_SortUpdateCandidates(benchmark::State &state) {
  static_assert(sizeof(NetworkClientImpl::UpdateCandidate) == 16, "16-byte records");
  const std::vector<NetworkClientImpl::UpdateCandidate> source =
      Candidates(int32_t(state.range(0)));
  AutoArray<NetworkClientImpl::UpdateCandidate> list;
  for (auto _ : state) {
    state.PauseTiming();
    list.Clear();
    for (const auto &candidate : source)
      list.Add(candidate);
    state.ResumeTiming();
    NetworkClientImpl::SortUpdateCandidates(list);
    benchmark::DoNotOptimize(list.Data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}
BENCHMARK(BM_NetworkClient_SortUpdateCandidates)->Arg(1000)->Arg(5000)->Arg(20000);

void BM_StdSort_UpdateCandidates(benchmark::State &state) {
  const std::vector<NetworkClientImpl::UpdateCandidate> source =
      Candidates(int32_t(state.range(0)));
  std::vector<NetworkClientImpl::UpdateCandidate> list;
  for (auto _ : state) {
    state.PauseTiming();
    list = source;
    state.ResumeTiming();
    std::sort(list.begin(), list.end(),
              [](const auto &a, const auto &b) { return a.error > b.error; });
    benchmark::DoNotOptimize(list.data());
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(source.size()));
}
BENCHMARK(BM_StdSort_UpdateCandidates)->Arg(1000)->Arg(5000)->Arg(20000);

} // namespace
