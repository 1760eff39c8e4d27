#include "engine/animation/animation_source.h"

#include <cmath>

#include "core/containers/ref_string.h"
#include "engine/animation/animation_holder.h"
#include "engine/animation/animation_type.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/shape.h"
#include "engine/shape/skeleton.h"
#include "landscape/clock/clock.h"

namespace {

int32_t NoGameTime() { return 0; }

AnimationGameTimeFunction GameTime = &NoGameTime;

// The clock's time of day; the last tick of a day plus its fraction reads as the day's start.
double TimeOfDay() {
  double t = GClock.GetTimeOfDay();
  if (t >= 1)
    t -= 1;
  return t;
}

} // namespace

void SetAnimationGameTime(AnimationGameTimeFunction function) {
  GameTime = function != nullptr ? function : &NoGameTime;
}

Matrix4P AnimationSource::GetTransform(const AnimationType &type, Animated *animated,
                                       int32_t level) const {
  return type.GetTransform(level, GetPhase(animated));
}

float AnimationSourceTime::GetPhase(Animated *) const { return float(GameTime()) * 0.001f; }

float AnimationSourceClockHour::GetPhase(Animated *) const {
  return float(std::fmod(2 * TimeOfDay(), 1.0));
}

float AnimationSourceClockMinute::GetPhase(Animated *) const {
  return float(std::fmod(24 * TimeOfDay(), 1.0));
}

float AnimationSourceClockSecond::GetPhase(Animated *) const {
  const float fraction = float(std::fmod(1440 * TimeOfDay(), 1.0));
  // Whole seconds: the half-second shift rounds ties to even.
  const float second = std::nearbyint(fraction * 60.0f - 0.5f);
  return second * 0.016666668f;
}

AnimationSourceMemberFunc *AnimationSourceMemberFunc::Create(AnimatedMemberFunc0 *function) {
  return new AnimationSourceMemberFunc(function);
}

float AnimationSourceMemberFunc::GetPhase(Animated *animated) const {
  return _function ? (*_function)(animated) : 0.0f;
}

AnimationSource *AnimatedType::CreateAnimationSource(const AnimationType *,
                                                     const SharedString &name) {
  const char *text = name.Data() != nullptr ? name.Data() : "";
  if (StrICmp(text, "time") == 0)
    return new AnimationSourceTime(name);
  if (StrICmp(text, "clockHour") == 0)
    return new AnimationSourceClockHour(name);
  if (StrICmp(text, "clockMinute") == 0)
    return new AnimationSourceClockMinute(name);
  if (StrICmp(text, "clockSecond") == 0)
    return new AnimationSourceClockSecond(name);
  return nullptr;
}

void InitAnimationSources(AnimationSources &sources, AnimatedType &type,
                          const AnimationHolder &holder, int32_t *companion) {
  sources.Clear();
  if (companion != nullptr)
    *companion = 0;
  const int32_t count = holder.animations.Size();
  sources.Realloc(count);
  sources.Resize(count);
  static const SharedString User("user");
  for (int32_t i = 0; i < count; i++) {
    const AnimationType *animation = holder.animations[i];
    const bool named = animation->source.GetLength() > 0;
    sources[i] =
        type.CreateAnimationSource(animation, named ? SharedString(animation->source) : User);
  }
  sources.Realloc(sources.Size());
}

int32_t FindAnimationSource(const AnimationSources &sources, const char *name) {
  const char *wanted = name != nullptr ? name : "";
  for (int32_t i = 0; i < sources.Size(); i++) {
    const AnimationSource *source = sources[i];
    if (source == nullptr)
      continue;
    const char *own = source->name.Data() != nullptr ? source->name.Data() : "";
    if (StrICmp(own, wanted) == 0)
      return i;
  }
  return -1;
}

bool AnimateSkeleton(const AnimationSources &sources, AutoArray<Matrix4P> &matrices,
                     const LODShape *shape, int32_t level, Animated *animated,
                     const AnimationHolder &holder) {
  if (holder.animations.Size() == 0 || shape == nullptr)
    return true;
  const Skeleton *skeleton = shape->CurrentSkeleton();
  const Shape *levelShape = shape->LevelShape(level);
  if (skeleton == nullptr || levelShape == nullptr)
    return true;
  const int32_t bones = skeleton->NBones();
  AutoArray<Matrix4P, MemAllocLocal<Matrix4P, 128>> computed;
  computed.Realloc(bones);
  computed.Resize(bones);
  for (int32_t b = 0; b < bones; b++)
    computed[b].SetIdentity();
  const AutoArray<int32_t> &used = levelShape->UsedBones();
  const AutoArray<AutoArray<int32_t>> &toLevel = levelShape->BoneSubSkeletons();
  const int32_t animationCount = holder.animations.Size();
  for (int32_t i = 0; i < used.Size(); i++) {
    const int32_t bone = used[i];
    if (bone < 0 || bone >= bones)
      continue;
    // Products with the identity are left out: a bone without animations takes its parent's
    // matrix as it is.
    Matrix4P transform;
    bool moved = false;
    if (const AutoArray<int32_t> *list = holder.BoneAnimations(level, bone)) {
      for (int32_t k : *list) {
        if (k < 0 || k >= animationCount || k >= sources.Size() || sources[k] == nullptr)
          continue;
        const Matrix4P step = sources[k]->GetTransform(*holder.animations[k], animated, level);
        transform = moved ? step * transform : step;
        moved = true;
      }
    }
    const int32_t parent = skeleton->GetParent(bone);
    if (parent >= 0 && parent < bones) {
      transform = moved ? computed[parent] * transform : computed[parent];
      moved = true;
    }
    if (!moved)
      transform.SetIdentity();
    computed[bone] = transform;
    if (bone < toLevel.Size())
      for (int32_t j : toLevel[bone])
        if (j >= 0 && j < matrices.Size())
          matrices[j] = transform;
  }
  return true;
}
