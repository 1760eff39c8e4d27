#include "config/archive/game_world.h"

#include <cstdio>

#include "core/log/frame_functions.h"

namespace {

IGameWorld *GGameWorld = nullptr;

void ReportNotFound(ObjectId id) {
  char text[16];
  snprintf(text, sizeof(text), "%d", int(id.Encode()));
  DebugLog("Id %s not found", text);
}

LockedObjectLink FindInRegistry(ObjectId id) {
  if (id.IsNull())
    return LockedObjectLink();
  if (id.IsStatic()) {
    // The lookup by id holds the object's cell: that hold is the link's lock.
    LockedObjectLink link;
    link.TrackId(id);
    if (!link.IsNull())
      return link;
    ReportNotFound(id);
    return LockedObjectLink();
  }
  RemoveSoftLinks *object = nullptr;
  if (IObjectRegistry *registry = GetObjectRegistry())
    object = registry->FindObject(id);
  if (!object)
    ReportNotFound(id);
  return LockedObjectLink(object);
}

} // namespace

LockedObjectLink IGameWorld::FindObject(ObjectId id) { return FindInRegistry(id); }

IGameWorld *SetGameWorld(IGameWorld *world) {
  IGameWorld *previous = GGameWorld;
  GGameWorld = world;
  return previous;
}

IGameWorld *GetGameWorld() { return GGameWorld; }

int32_t GameTime() { return GGameWorld ? GGameWorld->GetGameTime() : 0; }

LockedObjectLink FindWorldObject(ObjectId id) {
  return GGameWorld ? GGameWorld->FindObject(id) : FindInRegistry(id);
}
