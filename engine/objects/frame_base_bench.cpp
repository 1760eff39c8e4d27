// Speed of the object frames beside Eigen doing the same work in the same binary: setting a
// rigid transform in uniform mode (copy plus the direction axis's length) beside an Affine3f
// assignment plus the norm of its third column, and interpolating two visual states beside two
// Quaternionf from the matrices, a component lerp, normalisation and the matrix back.
#include <benchmark/benchmark.h>

#include <Eigen/Geometry>

#include <random>
#include <vector>

#include "core/containers/core_statics.h"
#include "core/log/frame_functions.h"
#include "core/log/frame_functions_testing.h"
#include "engine/objects/frame_base.h"
#include "engine/objects/object_visual_state.h"

namespace {

class QuietFrameFunctions final : public AppFrameFunctions {};
QuietFrameFunctions Quiet;

void Setup() {
  static bool done = false;
  if (done)
    return;
  done = true;
  InitCoreStatics();
  SetFrameFunctionsForTesting(&Quiet);
}

constexpr int TransformCount = 4096;

// Rigid transforms: random rotations about the three axes and positions within 1 km.
const std::vector<Matrix4P> &Transforms(int seed) {
  static std::vector<Matrix4P> sets[2];
  std::vector<Matrix4P> &transforms = sets[seed & 1];
  if (!transforms.empty())
    return transforms;
  std::mt19937 random(uint32_t(97 + seed));
  std::uniform_real_distribution<float> angle(-3.14159f, 3.14159f);
  std::uniform_real_distribution<float> place(-1000.0f, 1000.0f);
  for (int i = 0; i < TransformCount; ++i) {
    Matrix3 x, y, z;
    x.SetRotationX(angle(random));
    y.SetRotationY(angle(random));
    z.SetRotationZ(angle(random));
    transforms.emplace_back(x * y * z, Vector3(place(random), place(random), place(random)));
  }
  return transforms;
}

Eigen::Affine3f ToEigen(const Matrix4P &m) {
  Eigen::Affine3f a = Eigen::Affine3f::Identity();
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c)
      a.linear()(r, c) = m.Orientation().Get(r, c);
  }
  a.translation() = Eigen::Vector3f(m.Position().x, m.Position().y, m.Position().z);
  return a;
}

std::vector<Eigen::Affine3f> EigenTransforms(int seed) {
  std::vector<Eigen::Affine3f> out;
  for (const Matrix4P &m : Transforms(seed))
    out.push_back(ToEigen(m));
  return out;
}

void BM_FrameBase_SetTransform(benchmark::State &state) {
  Setup();
  const std::vector<Matrix4P> &transforms = Transforms(0);
  std::vector<FrameBase> frames(TransformCount);
  for (auto _ : state) {
    for (int i = 0; i < TransformCount; ++i)
      frames[i].SetTransform(transforms[i]);
    benchmark::DoNotOptimize(frames.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * TransformCount);
}
BENCHMARK(BM_FrameBase_SetTransform);

void BM_EigenAffine3f_AssignAndNorm(benchmark::State &state) {
  Setup();
  const std::vector<Eigen::Affine3f> transforms = EigenTransforms(0);
  std::vector<Eigen::Affine3f> frames(TransformCount);
  std::vector<float> scales(TransformCount);
  for (auto _ : state) {
    for (int i = 0; i < TransformCount; ++i) {
      frames[i] = transforms[i];
      scales[i] = frames[i].linear().col(2).norm();
    }
    benchmark::DoNotOptimize(frames.data());
    benchmark::DoNotOptimize(scales.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * TransformCount);
}
BENCHMARK(BM_EigenAffine3f_AssignAndNorm);

std::vector<Ref<ObjectVisualState>> States(int seed) {
  std::vector<Ref<ObjectVisualState>> states;
  for (const Matrix4P &m : Transforms(seed)) {
    Ref<ObjectVisualState> state = new ObjectVisualState();
    state->SetTransform(m);
    states.push_back(state);
  }
  return states;
}

void BM_ObjectVisualState_Interpolate(benchmark::State &state) {
  Setup();
  const std::vector<Ref<ObjectVisualState>> older = States(0);
  const std::vector<Ref<ObjectVisualState>> newer = States(1);
  std::vector<Ref<ObjectVisualState>> out(TransformCount);
  for (auto _ : state) {
    for (int i = 0; i < TransformCount; ++i)
      out[i] = newer[i]->Interpolate(*older[i], 0.3f);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * TransformCount);
}
BENCHMARK(BM_ObjectVisualState_Interpolate);

// The same interpolation into frames the caller keeps (no new state per call).
void BM_ObjectVisualState_InterpolateFrame(benchmark::State &state) {
  Setup();
  const std::vector<Ref<ObjectVisualState>> older = States(0);
  const std::vector<Ref<ObjectVisualState>> newer = States(1);
  std::vector<FrameBase> out(TransformCount);
  for (auto _ : state) {
    for (int i = 0; i < TransformCount; ++i)
      ObjectVisualState::InterpolateFrame(*older[i], *newer[i], 0.3f, out[i]);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * TransformCount);
}
BENCHMARK(BM_ObjectVisualState_InterpolateFrame);

void BM_EigenQuaternionf_Interpolate(benchmark::State &state) {
  Setup();
  const std::vector<Eigen::Affine3f> older = EigenTransforms(0);
  const std::vector<Eigen::Affine3f> newer = EigenTransforms(1);
  std::vector<Eigen::Affine3f> out(TransformCount);
  const float t = 0.3f;
  for (auto _ : state) {
    for (int i = 0; i < TransformCount; ++i) {
      const Eigen::Quaternionf a(older[i].linear());
      const Eigen::Quaternionf b(newer[i].linear());
      Eigen::Quaternionf q;
      q.coeffs() = a.coeffs() + t * (b.coeffs() - a.coeffs());
      q.normalize();
      out[i].linear() = q.toRotationMatrix();
      out[i].translation() =
          older[i].translation() + t * (newer[i].translation() - older[i].translation());
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * TransformCount);
}
BENCHMARK(BM_EigenQuaternionf_Interpolate);

} // namespace
