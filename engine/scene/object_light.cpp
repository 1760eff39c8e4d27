#include "engine/scene/object_light.h"

#include "engine/material/tex_material.h"
#include "engine/shape/locked_level.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/shape.h"
#include "engine/shape/shape_ref.h"

namespace {

// The first material of the level's sections, loaded; null when no section has one.
TexMaterial *FirstMaterial(Shape *level) {
  if (level == nullptr)
    return nullptr;
  for (int32_t i = 0; i < level->NSections(); ++i) {
    if (TexMaterial *material = level->GetSection(i).GetMaterial()) {
      material->EnsureLoaded();
      return material;
    }
  }
  return nullptr;
}

} // namespace

void ObjectLight::Animate(AnimationContext &context, int32_t level, bool setEmissive,
                          Object *skeletonOwner, float distance2) {
  (void)context, (void)skeletonOwner, (void)distance2;
  if (!setEmissive)
    return;
  LockedLevel locked(shape, level);
  TexMaterial *material = FirstMaterial(locked.level());
  if (material == nullptr)
    return;
  _savedEmissive = material->emissive;
  const Color &c = constantColor;
  material->emissive = Color(_savedEmissive.r * c.r, _savedEmissive.g * c.g, _savedEmissive.b * c.b,
                             _savedEmissive.a * c.a);
}

void ObjectLight::Deanimate(int32_t level, bool setEmissive) {
  if (!setEmissive)
    return;
  LockedLevel locked(shape, level);
  if (TexMaterial *material = FirstMaterial(locked.level()))
    material->emissive = _savedEmissive;
}
