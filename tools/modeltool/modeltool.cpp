// modeltool: prints and binarizes models (see modeltool_commands.h).
#include "core/containers/core_statics.h"
#include "core/log/console.h"
#include "engine/engine_dummy.h"
#include "engine/material/material_bank.h"
#include "engine/shape/skeleton.h"
#include "files/banks/bank_list.h"
#include "files/fileserver/file_server.h"
#include "settings/global_config.h"
#include "tools/modeltool/modeltool_commands.h"

int main(int argc, char **argv) {
  InitCoreStatics();
  // Reports and warnings go to the error stream; the standard output holds the result.
  SetShownWarningsToErrorStream(true);
  InitFileServer();
  InitBanks();
  InitGlobalConfig();
  InitEngine();
  InitMaterials();
  InitSkeletonBanks();
  const int result = RunModelTool(argc, argv, stdout, stderr);
  ExitSkeletonBanks();
  ExitMaterials();
  DoneEngine();
  ExitGlobalConfig();
  ExitBanks();
  ExitFileServer();
  ExitCoreStatics();
  return result;
}
