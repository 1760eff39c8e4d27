// Parts of the landscape that hold nothing on the server yet: the road network, the preload
// state and the map objects (the object-list caches are in object_list_cache.h, the rectangle
// indexes of the world file in object_rect_index.h). Each is made empty or not at all. Main thread
// only.
#pragma once

#include "core/containers/ref_count.h"
#include "landscape/object_list_cache.h"
#include "landscape/object_rect_index.h"

// The road network of the world: the road parts of each land square.
class RoadNet {
public:
  RoadNet() = default;
  RoadNet(const RoadNet &) = delete;
  RoadNet &operator=(const RoadNet &) = delete;
};

// Preload requests around positions.
class PreloadDataState : public RefCount {};
// A two-dimensional object of the map.
class MapObject : public RefCount {};
