// scripteval: runs a script text through the script machine (see scripteval_commands.h).
#include "config/config_statics.h"
#include "core/containers/core_statics.h"
#include "tools/scripteval_commands.h"

int main(int argc, char **argv) {
  InitCoreStatics();
  InitConfigStatics();
  const int result = RunScriptEval(argc, argv, stdout, stderr);
  ExitConfigStatics();
  ExitCoreStatics();
  return result;
}
