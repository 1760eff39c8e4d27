// Section animations that entity types keep as plain members: a named selection of a model
// bound per level whose sections can be hidden, shown or given another material within one
// object's animation context, and the animated textures shown on such a selection. The shared
// model is never changed. Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/buffer.h"
#include "core/containers/ref_count.h"
#include "core/containers/shared_string.h"
#include "engine/animation/animation_base.h"

class AnimationContext;
class LODShape;
class Shape;
class TexMaterial;
class Texture;

class AnimationSectionBase {
public:
  // Section flag of a hidden section.
  static constexpr uint32_t HiddenFlag = 0x400000;

  AnimationSectionBase();
  AnimationSectionBase(const AnimationSectionBase &) = delete;
  AnimationSectionBase &operator=(const AnimationSectionBase &) = delete;
  virtual ~AnimationSectionBase() = default;

  // Writes "No def" and answers null; the names live in the derived classes.
  virtual const AnimationDef *GetSelectionNames() const;

  // The level was unloaded: no selection there.
  void DeinitLevel(const LODShape *shape, int level);
  // Every level without a selection.
  void ResetSelection();
  int32_t GetSelection(int level) const {
    return level >= 0 && level < AnimationMaxLevels ? selection[level] : -1;
  }

  // Binds one level: the named selection with the first name, else the second (without case);
  // -1 without a search when both are empty.
  void InitLevel(const LODShape *shape, int level, const SharedString &name,
                 const SharedString &altName);
  // Gives every section of the level's bound selection the texture in the context (none: no
  // texture).
  void SetTexture(AnimationContext &context, const LODShape *shape, int level,
                  Texture *texture) const;
  // The texture of the bound selection's first section in the first level where it covers one;
  // null when there is none.
  Texture *GetTexture(const LODShape *shape) const;

  // Mark, unmark or re-material every section of the bound selection of a level in the
  // context; nothing when the level has no selection.
  void Hide(AnimationContext &context, const LODShape *shape, int level) const;
  void Unhide(AnimationContext &context, const LODShape *shape, int level) const;
  void SetMaterial(AnimationContext &context, const LODShape *shape, int level,
                   TexMaterial *material) const;

  int32_t selection[AnimationMaxLevels];

protected:
  // The bound selection's level shape and section list when the level has one, else null.
  const Buffer<int32_t> *BoundSections(const LODShape *shape, int level,
                                       const Shape **levelShape) const;

  template <class Action>
  void ForEachSection(AnimationContext &context, const LODShape *shape, int level,
                      Action action) const;
};

// A named selection (and an alternative name) hidden or shown per level.
class AnimationSection : public AnimationSectionBase {
public:
  // New names, lower-case, and every level unbound; the change is marked.
  void Init(const char *selectionName, const char *altSelectionName);
  // New names, lower-case; the levels keep their binding; the change is marked.
  void SetSelectionNames(const char *selectionName, const char *altSelectionName);
  // Binds one level by the own names.
  void InitLevel(const LODShape *shape, int level) {
    AnimationSectionBase::InitLevel(shape, level, selectionName, altSelectionName);
  }

  SharedString selectionName;
  SharedString altSelectionName;
  bool definitionChanged = false;
};

// The textures of an animated selection: per level one texture per section of the bound
// selection, in the selection's section order. Filled and released by the entity type.
class AnimationAnimatedTexture : public AnimationSectionBase {
public:
  // Asks the frames of the first loaded level with a selection to be made available; true
  // when all of them are ready, and when no level qualifies.
  bool RequestTextures(const LODShape *shape, float area) const;
  // Whether the frame is loaded for every section of the level's selection; a frame at or
  // beyond a texture's frame count counts as loaded.
  bool IsFrameLoaded(const LODShape *shape, int level, int32_t frame) const;

  // Binds the level and takes one reference to the texture of each section of the bound
  // selection (the previous array of the level released first).
  void InitLevel(const LODShape *shape, int level, const SharedString &name,
                 const SharedString &altName);
  // Releases the level's textures, then the level has no selection.
  void DeinitLevel(const LODShape *shape, int level);
  // Shows, on each section with an animated texture of n frames (n at least 2), the frame of
  // the phase: x n - 0.5 rounded to the nearest (ties to even), clamped to 0 .. n - 1.
  void SetPhase(AnimationContext &context, const LODShape *shape, int level, float phase) const;
  // Shows frame k on each section whose texture has it (a still texture is its own frame 0);
  // a negative k or one beyond the frames leaves the section.
  void SetFrame(AnimationContext &context, const LODShape *shape, int level, int32_t frame) const;
  // As SetFrame, but the loaded frame nearest to k (the lower on a tie) when k is not loaded,
  // frame k when none is.
  void SetFrameOrNearestLoaded(AnimationContext &context, const LODShape *shape, int level,
                               int32_t frame) const;

  AutoArray<Ref<Texture>> textures[AnimationMaxLevels];

private:
  // Each section of the level's bound selection with a texture gets the texture that choose
  // (texture, frame count) answers in the context; null leaves the section.
  template <class Choose>
  void ShowFrames(AnimationContext &context, const LODShape *shape, int level, Choose choose) const;
};
