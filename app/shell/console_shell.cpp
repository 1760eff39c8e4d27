#include "app/shell/console_shell.h"

namespace {

ConsoleShell TheConsoleShell;

} // namespace

float ConsoleShell::GetScriptTimeBudget() const { return 0.003f; }

RefString ConsoleShell::GetUserDirectory() const { return RefString("."); }

void InstallConsoleShell() { InstallApplicationShell(&TheConsoleShell); }
