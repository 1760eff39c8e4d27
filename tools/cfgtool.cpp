// cfgtool: prints a configuration file preprocessed or parsed (see cfgtool_commands.h).
#include "config/config_statics.h"
#include "config/preproc/c_preprocessor_functions.h"
#include "core/containers/core_statics.h"
#include "files/banks/bank_list.h"
#include "files/fileserver/file_server.h"
#include "tools/cfgtool_commands.h"

int main(int argc, char **argv) {
  InitCoreStatics();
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
