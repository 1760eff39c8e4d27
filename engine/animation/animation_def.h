// Axis definitions of configured model animations: the names of the animated part and of the
// points or selections that give its pivot and axis, kept from the model configuration until
// each level is bound. Every stored name is lower-case. Main thread only.
#pragma once

#include "core/containers/shared_string.h"

class AnimationRotation;
class AnimationTranslation;
class LODShape;

// A null or empty text gives the null string; any other text lowered (ASCII A to Z) and
// interned.
SharedString MakeLowerCaseName(const char *text);

// The names of an animated part: the selection and an alternative tried when it is missing.
class AnimationDef {
public:
  AnimationDef() = default;
  AnimationDef(const char *selectionName, const char *altSelectionName)
      : selection(MakeLowerCaseName(selectionName)),
        altSelection(MakeLowerCaseName(altSelectionName)) {}

  SharedString selection;
  SharedString altSelection;
};

// Where the axis of a rotation is; fills the rotation's per-level centre and axis.
class AnimationRotationDef : public AnimationDef {
public:
  using AnimationDef::AnimationDef;
  virtual ~AnimationRotationDef() = default;
  virtual void InitLevel(AnimationRotation &animation, LODShape *shape, int level) const = 0;
  virtual bool AxisPresent(const LODShape *shape, int level) const = 0;
};

// Where the axis of a translation is; fills the translation's per-level centre and axis.
class AnimationTranslationDef : public AnimationDef {
public:
  using AnimationDef::AnimationDef;
  virtual ~AnimationTranslationDef() = default;
  virtual void InitLevel(AnimationTranslation &animation, LODShape *shape, int level) const = 0;
  virtual bool AxisPresent(const LODShape *shape, int level) const = 0;
};

// The six kinds below fill one level of their animation (animation_binding.cpp); every report
// line of a binding is written again at each level load.

// An axis selection: its first point and the point farthest from it.
class AnimationRotationAxisDef : public AnimationRotationDef {
public:
  AnimationRotationAxisDef(const char *selectionName, const char *altSelectionName,
                           const char *axisName, const char *altAxisName, bool inMemory)
      : AnimationRotationDef(selectionName, altSelectionName), axis(MakeLowerCaseName(axisName)),
        altAxis(MakeLowerCaseName(altAxisName)), memory(inMemory) {}
  void InitLevel(AnimationRotation &animation, LODShape *shape, int level) const override;
  bool AxisPresent(const LODShape *shape, int level) const override;

  SharedString axis;
  SharedString altAxis;
  bool memory = true;
};

// Two point selections: pivot at begin, direction towards end.
class AnimationRotationOrientedAxisDef : public AnimationRotationDef {
public:
  AnimationRotationOrientedAxisDef(const char *selectionName, const char *altSelectionName,
                                   const char *beginName, const char *endName, bool inMemory)
      : AnimationRotationDef(selectionName, altSelectionName), begin(MakeLowerCaseName(beginName)),
        end(MakeLowerCaseName(endName)), memory(inMemory) {}
  void InitLevel(AnimationRotation &animation, LODShape *shape, int level) const override;
  bool AxisPresent(const LODShape *shape, int level) const override;

  SharedString begin;
  SharedString end;
  bool memory = true;
};

// An axis selection whose mean is the pivot (empty: the animated selection itself).
class AnimationRotationAxisAlignedAxisDef : public AnimationRotationDef {
public:
  AnimationRotationAxisAlignedAxisDef(const char *selectionName, const char *altSelectionName,
                                      const char *axisName, const char *altAxisName, bool inMemory)
      : AnimationRotationDef(selectionName, altSelectionName), axis(MakeLowerCaseName(axisName)),
        altAxis(MakeLowerCaseName(altAxisName)), memory(inMemory) {}
  void InitLevel(AnimationRotation &animation, LODShape *shape, int level) const override;
  bool AxisPresent(const LODShape *shape, int level) const override;

  SharedString axis;
  SharedString altAxis;
  bool memory = true;
};

// An axis selection: the displacement from its first point to the farthest one.
class AnimationTranslationAxisDef : public AnimationTranslationDef {
public:
  AnimationTranslationAxisDef(const char *selectionName, const char *altSelectionName,
                              const char *axisName, const char *altAxisName, bool inMemory)
      : AnimationTranslationDef(selectionName, altSelectionName), axis(MakeLowerCaseName(axisName)),
        altAxis(MakeLowerCaseName(altAxisName)), memory(inMemory) {}
  void InitLevel(AnimationTranslation &animation, LODShape *shape, int level) const override;
  bool AxisPresent(const LODShape *shape, int level) const override;

  SharedString axis;
  SharedString altAxis;
  bool memory = true;
};

// Two point selections: the displacement from begin to end.
class AnimationTranslationOrientedAxisDef : public AnimationTranslationDef {
public:
  AnimationTranslationOrientedAxisDef(const char *selectionName, const char *altSelectionName,
                                      const char *beginName, const char *endName, bool inMemory)
      : AnimationTranslationDef(selectionName, altSelectionName),
        begin(MakeLowerCaseName(beginName)), end(MakeLowerCaseName(endName)), memory(inMemory) {}
  void InitLevel(AnimationTranslation &animation, LODShape *shape, int level) const override;
  bool AxisPresent(const LODShape *shape, int level) const override;

  SharedString begin;
  SharedString end;
  bool memory = true;
};

// An axis selection whose mean is the pivot (empty: the animated selection itself); always
// present.
class AnimationTranslationAxisAlignedAxisDef : public AnimationTranslationDef {
public:
  AnimationTranslationAxisAlignedAxisDef(const char *selectionName, const char *altSelectionName,
                                         const char *axisName, bool inMemory)
      : AnimationTranslationDef(selectionName, altSelectionName), axis(MakeLowerCaseName(axisName)),
        memory(inMemory) {}
  void InitLevel(AnimationTranslation &animation, LODShape *shape, int level) const override;
  bool AxisPresent(const LODShape *shape, int level) const override;

  SharedString axis;
  bool memory = true;
};
