// Speed of the merging add of vertices beside a standard hash map keyed by the same quantised
// (position, normal, uv) tuples doing the same inserts: 10,000 model points with three corners
// each through a point map (corners of one point share a position; one in three has its own
// normal), and 30,000 vertices without a map (one in four repeats an earlier vertex).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "engine/shape/vertex_table.h"

namespace {

struct Corner {
  Vector3 position;
  Vector3 normal;
  float u, v;
  int32_t point;
};

std::vector<Corner> MappedCorners() {
  std::vector<Corner> out;
  for (int32_t p = 0; p < 10000; p++)
    for (int32_t c = 0; c < 3; c++)
      out.push_back({{float(p % 100), float(p / 100), 0.5f},
                     c == 2 ? Vector3{1, 0, 0} : Vector3{0, 1, 0},
                     0.25f,
                     0.75f,
                     p});
  return out;
}

std::vector<Corner> FreeCorners() {
  std::vector<Corner> out;
  for (int32_t i = 0; i < 30000; i++) {
    const int32_t k = i % 4 == 3 ? i / 2 : i;
    out.push_back({{float(k % 173) * 0.5f, float(k / 173) * 0.25f, float(k % 7)},
                   {0, 1, 0},
                   float(k % 10) * 0.1f,
                   0.5f,
                   0});
  }
  return out;
}

using Key = std::tuple<int64_t, int64_t, int64_t, uint32_t, int32_t, int32_t>;
struct KeyHash {
  size_t operator()(const Key &k) const {
    size_t h = 1469598103934665603ull;
    auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
    mix(uint64_t(std::get<0>(k)));
    mix(uint64_t(std::get<1>(k)));
    mix(uint64_t(std::get<2>(k)));
    mix(std::get<3>(k));
    mix(uint64_t(std::get<4>(k)));
    mix(uint64_t(std::get<5>(k)));
    return h;
  }
};

Key Quantised(const Corner &c) {
  auto q = [](float value) { return int64_t(std::floor(value / 0.0001f)); };
  return {q(c.position.x),       q(c.position.y),      q(c.position.z),
          PackNormal(&c.normal), int32_t(c.u * 32767), int32_t(c.v * 32767)};
}

void RunTable(benchmark::State &state, const std::vector<Corner> &corners, bool withMap) {
  for (auto _ : state) {
    VertexTable table;
    // As the readers do: room for every corner before the faces are added.
    table.Reserve(int32_t(corners.size()));
    const UVPairF inverse = table.GetData()->uv.SetRange({0, 0}, {1, 1});
    AutoArray<int16_t> map;
    for (const Corner &c : corners) {
      const int32_t i = table.FindOrAddVertex(c.position, c.normal, 0, inverse, c.u, c.v,
                                              withMap ? &map : nullptr, c.point, 0.0001f, 0.01f);
      if (withMap && i >= 0) {
        if (i >= map.Size())
          map.Resize(i + 1);
        map[i] = int16_t(c.point);
      }
    }
    benchmark::DoNotOptimize(table.NVertex());
  }
}

void RunReference(benchmark::State &state, const std::vector<Corner> &corners) {
  for (auto _ : state) {
    std::unordered_map<Key, int32_t, KeyHash> map;
    for (const Corner &c : corners)
      map.try_emplace(Quantised(c), int32_t(map.size()));
    benchmark::DoNotOptimize(map.size());
  }
}

void BM_VertexTable_FindOrAddVertex(benchmark::State &state) {
  static const std::vector<Corner> mapped = MappedCorners();
  static const std::vector<Corner> free = FreeCorners();
  RunTable(state, state.range(0) ? mapped : free, state.range(0) != 0);
}
BENCHMARK(BM_VertexTable_FindOrAddVertex)->Arg(1)->Arg(0);

void BM_StdUnorderedMap_FindOrAddVertex(benchmark::State &state) {
  static const std::vector<Corner> mapped = MappedCorners();
  static const std::vector<Corner> free = FreeCorners();
  RunReference(state, state.range(0) ? mapped : free);
}
BENCHMARK(BM_StdUnorderedMap_FindOrAddVertex)->Arg(1)->Arg(0);

} // namespace
