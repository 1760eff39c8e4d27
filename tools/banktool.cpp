// banktool: packs, lists, extracts and checks banks (see banktool_commands.h).
#include "core/containers/core_statics.h"
#include "core/log/console.h"
#include "files/banks/bank_list.h"
#include "files/fileserver/file_server.h"
#include "tools/banktool_commands.h"

int main(int argc, char **argv) {
  InitCoreStatics();
  // Reports and warnings go to the error stream; the standard output holds the result.
  SetShownWarningsToErrorStream(true);
  InitFileServer();
  InitBanks();
  int result = RunBankTool(argc, argv, stdout, stderr);
  ExitBanks();
  ExitFileServer();
  ExitCoreStatics();
  return result;
}
