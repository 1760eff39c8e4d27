// sqsrun: steps a line-based script on a steppable game clock (see sqsrun_commands.h).
#include "config/archive/param_class_db.h"
#include "config/config_statics.h"
#include "core/containers/core_statics.h"
#include "core/log/console.h"
#include "files/banks/bank_list.h"
#include "files/fileserver/file_server.h"
#include "tools/sqsrun_commands.h"

int main(int argc, char **argv) {
  InitCoreStatics();
  // Reports and warnings go to the error stream; the standard output holds the result.
  SetShownWarningsToErrorStream(true);
  InitFileServer();
  InitBanks();
  InitConfigStatics();
  InstallParamClassDbHook();
  const int result = RunSqsRun(argc, argv, stdout, stderr);
  ExitConfigStatics();
  ExitBanks();
  ExitFileServer();
  ExitCoreStatics();
  return result;
}
