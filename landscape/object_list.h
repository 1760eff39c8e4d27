// The object list and the map-object list of one land square, owned by the landscape's cell
// grids (`objectGrid`, `mapObjectGrid`). An object list holds the objects standing in its square
// with the square's summaries (box and radius of the static objects, counts of non-static and
// roadway objects, runs of one shape); its hold count decides whether the list may be unloaded,
// and its link (`FrameStoreLink`) places it in the object-list cache while nobody holds it.
// Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/frame_store_list.h"
#include "core/containers/item_relocation.h"
#include "core/containers/ref_count.h"
#include "core/math/vector3.h"

class MapObject;
class Object;

// A run of static objects sharing one shape: the index just past its last object and the
// largest size measure of the run.
struct ObjectGroup {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
  int32_t end = 0;
  float measure = 0;
};

class ObjectListFull : public FrameStoreLink {
public:
  // An empty list of square (x, z), initialised (`Init`).
  ObjectListFull(int32_t x, int32_t z);
  // Clears the list (`Clear`); the link leaves the cache's list.
  ~ObjectListFull();
  ObjectListFull(const ObjectListFull &) = delete;
  ObjectListFull &operator=(const ObjectListFull &) = delete;

  // ---- Placement (landscape_placement.cpp) ----
  // The square's centre (ground height there, 50 without a landscape), the empty box and the
  // radius of one square.
  void Init(int32_t x, int32_t z);
  // Appends the object and counts it; unless quiet a static object's bounds are added (after a
  // reset when it is the only object). Answers its index.
  int32_t Add(Object *object, int32_t x, int32_t z, bool quiet);
  // Removes entry `index` keeping the others' order; a static object's removal recomputes the
  // bounds. An index outside the list does nothing.
  void RemoveAt(int32_t index);
  // Removes every world-file object (kinds 1 and 2) while holding the list; x and z receive the
  // square named by the id of a removed static object (-1 when none).
  void ReleasePrimary(int32_t &x, int32_t &z);
  // Box, radius, largest measure and groups anew from the static objects.
  void UpdateBounds();
  // Static objects first, runs of one shape together (larger shapes first); `_groups` anew.
  void RegroupStatic();
  // Reports counter drift ("Clear: _nNonStatic not valid.", "Clear: _nRoadways not valid."),
  // then releases every object and zeroes the counters and groups.
  void Clear();
  // Whether the object counts as a roadway object: a roadway level and bounding radius x scale
  // above 0.2 m.
  static bool IsRoadwayObject(const Object &object);
  // The object's size measure: bounding radius x scale, 0 without a shape.
  static float SizeMeasure(const Object &object);

  // ---- Static ids (landscape_cell_helpers.cpp) ----
  // The number of objects with a static (negative) id.
  int32_t CountStaticIds() const;
  // Stores the bounds as given: centre, radius and the box (minimum x, y, z, maximum x, y, z).
  void SetBounds(const Vector3 &centre, float radius, float minX, float minY, float minZ,
                 float maxX, float maxY, float maxZ);

  int32_t Size() const { return _objects.Size(); }
  Object *Get(int32_t index) const { return _objects[index]; }

  // The land square of the list.
  int32_t _x;
  int32_t _z;
  AutoArray<Ref<Object>> _objects;
  // World box around the static objects; empty as +FLT_MAX / -FLT_MAX.
  Vector3 _bMin;
  Vector3 _bMax;
  Vector3 _cellCenter;
  // Distance from `_cellCenter` that holds every static object's sphere.
  float _radius = 1e10f;
  int16_t _nNonStatic = 0;
  int16_t _nRoadways = 0;
  // Holds that keep the list from being unloaded.
  int32_t _lockCount = 0;
  float _maxMeasure = 0;
  int32_t _memoryExtra = 0;
  AutoArray<ObjectGroup> _groups;
};

class MapObjectListFull : public FrameStoreLink {
public:
  MapObjectListFull(int32_t x, int32_t z);
  ~MapObjectListFull();
  MapObjectListFull(const MapObjectListFull &) = delete;
  MapObjectListFull &operator=(const MapObjectListFull &) = delete;

  int32_t x;
  int32_t z;
  // Holds of the map's rectangles that keep the list loaded.
  int32_t _lockCount = 0;
  AutoArray<Ref<MapObject>> objects;
};

class Landscape;

// The way to the object list of one cell, made by `Landscape::UseObjectList`. A locked handle
// holds one lock on the list, which keeps it loaded and out of the object-list cache; an
// unlocked one (mode 2, no streaming, a cell not loaded) only points at the list the cell had
// when the handle was made. The handle is a value: a copy of a locked handle adds a lock, a move
// hands the lock over, and release (or destruction) gives it back once. Main thread only.
class ObjectListHandle {
public:
  ObjectListHandle() = default;
  // A locked handle takes a new lock on the list (`Landscape::LockObjectList`).
  ObjectListHandle(ObjectListFull *list, bool locked, Landscape *landscape, int32_t x, int32_t z);
  ObjectListHandle(const ObjectListHandle &other);
  ObjectListHandle(ObjectListHandle &&other) noexcept;
  ObjectListHandle &operator=(const ObjectListHandle &other);
  ObjectListHandle &operator=(ObjectListHandle &&other) noexcept;
  ~ObjectListHandle() { Release(); }

  // Gives the handle back: a locked handle drops its lock (the last one puts the list into the
  // cache or unloads it); an unlocked handle of a landscape deletes the cell's list when it is
  // empty and nobody holds it. The handle is empty afterwards.
  void Release();

  // The cell's list at the time the handle was made; null when the cell had none.
  ObjectListFull *GetList() const { return _list; }
  ObjectListFull *operator->() const { return _list; }
  bool IsLocked() const { return _locked; }
  Landscape *GetLandscape() const { return _landscape; }
  int32_t X() const { return _x; }
  int32_t Z() const { return _z; }

private:
  ObjectListFull *_list = nullptr;
  bool _locked = false;
  Landscape *_landscape = nullptr;
  int32_t _x = 0;
  int32_t _z = 0;
};
