// The per-level part of configured model animations: which part of each level moves (the
// bound index, -1 for none) and, for rotations and translations, the pivot and axis per level
// with the owned axis definition. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "core/math/matrix3.h"
#include "core/math/vector3.h"
#include "engine/animation/animation_def.h"

class LODShape;
class SerializeBinStream;

// Levels of a model that per-level animation data covers.
inline constexpr int AnimationMaxLevels = 32;

// The turn by angle (radians) about a unit axis, right-hand rule.
Matrix3 AxisRotation(const Vector3 &unitAxis, float angle);

class AnimationBase {
public:
  AnimationBase();
  AnimationBase(const AnimationBase &) = delete;
  AnimationBase &operator=(const AnimationBase &) = delete;
  virtual ~AnimationBase() = default;

  // The names of the animated part, or null.
  virtual const AnimationDef *GetSelectionNames() const = 0;
  // The skeleton bone of the selection name, else of the alternative name; -1 without names or
  // skeleton.
  virtual int32_t FindBone(const LODShape *shape, int level) const;
  // One level's record of the binary model form: (versions up to 31) an unused int written as
  // -1, then the bound index. A level outside 0..31 sets error 4.
  virtual void SerializeBinLevel(SerializeBinStream &stream, int level);
  // Binds the named part in one level of a skeletal model: the bone of the level's named
  // selection of that name, else FindBone. A part without names (read from a binarized model)
  // keeps the values it has.
  void BindSelection(const LODShape *shape, int level);
  // The named selection of the level with the name, else with the alternative name; -1 when
  // both are empty or neither exists.
  static int32_t FindSelection(const LODShape *shape, int32_t level, const SharedString &name,
                               const SharedString &altName);

  // Every level without a part.
  void ResetSelection();
  // The bound index of a level, -1 for none or a level index outside 0..31.
  int32_t GetSelection(int level) const {
    return level >= 0 && level < AnimationMaxLevels ? selection[level] : -1;
  }

  int32_t selection[AnimationMaxLevels];
  bool definitionChanged = false;
};

// An animated part named by an own selection pair (hide and direct types).
class Animation : public AnimationBase {
public:
  const AnimationDef *GetSelectionNames() const override { return &def; }
  // The part has no geometry of its own to turn.
  virtual void TurnHalfAround(const LODShape *shape) { (void)shape; }
  // New names: every level unbound and the change marked.
  void SetSelectionNames(const char *selectionName, const char *altSelectionName);

  AnimationDef def;
};

// Shared by rotations and translations: per-level pivot and axis and the owned definition.
template <class Definition> class AnimationWithAxis : public AnimationBase {
public:
  const AnimationDef *GetSelectionNames() const override { return axisDef.get(); }
  // A bone whose axis is missing in the level does not count.
  int32_t FindBone(const LODShape *shape, int level) const override {
    const int32_t bone = AnimationBase::FindBone(shape, level);
    if (bone >= 0 && axisDef && !axisDef->AxisPresent(shape, level))
      return -1;
    return bone;
  }
  // The base record, then with a part the level's pivot and axis.
  void SerializeBinLevel(SerializeBinStream &stream, int level) override;
  // Negates x and z of the pivot and axis of every level that has a part.
  virtual void TurnHalfAround(const LODShape *shape);
  // Takes ownership; the previous definition is deleted and the change marked.
  void SetAxisDef(Definition *definition) {
    axisDef.reset(definition);
    definitionChanged = true;
  }
  // The pivot of a level with a part, else of the first level that has one, else zero.
  Vector3 GetCenter(int level) const;
  Vector3 GetCenter() const { return GetCenter(-1); }

  // Written when a level is bound or read; not set up by construction.
  Vector3 center[AnimationMaxLevels];
  Vector3 axis[AnimationMaxLevels];
  std::unique_ptr<Definition> axisDef;
};

class AnimationRotation : public AnimationWithAxis<AnimationRotationDef> {
public:
  // Turn by an already mapped angle (radians) about the level's axis through its pivot, right-
  // hand rule.
  void GetRotation(Matrix4P &result, float angle, int level) const;
  // Turn by -angle about +x, +y, +z through the level's pivot.
  void GetRotationX(Matrix4P &result, float angle, int level) const;
  void GetRotationY(Matrix4P &result, float angle, int level) const;
  void GetRotationZ(Matrix4P &result, float angle, int level) const;
};

class AnimationTranslation : public AnimationWithAxis<AnimationTranslationDef> {
public:
  // Moves by offset times the level's axis.
  void GetTranslation(Matrix4P &result, float offset, int level) const;
  // Moves by offset along x, y, z; the level is not consulted.
  void GetTranslationX(Matrix4P &result, float offset, int level) const;
  void GetTranslationY(Matrix4P &result, float offset, int level) const;
  void GetTranslationZ(Matrix4P &result, float offset, int level) const;
};
