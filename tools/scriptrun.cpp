// scriptrun: steps script virtual machines frame by frame (see scriptrun_commands.h).
#include "config/archive/param_class_db.h"
#include "config/config_statics.h"
#include "config/preproc/c_preprocessor_functions.h"
#include "core/containers/core_statics.h"
#include "core/log/console.h"
#include "files/banks/bank_list.h"
#include "files/fileserver/file_server.h"
#include "tools/scriptrun_commands.h"

int main(int argc, char **argv) {
  InitCoreStatics();
  // Reports and warnings go to the error stream; the standard output holds the result.
  SetShownWarningsToErrorStream(true);
  InitFileServer();
  InitBanks();
  InitConfigStatics();
  InstallCPreprocessorFunctions();
  InstallParamClassDbHook();
  const int result = RunScriptRun(argc, argv, stdout, stderr);
  ExitConfigStatics();
  ExitBanks();
  ExitFileServer();
  ExitCoreStatics();
  return result;
}
