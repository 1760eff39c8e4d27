// Speed of building the sections of a level of 20,000 triangles spread at random over 64
// property sets (8 textures by 8 flag words), beside the standard library doing the core of the
// same job: a stable sort of (property set, face) pairs and the copy of the face records in
// the sorted order.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "core/containers/shared_string.h"
#include "engine/shape/shape.h"

namespace {

constexpr int32_t FaceCount = 20000;
constexpr int32_t SetCount = 64;

struct Input {
  std::vector<Ref<Texture>> textures;
  std::vector<int32_t> sets;
  FaceArray faces;
};

const Input &TheInput() {
  static Input *input = [] {
    Input *in = new Input;
    for (int32_t t = 0; t < 8; t++) {
      Ref<Texture> texture(new Texture);
      char name[16];
      std::snprintf(name, sizeof name, "t%d.paa", t);
      texture->Init(SharedString(name));
      in->textures.push_back(texture);
    }
    std::mt19937 random(76);
    in->faces.Init(FaceCount, true);
    for (int32_t i = 0; i < FaceCount; i++) {
      const uint16_t v[3] = {uint16_t(i % 30000), uint16_t((i + 1) % 30000),
                             uint16_t((i + 2) % 30000)};
      in->faces.AddFace(v, 3);
      in->sets.push_back(int32_t(random() % SetCount));
    }
    return in;
  }();
  return *input;
}

void FillLevel(Shape &shape, const Input &in) {
  shape.SetFaces(in.faces);
  AutoArray<FaceProperties> &props = shape.FaceProps();
  props.Resize(0);
  props.Realloc(FaceCount);
  for (int32_t i = 0; i < FaceCount; i++) {
    FaceProperties p;
    p.texture = in.textures[size_t(in.sets[size_t(i)] % 8)];
    p.flags = uint32_t(in.sets[size_t(i)] / 8) << 4;
    props.Add(p);
  }
}

void BM_BuildSections(benchmark::State &state) {
  const Input &in = TheInput();
  for (auto _ : state) {
    state.PauseTiming();
    Shape shape;
    FillLevel(shape, in);
    state.ResumeTiming();
    shape.BuildSections();
    benchmark::DoNotOptimize(shape.NSections());
    state.PauseTiming();
    shape.FaceProps().Clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * FaceCount);
}
BENCHMARK(BM_BuildSections)->Unit(benchmark::kMicrosecond);

void BM_BuildSections_StableSortReference(benchmark::State &state) {
  const Input &in = TheInput();
  const uint8_t *bytes = in.faces.Bytes();
  std::vector<int32_t> offsets;
  for (int32_t offset = 0; offset < in.faces.ByteSize(); offset = in.faces.NextFace(offset))
    offsets.push_back(offset);
  offsets.push_back(in.faces.ByteSize());
  for (auto _ : state) {
    std::vector<std::pair<int32_t, int32_t>> pairs;
    pairs.reserve(FaceCount);
    for (int32_t i = 0; i < FaceCount; i++)
      pairs.emplace_back(in.sets[size_t(i)], i);
    std::stable_sort(pairs.begin(), pairs.end(),
                     [](const auto &a, const auto &b) { return a.first < b.first; });
    std::vector<uint8_t> out(size_t(in.faces.ByteSize()));
    size_t at = 0;
    for (const auto &pair : pairs) {
      const int32_t begin = offsets[size_t(pair.second)];
      const size_t size = size_t(offsets[size_t(pair.second) + 1] - begin);
      std::memcpy(out.data() + at, bytes + begin, size);
      at += size;
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * FaceCount);
}
BENCHMARK(BM_BuildSections_StableSortReference)->Unit(benchmark::kMicrosecond);

} // namespace
