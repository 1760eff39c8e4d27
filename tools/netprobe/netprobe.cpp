// netprobe: a scriptable remote client of the multiplayer server (see netprobe_commands.h).
#include "core/containers/core_statics.h"
#include "tools/netprobe/netprobe_commands.h"

int main(int argc, char **argv) {
  InitCoreStatics();
  const int result = RunNetprobe(argc, argv, stdout, stderr);
  ExitCoreStatics();
  return result;
}
