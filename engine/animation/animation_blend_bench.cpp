// Speed of blending and skinning beside Eigen doing the same work in the same binary: the bone
// matrices of a 60-bone level with pivots from two plain items that each interpolate two phases
// (decode, slerp, fold, compose in tree order), and weighted skinning of 3000 vertices with four
// references each (positions only, as for a collision level).
#include <benchmark/benchmark.h>

#include <Eigen/Geometry>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/containers/core_statics.h"
#include "core/log/frame_functions.h"
#include "core/log/frame_functions_testing.h"
#include "engine/animation/animation_blend.h"
#include "engine/animation/animation_rt.h"
#include "engine/animation/keyframe_test_access.h"
#include "engine/shape/animation_context.h"
#include "engine/shape/shape.h"
#include "engine/shape/skeleton.h"
#include "files/streams/input_stream.h"
#include "files/streams/serialize_bin_stream.h"
#include "settings/global_config.h"

namespace {

class QuietFrameFunctions final : public AppFrameFunctions {};
QuietFrameFunctions Quiet;

constexpr int32_t BoneCount = 60;
constexpr int32_t VertexCount = 3000;

void Setup() {
  static bool done = false;
  if (done)
    return;
  done = true;
  InitCoreStatics();
  SetFrameFunctionsForTesting(&Quiet);
  // Skeleton sources look for their pivots model in the global configuration.
  InitGlobalConfig();
}

// Bone i's parent is (i - 1) / 3: a tree three wide, parents before children.
int32_t ParentOf(int32_t bone) { return bone == 0 ? -1 : (bone - 1) / 3; }

Ref<Skeleton> MakeSkeleton() {
  std::string bytes;
  const int32_t version = 41;
  bytes.append(reinterpret_cast<const char *>(&version), 4);
  bytes.push_back(0);
  bytes.append(reinterpret_cast<const char *>(&BoneCount), 4);
  for (int32_t b = 0; b < BoneCount; b++) {
    const std::string name = "bone" + std::to_string(b);
    const std::string parent = b == 0 ? std::string() : "bone" + std::to_string(ParentOf(b));
    bytes.append(name.c_str(), name.size() + 1);
    bytes.append(parent.c_str(), parent.size() + 1);
  }
  bytes.push_back(0);
  QIStrStream in(bytes.data(), int(bytes.size()));
  SerializeBinStream f(&in);
  f.TransferMagic(0, 1000);
  Ref<SkeletonSource> source = new SkeletonSource("bench", f);
  Ref<Skeleton> skeleton = new Skeleton();
  skeleton->SetSource(source);
  std::vector<Vector3> pivots;
  for (int32_t b = 0; b < BoneCount; b++)
    pivots.push_back(Vector3(0.01f * float(b), 0.02f * float(b % 7), -0.03f * float(b % 5)));
  KeyframeTestAccess::SetPivots(*skeleton, pivots);
  return skeleton;
}

BoneTransformCompressed RandomTransform(std::mt19937 &random) {
  std::uniform_real_distribution<float> unit(-1, 1);
  Quaternion q(unit(random), unit(random), unit(random), unit(random));
  q.Normalize();
  return MakeTransform(int32_t(std::lround(q.x * 16384)), int32_t(std::lround(q.y * 16384)),
                       int32_t(std::lround(q.z * 16384)), int32_t(std::lround(q.w * 16384)),
                       Vector3(unit(random), unit(random), unit(random)));
}

// Two phases of random transforms, every bone driven.
Ref<AnimationRT> MakeAnimation(Skeleton *skeleton, std::mt19937 &random) {
  Ref<AnimationRT> a = new AnimationRT();
  std::vector<std::vector<BoneTransformCompressed>> phases(2);
  std::vector<int32_t> map;
  for (int32_t b = 0; b < BoneCount; b++) {
    map.push_back(b);
    phases[0].push_back(RandomTransform(random));
    phases[1].push_back(RandomTransform(random));
  }
  KeyframeTestAccess::Fill(*a, skeleton, "bench.rtm", {0, 1}, map, phases);
  return a;
}

struct BlendFixture {
  BlendFixture() {
    Setup();
    std::mt19937 random(86);
    skeleton = MakeSkeleton();
    first = MakeAnimation(skeleton, random);
    second = MakeAnimation(skeleton, random);
    level = new Shape();
    level->BoneSubSkeletons().Resize(BoneCount);
    for (int32_t b = 0; b < BoneCount; b++) {
      level->UsedBones().Add(b);
      level->BoneSubSkeletons()[b].Add(b);
    }
    level->MarkUsedBoneTree(*skeleton);
    first->AddToBlend(set, 0.3f, 1.0f, 1.0f, nullptr, nullptr, nullptr);
    second->AddToBlend(set, 0.6f, 0.4f, 1.0f, nullptr, nullptr, nullptr);
  }
  Ref<Skeleton> skeleton;
  Ref<AnimationRT> first, second;
  Ref<Shape> level;
  AnimationBlendSet set;
};

BlendFixture &Blend() {
  static BlendFixture fixture;
  return fixture;
}

void BM_ComputeBoneMatrices(benchmark::State &state) {
  BlendFixture &f = Blend();
  AutoArray<Matrix4P, MemAllocLocal<Matrix4P, 128>> matrices;
  for (auto _ : state) {
    ComputeBoneMatrices(matrices, f.set, *f.level, f.skeleton);
    benchmark::DoNotOptimize(matrices.Data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * BoneCount);
}
BENCHMARK(BM_ComputeBoneMatrices);

// The same pose with Eigen: each item decodes its two phases to Quaternionf and slerps them,
// the second item is slerped in by its weight, and every bone composes its Affine3f (a turn
// about its pivot) with its parent's, in tree order.
void BM_Eigen_ComputeBoneMatrices(benchmark::State &state) {
  BlendFixture &f = Blend();
  const AnimationBlendSet::ItemList &items = f.set.Plain();
  std::vector<Eigen::Vector3f> pivots;
  for (const Vector3 &p : f.skeleton->GetPivots())
    pivots.emplace_back(p.x, p.y, p.z);
  std::vector<int32_t> parents;
  for (int32_t b = 0; b < BoneCount; b++)
    parents.push_back(ParentOf(b));
  std::vector<Eigen::Affine3f> global(BoneCount);
  auto decode = [](const BoneTransformCompressed &t) {
    constexpr float s = 1.0f / 16384;
    return Eigen::Quaternionf(t.w * s, t.x * s, t.y * s, t.z * s);
  };
  auto position = [](const BoneTransformCompressed &t) {
    return Eigen::Vector3f(t.px.Get(), t.py.Get(), t.pz.Get());
  };
  for (auto _ : state) {
    for (int32_t b = 0; b < BoneCount; b++) {
      Eigen::Quaternionf q = Eigen::Quaternionf::Identity();
      Eigen::Vector3f p = Eigen::Vector3f::Zero();
      for (int32_t i = 0; i < items.Size(); i++) {
        const AnimationBlendItem &item = items[i];
        const BoneTransformCompressed &e = (*item.earlier)[b];
        const BoneTransformCompressed &l = (*item.later)[b];
        const Eigen::Quaternionf qi = decode(e).slerp(item.factor, decode(l));
        const Eigen::Vector3f pi = position(e) * (1 - item.factor) + position(l) * item.factor;
        if (i == 0) {
          q = qi;
          p = pi;
        } else {
          q = q.slerp(item.weight, qi);
          p = p * (1 - item.weight) + pi * item.weight;
        }
      }
      const Eigen::Matrix3f r = q.toRotationMatrix();
      Eigen::Affine3f local;
      local.linear() = r;
      local.translation() = p - r * pivots[size_t(b)];
      const int32_t parent = parents[size_t(b)];
      global[size_t(b)] = parent < 0 ? local : global[size_t(parent)] * local;
    }
    benchmark::DoNotOptimize(global.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * BoneCount);
}
BENCHMARK(BM_Eigen_ComputeBoneMatrices);

struct SkinFixture {
  SkinFixture() {
    Setup();
    std::mt19937 random(162);
    std::uniform_real_distribution<float> unit(-1, 1);
    std::uniform_int_distribution<int> bone(0, BoneCount - 1);
    level = new Shape();
    level->Init(VertexCount);
    level->GetData()->boneRefs.Resize(VertexCount);
    for (int32_t v = 0; v < VertexCount; v++) {
      const Vector3 p(unit(random), unit(random), unit(random));
      level->SetPos(v, p);
      positions.emplace_back(p.x, p.y, p.z);
      VertexBoneRefs &refs = level->GetData()->boneRefs[v];
      refs.count = 4;
      const int weights[4] = {100, 80, 50, 25};
      for (int i = 0; i < 4; i++) {
        refs.bones[i][0] = uint8_t(bone(random));
        refs.bones[i][1] = uint8_t(weights[i]);
      }
    }
    for (int32_t b = 0; b < BoneCount; b++) {
      Matrix3 turn;
      turn.SetRotationAxis(Vector3(unit(random), unit(random), unit(random)).Normalized(),
                           unit(random));
      const Vector3 shift(unit(random), unit(random), unit(random));
      matrices.Add(Matrix4P(turn, shift));
      Eigen::Affine3f m = Eigen::Affine3f::Identity();
      for (int r = 0; r < 3; r++)
        for (int c = 0; c < 3; c++)
          m.linear()(r, c) = turn.Get(r, c);
      m.translation() = Eigen::Vector3f(shift.x, shift.y, shift.z);
      eigenMatrices.push_back(m);
    }
  }
  Ref<Shape> level;
  AutoArray<Matrix4P> matrices;
  std::vector<Eigen::Vector3f> positions;
  std::vector<Eigen::Affine3f, Eigen::aligned_allocator<Eigen::Affine3f>> eigenMatrices;
};

SkinFixture &Skin() {
  static SkinFixture fixture;
  return fixture;
}

void BM_SkinWeighted(benchmark::State &state) {
  SkinFixture &f = Skin();
  AnimationContext context;
  for (auto _ : state) {
    context.SkinWeighted(*f.level, f.matrices, false);
    benchmark::DoNotOptimize(context.Positions().Data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * VertexCount);
}
BENCHMARK(BM_SkinWeighted);

void BM_Eigen_SkinWeighted(benchmark::State &state) {
  SkinFixture &f = Skin();
  const AutoArray<VertexBoneRefs> &refs = f.level->GetData()->boneRefs;
  std::vector<Eigen::Vector3f> out(VertexCount);
  for (auto _ : state) {
    for (int32_t v = 0; v < VertexCount; v++) {
      const VertexBoneRefs &r = refs[v];
      const Eigen::Vector3f &p = f.positions[size_t(v)];
      Eigen::Vector3f sum = Eigen::Vector3f::Zero();
      for (int32_t i = 0; i < r.count; i++)
        sum += (float(r.bones[i][1]) * (1.0f / 255.0f)) * (f.eigenMatrices[r.bones[i][0]] * p);
      out[size_t(v)] = sum;
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * VertexCount);
}
BENCHMARK(BM_Eigen_SkinWeighted);

} // namespace
