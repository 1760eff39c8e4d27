#include "tools/testclient/testclient_shell.h"

TestClientShell::TestClientShell(const std::string &uid, const std::string &workdir)
    : _uid(uid), _workdir(workdir) {}

float TestClientShell::GetScriptTimeBudget() const { return 0.003f; }

RefString TestClientShell::GetUserDirectory() const { return RefString("."); }

RefString TestClientShell::GetProfileFolder(const RefString &userName) const {
  (void)userName;
  return RefString((_workdir + "\\profile").c_str());
}
