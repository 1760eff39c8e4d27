// The caches of the cell lists that nobody holds: object lists (`ObjectListCache`) and map-object
// lists (`MapObjectListCache`). A list given back by its last user waits here, newest last, in
// the three generations of a `FrameStoreList`, and is unloaded only when the memory manager asks
// for memory (oldest first). Membership counts as one hold of the list (`_lockCount`). Both
// caches register with the memory manager's heap list when made and leave it when destroyed.
// Main thread only: the memory manager's frame and release calls run on the main thread.
#pragma once

#include <cstdint>

#include "core/containers/frame_store_list.h"
#include "core/containers/ref_count.h"
#include "core/memory/free_on_demand.h"

class Landscape;
class MapObjectListFull;
class ObjectListFull;

// The part both caches share: the release list and the memory manager's questions. Item: a
// list class derived from `FrameStoreLink` with a `_lockCount`. The derived cache registers
// itself with the memory manager (registration asks its weight).
template <class Item> class CacheContainer : public MemoryFreeOnDemandHelper {
public:
  using List = FrameStoreList<Item>;

  CacheContainer();
  ~CacheContainer() override;
  CacheContainer(const CacheContainer &) = delete;
  CacheContainer &operator=(const CacheContainer &) = delete;

  // Appends the list (in no cache) at the tail of generation 0 with its memory size and takes
  // the cache's hold.
  void Insert(Item &item, int32_t size);
  // Unlinks a cached list and takes it out of the totals of the generations it counts in; the
  // cache's hold stays with the caller. Nothing for a list that is not cached.
  void Remove(Item &item);

  // The aging step: generation 1 joins 2, 0 becomes 1.
  void OnFrame() override { _list.FrameStep(); }
  uint32_t BytesHeld() const override { return Clamp(_list.Total(2)); }
  uint32_t BytesRecentlyUsed() const override { return Clamp(_list.Total(1)); }

  const List &Items() const { return _list; }

protected:
  static uint32_t Clamp(int64_t bytes) {
    return bytes < 0 ? 0 : bytes > int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(bytes);
  }
  // The oldest list, taken out of the release list (hold not dropped); null when empty.
  Item *TakeOldest();

  List _list;
};

// Object lists of the landscape's cells. Freeing one drops the cache's hold: at none the list's
// world-file objects leave it and an emptied list is deleted from its cell.
class ObjectListCache final : public CacheContainer<ObjectListFull>, public RefCount {
public:
  explicit ObjectListCache(Landscape &landscape);
  // Both bases release: the counted reference (no argument) and memory (an amount).
  using RefCount::Release;
  using CacheContainer<ObjectListFull>::Release;
  // Frees every list, oldest first.
  ~ObjectListCache() override;

  uint32_t ReleaseOne() override;
  float Weight() const override { return 0.25f; }
  RefString Label() const override;

private:
  Landscape &_landscape;
};

// Map-object lists of the landscape's cells. Freeing one drops the cache's hold: at none its map
// objects are destroyed (the emptied list stays in its cell).
class MapObjectListCache final : public CacheContainer<MapObjectListFull>, public RefCount {
public:
  MapObjectListCache();
  using RefCount::Release;
  using CacheContainer<MapObjectListFull>::Release;
  ~MapObjectListCache() override;

  uint32_t ReleaseOne() override;
  float Weight() const override { return 0.1f; }
  RefString Label() const override;
};

// The memory a cached object list counts for: 96 + 4 x the capacity of its object array + its
// extra memory.
int32_t ObjectListMemorySize(const ObjectListFull &list);
