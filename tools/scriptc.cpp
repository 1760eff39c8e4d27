// scriptc: compiles a script text and dumps its instructions (see scriptc_commands.h).
#include "config/config_statics.h"
#include "core/containers/core_statics.h"
#include "core/log/console.h"
#include "tools/scriptc_commands.h"

int main(int argc, char **argv) {
  InitCoreStatics();
  // Reports and warnings go to the error stream; the standard output holds the result.
  SetShownWarningsToErrorStream(true);
  InitConfigStatics();
  const int result = RunScriptc(argc, argv, stdout, stderr);
  ExitConfigStatics();
  ExitCoreStatics();
  return result;
}
