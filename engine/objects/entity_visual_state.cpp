#include "engine/objects/entity_visual_state.h"

EntityVisualState::~EntityVisualState() = default;

Ref<ObjectVisualState> EntityVisualState::Interpolate(const ObjectVisualState &older,
                                                      float t) const {
  Ref<EntityVisualState> result = new EntityVisualState();
  InterpolateFrame(older, *this, t, *result);
  result->speed = speed;
  return Ref<ObjectVisualState>(result);
}
