// The visual state of simulated entities, which typed objects install in place of the plain
// one. Stand-in until the entity subsystem gives it the rest of its motion (model speed,
// acceleration, cached inverse): here it is the plain frame with the world speed, and
// interpolating it gives another entity state with the newer state's speed. Main thread.
#pragma once

#include "engine/objects/object_visual_state.h"

class EntityVisualState : public ObjectVisualState {
public:
  EntityVisualState() = default;
  explicit EntityVisualState(const FrameBase &frame) : ObjectVisualState(frame) {}
  ~EntityVisualState() override;

  Ref<ObjectVisualState> Interpolate(const ObjectVisualState &older, float t) const override;

  // World speed, m/s.
  Vector3 speed{0, 0, 0};
};
