#include "engine/objects/postponed_damage.h"

#include "engine/objects/object.h"
#include "engine/objects/object_services.h"

EventRetFloatCall::EventRetFloatCall(Object *object, const DoDamageResult &result, Entity *owner,
                                     const RefString &ammo)
    : _object(object), _result(result), _owner(GetObjectEntities()->AsObject(owner)), _ammo(ammo) {}

// Members go in reverse order of declaration: ammunition, owner, result, object.
EventRetFloatCall::~EventRetFloatCall() = default;

void EventRetFloatCall::Run() {
  auto *object = static_cast<Object *>(_object.GetLink());
  if (object == nullptr)
    return;
  Entity *owner = GetObjectEntities()->AsEntity(static_cast<Object *>(_owner.GetLink()));
  object->ApplyDoDamageResult(_result, owner, _ammo, false);
}
