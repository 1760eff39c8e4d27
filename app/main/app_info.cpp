#include "app/main/app_info.h"

#include "app/addons/addon_configs.h"
#include "app/main/main_loop.h"
#include "core/containers/auto_array.h"
#include "engine/engine.h"
#include "mission/missiondirs/mission_dirs.h"
#include "settings/console_output.h"
#include "settings/mods.h"

namespace {

constinit ZRNApplicationInfoFunctions AppInfo;

// One addon of the report: the patch name and the folder it came from.
struct ReportAddon {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
  RefString name;
  RefString folder;
};

void CollectPatch(const char *name, const char *folder, void *context) {
  static_cast<AutoArray<ReportAddon> *>(context)->Add(
      ReportAddon{RefString(name), RefString(folder)});
}

// The active mods' folders joined by ";".
RefString JoinedModFolders() {
  RefString joined;
  for (int32_t i = 0; i < GetActiveModCount(); ++i) {
    if (i > 0)
      joined = joined + RefString(";");
    joined = joined + GetActiveMod(i).dir;
  }
  return joined;
}

} // namespace

RefString ZRNApplicationInfoFunctions::GetVersionText() const { return RefString("1.59"); }

void ZRNApplicationInfoFunctions::EndApplication() { ShutdownApp(); }

bool ZRNApplicationInfoFunctions::WriteEngineContext(int descriptor) {
  ContextReport report;
  if (GEngine != nullptr) {
    report.hasEngine = true;
    RefString device = GEngine->GetDeviceName();
    report.device = device.Data();
    report.width = GEngine->GetWidth();
    report.height = GEngine->GetHeight();
    report.depth = GEngine->GetBitsPerPixel();
    report.wBuffer = GEngine->IsWBufferEnabled();
    AutoArray<ReportAddon> addons;
    ForEachPatch(CollectPatch, &addons);
    AutoArray<ContextAddonItem> items;
    for (const ReportAddon &addon : addons)
      items.Add(ContextAddonItem{addon.name.Data(), addon.folder.Data()});
    report.addons = items.Data();
    report.addonCount = items.Size();
    RefString mods = JoinedModFolders();
    report.mods = mods.Data();
    report.distributionId = GetDistributionId();
    return ::WriteEngineContext(descriptor, report);
  }
  // Without an engine the report writes nothing.
  return ::WriteEngineContext(descriptor, report);
}

void ZRNApplicationInfoFunctions::WriteMissionContext(int descriptor) {
  ContextReport report;
  RefString world(GetWorldName());
  RefString mission(GetMissionName());
  RefString directory = GetMissionDirectory();
  RefString campaign = GetCurrentCampaign();
  RefString battle = GetCurrentBattle();
  report.missionName = mission.Data();
  report.missionFile = directory.Data();
  report.worldName = world.Data();
  report.campaignName = campaign.Data();
  report.battleName = battle.Data();
  report.missionTitle = mission.Data();
  ::WriteMissionContext(descriptor, report);
}

ApplicationInfoFunctions &GetApplicationInfo() { return AppInfo; }
