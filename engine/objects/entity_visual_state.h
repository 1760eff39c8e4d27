// The visual state of simulated entities, which typed objects install in place of the plain
// one. Stand-in until the entity subsystem gives it its motion (speeds, cached inverse): here
// it is the plain frame, and interpolating it gives another entity state. Main thread.
#pragma once

#include "engine/objects/object_visual_state.h"

class EntityVisualState : public ObjectVisualState {
public:
  EntityVisualState() = default;
  explicit EntityVisualState(const FrameBase &frame) : ObjectVisualState(frame) {}
  ~EntityVisualState() override;

  Ref<ObjectVisualState> Interpolate(const ObjectVisualState &older, float t) const override;
};
