#include "settings/options.h"

#include "core/log/console.h"
#include "core/log/net_log.h"
#include "core/threads/job_manager.h"
#include "core/threads/sync_primitives.h"
#include "files/banks/bank_list.h"
#include "settings/internal/option_settings.h"

namespace {

// Built by InitStartupOptions (its strings need the allocator); zero-initialised until then.
constinit StartupOptionSettings *Settings = nullptr;

} // namespace

StartupOptionSettings &GetStartupOptionSettings() {
  if (Settings == nullptr)
    InitStartupOptions();
  return *Settings;
}

void InitStartupOptions() {
  static StartupOptionSettings storage;
  storage = StartupOptionSettings();
  storage.basicConfigName = RefString("Vasq2Xq.cfg");
  Settings = &storage;
  // The settings that the options write in other modules.
  SetNetLogEnabled(false);
  SetCpuCount(0);
  SetGenerateShadersOption(false);
  GFilePatching = true;
}

bool AreModsGiven() { return GetStartupOptionSettings().modsGiven; }
int64_t GetMaxVideoMemory() { return GetStartupOptionSettings().maxVideoMemory; }

const char *GetPlainArgument() { return GetStartupOptionSettings().plainArgument; }
RefString GetBasicConfigName() { return GetStartupOptionSettings().basicConfigName; }
void SetBasicConfigName(const RefString &name) {
  GetStartupOptionSettings().basicConfigName = name;
}
bool IsLauncherDisabled() { return GetStartupOptionSettings().launcherDisabled; }
RefString GetPlayerName() { return GetStartupOptionSettings().playerName; }
void SetPlayerName(const RefString &name) { GetStartupOptionSettings().playerName = name; }
bool IsPlayerNameGiven() { return GetStartupOptionSettings().playerNameGiven; }
void SetPlayerNameGiven(bool given) { GetStartupOptionSettings().playerNameGiven = given; }
bool IsSkipIntro() { return GetStartupOptionSettings().skipIntro; }

bool IsWindowOption() { return GetStartupOptionSettings().window; }
bool IsPauseWhenInactiveOption() { return GetStartupOptionSettings().pauseWhenInactive; }
RefString GetInitStatements() { return GetStartupOptionSettings().initStatements; }
bool IsNoLandscapeOption() { return GetStartupOptionSettings().noLandscape; }
void SetNoLandscapeOption(bool on) { GetStartupOptionSettings().noLandscape = on; }
RefString GetWorldOption() { return GetStartupOptionSettings().world; }
bool IsNoSplashOption() { return GetStartupOptionSettings().noSplash; }
bool IsGenerateShadersOption() { return GetStartupOptionSettings().generateShaders; }
RefString GetServerConfigName() { return GetStartupOptionSettings().serverConfig; }
int32_t GetNetworkPort() { return GetStartupOptionSettings().networkPort; }
int32_t GetActualNetworkPort() { return GetStartupOptionSettings().actualNetworkPort; }
void SetActualNetworkPort(int32_t port) { GetStartupOptionSettings().actualNetworkPort = port; }
uint32_t GetBindAddress() { return GetStartupOptionSettings().bindAddress; }
RefString GetPidFileName() { return GetStartupOptionSettings().pidFile; }
RefString GetPasswordOption() { return GetStartupOptionSettings().password; }
RefString GetGamerTag() { return GetStartupOptionSettings().gamerTag; }
int32_t GetBandwidthOption() { return GetStartupOptionSettings().bandwidth; }
void SetBandwidthOption(int32_t value) { GetStartupOptionSettings().bandwidth = value; }
int32_t GetPrivateSlots() { return GetStartupOptionSettings().privateSlots; }
void SetPrivateSlots(int32_t count) { GetStartupOptionSettings().privateSlots = count; }
bool IsRatingNoticeEnabled() { return GetStartupOptionSettings().ratingNotice; }
bool IsPatchCheckEnabled() { return GetStartupOptionSettings().patchCheck; }
bool IsShowScriptErrorsOption() { return GetStartupOptionSettings().showScriptErrors; }
bool AreTexHeadersEnabled() { return GetStartupOptionSettings().texHeaders; }
bool IsBasicConfigWriteBackSuppressed() { return GetStartupOptionSettings().writeBackSuppressed; }
