#include "engine/animation/animation_base.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/shape/lod_shape.h"
#include "files/streams/serialize_bin_stream.h"

AnimationBase::AnimationBase() { ResetSelection(); }

void AnimationBase::SerializeBinLevel(SerializeBinStream &f, int level) {
  if (level < 0 || level >= AnimationMaxLevels) {
    f.SetError(LSUnsupportedFormat);
    return;
  }
  if (f.GetVersion() <= 31) {
    int32_t unused = -1;
    f.TransferValue(unused);
  }
  f.TransferValue(selection[level]);
}

void AnimationBase::ResetSelection() { std::fill_n(selection, AnimationMaxLevels, -1); }

void Animation::SetSelectionNames(const char *selectionName, const char *altSelectionName) {
  def = AnimationDef(selectionName, altSelectionName);
  ResetSelection();
  definitionChanged = true;
}

template <class Definition>
void AnimationWithAxis<Definition>::TurnHalfAround(const LODShape *shape) {
  const int levels = shape != nullptr ? std::min(shape->NLevels(), AnimationMaxLevels) : 0;
  for (int i = 0; i < levels; i++) {
    if (selection[i] < 0)
      continue;
    center[i].x = -center[i].x;
    center[i].z = -center[i].z;
    axis[i].x = -axis[i].x;
    axis[i].z = -axis[i].z;
  }
}

template <class Definition>
void AnimationWithAxis<Definition>::SerializeBinLevel(SerializeBinStream &f, int level) {
  AnimationBase::SerializeBinLevel(f, level);
  if (f.GetError() != LSOK || selection[level] < 0)
    return;
  for (Vector3 *v : {&center[level], &axis[level]}) {
    f.TransferValue(v->x);
    f.TransferValue(v->y);
    f.TransferValue(v->z);
  }
}

template <class Definition> Vector3 AnimationWithAxis<Definition>::GetCenter(int level) const {
  if (level >= 0 && level < AnimationMaxLevels && selection[level] >= 0)
    return center[level];
  for (int i = 0; i < AnimationMaxLevels; i++)
    if (selection[i] >= 0)
      return center[i];
  return Vector3(0, 0, 0);
}

template class AnimationWithAxis<AnimationRotationDef>;
template class AnimationWithAxis<AnimationTranslationDef>;

namespace {

// T(c) * R * T(-c): the position is c - R c.
inline void AboutPivot(Matrix4P &result, const Matrix3 &r, const Vector3 &c) {
  const float *e = r.Data();
  result.SetOrientation(r);
  result.SetPosition(Vector3(c.x - (e[0] * c.x + e[3] * c.y + e[6] * c.z),
                             c.y - (e[1] * c.x + e[4] * c.y + e[7] * c.z),
                             c.z - (e[2] * c.x + e[5] * c.y + e[8] * c.z)));
}

} // namespace

Matrix3 AxisRotation(const Vector3 &a, float angle) {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  const float t = 1 - c;
  return Matrix3(Vector3(c + t * a.x * a.x, t * a.x * a.y + s * a.z, t * a.x * a.z - s * a.y),
                 Vector3(t * a.x * a.y - s * a.z, c + t * a.y * a.y, t * a.y * a.z + s * a.x),
                 Vector3(t * a.x * a.z + s * a.y, t * a.y * a.z - s * a.x, c + t * a.z * a.z));
}

void AnimationRotation::GetRotation(Matrix4P &result, float angle, int level) const {
  // The turn about the unit axis, right-hand rule: q cos + (a x q) sin + a (a . q)(1 - cos);
  // the same as turning about z in a frame whose direction is the axis.
  Vector3 a = axis[level];
  const float squared = a.SquareSize();
  if (!(squared > std::numeric_limits<float>::min())) {
    // A zero axis names no turn.
    result.SetIdentity();
    return;
  }
  // A bound axis is already of unit length.
  if (std::fabs(squared - 1) > 1e-6f)
    a *= 1 / std::sqrt(squared);
  AboutPivot(result, AxisRotation(a, angle), center[level]);
}

void AnimationRotation::GetRotationX(Matrix4P &result, float angle, int level) const {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  AboutPivot(result, Matrix3(Vector3(1, 0, 0), Vector3(0, c, -s), Vector3(0, s, c)), center[level]);
}

void AnimationRotation::GetRotationY(Matrix4P &result, float angle, int level) const {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  AboutPivot(result, Matrix3(Vector3(c, 0, s), Vector3(0, 1, 0), Vector3(-s, 0, c)), center[level]);
}

void AnimationRotation::GetRotationZ(Matrix4P &result, float angle, int level) const {
  const float c = std::cos(angle);
  const float s = std::sin(angle);
  AboutPivot(result, Matrix3(Vector3(c, -s, 0), Vector3(s, c, 0), Vector3(0, 0, 1)), center[level]);
}

void AnimationTranslation::GetTranslation(Matrix4P &result, float offset, int level) const {
  result.SetTranslation(axis[level] * offset);
}

void AnimationTranslation::GetTranslationX(Matrix4P &result, float offset, int) const {
  result.SetTranslation(Vector3(offset, 0, 0));
}

void AnimationTranslation::GetTranslationY(Matrix4P &result, float offset, int) const {
  result.SetTranslation(Vector3(0, offset, 0));
}

void AnimationTranslation::GetTranslationZ(Matrix4P &result, float offset, int) const {
  result.SetTranslation(Vector3(0, 0, offset));
}
