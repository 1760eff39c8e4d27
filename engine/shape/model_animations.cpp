#include "engine/shape/model_animations.h"

#include "config/param_entry.h"

namespace {

ModelAnimationsFactory Factory = nullptr;

} // namespace

void SetModelAnimationsFactory(ModelAnimationsFactory factory) { Factory = factory; }

ModelAnimations *NewModelAnimations() { return Factory != nullptr ? Factory() : nullptr; }

void LODShape::SetAnimations(ModelAnimations *animations) {
  if (_animations == animations)
    return;
  if (_animations != nullptr) {
    if (HasLoadHandler(_animations))
      RemoveLoadHandler(_animations);
    delete _animations;
  }
  _animations = animations;
  if (_animations != nullptr)
    AddLoadHandler(_animations);
}

bool LODShape::HasAnimations() const {
  return _animations != nullptr && _animations->AnimationCount() > 0;
}

void LODShape::InitAnimations(const ParamEntry &modelClass) {
  ParamEntryRef entry = modelClass.FindEntry("Animations");
  if (entry.IsNull() || !entry->IsClass())
    return;
  ModelAnimations *animations = NewModelAnimations();
  if (animations == nullptr)
    return;
  animations->LoadConfig(this, *entry);
  SetAnimations(animations);
  animations->DropUnbound(this);
}
