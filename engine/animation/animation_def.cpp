#include "engine/animation/animation_def.h"

#include "engine/shape/named_selection.h"

SharedString MakeLowerCaseName(const char *text) { return LowerCaseShared(text); }

// The per-level computations and the name tests belong to the binding of animations to levels;
// until it is built they leave the level unbound and find no axis.

void AnimationRotationAxisDef::InitLevel(AnimationRotation &, LODShape *, int) const {}
bool AnimationRotationAxisDef::AxisPresent(const LODShape *, int) const { return false; }

void AnimationRotationOrientedAxisDef::InitLevel(AnimationRotation &, LODShape *, int) const {}
bool AnimationRotationOrientedAxisDef::AxisPresent(const LODShape *, int) const { return false; }

void AnimationRotationAxisAlignedAxisDef::InitLevel(AnimationRotation &, LODShape *, int) const {}
bool AnimationRotationAxisAlignedAxisDef::AxisPresent(const LODShape *, int) const { return false; }

void AnimationTranslationAxisDef::InitLevel(AnimationTranslation &, LODShape *, int) const {}
bool AnimationTranslationAxisDef::AxisPresent(const LODShape *, int) const { return false; }

void AnimationTranslationOrientedAxisDef::InitLevel(AnimationTranslation &, LODShape *, int) const {
}
bool AnimationTranslationOrientedAxisDef::AxisPresent(const LODShape *, int) const { return false; }

void AnimationTranslationAxisAlignedAxisDef::InitLevel(AnimationTranslation &, LODShape *,
                                                       int) const {}
bool AnimationTranslationAxisAlignedAxisDef::AxisPresent(const LODShape *, int) const {
  return true;
}
