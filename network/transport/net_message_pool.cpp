#include "network/transport/net_message_pool.h"

#include <atomic>
#include <cstdio>
#include <new>

#include "core/containers/ref_string.h"
#include "core/math/statistics_by_name.h"
#include "core/memory/mem_functions.h"

namespace {

// Stamps each message handed out; under `poolLock`, atomic for the readers of the stamp.
constinit std::atomic<uint32_t> NextAllocationId{1};

constinit std::atomic<NetMessagePool *> GlobalPool{nullptr};
constinit std::atomic<RefDNetMessagePool *> GlobalHolder{nullptr};

constexpr int32_t CollectInterval = 1000;

uint32_t MessageBytes(const NetMessage *message) {
  return message->capacity + uint32_t(sizeof(NetMessage));
}

void CapacityName(char (&name)[16], uint32_t capacity) {
  snprintf(name, sizeof(name), "%4u", capacity);
}

} // namespace

NetMessagePool::NetMessagePool() {
  freeTable.Rebuild(400);
  inUseTable.Rebuild(12);
}

NetMessagePool::~NetMessagePool() {
  {
    ScopedLock guard(inUseTable.TableLock());
    inUseTable.Clear();
    inUseTable.Free();
  }
  ScopedLock guard(freeTable.TableLock());
  freeTable.Clear();
  freeTable.Free();
}

Ref<NetMessage> NetMessagePool::NewMessage(uint32_t dataSize, NetChannel *channel) {
  if (dataSize > uint32_t(INT32_MAX) - NetHeaderSize)
    return Ref<NetMessage>();
  Ref<NetMessage> message;
  poolLock.Lock();
  if (--collectCountdown <= 0) {
    collectCountdown = CollectInterval;
    CollectUnreturned();
  }
  if (dataSize <= NetPoolLargestCached) {
    const uint32_t quarter = dataSize * 8 / 32;
    const uint32_t tolerance = quarter > 32 ? quarter : 32;
    ScopedLock guard(freeTable.TableLock());
    for (uint32_t key = dataSize; key < dataSize + tolerance && message.IsNull(); ++key) {
      NetMessage *head = freeTable.Find(key);
      if (!head)
        continue;
      message = head;
      if (head->next.NotNull())
        freeTable.Insert(head->next);
      else
        freeTable.Remove(key);
    }
  }
  if (message.NotNull())
    message->Reset();
  else
    message = new NetMessage(dataSize + NetHeaderSize);
  {
    ScopedLock guard(inUseTable.TableLock());
    inUseTable.Insert(message);
  }
  message->allocationId = NextAllocationId.fetch_add(1, std::memory_order_relaxed);
  poolLock.Unlock();
  message->SetChannel(channel);
  return message;
}

void NetMessagePool::ReleaseMessage(NetMessage *message) {
  if (!message)
    return;
  ScopedLock pool(poolLock);
  Ref<NetMessage> hold(message);
  {
    ScopedLock guard(inUseTable.TableLock());
    if (inUseTable.Find(NetInUseTraits::GetKey(message)) != message)
      return;
  }
  message->Reset();
  const uint32_t dataCapacity = message->capacity - NetHeaderSize;
  if (dataCapacity <= NetPoolLargestCached) {
    ScopedLock guard(freeTable.TableLock());
    message->next = freeTable.Find(dataCapacity);
    freeTable.Insert(message);
  }
  ScopedLock guard(inUseTable.TableLock());
  inUseTable.Remove(NetInUseTraits::GetKey(message));
}

void NetMessagePool::CollectUnreturned() {
  ScopedLock pool(poolLock);
  // The table's reference and the walk's: nobody else holds the message.
  inUseTable.Walk([this](NetMessage *message) {
    if (message->RefCounter() <= 2)
      ReleaseMessage(message);
  });
}

uint32_t NetMessagePool::ChainBytes(NetMessage *head, bool onlyUnshared) {
  uint32_t bytes = 0;
  for (NetMessage *m = head; m; m = m->next) {
    if (onlyUnshared && m->RefCounter() != 1)
      break;
    bytes += MessageBytes(m);
  }
  return bytes;
}

uint32_t NetMessagePool::CachedMemory() {
  ScopedLock pool(poolLock);
  ScopedLock guard(freeTable.TableLock());
  uint32_t bytes = 0;
  freeTable.ForEachLocked([&](NetMessage *head) { bytes += ChainBytes(head, false); });
  return bytes;
}

uint32_t NetMessagePool::FreeOldestChain() {
  ScopedLock pool(poolLock);
  ScopedLock guard(freeTable.TableLock());
  NetMessage *oldest = nullptr;
  freeTable.ForEachLocked([&](NetMessage *head) {
    if (!oldest || head->allocationId < oldest->allocationId)
      oldest = head;
  });
  if (!oldest)
    return 0;
  const uint32_t bytes = ChainBytes(oldest, false);
  freeTable.Remove(NetFreeChainTraits::GetKey(oldest));
  return bytes;
}

uint32_t NetMessagePool::FreeAllCached() {
  ScopedLock pool(poolLock);
  collectCountdown = CollectInterval;
  CollectUnreturned();
  ScopedLock guard(freeTable.TableLock());
  uint32_t bytes = 0;
  for (uint32_t i = 0; i < freeTable.Capacity(); ++i) {
    NetMessage *head = freeTable.SlotAt(i);
    if (!freeTable.IsObject(head))
      continue;
    bytes += ChainBytes(head, true);
    freeTable.Remove(NetFreeChainTraits::GetKey(head));
  }
  return bytes;
}

void NetMessagePool::FreeListStatistics(StatisticsByName &out) {
  ScopedLock pool(poolLock);
  ScopedLock guard(freeTable.TableLock());
  freeTable.ForEachLocked([&](NetMessage *head) {
    int32_t count = 0;
    for (NetMessage *m = head; m; m = m->next)
      ++count;
    char name[16];
    CapacityName(name, head->capacity);
    out.Add(name, count);
  });
}

void NetMessagePool::InUseStatistics(StatisticsByName &out) {
  ScopedLock pool(poolLock);
  ScopedLock guard(inUseTable.TableLock());
  inUseTable.ForEachLocked([&](NetMessage *message) {
    char name[16];
    CapacityName(name, message->capacity);
    out.Add(name, 1);
  });
}

uint32_t NetMessagePool::InUseCount() {
  ScopedLock pool(poolLock);
  ScopedLock guard(inUseTable.TableLock());
  return inUseTable.Used();
}

uint32_t NetMessagePool::FreeChainCount() {
  ScopedLock pool(poolLock);
  ScopedLock guard(freeTable.TableLock());
  return freeTable.Used();
}

int32_t NetMessagePool::GetCollectCountdown() {
  ScopedLock pool(poolLock);
  return collectCountdown;
}

uint32_t RefDNetMessagePool::ReleaseOne() { return _pool ? _pool->FreeOldestChain() : 0; }

RefString RefDNetMessagePool::Label() const { return RefString("NetMsg"); }

uint32_t RefDNetMessagePool::BytesHeld() const { return _pool ? _pool->CachedMemory() : 0; }

void InitNetMessagePool() {
  if (GlobalPool.load(std::memory_order_acquire))
    return;
  NetMessagePool *pool = new NetMessagePool;
  void *block = AllocateChecked(MainAllocator, int32_t(sizeof(RefDNetMessagePool)));
  RefDNetMessagePool *holder = ::new (block) RefDNetMessagePool(pool);
  GlobalPool.store(pool, std::memory_order_release);
  GlobalHolder.store(holder, std::memory_order_release);
  RegisterFreeOnDemandMemory(holder);
}

void ExitNetMessagePool() {
  RefDNetMessagePool *holder = GlobalHolder.exchange(nullptr, std::memory_order_acq_rel);
  GlobalPool.store(nullptr, std::memory_order_release);
  if (!holder)
    return;
  // Destruction unlinks it from the free-on-demand list and drops the pool.
  holder->~RefDNetMessagePool();
  MainAllocator->Free(holder);
}

NetMessagePool *GetNetMessagePool() { return GlobalPool.load(std::memory_order_acquire); }

RefDNetMessagePool *GetNetMessagePoolHolder() {
  return GlobalHolder.load(std::memory_order_acquire);
}

uint32_t ReleaseUnusedMessageMemory() {
  NetMessagePool *pool = GetNetMessagePool();
  return pool ? pool->FreeAllCached() : 0;
}

bool GlobalInUseStatistics(StatisticsByName &out) {
  NetMessagePool *pool = GetNetMessagePool();
  if (!pool)
    return false;
  pool->InUseStatistics(out);
  return true;
}

bool GlobalFreeListStatistics(StatisticsByName &out) {
  NetMessagePool *pool = GetNetMessagePool();
  if (!pool)
    return false;
  pool->FreeListStatistics(out);
  return true;
}
