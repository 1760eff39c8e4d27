#include "script/sqs/find_script.h"

#include "core/log/frame_functions.h"
#include "core/platform/paths.h"
#include "files/banks/bank_list.h"

namespace {

RefString NoMissionDirectory() { return RefString(); }

MissionDirectoryFunction GMissionDirectory = &NoMissionDirectory;

} // namespace

MissionDirectoryFunction SetMissionDirectoryFunction(MissionDirectoryFunction function) {
  MissionDirectoryFunction previous = GMissionDirectory;
  GMissionDirectory = function ? function : &NoMissionDirectory;
  return previous;
}

RefString FindScript(const char *name) {
  if (name == nullptr || !IsConfinedName(name)) {
    ReportLog("Invalid path (only relative paths supported): '%s'", name ? name : "");
    return RefString();
  }
  const RefString missionDir = GMissionDirectory();
  if (missionDir.NotNull()) {
    RefString path = missionDir + RefString(name);
    if (FileExists(path))
      return path;
  }
  RefString inScripts = RefString("scripts\\") + RefString(name);
  if (FileExists(inScripts))
    return inScripts;
  if (name[0] != 0 && FileExists(name))
    return RefString(name);
  WarningMessage("Script %s not found", name);
  return RefString();
}
