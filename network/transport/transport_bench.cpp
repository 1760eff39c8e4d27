// Message pool and keyed table against their plain references: malloc/free and a
// mutex-protected free list for the pool, std::unordered_map for the table.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <unordered_map>
#include <vector>

#include "core/threads/ref_count_safe.h"
#include "network/transport/net_message_pool.h"
#include "network/transport/ref_hash_table.h"

namespace {

NetMessagePool *SharedPool() {
  static NetMessagePool *pool = [] {
    NetMessagePool *p = new NetMessagePool;
    p->AddRef();
    return p;
  }();
  return pool;
}

void BM_NetMessagePool_NewRelease(benchmark::State &state) {
  NetMessagePool *pool = SharedPool();
  const uint32_t size = uint32_t(state.range(0));
  for (auto _ : state) {
    Ref<NetMessage> m = pool->NewMessage(size, nullptr);
    benchmark::DoNotOptimize(m->GetData());
    pool->ReleaseMessage(m);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_NetMessagePool_NewRelease)->Arg(64)->Arg(512)->Arg(1462)->Threads(1)->Threads(3);

// The reference: a heap block of the same datagram size, cleared as a fresh message is.
void BM_Malloc_NewRelease(benchmark::State &state) {
  const size_t size = size_t(state.range(0)) + 24;
  for (auto _ : state) {
    void *block = malloc(size);
    memset(block, 0, 24);
    benchmark::DoNotOptimize(block);
    free(block);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_Malloc_NewRelease)->Arg(64)->Arg(512)->Arg(1462)->Threads(1)->Threads(3);

// The other reference: one mutex and a singly linked free list of same-sized blocks.
struct FreeList {
  std::mutex lock;
  void *head = nullptr;
};

void BM_MutexFreeList_NewRelease(benchmark::State &state) {
  static FreeList lists[3];
  const size_t size = size_t(state.range(0)) + 24;
  FreeList &list = lists[size < 100 ? 0 : size < 600 ? 1 : 2];
  for (auto _ : state) {
    void *block;
    {
      std::lock_guard<std::mutex> guard(list.lock);
      block = list.head;
      if (block)
        memcpy(&list.head, block, sizeof(void *));
    }
    if (!block)
      block = malloc(size);
    memset(block, 0, 24);
    benchmark::DoNotOptimize(block);
    std::lock_guard<std::mutex> guard(list.lock);
    memcpy(block, &list.head, sizeof(void *));
    list.head = block;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MutexFreeList_NewRelease)->Arg(64)->Arg(512)->Arg(1462)->Threads(1)->Threads(3);

// The pause of one collection pass with 10,000 messages handed out and held.
void BM_NetMessagePool_CollectUnreturned(benchmark::State &state) {
  Ref<NetMessagePool> pool(new NetMessagePool);
  std::vector<Ref<NetMessage>> held;
  for (int i = 0; i < 10000; ++i)
    held.push_back(pool->NewMessage(64, nullptr));
  for (auto _ : state)
    pool->CollectUnreturned();
  state.counters["inUse"] = double(pool->InUseCount());
}
BENCHMARK(BM_NetMessagePool_CollectUnreturned)->Unit(benchmark::kMicrosecond);

struct Entry : RefCountSafe {
  explicit Entry(uint64_t key) : key(key) {}
  uint64_t key;
};
struct EntryKey {
  using KeyType = uint64_t;
  static KeyType GetKey(const Entry *e) { return e->key; }
};

// One operation mix over a working set of 1,000 keys: half finds, a quarter inserts, a
// quarter removes; the same pre-made objects in both tables.
struct Mix {
  std::vector<Ref<Entry>> entries;
  std::vector<uint32_t> ops;
  Mix() {
    std::mt19937 random(7);
    for (uint64_t k = 0; k < 2000; ++k)
      entries.push_back(Ref<Entry>(new Entry(k * 2654435761ull + (k << 32))));
    for (int i = 0; i < 4096; ++i)
      ops.push_back(uint32_t(random()));
  }
};

Mix &SharedMix() {
  static Mix mix;
  return mix;
}

void BM_RefHashSet_Mix(benchmark::State &state) {
  Mix &mix = SharedMix();
  RefHashSet<Entry, EntryKey> table;
  size_t i = 0;
  for (auto _ : state) {
    const uint32_t op = mix.ops[i++ & 4095];
    Entry *e = mix.entries[(op >> 2) % 1000];
    switch (op & 3) {
    case 0:
      table.Insert(e);
      break;
    case 1:
      table.Remove(e->key);
      break;
    default:
      benchmark::DoNotOptimize(table.Find(e->key));
    }
  }
  table.Free();
}
BENCHMARK(BM_RefHashSet_Mix);

void BM_UnorderedMap_Mix(benchmark::State &state) {
  Mix &mix = SharedMix();
  std::unordered_map<uint64_t, Ref<Entry>> table;
  table.max_load_factor(0.5f);
  size_t i = 0;
  for (auto _ : state) {
    const uint32_t op = mix.ops[i++ & 4095];
    Entry *e = mix.entries[(op >> 2) % 1000];
    switch (op & 3) {
    case 0:
      table[e->key] = e;
      break;
    case 1:
      table.erase(e->key);
      break;
    default: {
      auto found = table.find(e->key);
      benchmark::DoNotOptimize(found == table.end() ? nullptr : found->second.GetRef());
    }
    }
  }
}
BENCHMARK(BM_UnorderedMap_Mix);

} // namespace
