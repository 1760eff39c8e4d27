// The console build's application shell: the dedicated server has no window and no local player,
// so it is a dedicated server, always active, never paused, with the player id text "999", and
// its user data and profiles lie below the working folder. `main` installs it before anything
// asks (settings/shell.h). Main thread.
#pragma once

#include "core/containers/ref_string.h"
#include "settings/shell.h"

class ConsoleShell final : public IApplicationShell {
public:
  bool IsDedicatedServer() const override { return true; }
  // 0.003 s.
  float GetScriptTimeBudget() const override;
  bool IsApplicationActive() const override { return true; }
  // False: the profile loading then takes the "blood" setting from the profile.
  bool IsBloodDisabled() const override { return false; }
  const char *GetPlayerIdText() const override { return "999"; }
  // ".".
  RefString GetUserDirectory() const override;
  // The user name itself.
  RefString GetProfileFolder(const RefString &userName) const override { return userName; }
};

// Installs the one console shell as the program's shell.
void InstallConsoleShell();
