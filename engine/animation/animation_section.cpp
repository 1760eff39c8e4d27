#include "engine/animation/animation_section.h"

#include <algorithm>
#include <cmath>

#include "core/log/frame_functions.h"
#include "engine/animation/animation_binding.h"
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

// ---- Names, level binding and textures ----

void AnimationSection::Init(const char *selection, const char *altSelection) {
  ResetSelection();
  SetSelectionNames(selection, altSelection);
}

void AnimationSectionBase::InitLevel(const LODShape *shape, int level, const SharedString &name,
                                     const SharedString &altName) {
  if (level < 0 || level >= AnimationMaxLevels)
    return;
  if (name.GetLength() == 0 && altName.GetLength() == 0) {
    selection[level] = -1;
    return;
  }
  AnimationLevelHold hold(shape, level);
  const Shape *levelShape = hold.GetShape();
  selection[level] =
      levelShape != nullptr ? levelShape->FindNamedSelection(name.Data(), altName.Data()) : -1;
}

void AnimationSectionBase::SetTexture(AnimationContext &context, const LODShape *shape, int level,
                                      Texture *texture) const {
  ForEachSection(context, shape, level,
                 [texture](ShapeSection &section) { section.SetTexture(texture); });
}

Texture *AnimationSectionBase::GetTexture(const LODShape *shape) const {
  if (shape == nullptr)
    return nullptr;
  const int levels = std::min(shape->NLevels(), AnimationMaxLevels);
  for (int level = 0; level < levels; level++) {
    if (selection[level] < 0)
      continue;
    AnimationLevelHold hold(shape, level);
    const Shape *levelShape = hold.GetShape();
    if (levelShape == nullptr || selection[level] >= levelShape->NNamedSel())
      continue;
    const Buffer<int32_t> &sections = levelShape->NamedSel(selection[level]).Sections();
    if (sections.Size() == 0)
      continue;
    const int32_t first = sections[0];
    if (first < 0 || first >= levelShape->NSections())
      continue;
    return levelShape->GetSection(first).GetTexture();
  }
  return nullptr;
}

void AnimationAnimatedTexture::InitLevel(const LODShape *shape, int level, const SharedString &name,
                                         const SharedString &altName) {
  AnimationSectionBase::InitLevel(shape, level, name, altName);
  if (level < 0 || level >= AnimationMaxLevels || selection[level] < 0)
    return;
  AnimationLevelHold hold(shape, level);
  const Shape *levelShape = hold.GetShape();
  AutoArray<Ref<Texture>> &list = textures[level];
  list.Clear();
  if (levelShape == nullptr || selection[level] >= levelShape->NNamedSel())
    return;
  const Buffer<int32_t> &sections = levelShape->NamedSel(selection[level]).Sections();
  list.Realloc(sections.Size());
  list.Resize(sections.Size());
  for (int32_t i = 0; i < sections.Size(); i++) {
    const int32_t section = sections[i];
    if (section >= 0 && section < levelShape->NSections())
      list[i] = levelShape->GetSection(section).GetTexture();
  }
}

void AnimationAnimatedTexture::DeinitLevel(const LODShape *shape, int level) {
  if (level >= 0 && level < AnimationMaxLevels)
    textures[level].Clear();
  AnimationSectionBase::DeinitLevel(shape, level);
}

namespace {

bool FrameReady(Texture *texture, int32_t frame) {
  Texture *shown = AnimatedTextureFrameOf(texture, frame);
  return shown != nullptr && shown->IsReady() != 0;
}

// Frame k when it is loaded, else the loaded frame nearest to it (the lower on a tie), else
// frame k.
Texture *NearestLoadedFrame(Texture *texture, int32_t frame, int32_t frames) {
  if (FrameReady(texture, frame))
    return AnimatedTextureFrameOf(texture, frame);
  for (int32_t d = 1; d < frames; d++) {
    if (frame - d >= 0 && FrameReady(texture, frame - d))
      return AnimatedTextureFrameOf(texture, frame - d);
    if (frame + d < frames && FrameReady(texture, frame + d))
      return AnimatedTextureFrameOf(texture, frame + d);
  }
  return AnimatedTextureFrameOf(texture, frame);
}

} // namespace

template <class Choose>
void AnimationAnimatedTexture::ShowFrames(AnimationContext &context, const LODShape *shape,
                                          int level, Choose choose) const {
  const Shape *levelShape = nullptr;
  const Buffer<int32_t> *sections = BoundSections(shape, level, &levelShape);
  if (sections == nullptr)
    return;
  const AutoArray<Ref<Texture>> &list = textures[level];
  for (int32_t i = 0; i < sections->Size(); i++) {
    context.LoadSections(*levelShape);
    const int32_t section = (*sections)[i];
    if (i >= list.Size() || section < 0 || section >= context.Sections().Size())
      continue;
    Texture *texture = list[i];
    if (texture == nullptr)
      continue;
    Texture *shown = choose(texture, FrameCountOf(texture));
    if (shown != nullptr)
      context.Sections()[section].section.SetTexture(shown);
  }
}

void AnimationAnimatedTexture::SetPhase(AnimationContext &context, const LODShape *shape, int level,
                                        float phase) const {
  ShowFrames(context, shape, level, [phase](Texture *texture, int32_t frames) -> Texture * {
    if (frames <= 1)
      return nullptr;
    const float rounded = std::nearbyint(phase * float(frames) - 0.5f);
    // A phase of 1 or more shows the last frame, one below 0 the first.
    const int32_t frame = !(rounded > 0)             ? 0
                          : rounded >= float(frames) ? frames - 1
                                                     : int32_t(rounded);
    return AnimatedTextureFrameOf(texture, frame);
  });
}

void AnimationAnimatedTexture::SetFrame(AnimationContext &context, const LODShape *shape, int level,
                                        int32_t frame) const {
  ShowFrames(context, shape, level, [frame](Texture *texture, int32_t frames) -> Texture * {
    if (frame < 0 || frame >= frames)
      return nullptr;
    return AnimatedTextureFrameOf(texture, frame);
  });
}

void AnimationAnimatedTexture::SetFrameOrNearestLoaded(AnimationContext &context,
                                                       const LODShape *shape, int level,
                                                       int32_t frame) const {
  ShowFrames(context, shape, level, [frame](Texture *texture, int32_t frames) -> Texture * {
    if (frame < 0 || frame >= frames)
      return nullptr;
    return NearestLoadedFrame(texture, frame, frames);
  });
}
