#include "engine/objects/object_refs.h"

#include "config/archive/game_world.h"
#include "config/archive/param_archive.h"
#include "core/containers/locked_object_link.h"
#include "engine/objects/object.h"
#include "engine/objects/object_services.h"

namespace {

// The loading budget a bulk lookup may spend on one cell's object list.
constexpr int32_t CellLoadBudget = 100;

// Takes the object out of a link that holds it with one lock and lets the lock go: a static
// object's link falls to its id first, so the cell may be unloaded once nobody else holds it.
Object *TakeUnlocked(LockedObjectLink &link) {
  RemoveSoftLinks *found = link.GetLink();
  if (found != nullptr)
    link.Unlock();
  // Every object the world and the landscape give out by id is a world object.
  return static_cast<Object *>(found);
}

// Reads "oid" whatever the loading pass: references are resolved in pass 2, when the archive
// reads no values again, so the id is read as in pass 1.
int32_t ReadObjectId(ParamArchive &archive, int32_t &oid, bool withDefault) {
  const int32_t pass = archive.GetPass();
  if (!archive.IsSaving())
    archive.SetPass(1);
  const int32_t result =
      withDefault ? archive.Serialize("oid", oid, 1, int32_t(0)) : archive.Serialize("oid", oid, 1);
  archive.SetPass(pass);
  return result;
}

} // namespace

int32_t SaveObjectRef(Object &object, ParamArchive &archive) {
  ObjectId id = object.GetStoredObjectId();
  if (id.IsNull())
    if (IObjectRegistry *registry = GetObjectRegistry())
      id = registry->GetCreatedObjectId(object);
  int32_t oid = id.Encode();
  return archive.Serialize("oid", oid, 1, int32_t(0));
}

Object *LoadObjectRef(ParamArchive &archive) {
  int32_t oid = 0;
  if (ReadObjectId(archive, oid, true) != 0)
    return nullptr;
  if (oid == 0)
    return nullptr;
  LockedObjectLink link = FindWorldObject(ObjectId(oid));
  return TakeUnlocked(link);
}

Object *Object::GetObjectById(ObjectId id) {
  if (id.IsNull())
    return nullptr;
  if (!id.IsStatic()) {
    IObjectRegistry *registry = GetObjectRegistry();
    return registry != nullptr ? static_cast<Object *>(registry->FindObject(id)) : nullptr;
  }
  // The landscape's lookup holds the cell as a lock does; the link lets that hold go.
  LockedObjectLink link;
  link.TrackId(id);
  return TakeUnlocked(link);
}

Object *ObjectId::LoadRef(ParamArchive &archive) {
  int32_t oid = 0;
  if (ReadObjectId(archive, oid, false) != 0)
    return nullptr;
  return Object::GetObjectById(ObjectId(oid));
}

bool IsObjectIdReady(ObjectId id, bool loadedOnly) {
  if (!id.IsStatic())
    return true;
  IObjectLandscape *landscape = GetObjectLandscape();
  if (landscape == nullptr)
    return true;
  if (loadedOnly)
    return landscape->IsObjectListLocked(id.GetCellX(), id.GetCellZ());
  return landscape->RequestObjectList(CellLoadBudget, id.GetCellX(), id.GetCellZ()) != 0;
}
