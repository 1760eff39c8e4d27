#include "config/archive/game_world.h"

#include <cstdio>

#include "core/log/frame_functions.h"

namespace {

IGameWorld *GGameWorld = nullptr;

LockedObjectLink FindInRegistry(ObjectId id) {
  if (id.IsNull())
    return LockedObjectLink();
  RemoveSoftLinks *object = nullptr;
  if (id.IsStatic())
    object = GetObjectById(id);
  else if (IObjectRegistry *registry = GetObjectRegistry())
    object = registry->FindObject(id);
  if (!object) {
    char text[16];
    snprintf(text, sizeof(text), "%d", int(id.Encode()));
    DebugLog("Id %s not found", text);
  }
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
