// Binarized model files from arbitrary bytes: the model is built from a memory stream, every
// level is locked with its geometry read, the levels are made permanent and the model is written
// back to memory.
#include <cstddef>
#include <cstdint>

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
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"
#include "settings/global_config.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  InitCoreStatics();
  InitConfigStatics();
  SilenceFrameFunctionsForTesting();
  InstallParamClassDbHook();
  InitGlobalConfig();
  InitFileServer();
  InitBanks();
  InitEngine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1 << 18))
    return 0;
  InitMaterials();
  InitSkeletonBanks();
  {
    QIStrStream in(data, int(size));
    Ref<LODShapeWithShadow> model =
        new LODShapeWithShadow(in, "fuzz.p3d", false, GetShapeLoadLimits(), nullptr);
    for (int32_t i = 0; i < model->NLevels(); i++) {
      ShapeRef *ref = model->LevelRef(i);
      if (ref == nullptr)
        continue;
      ref->Lock();
      if (Shape *level = ref->GetShape())
        level->LoadGeometry(ref);
      ref->Unlock();
    }
    model->MakeLevelsPermanent(true);
    QOStrStream out;
    model->SaveBinarized(out);
  }
  ExitSkeletonBanks();
  ExitMaterials();
  return 0;
}
