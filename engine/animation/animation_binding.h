// The lookups that bind configured animations to the levels of a model: named selections of a
// level or of the memory level, the two points of an axis selection and the mean of a
// selection. Each level read is held loaded for the lookup and released afterwards. Main
// thread only.
#pragma once

#include <cstdint>

#include "core/containers/shared_string.h"
#include "core/math/vector3.h"

class LODShape;
class NamedSelection;
class Shape;
class ShapeRef;

// Holds one level of a model loaded while it lives.
class AnimationLevelHold {
public:
  AnimationLevelHold() = default;
  // Nothing is held for a level outside the model.
  AnimationLevelHold(const LODShape *shape, int32_t level);
  ~AnimationLevelHold();
  AnimationLevelHold(const AnimationLevelHold &) = delete;
  AnimationLevelHold &operator=(const AnimationLevelHold &) = delete;

  // Releases the level held and holds another one.
  void Hold(const LODShape *shape, int32_t level);
  void Release();
  // The level's shape, null when none is held or it has no data.
  Shape *GetShape() const { return _shape; }

private:
  ShapeRef *_ref = nullptr;
  Shape *_shape = nullptr;
};

// A named selection found by FindAxisSelection, with the level that holds it (held while the
// result lives).
struct AnimationAxisSelection {
  int32_t index = -1;
  AnimationLevelHold level;
  const NamedSelection *Selection() const;
};

// The model's name for messages ("" for an unnamed model).
const char *AnimationModelName(const LODShape *shape);

// The named selection of a level with the name, else with the alternative name (compared
// without case); -1 when both are empty or neither exists.
int32_t FindAnimationSelection(const LODShape *shape, int32_t level, const SharedString &name,
                               const SharedString &altName);

// Whether a non-empty name is a named selection of the memory level (memory set; false without
// one) or of the level.
bool AnimationAxisNamePresent(const LODShape *shape, int32_t level, bool memory,
                              const SharedString &name);

// The memory rule: with memory set and a memory level only that level is searched; otherwise
// the level (name, then alternative), then the memory level when the model has one.
void FindAxisSelection(const LODShape *shape, int32_t level, bool memory, const SharedString &name,
                       const SharedString &altName, AnimationAxisSelection &found);

// The first point of the axis selection and the point farthest from it (the earliest among
// equally far ones); a single point gives first + (0.001, 0, 0). False, after the report line,
// when the selection is missing or has no point.
bool GetAxisPoints(const LODShape *shape, int32_t level, bool memory, const SharedString &name,
                   const SharedString &altName, Vector3 &first, Vector3 &second);

// The mean of the selection's vertex positions; zero without any.
Vector3 GetSelectionCenter(const Shape &levelShape, const NamedSelection &selection);
// The number of the selection's vertices the level has positions for.
int32_t SelectionPointCount(const Shape &levelShape, const NamedSelection &selection);
