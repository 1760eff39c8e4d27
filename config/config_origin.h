// Where a configuration text comes from, and how its errors are reported: the program's own
// files read while start-up runs end the process on an error (FatalErrorMessage, exit status 1);
// every other text (missions, campaigns, save games, anything a player or a mission supplies)
// only logs the error and fails. Main thread only.
#pragma once

#include "core/log/frame_functions.h"

enum class ConfigOrigin {
  // The program's configuration and addon files.
  Own,
  // Missions, campaigns, save games and anything else a mission or player supplies.
  Content,
};

// Start-up sets this while it reads the program's own files and clears it afterwards.
void SetConfigStartupRunning(bool running);
bool IsConfigStartupRunning();

// Whether errors in a text of this origin end the process (own files during start-up).
bool IsConfigErrorFatal(ConfigOrigin origin);
// Reports an error in a configuration text: FatalErrorMessage when IsConfigErrorFatal, else
// ReportLog with the same text. Returns only when the process goes on (always for content; for
// own files when a fatal error is already being handled, or under a sink that records).
void ReportConfigError(ConfigOrigin origin, const char *format, ...) FRAME_PRINTF(2, 3);
