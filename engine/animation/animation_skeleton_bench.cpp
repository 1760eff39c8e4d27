// Bone matrices of one animated level beside the same per-bone products written with Eigen:
// a 30-bone skeleton (bone i's parent (i - 1) / 2) with 20 rotations and translations driven by
// the time and the three clock hands. Both sides read the same source values, map them onto the
// same ranges and multiply in the same order; the reference has no holder, no sources and no
// virtual calls.
#include <benchmark/benchmark.h>

#include <Eigen/Geometry>

#include <cmath>
#include <string>
#include <vector>

#include "core/containers/core_statics.h"
#include "core/log/frame_functions.h"
#include "core/log/frame_functions_testing.h"
#include "engine/animation/animation_holder.h"
#include "engine/animation/animation_source.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/shape.h"
#include "engine/shape/skeleton.h"
#include "files/streams/input_stream.h"
#include "files/streams/serialize_bin_stream.h"
#include "landscape/clock/clock.h"
#include "settings/global_config.h"

namespace {

class QuietFrameFunctions final : public AppFrameFunctions {};
QuietFrameFunctions Quiet;

constexpr int Bones = 30;
constexpr int Animations = 20;
int32_t GameTime = 0;

// Animation k acts on bone (k * 3) % 30 (bones 0, 3, ... 27, then 1, 4, ...): a third of them
// are rotations about a free axis, a third about x, y or z, a third translations.
struct Setup {
  Ref<Skeleton> skeleton;
  Ref<LODShapeWithShadow> model;
  AnimationHolder holder;
  AnimationSources sources;
  AnimatedType type;

  Setup() {
    InitCoreStatics();
    SetFrameFunctionsForTesting(&Quiet);
    InitGlobalConfig();
    std::string definition(1, '\0');
    const int32_t count = Bones;
    definition.append(reinterpret_cast<const char *>(&count), 4);
    for (int i = 0; i < Bones; i++) {
      definition += "b" + std::to_string(i) + '\0';
      if (i > 0)
        definition += "b" + std::to_string((i - 1) / 2);
      definition += '\0';
    }
    definition += '\0';
    QIStrStream in(definition.data(), int(definition.size()));
    SerializeBinStream f(&in);
    f.SetVersion(41);
    Ref<SkeletonSource> source = new SkeletonSource("bench", f);
    skeleton = new Skeleton();
    skeleton->SetSource(source);
    model = new LODShapeWithShadow();
    model->AddShape(new Shape, 1.0f);
    model->AddSkeletonUser(skeleton);
    model->SetAnimationKind(2);
    Shape *level = model->LevelShape(0);
    level->BoneSubSkeletons().Resize(Bones);
    for (int b = 0; b < Bones; b++) {
      level->UsedBones().Add(b);
      level->BoneSubSkeletons()[b].Add(b);
    }
    const char *names[] = {"time", "clockHour", "clockMinute", "clockSecond"};
    holder.levelBones.Resize(1);
    holder.levelBones[0].Resize(Bones);
    for (int k = 0; k < Animations; k++) {
      Ref<AnimationType> animation;
      const int kind = k % 6;
      const Vector3 center(0.1f * float(k), 0.5f, -0.2f * float(k));
      if (kind == 0 || kind == 3) {
        auto *r = new AnimationRotationType();
        r->rotation.center[0] = center;
        r->rotation.axis[0] = Vector3(0.3f, 0.9f, 0.1f * float(k)).Normalized();
        r->rotation.selection[0] = (k * 3) % Bones;
        r->angle0 = -1;
        r->angle1 = 2;
        animation = r;
      } else if (kind == 1 || kind == 4) {
        AnimationRotationType *r =
            k % 2 ? static_cast<AnimationRotationType *>(new AnimationRotationXType())
                  : new AnimationRotationZType();
        r->rotation.center[0] = center;
        r->rotation.selection[0] = (k * 3) % Bones;
        r->angle0 = 0;
        r->angle1 = 3;
        animation = r;
      } else {
        auto *t = new AnimationTranslationType();
        t->translation.axis[0] = Vector3(0, 0.5f, 1);
        t->translation.selection[0] = (k * 3) % Bones;
        t->offset0 = 0;
        t->offset1 = 0.4f;
        animation = t;
      }
      animation->source = names[k % 4];
      animation->maxValue = 1;
      holder.animations.Add(animation);
      holder.levelBones[0][(k * 3) % Bones].Add(k);
    }
    InitAnimationSources(sources, type, holder);
    SetAnimationGameTime([]() { return GameTime; });
  }
};

Setup &TheSetup() {
  static Setup setup;
  return setup;
}

void Advance() {
  GameTime += 16;
  GClock.AdvanceTime(1e-5f * ClockOneDay);
}

void BM_AnimateSkeleton(benchmark::State &state) {
  Setup &s = TheSetup();
  AutoArray<Matrix4P> matrices;
  matrices.Resize(Bones);
  for (auto _ : state) {
    Advance();
    AnimateSkeleton(s.sources, matrices, s.model, 0, nullptr, s.holder);
    benchmark::DoNotOptimize(matrices.Data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_AnimateSkeleton);

// The reference: the same values, mappings and products with Eigen's affine transforms.
struct EigenAnimation {
  int kind;   // 0 free rotation, 1 about x, 2 about z, 3 translation
  int source; // time, hour, minute, second
  Eigen::Vector3f center;
  Eigen::Vector3f axis;
  float y0, y1;
};

float SourceValue(int source) {
  if (source == 0)
    return float(GameTime) * 0.001f;
  double t = GClock.GetTimeOfDay();
  if (t >= 1)
    t -= 1;
  if (source == 1)
    return float(std::fmod(2 * t, 1.0));
  if (source == 2)
    return float(std::fmod(24 * t, 1.0));
  const float fraction = float(std::fmod(1440 * t, 1.0));
  return std::nearbyint(fraction * 60.0f - 0.5f) * 0.016666668f;
}

// Clamped to 0..1 and mapped onto y0..y1.
float Mapped(float value, float y0, float y1) {
  const float v = std::fmin(1.0f, std::fmax(0.0f, value));
  return y0 + v * (y1 - y0);
}

void BM_AnimateSkeleton_Eigen(benchmark::State &state) {
  Setup &s = TheSetup();
  std::vector<EigenAnimation> animations;
  std::vector<std::vector<int>> perBone(Bones);
  for (int k = 0; k < Animations; k++) {
    const AnimationType &type = *s.holder.animations[k];
    EigenAnimation a{};
    a.source = k % 4;
    if (const auto *r = dynamic_cast<const AnimationRotationType *>(&type)) {
      const Vector3 c = r->rotation.center[0];
      a.center = Eigen::Vector3f(c.x, c.y, c.z);
      a.y0 = r->angle0;
      a.y1 = r->angle1;
      if (type.GetTypeId() == AnimationType::TypeId::Rotation) {
        const Vector3 axis = r->rotation.axis[0];
        a.kind = 0;
        a.axis = Eigen::Vector3f(axis.x, axis.y, axis.z);
      } else {
        // Turns by -angle about +x or +z.
        a.kind = type.GetTypeId() == AnimationType::TypeId::RotationX ? 1 : 2;
        a.axis = a.kind == 1 ? Eigen::Vector3f(-1, 0, 0) : Eigen::Vector3f(0, 0, -1);
      }
    } else {
      const auto &t = static_cast<const AnimationTranslationType &>(type);
      const Vector3 axis = t.translation.axis[0];
      a.kind = 3;
      a.axis = Eigen::Vector3f(axis.x, axis.y, axis.z);
      a.y0 = t.offset0;
      a.y1 = t.offset1;
    }
    animations.push_back(a);
    perBone[size_t((k * 3) % Bones)].push_back(k);
  }
  const Skeleton &skeleton = *s.skeleton;
  std::vector<Eigen::Affine3f> computed(Bones), matrices(Bones);
  for (auto _ : state) {
    Advance();
    for (int b = 0; b < Bones; b++) {
      Eigen::Affine3f transform = Eigen::Affine3f::Identity();
      for (int k : perBone[size_t(b)]) {
        const EigenAnimation &a = animations[size_t(k)];
        const float value = Mapped(SourceValue(a.source), a.y0, a.y1);
        Eigen::Affine3f step;
        if (a.kind == 3)
          step = Eigen::Translation3f(a.axis * value);
        else
          step = Eigen::Translation3f(a.center) * Eigen::AngleAxisf(value, a.axis) *
                 Eigen::Translation3f(-a.center);
        transform = step * transform;
      }
      const int parent = skeleton.GetParent(b);
      if (parent >= 0)
        transform = computed[size_t(parent)] * transform;
      computed[size_t(b)] = transform;
      matrices[size_t(b)] = transform;
    }
    benchmark::DoNotOptimize(matrices.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_AnimateSkeleton_Eigen);

} // namespace
