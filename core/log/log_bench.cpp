// Report lines per second against fprintf(stderr), both into /dev/null, and the net log from
// four threads.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fcntl.h>
#include <string>
#include <unistd.h>

#include "core/log/console.h"
#include "core/log/net_log.h"

namespace {

// Sends the error stream to /dev/null for the life of the object.
class QuietStderr {
public:
  QuietStderr() {
    fflush(stderr);
    _saved = dup(2);
    int null = open("/dev/null", O_WRONLY);
    dup2(null, 2);
    close(null);
  }
  ~QuietStderr() {
    fflush(stderr);
    dup2(_saved, 2);
    close(_saved);
  }

private:
  int _saved;
};

void BM_ZRNFrameFunctions_ReportLog(benchmark::State &state) {
  QuietStderr quiet;
  SetTimeStampMode(static_cast<int32_t>(state.range(0)));
  for (auto _ : state)
    ReportLog("Player %s connected (id=%d)", "Alpha Two", 1234567);
  SetTimeStampMode(TimeStampNone);
  state.SetItemsProcessed(int64_t(state.iterations()));
}

void BM_Fprintf_Stderr(benchmark::State &state) {
  QuietStderr quiet;
  for (auto _ : state)
    fprintf(stderr, "Player %s connected (id=%d)\n", "Alpha Two", 1234567);
  state.SetItemsProcessed(int64_t(state.iterations()));
}

// Runs in a temporary folder, which it leaves with the trace file removed.
void BM_NetLog_Write(benchmark::State &state) {
  static char folder[] = "/tmp/netlogbench.XXXXXX";
  static std::string previous;
  if (state.thread_index() == 0) {
    char cwd[4096];
    previous = getcwd(cwd, sizeof cwd) ? cwd : ".";
    if (mkdtemp(folder) == nullptr || chdir(folder) != 0)
      state.SkipWithError("no temporary folder");
    InitNetLog();
    SetNetLogEnabled(true);
  }
  for (auto _ : state)
    NetLog("Ch(%u): sent message %d, %d bytes", 7u, 42, 1400);
  if (state.thread_index() == 0) {
    SetNetLogEnabled(false);
    ExitNetLog();
    unlink("net.log");
    if (chdir(previous.c_str()) == 0)
      rmdir(folder);
    std::string("/tmp/netlogbench.XXXXXX").copy(folder, sizeof folder - 1);
  }
  state.SetItemsProcessed(int64_t(state.iterations()));
}

BENCHMARK(BM_ZRNFrameFunctions_ReportLog)->Arg(TimeStampNone)->Arg(TimeStampFull);
BENCHMARK(BM_Fprintf_Stderr);
BENCHMARK(BM_NetLog_Write)->Threads(1)->Threads(4)->UseRealTime();

} // namespace
