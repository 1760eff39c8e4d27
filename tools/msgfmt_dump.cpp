// msgfmt-dump: prints every message format as canonical text (see msgfmt_dump_commands.h).
#include "core/containers/core_statics.h"
#include "tools/msgfmt_dump_commands.h"

int main(int argc, char **argv) {
  InitCoreStatics();
  const int result = RunMsgfmtDump(argc, argv, stdout, stderr);
  ExitCoreStatics();
  return result;
}
