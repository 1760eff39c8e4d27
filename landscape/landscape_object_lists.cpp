// The per-cell object lists: handles, locks, the last hold and the cell loader's stand-in.

#include "core/log/frame_functions.h"
#include "engine/objects/object.h"
#include "landscape/landscape.h"
#include "landscape/object_list.h"
#include "landscape/object_list_cache.h"
#include "landscape/object_rect_index.h"

namespace {

bool HoldsStaticObject(const ObjectListFull &list) {
  for (int32_t i = 0, n = list.Size(); i < n; ++i)
    if (list.Get(i)->GetStoredObjectId().IsStatic())
      return true;
  return false;
}

// The holds of users: a cached list's only hold is the cache's own, which no unlock may take.
int32_t HoldsBesidesCache(const ObjectListFull &list) {
  return list._lockCount - (list.IsInFrameStore() ? 1 : 0);
}

} // namespace

// ---- ObjectListHandle --------------------------------------------------------------------------

ObjectListHandle::ObjectListHandle(ObjectListFull *list, bool locked, Landscape *landscape,
                                   int32_t x, int32_t z)
    : _list(list), _locked(locked && list != nullptr && landscape != nullptr),
      _landscape(landscape), _x(x), _z(z) {
  if (_locked)
    _landscape->LockObjectList(*_list);
}

ObjectListHandle::ObjectListHandle(const ObjectListHandle &other)
    : _list(other._list), _locked(other._locked), _landscape(other._landscape), _x(other._x),
      _z(other._z) {
  if (_locked)
    _list->_lockCount += 1;
}

ObjectListHandle::ObjectListHandle(ObjectListHandle &&other) noexcept
    : _list(other._list), _locked(other._locked), _landscape(other._landscape), _x(other._x),
      _z(other._z) {
  other._list = nullptr;
  other._locked = false;
}

ObjectListHandle &ObjectListHandle::operator=(const ObjectListHandle &other) {
  if (this != &other) {
    ObjectListHandle copy(other);
    *this = static_cast<ObjectListHandle &&>(copy);
  }
  return *this;
}

ObjectListHandle &ObjectListHandle::operator=(ObjectListHandle &&other) noexcept {
  if (this != &other) {
    Release();
    _list = other._list;
    _locked = other._locked;
    _landscape = other._landscape;
    _x = other._x;
    _z = other._z;
    other._list = nullptr;
    other._locked = false;
  }
  return *this;
}

void ObjectListHandle::Release() {
  ObjectListFull *list = _list;
  const bool locked = _locked;
  _list = nullptr;
  _locked = false;
  if (list == nullptr || _landscape == nullptr)
    return;
  if (locked) {
    // The lock taken with the handle goes back, the last one through the release of the list.
    if (list->_lockCount == 1 && _landscape->objectIndex.NotNull())
      _landscape->ReleaseObjectList(_x, _z, *list);
    else
      list->_lockCount -= 1;
    return;
  }
  // An unlocked handle may outlive its list: only the list still in the cell is looked at.
  if (_landscape->objectGrid.Get(_x, _z) != list)
    return;
  if (list->Size() == 0 && list->_lockCount < 1)
    _landscape->DeleteObjectList(_x, _z);
}

// ---- Locks -------------------------------------------------------------------------------------

ObjectListHandle Landscape::UseObjectList(int32_t x, int32_t z, int32_t mode) {
  ObjectListFull *list = objectGrid.Get(x, z);
  if (mode == 2)
    return ObjectListHandle(list, false, nullptr, x, z);
  if (objectIndex.IsNull())
    return ObjectListHandle(list, false, this, x, z);
  if (list != nullptr && list->_lockCount > 0)
    return ObjectListHandle(list, true, this, x, z);
  const bool loaded = LoadObjectList(x, z, mode != 0);
  list = objectGrid.Get(x, z);
  if (!loaded || list == nullptr)
    return ObjectListHandle(list, false, this, x, z);
  ObjectListHandle handle(list, true, this, x, z);
  // The handle took its own lock: the loader's hold goes.
  DropObjectListHold(*list);
  return handle;
}

void Landscape::LockObjectList(ObjectListFull &list) {
  if (objectIndex.IsNull())
    return;
  list._lockCount += 1;
  if (list.IsInFrameStore()) {
    if (objectListCache.NotNull())
      objectListCache->Remove(list);
    // The cache's hold goes; the new lock keeps the list loaded.
    DropObjectListHold(list);
  }
}

void Landscape::LockObjectList(int32_t x, int32_t z) {
  if (ObjectListFull *list = objectGrid.Get(x, z))
    LockObjectList(*list);
}

void Landscape::UnlockObjectList(int32_t x, int32_t z) {
  if (objectIndex.IsNull())
    return;
  ObjectListFull *list = objectGrid.Get(x, z);
  if (list == nullptr || HoldsBesidesCache(*list) <= 0)
    return;
  if (list->_lockCount > 1)
    list->_lockCount -= 1;
  else
    ReleaseObjectList(x, z, *list);
}

void Landscape::ReleaseObjectList(int32_t x, int32_t z, ObjectListFull &list) {
  if (objectIndex.IsNull())
    return;
  // Not the last hold after all: a held list never waits in the cache.
  if (list._lockCount > 1) {
    list._lockCount -= 1;
    return;
  }
  int32_t start = 0, end = 0;
  objectIndex->GetRange(x, z, start, end);
  if (start < end && objectListCache.NotNull() && !list.IsInFrameStore()) {
    // The cell can be read again: the list waits in the cache under the cache's hold.
    objectListCache->Insert(list, ObjectListMemorySize(list));
    DropObjectListHold(list);
    return;
  }
  // Nothing to read back: the list keeps only what the run added.
  DropObjectListHold(list);
}

void Landscape::UnlockStaticObjectList(int32_t x, int32_t z) {
  if (objectIndex.IsNull())
    return;
  ObjectListFull *list = objectGrid.Get(x, z);
  if (list == nullptr || HoldsBesidesCache(*list) <= 0 || !HoldsStaticObject(*list))
    return;
  if (list->_lockCount == 1)
    ReleaseObjectList(x, z, *list);
  else
    list->_lockCount -= 1;
}

void Landscape::DropObjectListHold(ObjectListFull &list) {
  if (--list._lockCount > 0)
    return;
  int32_t idX = -1, idZ = -1;
  list.ReleasePrimary(idX, idZ);
  if (list._lockCount > 0) {
    // The cell named by the id of a removed static object (-1, -1 when none was removed).
    ReportLog("RefCount %d for %d, %d", list._lockCount, idX, idZ);
    DebugLog("Release expected to be done");
    return;
  }
  // The list's own cell, not the one its objects' ids name: an object standing away from the
  // cell its id names must not make another cell's list go.
  const int32_t x = list._x, z = list._z;
  if (list.Size() == 0 && x >= 0 && z >= 0 && objectGrid.Get(x, z) == &list)
    DeleteObjectList(x, z);
}

void Landscape::DeleteObjectList(int32_t x, int32_t z) {
  ObjectListFull *list = objectGrid.Get(x, z);
  if (list == nullptr)
    return;
  if (list->IsInFrameStore() && objectListCache.NotNull())
    objectListCache->Remove(*list);
  ObjectListFull *none = nullptr;
  objectGrid.Set(x, z, none);
}

bool Landscape::IsObjectListLocked(int32_t x, int32_t z) const {
  if (objectIndex.IsNull())
    return true;
  const ObjectListFull *list = objectGrid.Get(x, z);
  return list != nullptr && list->_lockCount > 0;
}

// ---- The cell loader (the records are read by landscape_world_stream.cpp) ----------------------

bool Landscape::LoadObjectList(int32_t x, int32_t z, bool onlyWhenReady) {
  if (objectIndex.IsNull())
    return false;
  int32_t start = 0, end = 0;
  objectIndex->GetRange(x, z, start, end);
  if (start >= end)
    return false;
  ObjectListFull *list = objectGrid.Get(x, z);
  if (list != nullptr && list->_lockCount > 0)
    return true;
  if (onlyWhenReady && !PreloadObjectRecords(1, x, z, start, end))
    return false;
  if (list == nullptr) {
    if (((x | z) & ~landRangeMask) != 0 || x >= objectGrid.RangeX() || z >= objectGrid.RangeZ()) {
      ReportLog("Accessing static object outside landscape (%d,%d out of %d,%d)", x, z, landRange,
                landRange);
      return true;
    }
    ObjectListFull *made = new ObjectListFull(x, z);
    list = made;
    objectGrid.Set(x, z, made);
  }
  // The loader's hold, which the caller takes over.
  list->_lockCount += 1;
  ReadObjectRecords(*list, start, end);
  return true;
}
