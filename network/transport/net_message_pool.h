// `NetMessagePool`: makes the channel messages and recycles those of up to 511 data bytes in
// chains by data capacity, so a stream of small datagrams does not allocate per datagram. One
// global pool lives from `InitNetMessagePool` to `ExitNetMessagePool`; its holder is registered
// as a free-on-demand cache ("NetMsg"). Any thread may use the pool. Lock order: `poolLock`,
// then at most one table lock; all are recursive.
#pragma once

#include <cstdint>

#include "core/containers/ref_count.h"
#include "core/memory/free_on_demand.h"
#include "core/threads/critical_section.h"
#include "core/threads/ref_count_safe.h"
#include "network/transport/net_message.h"
#include "network/transport/ref_hash_table.h"

class NetChannel;
class StatisticsByName;

// Data sizes up to this are cached on return.
constexpr uint32_t NetPoolLargestCached = 511;

// Free chains: keyed by the data capacity of the chain's messages.
struct NetFreeChainTraits {
  using KeyType = uint32_t;
  static KeyType GetKey(const NetMessage *message) { return message->capacity - NetHeaderSize; }
};
// Messages handed out: keyed by the object's address (all of it, not 32 bits of it).
struct NetInUseTraits {
  using KeyType = uint64_t;
  static KeyType GetKey(const NetMessage *message) { return reinterpret_cast<uintptr_t>(message); }
};

class NetMessagePool : public RefCountSafe {
public:
  NetMessagePool();
  ~NetMessagePool() override;

  // A reset message for `dataSize` bytes on the channel: a cached one whose data capacity is
  // at most a quarter (at least 32 bytes) above the size, else a new one. Null only for a size
  // no buffer can hold. Every 1000th call first collects unreturned messages.
  Ref<NetMessage> NewMessage(uint32_t dataSize, NetChannel *channel);
  // Takes back a message handed out by this pool (others, and repeats, are ignored): reset,
  // and cached at the head of its chain when its data capacity is at most 511.
  void ReleaseMessage(NetMessage *message);
  // Takes back every handed-out message that only the pool still holds.
  void CollectUnreturned();
  // Bytes of every cached message (capacity plus the object).
  uint32_t CachedMemory();
  // Drops the chain whose head was handed out earliest; its bytes, 0 when none.
  uint32_t FreeOldestChain();
  // Collects, then drops every chain; counts the leading messages of each chain that nobody
  // else holds.
  uint32_t FreeAllCached();
  // One row per free chain ("%4u" of the capacity): the messages in it.
  void FreeListStatistics(StatisticsByName &out);
  // One count per handed-out message in the row of its capacity.
  void InUseStatistics(StatisticsByName &out);

  // Diagnostics and tests.
  uint32_t InUseCount();
  uint32_t FreeChainCount();
  int32_t GetCollectCountdown();

private:
  uint32_t ChainBytes(NetMessage *head, bool onlyUnshared);

  CriticalSection poolLock;
  RefHashSet<NetMessage, NetFreeChainTraits> freeTable;
  RefHashSet<NetMessage, NetInUseTraits> inUseTable;
  int32_t collectCountdown = 1000;
};

// Holds the global pool and gives its cached messages back when memory runs short.
class RefDNetMessagePool final : public MemoryFreeOnDemandHelper {
public:
  explicit RefDNetMessagePool(NetMessagePool *pool) : _pool(pool) {}

  uint32_t ReleaseOne() override;
  float Weight() const override { return 0.2f; }
  RefString Label() const override;
  uint32_t BytesHeld() const override;

  NetMessagePool *GetPool() const { return _pool; }

private:
  Ref<NetMessagePool> _pool;
};

// Builds the global pool (free table for 400 chains, in-use table for 12 messages) and
// registers its holder with the free-on-demand list. Main thread, after the core statics.
void InitNetMessagePool();
// Unregisters the holder and drops the pool (messages still held elsewhere survive).
void ExitNetMessagePool();
// The global pool (borrowed), null outside Init/Exit.
NetMessagePool *GetNetMessagePool();
RefDNetMessagePool *GetNetMessagePoolHolder();
// The global pool's FreeAllCached; 0 without a pool.
uint32_t ReleaseUnusedMessageMemory();
// The global pool's statistics; false without a pool.
bool GlobalInUseStatistics(StatisticsByName &out);
bool GlobalFreeListStatistics(StatisticsByName &out);
