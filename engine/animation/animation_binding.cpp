#include "engine/animation/animation_binding.h"

#include "core/log/frame_functions.h"
#include "engine/animation/animation_base.h"
#include "engine/animation/animation_def.h"
#include "engine/shape/level_resolution.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/named_selection.h"
#include "engine/shape/shape.h"
#include "engine/shape/shape_ref.h"

namespace {

const Vector3 Zero(0, 0, 0);
const Vector3 Up(0, 1, 0);
const Vector3 Forward(0, 0, 1);
const Vector3 Aside(1, 0, 0);

bool IsEmpty(const SharedString &name) { return name.GetLength() == 0; }

const char *Text(const SharedString &name) { return name.Data() != nullptr ? name.Data() : ""; }

bool LevelInModel(const LODShape *shape, int32_t level) {
  return shape != nullptr && level >= 0 && level < shape->NLevels() && level < AnimationMaxLevels;
}

// The printed name of a level of the model.
LevelResolutionText LevelText(const LODShape *shape, int32_t level) {
  return LevelResolutionName(shape->Resolution(level));
}

bool HasMemoryLevel(const LODShape *shape) { return shape->MemoryLevel() >= 0; }

// The position of the selection's k-th vertex; false when the level has none for it.
bool SelectionPoint(const Shape &levelShape, const NamedSelection &selection, int32_t k,
                    Vector3 &position) {
  const int32_t vertex = selection[k];
  if (levelShape.GetData() == nullptr || vertex < 0 || vertex >= levelShape.NVertex())
    return false;
  position = levelShape.Pos(vertex);
  return true;
}

// The animated part's selection in the level (held), -1 when it is missing.
int32_t FindPart(const AnimationDef &names, const LODShape *shape, int32_t level) {
  return FindAnimationSelection(shape, level, names.selection, names.altSelection);
}

} // namespace

AnimationLevelHold::AnimationLevelHold(const LODShape *shape, int32_t level) { Hold(shape, level); }

AnimationLevelHold::~AnimationLevelHold() { Release(); }

void AnimationLevelHold::Hold(const LODShape *shape, int32_t level) {
  Release();
  if (shape == nullptr || level < 0 || level >= shape->NLevels())
    return;
  _ref = shape->LevelRef(level);
  if (_ref == nullptr)
    return;
  _ref->Lock();
  _shape = _ref->GetShape();
}

void AnimationLevelHold::Release() {
  if (_ref != nullptr)
    _ref->Unlock();
  _ref = nullptr;
  _shape = nullptr;
}

const NamedSelection *AnimationAxisSelection::Selection() const {
  const Shape *shape = level.GetShape();
  if (shape == nullptr || index < 0 || index >= shape->NNamedSel())
    return nullptr;
  return &shape->NamedSel(index);
}

const char *AnimationModelName(const LODShape *shape) {
  if (shape == nullptr || shape->GetName().Data() == nullptr)
    return "";
  return shape->GetName().Data();
}

int32_t FindAnimationSelection(const LODShape *shape, int32_t level, const SharedString &name,
                               const SharedString &altName) {
  if (IsEmpty(name) && IsEmpty(altName))
    return -1;
  AnimationLevelHold hold(shape, level);
  if (hold.GetShape() == nullptr)
    return -1;
  return hold.GetShape()->FindNamedSelection(name.Data(), altName.Data());
}

bool AnimationAxisNamePresent(const LODShape *shape, int32_t level, bool memory,
                              const SharedString &name) {
  if (IsEmpty(name) || shape == nullptr)
    return false;
  const int32_t searched = memory ? shape->MemoryLevel() : level;
  if (searched < 0)
    return false;
  AnimationLevelHold hold(shape, searched);
  return hold.GetShape() != nullptr && hold.GetShape()->FindNamedSelection(name.Data()) >= 0;
}

void FindAxisSelection(const LODShape *shape, int32_t level, bool memory, const SharedString &name,
                       const SharedString &altName, AnimationAxisSelection &found) {
  found.index = -1;
  found.level.Release();
  if (shape == nullptr)
    return;
  auto search = [&](int32_t searched) {
    found.level.Hold(shape, searched);
    const Shape *levelShape = found.level.GetShape();
    found.index =
        levelShape != nullptr ? levelShape->FindNamedSelection(name.Data(), altName.Data()) : -1;
    if (found.index < 0)
      found.level.Release();
    return found.index >= 0;
  };
  if (memory && HasMemoryLevel(shape)) {
    search(shape->MemoryLevel());
    return;
  }
  if (search(level))
    return;
  if (HasMemoryLevel(shape))
    search(shape->MemoryLevel());
}

bool GetAxisPoints(const LODShape *shape, int32_t level, bool memory, const SharedString &name,
                   const SharedString &altName, Vector3 &first, Vector3 &second) {
  AnimationAxisSelection found;
  FindAxisSelection(shape, level, memory, name, altName, found);
  const NamedSelection *selection = found.Selection();
  if (selection == nullptr) {
    ReportLog("Missing axis in model %s:%s, axis %s", AnimationModelName(shape),
              LevelText(shape, level).Text(), Text(name));
    return false;
  }
  const Shape &levelShape = *found.level.GetShape();
  Vector3 p, q;
  if (selection->Size() < 1 || !SelectionPoint(levelShape, *selection, 0, p)) {
    // Nothing to read a first point from.
    ReportLog("Axis has less than two points, in model %s:%s, sel %s", AnimationModelName(shape),
              LevelText(shape, level).Text(), Text(name));
    return false;
  }
  if (selection->Size() == 1 || !SelectionPoint(levelShape, *selection, 1, q)) {
    ReportLog("Axis has less than two points, in model %s:%s, sel %s", AnimationModelName(shape),
              LevelText(shape, level).Text(), Text(name));
    first = p;
    second = p + Vector3(0.001f, 0, 0);
    return true;
  }
  float farthest = (q - p).SquareSize();
  for (int32_t k = 2; k < selection->Size(); k++) {
    Vector3 r;
    if (!SelectionPoint(levelShape, *selection, k, r))
      continue;
    const float distance = (r - p).SquareSize();
    if (distance > farthest) {
      farthest = distance;
      q = r;
    }
  }
  first = p;
  second = q;
  return true;
}

Vector3 GetSelectionCenter(const Shape &levelShape, const NamedSelection &selection) {
  Vector3 sum(0, 0, 0);
  int32_t count = 0;
  for (int32_t k = 0; k < selection.Size(); k++) {
    Vector3 position;
    if (!SelectionPoint(levelShape, selection, k, position))
      continue;
    sum += position;
    count++;
  }
  return count > 0 ? sum * (1.0f / float(count)) : Zero;
}

int32_t SelectionPointCount(const Shape &levelShape, const NamedSelection &selection) {
  int32_t count = 0;
  Vector3 position;
  for (int32_t k = 0; k < selection.Size(); k++)
    if (SelectionPoint(levelShape, selection, k, position))
      count++;
  return count;
}

// ---- Selection binding ----

int32_t AnimationBase::FindSelection(const LODShape *shape, int32_t level, const SharedString &name,
                                     const SharedString &altName) {
  return FindAnimationSelection(shape, level, name, altName);
}

void AnimationBase::BindSelection(const LODShape *shape, int level) {
  if (!LevelInModel(shape, level) || shape->AnimationKind() != 2)
    return;
  const AnimationDef *names = GetSelectionNames();
  // A part read from a binarized model has no names to bind it again: it keeps the values the
  // file gave.
  if (names == nullptr || (IsEmpty(names->selection) && IsEmpty(names->altSelection)))
    return;
  AnimationLevelHold hold(shape, level);
  const Shape *levelShape = hold.GetShape();
  const int32_t found =
      levelShape != nullptr
          ? levelShape->FindNamedSelection(names->selection.Data(), names->altSelection.Data())
          : -1;
  if (found >= 0)
    selection[level] = shape->FindBone(levelShape->NamedSel(found).Name());
  else
    selection[level] = FindBone(shape, level);
}

int32_t AnimationBase::FindBone(const LODShape *shape, int level) const {
  (void)level;
  const AnimationDef *names = GetSelectionNames();
  if (names == nullptr || shape == nullptr)
    return -1;
  int32_t bone = shape->FindBone(names->selection);
  if (bone < 0 && !IsEmpty(names->altSelection))
    bone = shape->FindBone(names->altSelection);
  return bone;
}

// ---- Axis definitions ----

bool AnimationRotationAxisDef::AxisPresent(const LODShape *shape, int level) const {
  return AnimationAxisNamePresent(shape, level, memory, axis) ||
         AnimationAxisNamePresent(shape, level, memory, altAxis);
}

bool AnimationRotationOrientedAxisDef::AxisPresent(const LODShape *shape, int level) const {
  return AnimationAxisNamePresent(shape, level, memory, begin) &&
         AnimationAxisNamePresent(shape, level, memory, end);
}

bool AnimationRotationAxisAlignedAxisDef::AxisPresent(const LODShape *shape, int level) const {
  return AnimationAxisNamePresent(shape, level, memory, axis) ||
         AnimationAxisNamePresent(shape, level, memory, altAxis);
}

bool AnimationTranslationAxisDef::AxisPresent(const LODShape *shape, int level) const {
  return AnimationAxisNamePresent(shape, level, memory, axis) ||
         AnimationAxisNamePresent(shape, level, memory, altAxis);
}

bool AnimationTranslationOrientedAxisDef::AxisPresent(const LODShape *shape, int level) const {
  return AnimationAxisNamePresent(shape, level, memory, begin) &&
         AnimationAxisNamePresent(shape, level, memory, end);
}

bool AnimationTranslationAxisAlignedAxisDef::AxisPresent(const LODShape *, int) const {
  return true;
}

namespace {

// The unit direction from p to q; aside and the report line naming the part when they
// coincide.
Vector3 RotationAxis(const Vector3 &p, const Vector3 &q, const LODShape *shape, int32_t level,
                     const AnimationDef &part) {
  const Vector3 d = q - p;
  if (d.SquareSize() > 0)
    return d.Normalized();
  ReportLog("Error: level %f of model %s doesn't have axis %s properly defined",
            double(shape->Resolution(level)), AnimationModelName(shape), Text(part.selection));
  return Aside;
}

} // namespace

void AnimationRotationAxisDef::InitLevel(AnimationRotation &animation, LODShape *shape,
                                         int level) const {
  if (!LevelInModel(shape, level))
    return;
  animation.BindSelection(shape, level);
  if (animation.selection[level] < 0) {
    animation.center[level] = Zero;
    animation.axis[level] = Forward;
    return;
  }
  Vector3 p, q;
  if (!GetAxisPoints(shape, level, memory, axis, altAxis, p, q)) {
    animation.center[level] = Zero;
    animation.axis[level] = Aside;
    return;
  }
  animation.center[level] = p;
  animation.axis[level] = RotationAxis(p, q, shape, level, *this);
}

void AnimationRotationOrientedAxisDef::InitLevel(AnimationRotation &animation, LODShape *shape,
                                                 int level) const {
  if (!LevelInModel(shape, level))
    return;
  animation.BindSelection(shape, level);
  if (FindPart(*this, shape, level) < 0 || (memory && !HasMemoryLevel(shape))) {
    animation.center[level] = Zero;
    animation.axis[level] = Forward;
    return;
  }
  const int32_t searched = memory ? shape->MemoryLevel() : level;
  const Vector3 b = shape->NamedPoint(searched, begin.Data());
  const Vector3 e = shape->NamedPoint(searched, end.Data());
  animation.center[level] = b;
  animation.axis[level] = RotationAxis(b, e, shape, level, *this);
}

void AnimationRotationAxisAlignedAxisDef::InitLevel(AnimationRotation &animation, LODShape *shape,
                                                    int level) const {
  if (!LevelInModel(shape, level))
    return;
  animation.BindSelection(shape, level);
  if (animation.selection[level] < 0) {
    animation.center[level] = Zero;
    animation.axis[level] = Forward;
    return;
  }
  if (!IsEmpty(axis)) {
    AnimationAxisSelection found;
    FindAxisSelection(shape, level, memory, axis, altAxis, found);
    const NamedSelection *selection = found.Selection();
    if (selection == nullptr) {
      ReportLog("Missing axis in model %s:%s, sel %s, axis %s", AnimationModelName(shape),
                LevelText(shape, level).Text(), Text(this->selection), Text(axis));
      animation.center[level] = Zero;
      animation.axis[level] = Up;
      return;
    }
    if (SelectionPointCount(*found.level.GetShape(), *selection) == 0) {
      ReportLog("Axis has no point in model %s:%s, sel %s", AnimationModelName(shape),
                LevelText(shape, level).Text(), Text(axis));
      animation.center[level] = Zero;
      animation.axis[level] = Aside;
      return;
    }
    animation.center[level] = GetSelectionCenter(*found.level.GetShape(), *selection);
    animation.axis[level] = Aside;
    return;
  }
  AnimationLevelHold hold(shape, level);
  const Shape *levelShape = hold.GetShape();
  const int32_t part = FindPart(*this, shape, level);
  if (part < 0 || levelShape == nullptr) {
    ReportLog("Implicit axis selection missing %s:%s, sel %s", AnimationModelName(shape),
              LevelText(shape, level).Text(), Text(this->selection));
    animation.center[level] = Zero;
    animation.axis[level] = Aside;
    return;
  }
  animation.center[level] = GetSelectionCenter(*levelShape, levelShape->NamedSel(part));
  animation.axis[level] = Aside;
}

void AnimationTranslationAxisDef::InitLevel(AnimationTranslation &animation, LODShape *shape,
                                            int level) const {
  if (!LevelInModel(shape, level))
    return;
  animation.BindSelection(shape, level);
  animation.center[level] = Zero;
  animation.axis[level] = Zero;
  if (animation.selection[level] < 0)
    return;
  Vector3 p, q;
  if (GetAxisPoints(shape, level, memory, axis, altAxis, p, q))
    animation.axis[level] = q - p;
}

void AnimationTranslationOrientedAxisDef::InitLevel(AnimationTranslation &animation,
                                                    LODShape *shape, int level) const {
  if (!LevelInModel(shape, level))
    return;
  animation.BindSelection(shape, level);
  animation.center[level] = Zero;
  animation.axis[level] = Zero;
  if (animation.selection[level] < 0 || (memory && !HasMemoryLevel(shape)))
    return;
  const int32_t searched = memory ? shape->MemoryLevel() : level;
  animation.axis[level] =
      shape->NamedPoint(searched, end.Data()) - shape->NamedPoint(searched, begin.Data());
}

void AnimationTranslationAxisAlignedAxisDef::InitLevel(AnimationTranslation &animation,
                                                       LODShape *shape, int level) const {
  if (!LevelInModel(shape, level))
    return;
  animation.BindSelection(shape, level);
  animation.axis[level] = Zero;
  if (!IsEmpty(axis)) {
    AnimationAxisSelection found;
    FindAxisSelection(shape, level, memory, axis, SharedString(), found);
    const NamedSelection *selection = found.Selection();
    if (selection == nullptr)
      animation.center[level] = Zero;
    else if (SelectionPointCount(*found.level.GetShape(), *selection) > 0)
      animation.center[level] = GetSelectionCenter(*found.level.GetShape(), *selection);
    return;
  }
  AnimationLevelHold hold(shape, level);
  const Shape *levelShape = hold.GetShape();
  const int32_t part = FindPart(*this, shape, level);
  if (part < 0 || levelShape == nullptr)
    animation.center[level] = Zero;
  else if (SelectionPointCount(*levelShape, levelShape->NamedSel(part)) > 0)
    animation.center[level] = GetSelectionCenter(*levelShape, levelShape->NamedSel(part));
}
