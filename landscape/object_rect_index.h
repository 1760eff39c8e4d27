// Per land square, where the square's object records (map-object records) lie in the open world
// file, and the world's table of model names to which every object record refers. The records
// of a square are the bytes from its own offset up to the offset of the next square in the
// grid's storage order (the last square ends at `end`). Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "landscape/grid/quad_tree_grid.h"

class Landscape;
class SerializeBinStream;

class ObjectRectIndex : public RefCount {
public:
  // No names, a 1 x 1 grid of -1 and `end` -1: every range is empty.
  ObjectRectIndex();
  ~ObjectRectIndex() override;
  ObjectRectIndex(const ObjectRectIndex &) = delete;
  ObjectRectIndex &operator=(const ObjectRectIndex &) = delete;

  // Sizes the grid, every offset and `end` -1, no names.
  void Resize(int32_t x, int32_t z);
  // The byte range [start, end) of the square's records; empty when start is not below end.
  void GetRange(int32_t x, int32_t z, int32_t &start, int32_t &end) const;
  bool IsRangeEmpty(int32_t x, int32_t z) const;
  // Reads or writes the model table: an int32 count, then the names zero-terminated. A count
  // below 0 or above the bytes left sets the stream's error 4 and reads nothing. On 24 and
  // 25 December (local date) one model name of the table is exchanged for the season's.
  void TransferModelNames(SerializeBinStream &stream);

  AutoArray<RefString> modelNames;
  QuadTreeGrid<int32_t> offsets;
  int32_t end = -1;
};

// The same index for the squares' map-object records; its model table stays empty.
class MapObjectRectIndex : public ObjectRectIndex {
public:
  MapObjectRectIndex() = default;
};

// The in-game map's rectangle of squares whose map-object lists it holds: lower bounds
// inclusive, upper bounds exclusive.
struct MapObjectRect {
  Landscape *landscape = nullptr;
  int32_t x0 = 0, z0 = 0, x1 = 0, z1 = 0;

  // Whether every square holds its map-object list with more than n holds (a square without a
  // list must be empty); the first failing square is reported ("%d,%d: ref count below %d",
  // "%d,%d: list was not loaded").
  bool CheckLocked(int32_t n) const;
};

// The hook the wait for a square's bytes runs between its requests with 100 (ms): the
// application's wait step. None installed: the wait only yields. Answers the previous hook.
using LandscapeWaitHook = void (*)(int32_t ms);
LandscapeWaitHook SetLandscapeWaitHook(LandscapeWaitHook hook);
