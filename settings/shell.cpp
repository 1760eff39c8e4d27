#include "settings/shell.h"

#include <atomic>
#include <csignal>
#include <cstring>

#include "config/param_file.h"
#include "config/param_parser.h"
#include "config/param_save.h"
#include "core/containers/ref_string.h"
#include "core/log/frame_functions.h"
#include "files/fileserver/file_server.h"
#include "files/streams/plain_files.h"
#include "settings/options.h"

namespace {

IEvaluatorNamespace *BasicConfigNamespace = nullptr;

// Written by the signal handler: lock-free so that the store is async-signal-safe.
std::atomic<bool> QuitFlag{false};
static_assert(std::atomic<bool>::is_always_lock_free);

std::atomic<bool> FrameDone{false};
constinit uint32_t ProgressCheckTime = 0;
constexpr uint32_t ProgressCheckInterval = 200;

constinit const EngineShellHooks *EngineHooks = nullptr;

constinit const IApplicationShell *Shell = nullptr;

} // namespace

void InstallApplicationShell(const IApplicationShell *shell) { Shell = shell; }
const IApplicationShell *GetApplicationShell() { return Shell; }

bool IsDedicatedServer() { return Shell == nullptr || Shell->IsDedicatedServer(); }
float GetScriptTimeBudget() { return Shell != nullptr ? Shell->GetScriptTimeBudget() : 0.003f; }

bool ShouldPauseWhenInactive() {
  if (IsDedicatedServer() || !IsPauseWhenInactiveOption())
    return false;
  // No build of this tree is ever inactive.
  return false;
}

bool IsApplicationActive() { return Shell == nullptr || Shell->IsApplicationActive(); }
bool IsBloodDisabled() { return Shell != nullptr && Shell->IsBloodDisabled(); }
const char *GetPlayerIdText() { return Shell != nullptr ? Shell->GetPlayerIdText() : "999"; }
RefString MapLanguageName(const RefString &name) { return name; }

void StartFileServer() {
  if (GFileServer != nullptr)
    GFileServer->Start();
}

void StopFileServer() {
  if (GFileServer == nullptr)
    return;
  GFileServer->Suspend();
  GFileServer->Clear();
}

void ProcessFileRequests(int32_t timeoutMs) {
  if (GFileServer != nullptr)
    GFileServer->WaitForCurrent(timeoutMs);
}

void CompleteFileRequests() {
  if (GFileServer != nullptr)
    GFileServer->WaitForAll();
}

void UpdateFileServer() {
  if (GFileServer != nullptr)
    GFileServer->Update();
}

void SetEngineShellHooks(const EngineShellHooks *hooks) { EngineHooks = hooks; }
const EngineShellHooks *GetEngineShellHooks() { return EngineHooks; }

bool EngineExists() { return EngineHooks != nullptr && EngineHooks->destroy != nullptr; }

void DestroyEngine() {
  if (!EngineExists())
    return;
  void (*destroy)() = EngineHooks->destroy;
  EngineHooks = nullptr;
  destroy();
}

void OnInterruptSignal(int signal) {
  (void)signal;
  QuitFlag.store(true, std::memory_order_relaxed);
}

bool InstallInterruptHandler() {
  struct sigaction action;
  memset(&action, 0, sizeof(action));
  action.sa_handler = &OnInterruptSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  return sigaction(SIGINT, &action, nullptr) == 0;
}

bool QuitRequested() { return QuitFlag.load(std::memory_order_relaxed); }
void RequestQuit() { QuitFlag.store(true, std::memory_order_relaxed); }

void SetFrameDoneMark(bool done) { FrameDone.store(done, std::memory_order_relaxed); }
bool GetFrameDoneMark() { return FrameDone.load(std::memory_order_relaxed); }

bool ShouldContinueProgress() {
  uint32_t now = GlobalTickCount();
  // Unsigned difference: right across a wrap of the tick.
  if (now - ProgressCheckTime < ProgressCheckInterval)
    return true;
  ProgressCheckTime = now;
  return !GetFrameDoneMark();
}

int32_t ParseVersionNumber(const char *text) {
  if (text == nullptr)
    return 0;
  int64_t whole = 0;
  while (*text >= '0' && *text <= '9') {
    whole = whole * 10 + (*text - '0');
    if (whole > INT32_MAX)
      whole = INT32_MAX;
    ++text;
  }
  int64_t value = whole * 1000;
  if (*text == '.') {
    ++text;
    int64_t place = 100;
    while (place > 0 && *text >= '0' && *text <= '9') {
      value += (*text - '0') * place;
      place /= 10;
      ++text;
    }
  }
  return value > INT32_MAX ? INT32_MAX : static_cast<int32_t>(value);
}

void SetBasicConfigNamespace(IEvaluatorNamespace *globals) { BasicConfigNamespace = globals; }

bool ParseBasicConfig(ParamFile &config) {
  ParamParseOptions options;
  options.globals = BasicConfigNamespace;
  options.origin = ConfigOrigin::Own;
  RefString name = GetBasicConfigName();
  return ParamFileParse(config, name, options) == ParamParseOk;
}

bool SaveBasicConfig(const ParamFile &config) {
  RefString name = GetBasicConfigName();
  int error = 0;
  if (IsUnreadablePlainFile(name, error)) {
    // What could not be read is never replaced.
    ReportLog("Cannot write basic configuration %s: %s", name.Data(), strerror(error));
    return false;
  }
  CreatePath(name);
  // The stream writes a temporary file beside the target and renames it over the target only
  // when every byte was written.
  if (ParamFileSave(config, name) == 0)
    return true;
  ReportLog("Cannot write basic configuration %s", name.Data());
  return false;
}
