// nettest: runs two channels against each other (see nettest_commands.h).
#include "core/containers/core_statics.h"
#include "tools/nettest_commands.h"

int main(int argc, char **argv) {
  InitCoreStatics();
  const int result = RunNettest(argc, argv, stdout, stderr);
  ExitCoreStatics();
  return result;
}
