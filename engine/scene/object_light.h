// An object that shows a light by colouring its model (the halos and cones of lights): while a
// level is animated for drawing, the model's first material glows in the object's colour, and
// the material's own emissive colour comes back afterwards. Main thread only.
#pragma once

#include "core/math/color.h"
#include "engine/objects/object.h"

class TexMaterial;

class ObjectLight : public ObjectColored {
public:
  ObjectLight(LODShapeWithShadow *shape, const ObjectIds &ids) : ObjectColored(shape, ids) {}

  // With `setEmissive`: the level's first material (loaded if needed) keeps its emissive colour
  // in the object and glows with that colour times the object's colour.
  void Animate(AnimationContext &context, int32_t level, bool setEmissive, Object *skeletonOwner,
               float distance2) override;
  // With `setEmissive`: the saved emissive colour goes back into the level's first material.
  void Deanimate(int32_t level, bool setEmissive) override;

  // The brightness the light shows for a value: min(1, x / 2).
  static float LightBrightness(float x) { return x * 0.5f < 1.0f ? x * 0.5f : 1.0f; }

  const Color &SavedEmissive() const { return _savedEmissive; }

private:
  Color _savedEmissive = BlackColor;
};
