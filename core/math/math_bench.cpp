// Reciprocal square root and normalisation against the library square root and the SSE
// estimate with one Newton step; gradient noise evaluations per second.
#include <benchmark/benchmark.h>

#include <xmmintrin.h>

#include <cmath>
#include <random>
#include <vector>

#include "core/math/improved_noise.h"
#include "core/math/scalar_math.h"
#include "core/math/vector3.h"

namespace {

constexpr int Count = 4096;

const std::vector<float> &Squares() {
  static const std::vector<float> values = [] {
    std::mt19937 random(1);
    std::uniform_real_distribution<float> value(1e-3f, 1e6f);
    std::vector<float> v(Count);
    for (float &f : v)
      f = value(random);
    return v;
  }();
  return values;
}

const std::vector<Vector3> &Vectors() {
  static const std::vector<Vector3> values = [] {
    std::mt19937 random(2);
    std::uniform_real_distribution<float> value(-100, 100);
    std::vector<Vector3> v(Count);
    for (Vector3 &x : v)
      x = Vector3(value(random), value(random), value(random));
    return v;
  }();
  return values;
}

inline float StdInvSqrt(float x) { return 1.0f / std::sqrt(x); }

inline float RsqrtNewton(float x) {
  const float y = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
  return 0.5f * y * (3.0f - x * y * y);
}

template <float (*Function)(float)> void InvSqrtLoop(benchmark::State &state) {
  const std::vector<float> &input = Squares();
  std::vector<float> output(Count);
  for (auto _ : state) {
    for (int i = 0; i < Count; ++i)
      output[i] = Function(input[i]);
    benchmark::DoNotOptimize(output.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * Count);
}

void BM_InvSqrt_Table(benchmark::State &state) { InvSqrtLoop<InvSqrt>(state); }
void BM_InvSqrt_StdSqrt(benchmark::State &state) { InvSqrtLoop<StdInvSqrt>(state); }
void BM_InvSqrt_SseRsqrtNewton(benchmark::State &state) { InvSqrtLoop<RsqrtNewton>(state); }

// Normalises a working copy in place (after the first pass the vectors are unit length, which
// takes the same path).
template <void (*Normalize)(Vector3 &)> void NormalizeLoop(benchmark::State &state) {
  std::vector<Vector3> work = Vectors();
  for (auto _ : state) {
    for (Vector3 &v : work)
      Normalize(v);
    benchmark::DoNotOptimize(work.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * Count);
}

void NormalizeMember(Vector3 &v) { v.Normalize(); }

template <float (*Function)(float)> void NormalizeWith(Vector3 &v) {
  const float square = v.SquareSize();
  if (square <= 1.17549435e-38f)
    return;
  v *= Function(square);
}

void BM_Vector3_Normalize(benchmark::State &state) { NormalizeLoop<NormalizeMember>(state); }
void BM_Vector3_NormalizeStdSqrt(benchmark::State &state) {
  NormalizeLoop<NormalizeWith<StdInvSqrt>>(state);
}
void BM_Vector3_NormalizeSseRsqrtNewton(benchmark::State &state) {
  NormalizeLoop<NormalizeWith<RsqrtNewton>>(state);
}

void BM_ImprovedNoise_Evaluate(benchmark::State &state) {
  const std::vector<Vector3> &points = Vectors();
  for (auto _ : state) {
    float sum = 0;
    for (const Vector3 &p : points)
      sum += ImprovedNoise(p.x, p.y, p.z);
    benchmark::DoNotOptimize(sum);
  }
  state.SetItemsProcessed(state.iterations() * Count);
}

} // namespace

BENCHMARK(BM_InvSqrt_Table);
BENCHMARK(BM_InvSqrt_StdSqrt);
BENCHMARK(BM_InvSqrt_SseRsqrtNewton);
BENCHMARK(BM_Vector3_Normalize);
BENCHMARK(BM_Vector3_NormalizeStdSqrt);
BENCHMARK(BM_Vector3_NormalizeSseRsqrtNewton);
BENCHMARK(BM_ImprovedNoise_Evaluate);
