// Parts of the landscape that hold nothing on the server yet: the road network, the object
// rectangle indexes of the world file, the object-list caches, the preload state and the
// map objects. Each is made empty or not at all. Main thread only.
#pragma once

#include "core/containers/ref_count.h"

// The road network of the world: the road parts of each land square.
class RoadNet {
public:
  RoadNet() = default;
  RoadNet(const RoadNet &) = delete;
  RoadNet &operator=(const RoadNet &) = delete;
};

// Per land square, the byte range of its object (map-object) records in the world file.
class ObjectRectIndex : public RefCount {};
class MapObjectRectIndex : public RefCount {};
// Caches of the loaded cell lists that nobody holds.
class ObjectListCache : public RefCount {};
class MapObjectListCache : public RefCount {};
// Preload requests around positions.
class PreloadDataState : public RefCount {};
// A two-dimensional object of the map.
class MapObject : public RefCount {};
