#include "entities/entity/entity_statics.h"

#include "engine/objects/entity_type.h"
#include "entities/entity/entity.h"

namespace {

// The entity operations as the objects unit reaches them.
class EntityOperations final : public IObjectEntities {
public:
  Entity *AsEntity(Object *object) const override { return DynCastEntity(object); }
  Object *AsObject(Entity *entity) const override { return entity; }
  void SetDelete(Object &object) const override {
    if (Entity *entity = DynCastEntity(&object))
      entity->SetDelete();
  }
  IExplosion *GetExplosion(Object &object) const override {
    Entity *entity = DynCastEntity(&object);
    return entity != nullptr ? entity->GetExplosion() : nullptr;
  }
  DestructionEffectValues ComputeEffectValues(float fuel, float size) const override {
    return ::ComputeEffectValues(fuel, size);
  }
};

EntityOperations *Operations = nullptr;

} // namespace

void InitEntityStatics() {
  if (Operations != nullptr)
    return;
  InitEntityTypeStatics();
  Operations = new EntityOperations();
  SetObjectEntities(Operations);
}

void ExitEntityStatics() {
  if (Operations == nullptr)
    return;
  SetObjectEntities(nullptr);
  delete Operations;
  Operations = nullptr;
  ExitEntityTypeStatics();
}
