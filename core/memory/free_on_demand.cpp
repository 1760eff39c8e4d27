#include "core/memory/free_on_demand.h"

#include <pthread.h>

#include <cassert>

#include "core/containers/auto_array.h"
#include "core/log/frame_functions.h"
#include "core/memory/internal/release_balanced.h"
#include "core/memory/memory_limit.h"

int32_t FreeOnDemandFrameID = 0;
int32_t MemoryCheckCountdown = 0;

namespace {

constexpr int32_t MaxLowLevelAllocators = 32;
constexpr int32_t LocalReleaseItems = 128;
constexpr int64_t MaxBalancingRaise = 2097152;

struct FreeOnDemandList {
  TLinkBidir<0> head;
  const char *name;
};

FreeOnDemandList GHeapList{{}, "Heap"};
FreeOnDemandList GLowLevelList{{}, "LL"};

pthread_t GMainThread;
bool GMainThreadKnown = false;

[[maybe_unused]] bool OnMainThread() {
  return !GMainThreadKnown || pthread_equal(pthread_self(), GMainThread);
}

FreeOnDemandList &List(bool lowLevel) { return lowLevel ? GLowLevelList : GHeapList; }

TLinkBidir<0> &Head(FreeOnDemandList &list) {
  if (!list.head.IsLinked())
    list.head.MakeHead();
  return list.head;
}

IMemoryFreeOnDemand *Member(TLinkBidir<0> *node) {
  return static_cast<IMemoryFreeOnDemand *>(node);
}

void Register(FreeOnDemandList &list, IMemoryFreeOnDemand *cache) {
  assert(cache);
  assert(OnMainThread());
  TLinkBidir<0> &head = Head(list);
  cache->Unlink();
  const float weight = cache->Weight();
  TLinkBidir<0> *at = head.Next();
  while (at != &head && !(Member(at)->Weight() > weight))
    at = at->Next();
  cache->InsertBefore(at);
}

void CallOnFrame(FreeOnDemandList &list) {
  TLinkBidir<0> &head = Head(list);
  for (TLinkBidir<0> *at = head.Next(); at && at != &head;) {
    TLinkBidir<0> *next = at->Next();
    Member(at)->OnFrame();
    at = next;
  }
}

void EmptyList(FreeOnDemandList &list) {
  TLinkBidir<0> &head = Head(list);
  while (!head.IsEmptyHead())
    head.Next()->Unlink();
}

// Release items live in local storage for the usual numbers; more spill onto the heap.
using CacheArray =
    AutoArray<IMemoryFreeOnDemand *, MemAllocLocal<IMemoryFreeOnDemand *, LocalReleaseItems>>;
using AllocatorArray =
    AutoArray<IMemoryFreeOnDemand *, MemAllocLocal<IMemoryFreeOnDemand *, MaxLowLevelAllocators>>;

template <class Array> void AddMembers(Array &array, FreeOnDemandList &list) {
  TLinkBidir<0> &head = Head(list);
  for (TLinkBidir<0> *at = head.Next(); at != &head; at = at->Next())
    array.Add(Member(at));
}

uint32_t ReleaseFromAllLists(int64_t amount, const AllocatorArray &collected) {
  CacheArray caches;
  for (IMemoryFreeOnDemand *cache : collected)
    if (cache)
      caches.Add(cache);
  AddMembers(caches, GHeapList);
  AllocatorArray balancing;
  AddMembers(balancing, GLowLevelList);
  return static_cast<uint32_t>(
      ReleaseBalanced(amount, caches.Data(), caches.Size(), balancing.Data(), balancing.Size()));
}

struct ReleaseItem {
  IMemoryFreeOnDemand *cache;
  int64_t held;
  double weight;
  bool active;
};

} // namespace

int64_t ReleaseBalanced(int64_t amount, IMemoryFreeOnDemand *const *caches, int32_t cacheCount,
                        IMemoryFreeOnDemand *const *lowLevel, int32_t lowLevelCount) {
  if (cacheCount <= 0)
    return 0;
  AutoArray<ReleaseItem, MemAllocLocal<ReleaseItem, LocalReleaseItems>> items;
  items.Realloc(cacheCount);
  int64_t total = 0;
  double weightSum = 0;
  double maxRatio = 0;
  for (int32_t i = 0; i < cacheCount; ++i) {
    IMemoryFreeOnDemand *cache = caches[i];
    const int64_t held = cache->BytesHeld();
    const double weight = cache->Weight();
    items.Add(ReleaseItem{cache, held, weight, held != 0});
    total += held;
    weightSum += weight;
    const double ratio = held / weight;
    if (ratio > maxRatio)
      maxRatio = ratio;
  }

  // Balancing: have the caches give up enough extra for the neediest low-level allocator to
  // come level with the best-provided cache, in steps of at most 2 MiB.
  if (lowLevelCount > 0) {
    const int64_t base = amount <= 0 ? amount : 0;
    IMemoryFreeOnDemand *best = nullptr;
    double bestRatio = 0;
    for (int32_t i = 0; i < lowLevelCount; ++i) {
      const double ratio =
          (int64_t(lowLevel[i]->BytesHeld()) - base) / double(lowLevel[i]->Weight());
      if (ratio > bestRatio) {
        bestRatio = ratio;
        best = lowLevel[i];
      }
    }
    if (best && maxRatio > bestRatio) {
      const int64_t held = int64_t(best->BytesHeld()) - base;
      const double target = held * maxRatio / bestRatio;
      if (target > double(held)) {
        int64_t raise = static_cast<int64_t>(target + 0.5) - held;
        if (raise > MaxBalancingRaise)
          raise = MaxBalancingRaise;
        amount += raise;
      }
    }
  }

  if (amount <= 0)
    return 0;
  const int64_t keep = amount < total ? total - amount : 1;
  if (keep >= total)
    return 0;

  int64_t released = 0;
  for (;;) {
    // The cache holding most over its weighted share of what is to remain goes first.
    ReleaseItem *pick = nullptr;
    double pickScore = 0;
    for (ReleaseItem &item : items) {
      if (!item.active)
        continue;
      const double score = item.held / (keep * item.weight / weightSum);
      if (!pick || score > pickScore) {
        pick = &item;
        pickScore = score;
      }
    }
    if (!pick)
      break;
    const uint32_t bytes = pick->cache->Release(1);
    if (bytes == 0) {
      pick->active = false;
    } else {
      pick->held -= bytes;
      total -= bytes;
      released += bytes;
    }
    if (total <= keep)
      break;
  }
  return released;
}

uint32_t MemoryFreeOnDemandHelper::Release(uint32_t amount) {
  uint64_t sum = 0;
  do {
    const uint32_t bytes = ReleaseOne();
    if (bytes == 0)
      break;
    sum += bytes;
  } while (sum < amount);
  return sum > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(sum);
}

uint32_t MemoryFreeOnDemandHelper::ReleaseAll() { return Release(UINT32_MAX); }

void RegisterFreeOnDemandMemory(IMemoryFreeOnDemand *cache) { Register(GHeapList, cache); }

void RegisterFreeOnDemandLowLevelMemory(IMemoryFreeOnDemand *cache) {
  Register(GLowLevelList, cache);
}

void FreeOnDemandFrame() {
  assert(OnMainThread());
  CallOnFrame(GHeapList);
  CallOnFrame(GLowLevelList);
  ++FreeOnDemandFrameID;
}

void FreeOnDemandLowLevel(int64_t reserve, int64_t size, bool flag) {
  (void)reserve, (void)size, (void)flag;
  assert(OnMainThread());
  int64_t heap = 0;
  if (MemoryCheckCountdown == 0)
    heap = GetMemoryProbe().heapInUse();
  --MemoryCheckCountdown;
  const int64_t excess = heap - MemoryLimit;
  if (excess > 0) {
    AllocatorArray collected;
    TLinkBidir<0> &head = Head(GLowLevelList);
    for (TLinkBidir<0> *at = head.Next(); at != &head; at = at->Next()) {
      if (collected.Size() >= MaxLowLevelAllocators) {
        DebugLog("%s", "Too many low-level allocators");
        break;
      }
      collected.Add(Member(at));
    }
    ReleaseFromAllLists(excess, collected);
    return;
  }
  if (MemoryCheckCountdown < 0) {
    if (MemoryLimit <= 0) {
      MemoryCheckCountdown = 0;
      return;
    }
    const int64_t margin = (MemoryLimit - heap) * 100 / MemoryLimit;
    if (margin <= 5)
      MemoryCheckCountdown = 0;
    else if (margin <= 19)
      MemoryCheckCountdown = static_cast<int32_t>(margin - 5);
    else
      MemoryCheckCountdown = 15;
  }
}

uint32_t FreeLowLevelMemory(int64_t amount) {
  assert(OnMainThread());
  CacheArray caches;
  AddMembers(caches, GLowLevelList);
  return static_cast<uint32_t>(ReleaseBalanced(amount, caches.Data(), caches.Size(), nullptr, 0));
}

void MemoryCheckpoint() {}

void FileRequestHook(int64_t bytes) { (void)bytes; }

int32_t FreeOnDemandMemberCount(bool lowLevel) {
  TLinkBidir<0> &head = Head(List(lowLevel));
  int32_t count = 0;
  for (TLinkBidir<0> *at = head.Next(); at != &head; at = at->Next())
    ++count;
  return count;
}

IMemoryFreeOnDemand *FreeOnDemandMember(bool lowLevel, int32_t index) {
  TLinkBidir<0> &head = Head(List(lowLevel));
  for (TLinkBidir<0> *at = head.Next(); at != &head; at = at->Next())
    if (index-- == 0)
      return Member(at);
  return nullptr;
}

const char *FreeOnDemandListName(bool lowLevel) { return List(lowLevel).name; }

void InitFreeOnDemandLists() {
  GMainThread = pthread_self();
  GMainThreadKnown = true;
  Head(GHeapList);
  Head(GLowLevelList);
}

void ExitFreeOnDemandLists() {
  EmptyList(GHeapList);
  EmptyList(GLowLevelList);
  GMainThreadKnown = false;
}
