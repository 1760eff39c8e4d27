#include "config/config_origin.h"

#include <cstdarg>

namespace {

bool StartupRunning = false;

} // namespace

void SetConfigStartupRunning(bool running) { StartupRunning = running; }

bool IsConfigStartupRunning() { return StartupRunning; }

bool IsConfigErrorFatal(ConfigOrigin origin) {
  return origin == ConfigOrigin::Own && StartupRunning;
}

void ReportConfigError(ConfigOrigin origin, const char *format, ...) {
  va_list args;
  va_start(args, format);
  if (IsConfigErrorFatal(origin))
    CurrentFrameFunctions()->FatalErrorMessage(format, args);
  else
    CurrentFrameFunctions()->ReportLog(format, args);
  va_end(args);
}
