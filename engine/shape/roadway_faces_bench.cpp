// Speed of ground queries on the roadway index: 10,000 small rectangles around points of a
// 1,000 by 1,000 area against a tree of 5,000 face rectangles, beside a scan over all faces.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "engine/shape/roadway_faces.h"

namespace {

constexpr int32_t FaceCount = 5000;
constexpr int32_t QueryCount = 10000;

struct Input {
  std::vector<RoadwayFace> faces;
  std::vector<float> queries; // x, z per query
  Ref<RoadwayFaces> tree;
};

const Input &TheInput() {
  static Input *input = [] {
    Input *in = new Input;
    std::mt19937 random(7624);
    std::uniform_real_distribution<float> place(0, 1000), size(0.5f, 20);
    in->tree = new RoadwayFaces();
    in->tree->Init(-1, -1, 1022);
    for (int32_t f = 0; f < FaceCount; f++) {
      RoadwayFace item;
      item.minX = place(random);
      item.maxX = item.minX + size(random);
      item.minZ = place(random);
      item.maxZ = item.minZ + size(random);
      item.face = f;
      in->faces.push_back(item);
      in->tree->Add(item);
    }
    for (int32_t q = 0; q < QueryCount; q++) {
      in->queries.push_back(place(random));
      in->queries.push_back(place(random));
    }
    return in;
  }();
  return *input;
}

void BM_RoadwayFaces_Query(benchmark::State &state) {
  const Input &in = TheInput();
  AutoArray<RoadwayFace> out;
  int64_t found = 0;
  for (auto _ : state) {
    for (int32_t q = 0; q < QueryCount; q++) {
      const float x = in.queries[size_t(2 * q)], z = in.queries[size_t(2 * q + 1)];
      out.Resize(0);
      in.tree->QueryRegion(out, x - 1, z - 1, x + 1, z + 1);
      found += out.Size();
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * QueryCount);
}
BENCHMARK(BM_RoadwayFaces_Query)->Unit(benchmark::kMicrosecond);

void BM_RoadwayFaces_Query_ScanReference(benchmark::State &state) {
  const Input &in = TheInput();
  std::vector<RoadwayFace> out;
  int64_t found = 0;
  for (auto _ : state) {
    for (int32_t q = 0; q < QueryCount; q++) {
      const float x1 = in.queries[size_t(2 * q)] - 1, z1 = in.queries[size_t(2 * q + 1)] - 1;
      const float x2 = x1 + 2, z2 = z1 + 2;
      out.clear();
      for (const RoadwayFace &item : in.faces)
        if (std::min(item.maxX, x2) > std::max(item.minX, x1) &&
            std::min(item.maxZ, z2) > std::max(item.minZ, z1))
          out.push_back(item);
      found += int64_t(out.size());
    }
    benchmark::DoNotOptimize(found);
  }
  state.SetItemsProcessed(state.iterations() * QueryCount);
}
BENCHMARK(BM_RoadwayFaces_Query_ScanReference)->Unit(benchmark::kMicrosecond);

} // namespace
