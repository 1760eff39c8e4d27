// Reading an editable model beside the binarized reading of the same model: the generator's
// 6-level, 20,000-point editable model (testing/fixtures/tools/make_models.py --bench, written to
// a temporary file once and read into memory) loaded from a memory buffer, against the model our
// writer makes of it, loaded from memory with every level locked and its geometry read.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <unistd.h>

#include "config/archive/param_class_db.h"
#include "config/config_statics.h"
#include "core/containers/core_statics.h"
#include "core/log/frame_functions.h"
#include "core/log/frame_functions_testing.h"
#include "engine/engine_dummy.h"
#include "engine/material/material_bank.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/shape.h"
#include "engine/shape/shape_load_limits.h"
#include "engine/shape/shape_ref.h"
#include "engine/shape/skeleton.h"
#include "files/banks/bank_list.h"
#include "files/fileserver/file_server.h"
#include "files/streams/file_buffer.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"
#include "settings/global_config.h"
#include "testing/fixtures.h"

namespace {

// Drops every log line.
class QuietFrameFunctions final : public AppFrameFunctions {};
QuietFrameFunctions Quiet;

struct Fixture {
  std::string editable;
  Ref<FileBufferMemory> binarized;
  int32_t vertices = 0;
};

const Fixture &Model() {
  static const Fixture fixture = [] {
    InitCoreStatics();
    InitConfigStatics();
    SetFrameFunctionsForTesting(&Quiet);
    InstallParamClassDbHook();
    InitGlobalConfig();
    InitFileServer();
    InitBanks();
    InitEngine();
    InitMaterials();
    InitSkeletonBanks();
    Fixture result;
    const char *base = std::getenv("TMPDIR");
    std::string path = std::string(base && *base ? base : "/tmp") + "/mlodbench.XXXXXX";
    const int descriptor = mkstemp(path.data());
    if (descriptor < 0)
      return result;
    close(descriptor);
    const std::string command = "python3 '" + testkit::FixturePath("tools/make_models.py") +
                                "' --bench '" + path + "' > /dev/null";
    if (std::system(command.c_str()) == 0) {
      std::ifstream in(path, std::ios::binary);
      result.editable.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::remove(path.c_str());
    if (result.editable.empty())
      return result;
    QIStrStream in(result.editable.data(), int(result.editable.size()));
    Ref<LODShapeWithShadow> model = new LODShapeWithShadow;
    model->LoadEditable(in, "bench.p3d", false, GetShapeLoadLimits(), nullptr);
    for (int32_t i = 0; i < model->NLevels(); i++)
      if (Shape *level = model->LevelShape(i))
        result.vertices += level->NVertex();
    QOStrStream out;
    model->SaveBinarized(out);
    result.binarized = new FileBufferMemory(int32_t(out.GetLength()));
    std::memcpy(result.binarized->GetWritableData(), out.GetData(), size_t(out.GetLength()));
    return result;
  }();
  return fixture;
}

void BM_LoadEditable(benchmark::State &state) {
  const Fixture &fixture = Model();
  if (fixture.editable.empty()) {
    state.SkipWithError("the generator did not write the model");
    return;
  }
  for (auto _ : state) {
    QIStrStream in(fixture.editable.data(), int(fixture.editable.size()));
    Ref<LODShapeWithShadow> model = new LODShapeWithShadow;
    const bool ok = model->LoadEditable(in, "bench.p3d", false, GetShapeLoadLimits(), nullptr);
    int32_t vertices = 0;
    for (int32_t i = 0; i < model->NLevels(); i++)
      if (Shape *level = model->LevelShape(i))
        vertices += level->NVertex();
    if (!ok || vertices != fixture.vertices)
      state.SkipWithError("model did not load");
    benchmark::DoNotOptimize(vertices);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fixture.editable.size()));
}
BENCHMARK(BM_LoadEditable)->Unit(benchmark::kMillisecond);

// The reference: the same model as our writer stores it, read by the binarized reader.
void BM_LoadBinarizedOfEditable(benchmark::State &state) {
  const Fixture &fixture = Model();
  if (fixture.binarized.IsNull()) {
    state.SkipWithError("the generator did not write the model");
    return;
  }
  for (auto _ : state) {
    QIStreamDataSource in;
    in.AttachSource(fixture.binarized);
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
    if (vertices != fixture.vertices)
      state.SkipWithError("model did not load");
    benchmark::DoNotOptimize(vertices);
  }
}
BENCHMARK(BM_LoadBinarizedOfEditable)->Unit(benchmark::kMillisecond);

} // namespace
