// The settings the option passes write; the accessors of options.h read them. Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/ref_string.h"
#include "settings/command_line.h"

struct StartupOptionSettings {
  // Pass 1.
  bool modsGiven = false;
  int64_t maxVideoMemory = 0;
  // Pass 2.
  char plainArgument[PlainArgumentBufferSize] = {};
  RefString basicConfigName;
  bool launcherDisabled = false;
  RefString playerName;
  bool playerNameGiven = false;
  bool skipIntro = false;
  // Pass 3.
  bool window = false;
  bool pauseWhenInactive = true;
  RefString initStatements;
  bool noLandscape = false;
  RefString world;
  bool noSplash = false;
  bool generateShaders = false;
  RefString serverConfig;
  int32_t networkPort = 2302;
  int32_t actualNetworkPort = 2302;
  uint32_t bindAddress = 0;
  RefString pidFile;
  RefString password;
  RefString gamerTag;
  int32_t bandwidth = -1;
  int32_t privateSlots = 0;
  bool ratingNotice = true;
  bool patchCheck = true;
  bool showScriptErrors = false;
  bool texHeaders = true;
  bool writeBackSuppressed = false;
};

StartupOptionSettings &GetStartupOptionSettings();
