// Caches that can give memory back. Each registers in one of two lists ("Heap" for ordinary
// caches, "LL" for low-level allocators such as the file server), sorted by weight. The periodic
// check `FreeOnDemandLowLevel` measures the heap now and then and, above the memory limit
// (memory_limit.h), makes the caches release the excess in proportion to their weights.
// The lists, the check and the frame hook are main-thread only (asserted in debug builds); a
// cache shared with other threads guards its own data in `ReleaseOne`.
#pragma once

#include <cstdint>

#include "core/containers/link_bidir.h"

class RefString;

// Base of every cache that can release memory. Registration links it into a list through its
// node; destruction unlinks it.
class IMemoryFreeOnDemand : public TLinkBidir<0> {
public:
  IMemoryFreeOnDemand() = default;
  virtual ~IMemoryFreeOnDemand() = default;

  // Releases at least `amount` bytes if it can; answers the bytes released.
  virtual uint32_t Release(uint32_t amount) = 0;
  // Releases everything that can be released; answers the bytes released.
  virtual uint32_t ReleaseAll() = 0;
  // Share weight: a larger weight may keep more.
  virtual float Weight() const = 0;
  // Short name for diagnostics ("Shadows", "NetMsg", ...).
  virtual RefString Label() const = 0;
  // Bytes held now that could be released.
  virtual uint32_t BytesHeld() const = 0;
  // Held bytes used recently (for the cache's own statistics).
  virtual uint32_t BytesRecentlyUsed() const { return 0; }
  // Once per `FreeOnDemandFrame`, so the cache can age its items.
  virtual void OnFrame() {}

  bool IsRegistered() const { return IsLinked(); }
};

// The base every cache of the system uses: `Release` and `ReleaseAll` on top of `ReleaseOne`.
class MemoryFreeOnDemandHelper : public IMemoryFreeOnDemand {
public:
  // Calls `ReleaseOne` at least once (even for 0) and again while the released sum is below
  // the amount and something was released.
  uint32_t Release(uint32_t amount) override;
  // Releases until `ReleaseOne` answers 0.
  uint32_t ReleaseAll() override;
  // Releases the least valuable item by the cache's own rule; answers its size, 0 when empty.
  virtual uint32_t ReleaseOne() = 0;
};

// Links a cache into the "Heap" list before the first member of greater weight (members of
// equal weight keep their order of registration). A registered cache moves.
void RegisterFreeOnDemandMemory(IMemoryFreeOnDemand *cache);
// The same for the "LL" list of low-level allocators.
void RegisterFreeOnDemandLowLevelMemory(IMemoryFreeOnDemand *cache);

// Calls `OnFrame` on every member of the heap list, then of the low-level list, and advances
// `FreeOnDemandFrameID`.
void FreeOnDemandFrame();
// The periodic check, called many times per frame. The arguments are accepted for the callers'
// sake and not used. Most calls cost a decrement and two comparisons.
void FreeOnDemandLowLevel(int64_t reserve, int64_t size, bool flag);
// Releases about `amount` bytes from the low-level list alone; answers the low 32 bits of the
// bytes released.
uint32_t FreeLowLevelMemory(int64_t amount);

// Empty hooks for the world's save and load and the file server's queue.
void MemoryCheckpoint();
void FileRequestHook(int64_t bytes);

// Frame counter, advanced by every `FreeOnDemandFrame`; caches stamp their items with it.
extern int32_t FreeOnDemandFrameID;
// Calls of the check left before the heap is measured again.
extern int32_t MemoryCheckCountdown;

// Diagnostics and tests: the members of a list in order ("Heap" or "LL").
int32_t FreeOnDemandMemberCount(bool lowLevel);
IMemoryFreeOnDemand *FreeOnDemandMember(bool lowLevel, int32_t index);
const char *FreeOnDemandListName(bool lowLevel);

// Core static order, second stage: both list heads are made, and the calling thread becomes
// the one allowed to use them. Exit unlinks every member left without releasing anything.
void InitFreeOnDemandLists();
void ExitFreeOnDemandLists();
