// Reading a binarized model beside the LZO decoding of its own coded arrays: an 8-level model of
// 20,000 vertices (2,500 per level, grid positions with varied heights, varied texture
// coordinates and normals) written by our writer, loaded from a memory buffer with every level
// locked and its geometry read, against lzo1x_decompress_safe of the same blocks (positions,
// texture coordinates and normals of every level, coded as the writer codes them).
#include <benchmark/benchmark.h>

#include <lzo/lzo1x.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "core/containers/core_statics.h"
#include "core/log/frame_functions.h"
#include "core/log/frame_functions_testing.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/shape.h"
#include "engine/shape/shape_load_limits.h"
#include "engine/shape/shape_ref.h"
#include "engine/shape/testing/model_builder.h"
#include "files/streams/file_buffer.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"

namespace {

constexpr int32_t Levels = 8;
constexpr int32_t VerticesPerLevel = 2500;

// Drops every log line (the model's levels are too fine for shadows, which is reported).
class QuietFrameFunctions final : public AppFrameFunctions {};
QuietFrameFunctions Quiet;

struct Block {
  std::vector<unsigned char> packed;
  size_t size = 0;
};

struct Fixture {
  std::string file;
  Ref<FileBufferMemory> buffer;
  std::vector<Block> blocks;
  size_t decoded = 0;
};

void AddBlock(Fixture &fixture, const void *data, size_t size) {
  if (size < 1024)
    return;
  Block block;
  block.size = size;
  block.packed.resize(size + size / 16 + 67);
  std::vector<unsigned char> work(LZO1X_999_MEM_COMPRESS);
  lzo_uint length = block.packed.size();
  lzo1x_999_compress(static_cast<const unsigned char *>(data), size, block.packed.data(), &length,
                     work.data());
  block.packed.resize(length);
  fixture.decoded += size;
  fixture.blocks.push_back(std::move(block));
}

const Fixture &Model() {
  static const Fixture fixture = [] {
    InitCoreStatics();
    SetFrameFunctionsForTesting(&Quiet);
    lzo_init();
    ModelBuilder builder("bench.p3d");
    for (int32_t level = 0; level < Levels; level++) {
      builder.Level(float(level + 1));
      for (int32_t i = 0; i < VerticesPerLevel; i++) {
        const float height = float((i * 7 + level) % 23) * 0.125f;
        const Vector3 normal = i % 3 == 0 ? Vector3(0, 1, 0) : Vector3(0.6f, 0.8f, 0);
        builder.Point(Vector3(float(i % 50), height, float(i / 50)), 0, normal,
                      float(i % 17) / 16.0f, float(i % 19) / 18.0f);
      }
      for (int32_t i = 0; i + 51 < VerticesPerLevel; i++)
        if (i % 50 != 49)
          builder.Face({i, i + 1, i + 51, i + 50}, "", "", 0x2000);
    }
    Ref<LODShapeWithShadow> model = builder.Build();
    QOStrStream out;
    model->SaveBinarized(out);
    Fixture result;
    result.file.assign(out.GetData(), size_t(out.GetLength()));
    result.buffer = new FileBufferMemory(int32_t(result.file.size()));
    std::memcpy(result.buffer->GetWritableData(), result.file.data(), result.file.size());
    // The writer has compacted the arrays; the blocks it coded are these.
    for (int32_t level = 0; level < Levels; level++) {
      const Shape *shape = model->LevelShape(level);
      const VertexTableData *data = shape->GetData();
      AddBlock(result, data->positions.Data(), size_t(data->positions.Size()) * 12);
      if (!data->uv.Pairs().IsCompressed())
        AddBlock(result, data->uv.Pairs().Items().Data(), size_t(data->uv.Pairs().Size()) * 4);
      if (!data->normals.IsCompressed())
        AddBlock(result, data->normals.Items().Data(), size_t(data->normals.Size()) * 4);
    }
    return result;
  }();
  return fixture;
}

void BM_LoadBinarized(benchmark::State &state) {
  const Fixture &fixture = Model();
  for (auto _ : state) {
    QIStreamDataSource in;
    in.AttachSource(fixture.buffer);
    Ref<LODShapeWithShadow> model =
        new LODShapeWithShadow(in, "bench.p3d", false, GetShapeLoadLimits(), nullptr);
    int32_t vertices = 0;
    for (int32_t i = 0; i < model->NLevels(); i++) {
      ShapeRef *ref = model->LevelRef(i);
      ref->Lock();
      Shape *level = ref->GetShape();
      level->LoadGeometry(ref);
      vertices += level->NVertex();
      ref->Unlock();
    }
    if (vertices != Levels * VerticesPerLevel)
      state.SkipWithError("model did not load");
    benchmark::DoNotOptimize(vertices);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture.decoded));
}
BENCHMARK(BM_LoadBinarized);

void BM_LzoDecodeModelBlocks(benchmark::State &state) {
  const Fixture &fixture = Model();
  std::vector<unsigned char> out(64 * 1024);
  for (auto _ : state) {
    for (const Block &block : fixture.blocks) {
      lzo_uint length = out.size();
      if (lzo1x_decompress_safe(block.packed.data(), block.packed.size(), out.data(), &length,
                                nullptr) != LZO_E_OK ||
          length != block.size)
        state.SkipWithError("decode failed");
      benchmark::DoNotOptimize(out.data());
    }
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture.decoded));
}
BENCHMARK(BM_LzoDecodeModelBlocks);

} // namespace
