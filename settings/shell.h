// The application shell: what the engine asks the platform about the window, focus, pausing and
// the program's identity, reached through one shell object the program installs at start-up (the
// dedicated server its console shell, app/shell); the file-server forwarders, the interrupt flag,
// the progress check of long waits, version numbers and the basic configuration file. Main
// thread, except OnInterruptSignal.
#pragma once

#include <cstdint>

class IEvaluatorNamespace;
class ParamFile;
class RefString;

// The answers that differ between the programs built from this tree. The installed shell is
// borrowed for the rest of the run; the program installs it before anything asks.
class IApplicationShell {
public:
  virtual ~IApplicationShell() = default;
  // Whether this program hosts sessions without a local player (the console build: true).
  virtual bool IsDedicatedServer() const = 0;
  // Seconds scripts may run per frame.
  virtual float GetScriptTimeBudget() const = 0;
  virtual bool IsApplicationActive() const = 0;
  virtual bool IsBloodDisabled() const = 0;
  // The player id text of this machine's user (the login's "id").
  virtual const char *GetPlayerIdText() const = 0;
  // The user's data folder.
  virtual RefString GetUserDirectory() const = 0;
  // The folder of the named user's profile.
  virtual RefString GetProfileFolder(const RefString &userName) const = 0;
};

// Installs the shell (null: none). Without one every question gets the console build's answer,
// so that code below the program entry can be run on its own (tests).
void InstallApplicationShell(const IApplicationShell *shell);
const IApplicationShell *GetApplicationShell();

// The installed shell's answers: the console build's are true, 0.003, true, false and "999".
bool IsDedicatedServer();
// Seconds scripts may run per frame.
float GetScriptTimeBudget();
// False while IsDedicatedServer holds or the pause option is off; no build is ever inactive.
bool ShouldPauseWhenInactive();
bool IsApplicationActive();
bool IsBloodDisabled();
const char *GetPlayerIdText();
// The language name unchanged.
RefString MapLanguageName(const RefString &name);

// Forwarders to the file server; each does nothing while there is none.
void StartFileServer();
// Finishes the pending requests, then empties the cache.
void StopFileServer();
// Waits for the request the server is at (the loaders pass 100 ms).
void ProcessFileRequests(int32_t timeoutMs);
void CompleteFileRequests();
void UpdateFileServer();

// The engine as the shell sees it; the engine installs its hooks when it is created and clears
// them (null) when it goes. Null hooks: no engine.
struct EngineShellHooks {
  // Shuts the engine down and forgets it.
  void (*destroy)();
  // The two engine queries of the frame functions.
  int32_t (*query1)();
  int32_t (*query2)();
};
void SetEngineShellHooks(const EngineShellHooks *hooks);
// The hooks in use; null without an engine.
const EngineShellHooks *GetEngineShellHooks();
bool EngineExists();
// Shuts the engine down and forgets it; nothing without an engine.
void DestroyEngine();

// The interrupt handler: stores true into the quit flag and nothing else (async-signal-safe).
void OnInterruptSignal(int signal);
// Installs OnInterruptSignal for SIGINT with sigaction; false when that failed.
bool InstallInterruptHandler();
// Set by the interrupt or the dedicated server; never cleared. The main loop ends on it.
bool QuitRequested();
void RequestQuit();

// The frame step marks a frame as done; ShouldContinueProgress reads the mark.
void SetFrameDoneMark(bool done);
bool GetFrameDoneMark();
// The continue-check of long waits: true within 200 ms of the last check; otherwise the check
// time becomes now and the answer is true unless a frame is marked done.
bool ShouldContinueProgress();

// Leading digits times 1000 plus up to three digits after a "." as hundreds, tens and units
// ("1.59" 1590, "2" 2000, "1.5a" 1500); saturates at INT32_MAX.
int32_t ParseVersionNumber(const char *text);

// The script namespace the basic configuration is parsed in: start-up installs the script
// layer's default namespace once the script core exists; null (none) until then.
void SetBasicConfigNamespace(IEvaluatorNamespace *globals);
// Parses the basic configuration file (GetBasicConfigName) as text with the global script
// namespace; the parser's result (true on success).
bool ParseBasicConfig(ParamFile &config);
// Creates the missing folders of the file's path, writes a temporary file beside it and
// renames it over the file, keeping the file's identity (plain_files.h). A failed write reports
// "Cannot write basic configuration %s" and leaves the old file and no temporary file; a file
// there that cannot be read is never replaced ("Cannot write basic configuration %s: %s").
// True when written.
bool SaveBasicConfig(const ParamFile &config);
