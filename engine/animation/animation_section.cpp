#include "engine/animation/animation_section.h"

#include <algorithm>

#include "core/log/frame_functions.h"
#include "engine/shape/animated_texture_slot.h"
#include "engine/shape/animation_context.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/named_selection.h"
#include "engine/shape/shape.h"
#include "engine/shape/shape_ref.h"
#include "engine/texture.h"

AnimationSectionBase::AnimationSectionBase() { ResetSelection(); }

const AnimationDef *AnimationSectionBase::GetSelectionNames() const {
  DebugLog("%s", "No def");
  return nullptr;
}

void AnimationSectionBase::DeinitLevel(const LODShape *, int level) {
  if (level >= 0 && level < AnimationMaxLevels)
    selection[level] = -1;
}

void AnimationSectionBase::ResetSelection() { std::fill_n(selection, AnimationMaxLevels, -1); }

const Buffer<int32_t> *AnimationSectionBase::BoundSections(const LODShape *shape, int level,
                                                           const Shape **levelShape) const {
  const int32_t index = GetSelection(level);
  if (index < 0 || shape == nullptr || level >= shape->NLevels())
    return nullptr;
  const Shape *found = shape->LevelShape(level);
  if (found == nullptr || index >= found->NNamedSel())
    return nullptr;
  *levelShape = found;
  return &found->NamedSel(index).Sections();
}

template <class Action>
void AnimationSectionBase::ForEachSection(AnimationContext &context, const LODShape *shape,
                                          int level, Action action) const {
  const Shape *levelShape = nullptr;
  const Buffer<int32_t> *sections = BoundSections(shape, level, &levelShape);
  if (sections == nullptr)
    return;
  for (int32_t i = 0; i < sections->Size(); i++) {
    context.LoadSections(*levelShape);
    const int32_t section = (*sections)[i];
    if (section < 0 || section >= context.Sections().Size())
      continue;
    action(context.Sections()[section].section);
  }
}

void AnimationSectionBase::Hide(AnimationContext &context, const LODShape *shape, int level) const {
  ForEachSection(context, shape, level, [](ShapeSection &section) { section.flags |= HiddenFlag; });
}

void AnimationSectionBase::Unhide(AnimationContext &context, const LODShape *shape,
                                  int level) const {
  ForEachSection(context, shape, level,
                 [](ShapeSection &section) { section.flags &= ~HiddenFlag; });
}

void AnimationSectionBase::SetMaterial(AnimationContext &context, const LODShape *shape, int level,
                                       TexMaterial *material) const {
  ForEachSection(context, shape, level,
                 [material](ShapeSection &section) { section.SetMaterial(material); });
}

void AnimationSection::SetSelectionNames(const char *selection, const char *altSelection) {
  selectionName = MakeLowerCaseName(selection);
  altSelectionName = MakeLowerCaseName(altSelection);
  definitionChanged = true;
}

namespace {

// The frames of a texture: those of its animation, or the still texture alone.
int32_t FrameCountOf(const Texture *texture) {
  return std::max<int32_t>(1, AnimatedTextureFrameCount(texture));
}

} // namespace

bool AnimationAnimatedTexture::RequestTextures(const LODShape *shape, float area) const {
  (void)area; // every texture of the server is ready at any area
  if (shape == nullptr)
    return true;
  const int levels = std::min(shape->NLevels(), AnimationMaxLevels);
  for (int level = 0; level < levels; level++) {
    if (selection[level] < 0)
      continue;
    const ShapeRef *ref = shape->LevelRef(level);
    if (ref == nullptr || !ref->IsLoaded())
      continue;
    const Shape *levelShape = nullptr;
    const Buffer<int32_t> *sections = BoundSections(shape, level, &levelShape);
    if (sections == nullptr)
      return true;
    bool ready = true;
    const Texture *last = nullptr;
    const AutoArray<Ref<Texture>> &list = textures[level];
    for (int32_t i = 0; i < sections->Size() && i < list.Size(); i++) {
      Texture *texture = list[i];
      if (texture == nullptr || texture == last)
        continue;
      const int32_t frames = FrameCountOf(texture);
      for (int32_t frame = 0; frame < frames; frame++)
        if (AnimatedTextureFrameOf(texture, frame)->IsReady() == 0)
          ready = false;
      last = texture;
    }
    return ready;
  }
  return true;
}

bool AnimationAnimatedTexture::IsFrameLoaded(const LODShape *shape, int level,
                                             int32_t frame) const {
  const Shape *levelShape = nullptr;
  const Buffer<int32_t> *sections = BoundSections(shape, level, &levelShape);
  if (sections == nullptr)
    return true;
  const AutoArray<Ref<Texture>> &list = textures[level];
  for (int32_t i = 0; i < sections->Size() && i < list.Size(); i++) {
    Texture *texture = list[i];
    if (texture == nullptr || frame < 0 || frame >= FrameCountOf(texture))
      continue;
    if (AnimatedTextureFrameOf(texture, frame)->IsReady() == 0)
      return false;
  }
  return true;
}
