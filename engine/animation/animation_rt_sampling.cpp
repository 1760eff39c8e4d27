// Sampling of one keyframe animation: the phases around a time, the blend item of a time, the
// bone matrices and bone transforms of this animation alone, the cached reference inverses and
// the skinning of a level by the animation.
#include <bit>
#include <cmath>

#include "core/log/frame_functions.h"
#include "engine/animation/animation_rt.h"
#include "engine/shape/animation_context.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/shape.h"
#include "engine/shape/skeleton.h"
#include "engine/shape/skinning.h"

namespace {

// Blend weights at most this add nothing; factors within it of 0 or 1 use one phase.
constexpr float WeightEpsilon = 1e-6f;
// An entry of the reference block not computed yet starts with this not-a-number.
constexpr uint32_t NotComputedBits = 0x7f887f88;
constexpr int32_t ReferenceEntries = 3;

bool FirstFloatFinite(const Matrix4P &m) { return std::isfinite(m.Orientation().Data()[0]); }

Matrix4P NotComputed() {
  Matrix3 orientation = Matrix3Identity;
  orientation.Set(0, 0, std::bit_cast<float>(NotComputedBits));
  return Matrix4P(orientation, Vector3(0, 0, 0));
}

} // namespace

void AnimationRT::ZeroMatrices(Array<Matrix4P> &matrices) {
  for (Matrix4P &m : matrices)
    m = Matrix4PZero;
}

bool AnimationRT::HasBoneTree(const Shape &level) {
  return SubSkeletonSize(level) > 0 && level.UsedBoneTree().Size() > 0;
}

float AnimationRT::PhaseTime(int32_t phase) const {
  return phase >= 0 && phase < _phaseTimes.Size() ? _phaseTimes[phase] : 0.0f;
}

const BoneTransformArray *AnimationRT::PhaseTransforms(int32_t phase) const {
  const BoneTransformArray *earlier = nullptr;
  const BoneTransformArray *later = nullptr;
  int32_t a = phase, b = phase;
  _phases.GetPhases(a, b, _looped == 1, nullptr, earlier, later);
  return earlier;
}

void AnimationRT::FindPhases(float time, int32_t &earlier, int32_t &later) const {
  const int32_t n = _phaseTimes.Size();
  if (n == 0) {
    earlier = later = 0;
    return;
  }
  int32_t lo = 0, hi = n - 1;
  while (lo <= hi) {
    const int32_t mid = (lo + hi) >> 1;
    if (time >= _phaseTimes[mid])
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  const bool looped = _looped == 1;
  earlier = lo - 1;
  if (earlier < 0)
    earlier = looped ? n - 1 : 0;
  later = lo < n ? lo : looped ? 0 : n - 1;
}

int32_t AnimationRT::FindNearestPhase(float time) const {
  int32_t earlier, later;
  FindPhases(time, earlier, later);
  return std::fabs(time - PhaseTime(earlier)) <= std::fabs(PhaseTime(later) - time) ? earlier
                                                                                    : later;
}

void AnimationRT::AddToBlend(AnimationBlendSet &set, float time, float weight, float value,
                             const BlendAnimSelections *boneWeights,
                             const AnimationRTWindow *window, void *context) {
  if (_phaseCountInFile <= 0)
    return;
  {
    // The queue takes its own reference; this holder only lasts for the call.
    Ref<AnimationRT> holder;
    RequestLoad(holder);
  }
  if (!_phases.IsPhase0Loaded()) {
    DebugLog("_phases.Size()==0, name=%s", _name.Data() != nullptr ? _name.Data() : "");
    return;
  }
  if (_boneMap.Size() == 0)
    return;
  int32_t earlier, later;
  FindPhases(time, earlier, later);
  const BoneTransformArray *earlierPhase = nullptr;
  const BoneTransformArray *laterPhase = nullptr;
  _phases.GetPhases(earlier, later, _looped == 1, window, earlierPhase, laterPhase);
  if (weight <= WeightEpsilon)
    return;

  AnimationBlendItem item;
  item.animation = this;
  item.weight = weight;
  item.boneWeights = boneWeights;
  item.value = value;
  item.context = context;
  // One phase alone: the later one, for a factor at 1 or a pair that does not advance.
  auto laterAlone = [&](float factor) {
    item.earlier = laterPhase;
    item.later = nullptr;
    item.factor = factor;
    item.time = PhaseTime(later);
  };
  if (earlier == later) {
    item.earlier = earlierPhase;
    item.factor = 0;
    item.time = PhaseTime(earlier);
  } else {
    float te = PhaseTime(earlier);
    float tl = PhaseTime(later);
    if (tl <= time)
      tl += 1;
    if (time < te)
      te -= 1;
    if (te < tl) {
      const float t = (time - te) / (tl - te);
      if (t < WeightEpsilon) {
        item.earlier = earlierPhase;
        item.factor = t;
        item.time = PhaseTime(earlier);
      } else if (1 - t >= WeightEpsilon) {
        item.earlier = earlierPhase;
        item.later = laterPhase;
        item.factor = t;
        item.time = time;
      } else {
        laterAlone(1 - t);
      }
    } else {
      laterAlone(0);
    }
  }
  set.Add(item);
}

Matrix4P AnimationRT::GetBoneTransform(float time, int32_t bone) {
  if (_phaseCountInFile <= 0)
    return Matrix4PIdentity;
  AnimationBlendSet set;
  AddToBlend(set, time, 1.0f, 1.0f, nullptr, nullptr, nullptr);
  Matrix4P transform = Matrix4PIdentity;
  set.GetBoneTransformInModel(transform, _skeleton, bone);
  return transform;
}

// ---- Reference inverses ----

void AnimationRT::EnsureReferenceInverses() {
  if (_referenceInverses != nullptr)
    return;
  _referenceInverses = new Matrix4P[ReferenceEntries];
  for (int32_t i = 0; i < ReferenceEntries; i++)
    _referenceInverses[i] = NotComputed();
  _referenceBone = -1;
}

Matrix4P AnimationRT::ComputeReferenceInverse(int32_t entry, const AnimationBlendItem &item,
                                              const Skeleton *skeleton, int32_t bone) {
  const AnimationRT *source = item.animation != nullptr ? item.animation : this;
  AnimationBlendItem phase;
  phase.animation = source;
  phase.weight = 1;
  phase.value = 1;
  AnimationBlendSet set;
  if (entry == 0) {
    phase.earlier = source->PhaseTransforms(0);
    set.Add(phase);
  } else {
    const int32_t count = source->_phaseTimes.Size();
    const int32_t last = source->_looped == 1 ? 0 : count - 1;
    if (entry == 1) {
      phase.earlier = source->PhaseTransforms(last > 0 ? last : 0);
      set.Add(phase);
    } else {
      phase.weight = count > 0 ? 1.0f / float(count) : 1.0f;
      for (int32_t p = 0; p <= last || p == 0; p++) {
        phase.earlier = source->PhaseTransforms(p);
        set.Add(phase);
      }
    }
  }
  Matrix4P model = Matrix4PIdentity;
  set.GetBoneTransformInModel(model, skeleton, bone);
  model.Orthogonalize();
  Matrix4P inverse;
  inverse.SetInverseGeneral(model);
  return inverse;
}

Matrix4P AnimationRT::GetReferenceInverse(int32_t entry, const AnimationBlendItem &item,
                                          const Skeleton *skeleton, int32_t bone) {
  if (entry < 0 || entry >= ReferenceEntries)
    return Matrix4PIdentity;
  EnsureReferenceInverses();
  const AnimationRT *source = item.animation != nullptr ? item.animation : this;
  if (entry > 0 && (source->_loadCount < 1 || source->_phases.IsStreamed()))
    return GetReferenceInverse(0, item, skeleton, bone);
  // The block belongs to the first bone that asks; another bone's entry is not kept.
  const bool own = _referenceBone < 0 || _referenceBone == bone;
  if (own && FirstFloatFinite(_referenceInverses[entry]))
    return _referenceInverses[entry];
  const Matrix4P inverse = ComputeReferenceInverse(entry, item, skeleton, bone);
  if (own) {
    _referenceInverses[entry] = inverse;
    _referenceBone = bone;
  }
  return inverse;
}

Matrix4P AnimationRT::GetReferenceTransform(int32_t kind, float factor,
                                            const AnimationBlendItem &item,
                                            const Skeleton *skeleton, int32_t bone) {
  EnsureReferenceInverses();
  if (kind == 2) {
    const Matrix4P first = GetReferenceInverse(0, item, skeleton, bone);
    const Matrix4P last = GetReferenceInverse(1, item, skeleton, bone);
    if (!first.IsFinite() || !last.IsFinite())
      return Matrix4PIdentity;
    Matrix4P mixed;
    mixed.SetMultiplyByFloat(first, 1 - factor);
    mixed.AddMultiplied(last, factor);
    return mixed;
  }
  if (kind == 3) {
    const Matrix4P mean = GetReferenceInverse(2, item, skeleton, bone);
    return mean.IsFinite() ? mean : Matrix4PIdentity;
  }
  return Matrix4PIdentity;
}

// ---- Skinning a level ----

void AnimationRT::AnimateLevel(AnimationContext &context, LODShape &shape, int32_t level,
                               float time) {
  if (_phaseCountInFile <= 0)
    return;
  LevelLock lock(&shape, level);
  const Shape *levelShape = lock.Get();
  if (levelShape == nullptr)
    return;
  AutoArray<Matrix4P, MemAllocLocal<Matrix4P, 128>> matrices;
  Skeleton *skeleton = shape.GetSkeleton();
  if (skeleton != nullptr) {
    PrepareMatrices(matrices, time, 1.0f, levelShape, skeleton);
    const int32_t needed = SubSkeletonSize(*levelShape);
    if (matrices.Size() < needed) {
      DebugLog("We shouldn't reach this point");
      while (matrices.Size() < needed)
        matrices.Add(Matrix4PIdentity);
    }
  } else {
    ReportLog("Error: Skeleton not available in model %s",
              shape.GetName().Data() != nullptr ? shape.GetName().Data() : "");
  }
  context.Skin(shape, level, matrices);
  shape.ReleaseSkeleton();
}
