// Binary material records from arbitrary bytes: a fresh bank reads one record (as a binarized
// model hands it over) and then the same record again as a known material, which skips it.
#include <cstddef>
#include <cstdint>

#include "config/archive/param_class_db.h"
#include "config/config_statics.h"
#include "core/containers/core_statics.h"
#include "core/log/frame_functions.h"
#include "core/log/frame_functions_testing.h"
#include "engine/engine_dummy.h"
#include "engine/material/material_bank.h"
#include "files/banks/bank_list.h"
#include "files/fileserver/file_server.h"
#include "files/streams/input_stream.h"
#include "files/streams/serialize_bin_stream.h"
#include "settings/global_config.h"

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  InitCoreStatics();
  InitConfigStatics();
  SilenceFrameFunctionsForTesting();
  InstallParamClassDbHook();
  InitGlobalConfig();
  // Surface names in a record are looked up in the texture bank, which reads surface files.
  InitFileServer();
  InitBanks();
  InitEngine();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > (1 << 16))
    return 0;
  InitMaterials();
  {
    QIStrStream in(data, int(size));
    SerializeBinStream stream(&in);
    Ref<TexMaterial> first = GetMaterialBank()->FindOrLoadBinary("fuzz", stream);
    QIStrStream again(data, int(size));
    SerializeBinStream second(&again);
    Ref<TexMaterial> known = GetMaterialBank()->FindOrLoadBinary("fuzz", second);
    (void)first->VertexNeeds();
    (void)first->PrepareTextures(1, 1, 1, nullptr);
  }
  ExitMaterials();
  return 0;
}
