// Test-only helpers of the per-cell object lists: a streamed landscape of 16 x 16 squares of
// 50 m whose file index has the cell ranges a test sets and whose cell loader "reads" a given
// number of world-file objects per cell; objects of a kind; the memory manager's heap list
// emptied for the test and given back afterwards.
#pragma once

#include <cstdint>
#include <vector>

#include "core/containers/object_id.h"
#include "core/memory/free_on_demand.h"
#include "core/memory/memory_limit.h"
#include "engine/objects/object.h"
#include "landscape/landscape.h"
#include "landscape/object_list.h"
#include "landscape/object_list_cache.h"
#include "landscape/object_rect_index.h"

namespace listtest {

inline constexpr int32_t Cells = 16;
// Bytes of one cell's range in the test index.
inline constexpr int32_t RangeBytes = 40;

// An object of the kind (1 primary, 2 road piece, 4 temporary, 8 entity, 16 effect); kinds 1 and
// 2 get the static id of (x, z, index) and the static flag.
inline Ref<Object> MakeObject(uint8_t kind, int32_t x, int32_t z, int32_t index) {
  const bool fromFile = kind == TypePrimary || kind == TypeRoadPart;
  ObjectIds ids{index, fromFile ? ObjectId::Static(x, z, index) : ObjectId(index + 1)};
  Ref<Object> object = new ObjectPlain(nullptr, ids);
  object->SetObjectType(kind);
  object->SetStaticObject(fromFile);
  return object;
}

// The number of objects of the kind in the list.
inline int32_t CountKind(const ObjectListFull &list, uint8_t kind) {
  int32_t n = 0;
  for (int32_t i = 0; i < list.Size(); ++i)
    n += list.Get(i)->GetObjectType() == kind ? 1 : 0;
  return n;
}

class StreamingLandscape : public Landscape {
public:
  StreamingLandscape() {
    SetDimensions(Cells, Cells, Cells, Cells, 50.0f);
    objectIndex = new ObjectRectIndex;
    objectIndex->Resize(Cells, Cells);
    SetRanges({});
    for (bool &r : ready)
      r = true;
    for (int32_t &n : records)
      n = 2;
  }

  // Every cell of `withData` gets a range of `RangeBytes`, every other cell an empty one; the
  // offsets grow along the index's storage order.
  void SetRanges(const std::vector<std::pair<int32_t, int32_t>> &withData) {
    auto hasData = [&](int32_t x, int32_t z) {
      for (const auto &cell : withData)
        if (cell.first == x && cell.second == z)
          return true;
      return false;
    };
    int32_t offset = 0;
    int32_t x = 0, z = 0;
    for (int32_t guard = 0; guard < Cells * Cells && x < Cells && z < Cells; ++guard) {
      objectIndex->offsets.Set(x, z, offset);
      offset += hasData(x, z) ? RangeBytes : 0;
      objectIndex->offsets.NextCell(x, z);
    }
    objectIndex->end = offset;
  }
  void SetAllRanges() {
    std::vector<std::pair<int32_t, int32_t>> all;
    for (int32_t z = 0; z < Cells; ++z)
      for (int32_t x = 0; x < Cells; ++x)
        all.emplace_back(x, z);
    SetRanges(all);
  }

  bool PreloadObjectRecords(int32_t priority, int32_t x, int32_t z, int32_t start,
                            int32_t end) override {
    (void)priority, (void)start, (void)end;
    return ready[x + z * Cells];
  }
  // `records[cell]` world-file objects (kind 1) with indexes 0, 1, ...
  void ReadObjectRecords(ObjectListFull &list, int32_t start, int32_t end) override {
    (void)start, (void)end;
    ++loads;
    const int32_t n = records[list._x + list._z * Cells];
    for (int32_t i = 0; i < n; ++i)
      list.Add(MakeObject(TypePrimary, list._x, list._z, i), list._x, list._z, true);
  }

  ObjectListFull *ListAt(int32_t x, int32_t z) const { return objectGrid.Get(x, z); }

  bool ready[Cells * Cells];
  int32_t records[Cells * Cells];
  int32_t loads = 0;
};

// The memory manager's heap and low-level lists hold only what the test registers; the members
// registered before come back at the end.
class FreeOnDemandIsolation {
public:
  FreeOnDemandIsolation() {
    for (int lowLevel = 0; lowLevel < 2; ++lowLevel)
      while (IMemoryFreeOnDemand *member = FreeOnDemandMember(lowLevel != 0, 0)) {
        _saved[lowLevel].push_back(member);
        member->Unlink();
      }
  }
  ~FreeOnDemandIsolation() {
    for (int lowLevel = 0; lowLevel < 2; ++lowLevel) {
      while (IMemoryFreeOnDemand *member = FreeOnDemandMember(lowLevel != 0, 0))
        member->Unlink();
      for (IMemoryFreeOnDemand *member : _saved[lowLevel])
        lowLevel != 0 ? RegisterFreeOnDemandLowLevelMemory(member)
                      : RegisterFreeOnDemandMemory(member);
    }
  }
  FreeOnDemandIsolation(const FreeOnDemandIsolation &) = delete;
  FreeOnDemandIsolation &operator=(const FreeOnDemandIsolation &) = delete;

private:
  std::vector<IMemoryFreeOnDemand *> _saved[2];
};

// The memory manager's periodic check with the heap `excess` bytes above the limit (a probe and
// limit of the test's; everything is put back).
inline void ReleaseThroughMemoryManager(int64_t excess) {
  static int64_t heap = 0;
  static const MemoryProbe probe = {[](int64_t *bytes) { return *bytes = 0, false; },
                                    [] { return heap; }};
  const MemoryProbe *savedProbe = SetMemoryProbe(&probe);
  const int64_t savedLimit = MemoryLimit;
  const int32_t savedCountdown = MemoryCheckCountdown;
  MemoryLimit = int64_t(100) << 20;
  MemoryCheckCountdown = 0;
  heap = MemoryLimit + excess;
  FreeOnDemandLowLevel(0, 0, false);
  SetMemoryProbe(savedProbe);
  MemoryLimit = savedLimit;
  MemoryCheckCountdown = savedCountdown;
}

// Count and bytes of each generation list of the cache, recounted by walking it.
struct Recount {
  int32_t counts[3] = {};
  int64_t sizes[3] = {};
};
template <class Item> Recount RecountCache(const CacheContainer<Item> &cache) {
  Recount r;
  const FrameStoreList<Item> &list = cache.Items();
  for (Item *item = list.Oldest(); item != nullptr; item = list.Younger(item)) {
    const int g = list.GenerationOf(item);
    for (int j = g; j < 3; ++j) {
      r.counts[j] += 1;
      r.sizes[j] += item->FrameStoreSize();
    }
  }
  return r;
}

} // namespace listtest
