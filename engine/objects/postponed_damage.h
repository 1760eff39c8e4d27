// `EventRetFloatCall`: a damage result waiting in the world's event queue for the object that
// owns it. It keeps the object and the owner locked (a static object's landscape cell stays
// loaded) and holds its own copy of the result and a reference to the ammunition. Main thread.
#pragma once

#include "core/containers/locked_object_link.h"
#include "core/containers/postponed_event.h"
#include "core/containers/ref_string.h"
#include "engine/objects/object_damage.h"

class Entity;
class Object;

class EventRetFloatCall : public IPostponedEvent {
public:
  EventRetFloatCall(Object *object, const DoDamageResult &result, Entity *owner,
                    const RefString &ammo);
  // Lets go in this order: the ammunition, the owner link, the hits, the object link.
  ~EventRetFloatCall() override;

  // Applies the result (`ApplyDoDamageResult` without postponing) when the object still
  // exists; an owner deleted meanwhile is passed as null.
  void Run() override;

private:
  LockedObjectLink _object;
  DoDamageResult _result;
  LockedObjectLink _owner;
  RefString _ammo;
};
