// The sent table under the churn of a busy channel (insert by rising serial, find, remove of
// acknowledged serials) against std::unordered_map holding the same references.
#include <benchmark/benchmark.h>

#include <unordered_map>
#include <vector>

#include "network/channel/channel_tables.h"

namespace {

// Messages enough for the largest window; the message for serial s is the (s % count)-th.
std::vector<Ref<NetMessage>> MakeMessages(uint32_t count) {
  std::vector<Ref<NetMessage>> messages;
  for (uint32_t i = 0; i < count; ++i)
    messages.push_back(Ref<NetMessage>(new NetMessage(64)));
  return messages;
}

NetMessage *MessageFor(std::vector<Ref<NetMessage>> &messages, uint32_t serial) {
  NetMessage *message = messages[serial % messages.size()];
  NetWriteU32(message->GetHeader() + NetHeaderSerialOffset, serial);
  return message;
}

void BM_SentTableChurn(benchmark::State &state) {
  const uint32_t live = uint32_t(state.range(0));
  std::vector<Ref<NetMessage>> messages = MakeMessages(1024);
  NetSentTable table;
  uint32_t serial = 1;
  for (; serial <= live; ++serial)
    table.Insert(MessageFor(messages, serial));
  for (auto _ : state) {
    table.Insert(MessageFor(messages, serial));
    benchmark::DoNotOptimize(table.Find(serial - live / 2));
    table.Remove(serial - live);
    ++serial;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SentTableChurn)->Arg(80)->Arg(200)->Arg(500);

void BM_UnorderedMap_SentTableChurn(benchmark::State &state) {
  const uint32_t live = uint32_t(state.range(0));
  std::vector<Ref<NetMessage>> messages = MakeMessages(1024);
  std::unordered_map<uint32_t, Ref<NetMessage>> table;
  uint32_t serial = 1;
  for (; serial <= live; ++serial)
    table[serial] = MessageFor(messages, serial);
  for (auto _ : state) {
    table[serial] = MessageFor(messages, serial);
    auto found = table.find(serial - live / 2);
    benchmark::DoNotOptimize(found == table.end() ? nullptr : found->second.GetRef());
    table.erase(serial - live);
    ++serial;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnorderedMap_SentTableChurn)->Arg(80)->Arg(200)->Arg(500);

} // namespace
