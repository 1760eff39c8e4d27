// The test client's application shell: a player's program, not a dedicated server, whose player
// id text is its "--uid", with its user data in its working folder and its profiles in
// "<workdir>\profile". Installed by the test client before anything asks. Main thread.
#pragma once

#include <string>

#include "core/containers/ref_string.h"
#include "settings/shell.h"

class TestClientShell final : public IApplicationShell {
public:
  // The player id text and the working folder (absolute) of this client.
  TestClientShell(const std::string &uid, const std::string &workdir);

  bool IsDedicatedServer() const override { return false; }
  // 0.003 s, as the console build.
  float GetScriptTimeBudget() const override;
  bool IsApplicationActive() const override { return true; }
  bool IsBloodDisabled() const override { return false; }
  const char *GetPlayerIdText() const override { return _uid.c_str(); }
  // ".": the working folder the client runs in.
  RefString GetUserDirectory() const override;
  // "<workdir>\profile", whoever the user is.
  RefString GetProfileFolder(const RefString &userName) const override;

private:
  std::string _uid;
  std::string _workdir;
};
