// Includes the engine's world object alone: no header of the message families.
#include "network/payload/families/object_test_view.h"

#include "engine/objects/object.h"

namespace testkit {

ObjectClassView EngineObjectView() {
  ObjectClassView view;
  view.size = sizeof(Object);
  view.alignment = alignof(Object);
  view.token = &Object::Token;
  return view;
}

NetworkObject *NewEnginePlainObject(int32_t worldId, ObjectId objectId) {
  auto *object = new ObjectPlain(nullptr, ObjectIds{worldId, objectId});
  object->SetObjectType(TypePrimary);
  return object;
}

} // namespace testkit
