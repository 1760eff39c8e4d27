// Editable model files from arbitrary bytes: the model is read from a memory stream through the
// file dispatch (an "ODOL" prefix reaches the binarized reader, everything else the editable one)
// and dumped in full.
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "config/archive/param_class_db.h"
#include "config/config_statics.h"
#include "core/containers/core_statics.h"
#include "core/log/frame_functions.h"
#include "core/log/frame_functions_testing.h"
#include "engine/engine_dummy.h"
#include "engine/material/material_bank.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/shape_load_limits.h"
#include "engine/shape/skeleton.h"
#include "files/banks/bank_list.h"
#include "files/fileserver/file_server.h"
#include "files/streams/input_stream.h"
#include "settings/global_config.h"
#include "tools/modeltool/modeltool_commands.h"

namespace {

FILE *Sink = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  InitCoreStatics();
  InitConfigStatics();
  SilenceFrameFunctionsForTesting();
  InstallParamClassDbHook();
  InitGlobalConfig();
  InitFileServer();
  InitBanks();
  InitEngine();
  Sink = std::fopen("/dev/null", "w");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1 << 18))
    return 0;
  InitMaterials();
  InitSkeletonBanks();
  {
    QIStrStream in(data, int(size));
    Ref<LODShapeWithShadow> model = new LODShapeWithShadow;
    model->LoadEditable(in, "fuzz.p3d", false, GetShapeLoadLimits(), nullptr);
    if (Sink != nullptr)
      DumpModel(*model, false, Sink);
  }
  ExitSkeletonBanks();
  ExitMaterials();
  return 0;
}
