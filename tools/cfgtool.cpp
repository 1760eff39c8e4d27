// cfgtool: prints a configuration file preprocessed or parsed (see cfgtool_commands.h).
#include "config/config_statics.h"
#include "config/preproc/c_preprocessor_functions.h"
#include "core/containers/core_statics.h"
#include "core/log/console.h"
#include "files/banks/bank_list.h"
#include "files/fileserver/file_server.h"
#include "tools/cfgtool_commands.h"

int main(int argc, char **argv) {
  InitCoreStatics();
  // Reports and warnings go to the error stream; the standard output holds the result.
  SetShownWarningsToErrorStream(true);
  InitFileServer();
  InitBanks();
  InitConfigStatics();
  InstallCPreprocessorFunctions();
  const int result = RunCfgTool(argc, argv, stdout, stderr);
  ExitConfigStatics();
  ExitBanks();
  ExitFileServer();
  ExitCoreStatics();
  return result;
}
