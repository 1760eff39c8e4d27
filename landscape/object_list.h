// The object list and the map-object list of one land square, owned by the landscape's cell
// grids (`objectGrid`, `mapObjectGrid`). Records only: the square and its objects, which the
// world file and the placement code fill. Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_count.h"

class MapObject;
class Object;

class ObjectListFull {
public:
  ObjectListFull(int32_t x, int32_t z);
  ~ObjectListFull();
  ObjectListFull(const ObjectListFull &) = delete;
  ObjectListFull &operator=(const ObjectListFull &) = delete;

  // The land square of the list.
  int32_t x;
  int32_t z;
  // Holders of the list that keep it from being unloaded.
  int32_t lockCount = 0;
  AutoArray<Ref<Object>> objects;
};

class MapObjectListFull {
public:
  MapObjectListFull(int32_t x, int32_t z);
  ~MapObjectListFull();
  MapObjectListFull(const MapObjectListFull &) = delete;
  MapObjectListFull &operator=(const MapObjectListFull &) = delete;

  int32_t x;
  int32_t z;
  AutoArray<Ref<MapObject>> objects;
};
