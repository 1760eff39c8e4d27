// scripteval: runs a script text through the script machine (see scripteval_commands.h).
#include "config/config_statics.h"
#include "core/containers/core_statics.h"
#include "core/log/console.h"
#include "tools/scripteval_commands.h"

int main(int argc, char **argv) {
  InitCoreStatics();
  // Reports and warnings go to the error stream; the standard output holds the result.
  SetShownWarningsToErrorStream(true);
  InitConfigStatics();
  const int result = RunScriptEval(argc, argv, stdout, stderr);
  ExitConfigStatics();
  ExitCoreStatics();
  return result;
}
