#include "engine/animation/object_destroy_anim.h"

#include "config/param_entry.h"
#include "config/param_value.h"
#include "core/log/frame_functions.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/skeleton.h"

namespace {

// The model's animation kind of skinning by bone matrices (AnimTypeHardware).
constexpr int32_t HardwareAnimation = 2;

// Element j of an item as a float; 0 when the item is shorter.
float ItemFloat(const IParamArrayValue &item, int32_t j) {
  const IParamArrayValue *value = j < item.GetSize() ? item[j] : nullptr;
  return value != nullptr ? value->GetFloat() : 0.0f;
}

} // namespace

ObjectDestroyAnim::ObjectDestroyAnim(LODShapeWithShadow *shape, const ParamEntry *config) {
  if (shape == nullptr)
    return;
  if (shape->AnimationKind() != HardwareAnimation)
    shape->SetAnimationKind(HardwareAnimation);
  Skeleton *skeleton = shape->GetSkeleton();
  if (skeleton == nullptr) {
    ReportLog("No skeleton given for %s destruction",
              shape->GetName().Data() != nullptr ? shape->GetName().Data() : "");
    return;
  }
  if (config == nullptr)
    return;
  const ParamEntryRef animations = *config >> "animations";
  const int32_t count = animations.NotNull() && animations->IsArray() ? animations->GetSize() : 0;
  _entries.Realloc(count);
  AnimationRTBank *bank = GetAnimationRTBank();
  for (int32_t i = 0; i < count; i++) {
    const IParamArrayValue &item = (*animations)[i];
    if (!item.IsArrayValue()) {
      const RefString context = config->GetContext();
      ReportLog("Bad animation in %s", context.Data() != nullptr ? context.Data() : "");
      continue;
    }
    AnimationRTName name;
    const IParamArrayValue *file = item.GetSize() > 0 ? item[0] : nullptr;
    name.name = file != nullptr ? file->GetValue() : RefString("");
    name.skeleton = skeleton;
    name.reversed = false;
    name.streamingEnabled = false;
    Entry entry;
    entry.animation = bank != nullptr ? bank->New(name) : Ref<AnimationRT>(new AnimationRT(name));
    entry.weight = ItemFloat(item, 1);
    entry.animation->SetLooped(false);
    entry.time = ItemFloat(item, 2);
    _entries.Add(entry);
  }
  _entries.Realloc(_entries.Size());
}

ObjectDestroyAnim::~ObjectDestroyAnim() = default;

int32_t ObjectDestroyAnim::SelectEntry(float v) const {
  const int32_t n = _entries.Size();
  if (n < 2)
    return n - 1;
  float a = v;
  for (int32_t i = 0; i < n - 1; ++i) {
    a -= _entries[i].weight;
    if (a <= 0)
      return i;
  }
  return n - 1;
}

float ObjectDestroyAnim::GetTime(float v) const {
  const int32_t entry = SelectEntry(v);
  return entry < 0 ? 0.0f : _entries[entry].time;
}

void ObjectDestroyAnim::Apply(AutoArray<Matrix4P> &matrices, int32_t level, float phase, float v,
                              const Shape *levelShape, Skeleton *skeleton) const {
  (void)level;
  const int32_t entry = SelectEntry(v);
  if (entry < 0) {
    // Nothing to play: the level stays in its rest pose.
    if (matrices.Size() == 0 && levelShape != nullptr) {
      matrices.Resize(SubSkeletonSize(*levelShape));
      for (Matrix4P &m : matrices)
        m = Matrix4PIdentity;
    }
    return;
  }
  _entries[entry].animation->PrepareMatrices(matrices, phase, 1.0f, levelShape, skeleton);
}
