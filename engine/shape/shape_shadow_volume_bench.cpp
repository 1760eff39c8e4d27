// Speed of closing a shadow-volume level: a closed torus of 20,000 triangles whose corners are
// its vertices, beside a reference that pairs the same edges through a standard hash map from
// the two corners to the list of edges and builds the same face list and face properties.
#include <benchmark/benchmark.h>

#include <array>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/shape/shape.h"

namespace {

constexpr int32_t Rings = 100;
constexpr int32_t Segments = 100;
constexpr int32_t TriangleCount = 2 * Rings * Segments;

struct Input {
  Shape level;
  FaceArray faces;
  std::vector<std::array<uint16_t, 3>> triangles;
  std::vector<Vector3> normals; // per triangle: its first vertex's normal
  std::vector<FaceProperties> props;
};

Input &TheInput() {
  static Input *input = [] {
    Input *in = new Input;
    const auto index = [](int32_t r, int32_t s) {
      return uint16_t((r % Rings) * Segments + (s % Segments));
    };
    for (int32_t r = 0; r < Rings; r++)
      for (int32_t s = 0; s < Segments; s++) {
        const float a = 6.2831853f * float(r) / Rings, b = 6.2831853f * float(s) / Segments;
        const Vector3 normal(std::cos(a) * std::cos(b), std::sin(b), std::sin(a) * std::cos(b));
        const Vector3 position(std::cos(a) * 3, 0, std::sin(a) * 3);
        in->level.AddVertex(position + normal, normal, 0, UVPairF{1, 1}, 0, 0);
      }
    in->faces.Init(TriangleCount, true);
    for (int32_t r = 0; r < Rings; r++)
      for (int32_t s = 0; s < Segments; s++) {
        const std::array<uint16_t, 3> first = {index(r, s), index(r + 1, s), index(r + 1, s + 1)};
        const std::array<uint16_t, 3> second = {index(r, s), index(r + 1, s + 1), index(r, s + 1)};
        for (const std::array<uint16_t, 3> &t : {first, second}) {
          in->faces.AddFace(t.data(), 3);
          in->triangles.push_back(t);
          in->normals.push_back(in->level.Normal(t[0]));
          in->props.emplace_back();
        }
      }
    return in;
  }();
  return *input;
}

void BM_BuildShadowVolume(benchmark::State &state) {
  Input &in = TheInput();
  Shape &level = in.level;
  for (auto _ : state) {
    state.PauseTiming();
    level.SetFaces(in.faces);
    level.FaceProps().Clear();
    level.FaceProps().Resize(TriangleCount);
    state.ResumeTiming();
    level.BuildShadowVolume(nullptr, false, "bench");
    benchmark::DoNotOptimize(level.NFaces());
  }
  if (level.NFaces() != 4 * TriangleCount)
    state.SkipWithError("the torus did not close");
  state.SetItemsProcessed(state.iterations() * TriangleCount);
}
BENCHMARK(BM_BuildShadowVolume)->Unit(benchmark::kMicrosecond);

void BM_BuildShadowVolume_HashMapReference(benchmark::State &state) {
  const Input &in = TheInput();
  const size_t n = in.triangles.size();
  size_t faces = 0;
  for (auto _ : state) {
    const auto key = [](uint32_t start, uint32_t end) { return (uint64_t(start) << 32) | end; };
    std::unordered_map<uint64_t, std::vector<int>> edges;
    for (size_t f = 0; f < n; f++)
      for (int e = 0; e < 3; e++)
        edges[key(in.triangles[f][size_t((e + 2) % 3)], in.triangles[f][size_t(e)])].push_back(
            int(3 * f) + e);
    std::vector<uint8_t> done(3 * n, 0);
    std::vector<std::array<uint16_t, 3>> inserted;
    std::vector<int> owner;
    for (size_t f = 0; f < n; f++) {
      const std::array<uint16_t, 3> &t = in.triangles[f];
      for (int e = 0; e < 3; e++) {
        if (done[3 * f + size_t(e)])
          continue;
        const uint16_t a = t[size_t((e + 2) % 3)], b = t[size_t(e)];
        const auto found = edges.find(key(b, a));
        if (found == edges.end())
          continue;
        int best = -1;
        float bestDot = -FLT_MAX;
        for (int edge : found->second) {
          if (done[size_t(edge)])
            continue;
          const float dot = in.normals[size_t(edge / 3)].Dot(in.normals[f]);
          if (dot > bestDot) {
            bestDot = dot;
            best = edge;
          }
        }
        if (best < 0)
          continue;
        const std::array<uint16_t, 3> &o = in.triangles[size_t(best / 3)];
        const uint16_t c = o[size_t((best % 3 + 2) % 3)], d = o[size_t(best % 3)];
        inserted.push_back({a, d, b});
        owner.push_back(int(f));
        inserted.push_back({c, b, d});
        owner.push_back(best / 3);
        done[3 * f + size_t(e)] = 1;
        done[size_t(best)] = 1;
      }
    }
    // The face list: each face followed by its triangles.
    std::vector<std::vector<int>> byOwner(n);
    for (size_t i = 0; i < inserted.size(); i++)
      byOwner[size_t(owner[i])].push_back(int(i));
    std::vector<uint16_t> out;
    out.reserve(4 * (n + inserted.size()));
    std::vector<FaceProperties> props;
    props.reserve(n + inserted.size());
    for (size_t f = 0; f < n; f++) {
      out.push_back(3);
      out.insert(out.end(), in.triangles[f].begin(), in.triangles[f].end());
      props.push_back(in.props[f]);
      for (int i : byOwner[f]) {
        out.push_back(3);
        out.insert(out.end(), inserted[size_t(i)].begin(), inserted[size_t(i)].end());
        props.emplace_back();
      }
    }
    faces = out.size() / 4;
    benchmark::DoNotOptimize(out.data());
  }
  if (faces != 4 * n)
    state.SkipWithError("the torus did not close");
  state.SetItemsProcessed(state.iterations() * TriangleCount);
}
BENCHMARK(BM_BuildShadowVolume_HashMapReference)->Unit(benchmark::kMicrosecond);

} // namespace
