#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/containers/locked_object_link.h"
#include "core/containers/qsort.h"
#include "core/log/frame_functions.h"
#include "engine/objects/object.h"
#include "landscape/internal/terrain_square.h"
#include "landscape/landscape.h"
#include "landscape/object_ids.h"

namespace {

// Rings around (x, z) are searched this far when an object is not in the square its id names.
constexpr int32_t GetObjectRings = 4;
// From this ring on a search by `ID` is reported as very large.
constexpr int32_t LargeSearchRing = 10;

bool InGrid(int32_t x, int32_t z, int32_t mask) { return ((x | z) & ~mask) == 0; }

// Calls visit(x, z) for the squares of ring r around (x, z) inside [0, mask]: the first and the
// last row whole, the rows between at their two ends; rows from low z up, x from low up. Stops
// at the first visit answering true and answers true then.
template <class Visit>
bool VisitRing(int32_t x, int32_t z, int32_t r, int32_t mask, Visit &&visit) {
  const int32_t rowFirst = std::max(z - r, 0);
  const int32_t rowLast = std::min(z + r, mask);
  const int32_t colFirst = std::max(x - r, 0);
  const int32_t colLast = std::min(x + r, mask);
  for (int32_t cz = rowFirst; cz <= rowLast; ++cz) {
    if (cz == z - r || cz == z + r) {
      for (int32_t cx = colFirst; cx <= colLast; ++cx)
        if (visit(cx, cz))
          return true;
      continue;
    }
    if (x - r >= 0 && x - r <= mask && visit(x - r, cz))
      return true;
    if (x + r >= 0 && x + r <= mask && visit(x + r, cz))
      return true;
  }
  return false;
}

Object *FindByObjectId(const ObjectListFull *list, ObjectId id) {
  if (list == nullptr)
    return nullptr;
  for (int32_t i = 0; i < list->_objects.Size(); ++i) {
    Object *object = list->_objects[i];
    if (object->GetStoredObjectId() == id)
      return object;
  }
  return nullptr;
}

Object *FindByWorldId(const ObjectListFull *list, int32_t id) {
  if (list == nullptr)
    return nullptr;
  for (int32_t i = 0; i < list->_objects.Size(); ++i) {
    Object *object = list->_objects[i];
    if (object->GetWorldId() == id)
      return object;
  }
  return nullptr;
}

// One world object with a non-negative `ID`, in the order of the walk.
struct NumberedObject {
  int32_t id;
  int32_t order;
  Object *object;
};

} // namespace

ObjectIdText::ObjectIdText(ObjectId id) {
  if (id.IsStatic())
    snprintf(_text, sizeof(_text), "Obj-%d,%d:%d", int(id.GetCellX()), int(id.GetCellZ()),
             int(id.GetObjIndex()));
  else
    snprintf(_text, sizeof(_text), "Veh-%d", int((id.Encode() & 0x7FFFFFFF) - 1));
}

int32_t Landscape::LandSquareOf(float c) const {
  if (landRangeMask <= 0)
    return 0;
  const float g = c * invLandGrid - 0.5f;
  const double safe = terrain_square::SafeGridCoordinate(static_cast<double>(g));
  const auto square = static_cast<int32_t>(std::nearbyint(safe));
  return std::clamp(square, 0, landRangeMask);
}

Object *Landscape::GetObject(ObjectId id) {
  if (!id.IsStatic()) {
    DebugLog("Object id %s is not static", ObjectIdText(id).Text());
    return nullptr;
  }
  const int32_t x = id.GetCellX();
  const int32_t z = id.GetCellZ();
  if (landRange <= 0 || !InGrid(x, z, landRangeMask)) {
    ReportLog("Accessing static object outside landscape (%s in %d,%d)", ObjectIdText(id).Text(),
              int(landRange), int(landRange));
    return nullptr;
  }
  ObjectListHandle named = UseObjectList(x, z, 0);
  Object *found = FindByObjectId(named.GetList(), id);
  if (found == nullptr) {
    DebugLog("Object id %x (%d) not found in slot %d,%d", unsigned(id.Encode()),
             int(id.GetObjIndex()), int(x), int(z));
    DebugLog("Link cannot be resolved");
    const int32_t rings = std::min(landRange, GetObjectRings);
    for (int32_t r = 1; r <= rings && found == nullptr; ++r) {
      VisitRing(x, z, r, landRangeMask, [&](int32_t cx, int32_t cz) {
        ObjectListHandle ring = UseObjectList(cx, cz, 0);
        found = FindByObjectId(ring.GetList(), id);
        return found != nullptr;
      });
      if (found != nullptr)
        DebugLog("Landscape::GetObject(ObjId) found %s in %d area", found->GetDebugName().Data(),
                 int(r));
    }
    if (found == nullptr)
      return nullptr;
  }
  // The hold goes on the square the id names, where the object's unlock gives it back.
  LockObjectList(x, z);
  return found;
}

LockedObjectLink Landscape::FindObjectNear(int32_t id, int32_t x, int32_t z) {
  if (landRange <= 0)
    return LockedObjectLink();
  // No ring reaches the grid from farther than `landRange` squares: a start beyond that is
  // brought nearer (nothing changes) so that x + r cannot overflow.
  x = std::clamp(x, -2 * landRange, 3 * landRange);
  z = std::clamp(z, -2 * landRange, 3 * landRange);
  if (InGrid(x, z, landRangeMask)) {
    ObjectListHandle cell = UseObjectList(x, z, 0);
    if (Object *found = FindByWorldId(cell.GetList(), id))
      return LockedObjectLink(found);
  }
  for (int32_t r = 1; r <= landRange; ++r) {
    if (r == LargeSearchRing)
      ReportLog("Performance warning: Very large search for %d (>%.0f m)", int(id),
                double(landGrid) * LargeSearchRing);
    Object *found = nullptr;
    LockedObjectLink link;
    VisitRing(x, z, r, landRangeMask, [&](int32_t cx, int32_t cz) {
      ObjectListHandle cell = UseObjectList(cx, cz, 0);
      found = FindByWorldId(cell.GetList(), id);
      if (found != nullptr)
        link = LockedObjectLink(found);
      return found != nullptr;
    });
    if (found != nullptr) {
      if (r >= LargeSearchRing)
        ReportLog("Performance warning: Search for %s was very large (%.0f m)",
                  found->GetDebugName().Data(), double(r) * double(landGrid));
      return link;
    }
  }
  const int32_t after = landRange + 1;
  if (after >= LargeSearchRing)
    ReportLog("Performance warning: Unsucessfull search for %d was very large (%.0f m)", int(id),
              double(after) * double(landGrid));
  return LockedObjectLink();
}

ObjectId Landscape::FindObjectIdNear(int32_t id, int32_t x, int32_t z) {
  ObjectListHandle keep;
  if (landRange > 0 && InGrid(x, z, landRangeMask))
    keep = UseObjectList(x, z, 0);
  LockedObjectLink link = FindObjectNear(id, x, z);
  const auto *object = static_cast<const Object *>(link.GetLink());
  return object != nullptr ? object->GetStoredObjectId() : ObjectId();
}

LockedObjectLink Landscape::FindObjectAt(int32_t id, const Vector3 &pos) {
  return FindObjectNear(id, LandSquareOf(pos.x), LandSquareOf(pos.z));
}

ObjectId Landscape::FindObjectIdAt(int32_t id, const Vector3 &pos) {
  return FindObjectIdNear(id, LandSquareOf(pos.x), LandSquareOf(pos.z));
}

void Landscape::ResolveDuplicateIds() {
  // The walk's order decides which object keeps an `ID`: sorted by `ID`, then by walk order,
  // every run of one `ID` lists the registered object first and its duplicates in turn. (A
  // table indexed by `ID` would take memory by the largest number a world file stores.)
  AutoArray<NumberedObject> numbered;
  for (int32_t z = 0; z < landRange; ++z)
    for (int32_t x = 0; x < landRange; ++x) {
      const ObjectListFull *list = objectGrid.Get(x, z);
      if (list == nullptr)
        continue;
      for (int32_t i = 0; i < list->_objects.Size(); ++i) {
        Object *object = list->_objects[i];
        if (object->GetWorldId() >= 0)
          numbered.Add(NumberedObject{object->GetWorldId(), numbered.Size(), object});
      }
    }
  QSort(numbered.Data(), numbered.Size(), [](const NumberedObject *a, const NumberedObject *b) {
    if (a->id != b->id)
      return a->id < b->id ? -1 : 1;
    return a->order < b->order ? -1 : (a->order > b->order ? 1 : 0);
  });
  for (int32_t first = 0; first < numbered.Size();) {
    int32_t end = first + 1;
    while (end < numbered.Size() && numbered[end].id == numbered[first].id)
      ++end;
    if (end - first > 1) {
      ReportLog("Double id %d detected (%dx)", int(numbered[first].id), int(end - first - 1));
      Object *registered = numbered[first].object;
      for (int32_t i = first + 1; i < end; ++i) {
        Object *duplicate = numbered[i].object;
        if (registered->IsKindOf(&ForestPlainClassToken)) {
          registered->SetWorldId(NextObjectId());
          registered = duplicate;
        } else {
          duplicate->SetWorldId(NextObjectId());
        }
      }
    }
    first = end;
  }
}

void Landscape::ResetObjectIds() {
  for (int32_t z = 0; z < landRange; ++z)
    for (int32_t x = 0; x < landRange; ++x) {
      const ObjectListFull *list = objectGrid.Get(x, z);
      if (list == nullptr)
        continue;
      for (int32_t i = 0; i < list->_objects.Size(); ++i) {
        Object *object = list->_objects[i];
        const uint8_t kind = object->GetObjectType();
        if (kind != TypePrimary && kind != TypeRoadPart)
          object->SetId(-1);
      }
    }
  lastObjectID = initialObjectID;
}

// ---- The object registry ----------------------------------------------------------------------

namespace {

class LandscapeObjectRegistry final : public IObjectRegistry {
public:
  RemoveSoftLinks *GetObjectById(ObjectId id) override {
    return landscape != nullptr ? landscape->GetObject(id) : nullptr;
  }
  RemoveSoftLinks *FindObject(ObjectId id) override {
    return previous != nullptr ? previous->FindObject(id) : nullptr;
  }
  ObjectId GetCreatedObjectId(const RemoveSoftLinks &object) override {
    return previous != nullptr ? previous->GetCreatedObjectId(object) : ObjectId();
  }

  Landscape *landscape = nullptr;
  IObjectRegistry *previous = nullptr;
  bool installed = false;
};

LandscapeObjectRegistry GLandscapeRegistry;

} // namespace

void InstallLandscapeObjectRegistry(Landscape &landscape) {
  GLandscapeRegistry.landscape = &landscape;
  if (GLandscapeRegistry.installed)
    return;
  GLandscapeRegistry.previous = SetObjectRegistry(&GLandscapeRegistry);
  GLandscapeRegistry.installed = true;
}

void RemoveLandscapeObjectRegistry() {
  if (!GLandscapeRegistry.installed)
    return;
  SetObjectRegistry(GLandscapeRegistry.previous);
  GLandscapeRegistry.previous = nullptr;
  GLandscapeRegistry.landscape = nullptr;
  GLandscapeRegistry.installed = false;
}
