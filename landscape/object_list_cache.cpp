#include "landscape/object_list_cache.h"

#include "core/containers/ref_string.h"
#include "engine/objects/object.h"
#include "landscape/landscape.h"
#include "landscape/landscape_parts.h"
#include "landscape/object_list.h"

// ---- CacheContainer ------------------------------------------------------------------------

template <class Item> CacheContainer<Item>::CacheContainer() : _list(FreeOnDemandFrameID) {}

// What the derived cache left is unlinked without releasing; the node leaves the memory
// manager's list with the base.
template <class Item> CacheContainer<Item>::~CacheContainer() { _list.Clear(); }

template <class Item> void CacheContainer<Item>::Insert(Item &item, int32_t size) {
  if (item.IsInFrameStore())
    return;
  _list.Append(&item, size);
  item._lockCount += 1;
}

template <class Item> void CacheContainer<Item>::Remove(Item &item) { _list.Remove(&item); }

template <class Item> Item *CacheContainer<Item>::TakeOldest() {
  Item *item = _list.Oldest();
  if (item != nullptr)
    _list.Remove(item);
  return item;
}

template class CacheContainer<ObjectListFull>;
template class CacheContainer<MapObjectListFull>;

// ---- Object lists ----------------------------------------------------------------------------

int32_t ObjectListMemorySize(const ObjectListFull &list) {
  return 96 + 4 * list._objects.Capacity() + list._memoryExtra;
}

// Registration asks the weight: only the complete cache can answer it.
ObjectListCache::ObjectListCache(Landscape &landscape) : _landscape(landscape) {
  RegisterFreeOnDemandMemory(this);
}

ObjectListCache::~ObjectListCache() {
  while (ObjectListFull *list = TakeOldest())
    _landscape.DropObjectListHold(*list);
}

uint32_t ObjectListCache::ReleaseOne() {
  ObjectListFull *list = _list.Oldest();
  if (list == nullptr)
    return 0;
  const int32_t size = list->FrameStoreSize();
  _list.Remove(list);
  _landscape.DropObjectListHold(*list);
  // A size of 0 would read as "nothing left" to the memory manager.
  return size > 0 ? uint32_t(size) : 1u;
}

RefString ObjectListCache::Label() const { return RefString("Object lists"); }

// ---- Map-object lists ------------------------------------------------------------------------

namespace {

// The cache's hold goes; at none the map objects are destroyed and the array freed.
void DropMapListHold(MapObjectListFull &list) {
  if (--list._lockCount == 0)
    list.objects.Clear();
}

} // namespace

MapObjectListCache::MapObjectListCache() { RegisterFreeOnDemandMemory(this); }

MapObjectListCache::~MapObjectListCache() {
  while (MapObjectListFull *list = TakeOldest())
    DropMapListHold(*list);
}

uint32_t MapObjectListCache::ReleaseOne() {
  MapObjectListFull *list = _list.Oldest();
  if (list == nullptr)
    return 0;
  const int32_t size = list->FrameStoreSize();
  _list.Remove(list);
  DropMapListHold(*list);
  return size > 0 ? uint32_t(size) : 1u;
}

RefString MapObjectListCache::Label() const { return RefString("Map lists"); }

// ---- The landscape's caches --------------------------------------------------------------------

void Landscape::CreateCaches() {
  RecreateAiCaches();
  objectListCache = nullptr;
  objectListCache = new ObjectListCache(*this);
  mapObjectListCache = nullptr;
  mapObjectListCache = new MapObjectListCache;
  preloadState = new PreloadDataState;
}

void Landscape::ResetObjectListCaches() {
  objectListCache = nullptr;
  mapObjectListCache = nullptr;
  objectListCache = new ObjectListCache(*this);
  mapObjectListCache = new MapObjectListCache;
  preloadState = new PreloadDataState;
}

void Landscape::ReleaseCaches() {
  for (PlacementEntry &placement : placements)
    placement.ReleaseHeld();
  operCache = nullptr;
  lockCache = nullptr;
  objectListCache = nullptr;
  suppressCache = nullptr;
  mapObjectListCache = nullptr;
  preloadState = new PreloadDataState;
}
