// The mods: content folders that add to or replace the game's data. The mod list (folder names
// separated by ";") is resolved into the ordered list of active mods, the first active mod being
// the one given last; the user profile's launcher list may put further mods in front. Start-up
// then loads each mod's core data, opens its banks and reads its description. Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/item_relocation.h"
#include "core/containers/ref_string.h"

class ParamClass;
struct BankFolderRequest;

// Where a mod folder was found; the names are those of the launcher list.
enum ModOrigin : int32_t {
  // Given by configuration; not marked missing when its folder is absent.
  ModOriginConfig = 0,
  // A folder under the working folder.
  ModOriginGameDir = 1,
  // A folder under the user folder.
  ModOriginMyDocuments = 2,
  // Registered elsewhere; the server does not resolve it.
  ModOriginRegistry = 3,
  // The folder does not exist.
  ModOriginNotFound = 4,
};
constexpr int32_t ModOriginCount = 5;

// "CONFIG", "GAME DIR", "MY DOCUMENTS DIR", "REGISTRY", "NOT FOUND"; null outside the range.
const char *GetModOriginName(int32_t origin);
// The origin of a launcher-list name (exact text); -1 when it names none.
int32_t FindModOrigin(const char *name);

// One mod.
struct ModInfo {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  // The folder as found on disk; empty when it was not found.
  RefString path;
  // The folder name as written in the mod list or the launcher list.
  RefString dir;
  RefString name;
  RefString action;
  RefString actionName;
  RefString picture;
  // 40 lower-case hexadecimal digits once computed (ComputeModHashes).
  RefString hash;
  bool enabled = false;
  bool disabledByLauncher = false;
  bool described = false;
  bool hidePicture = false;
  bool hideName = false;
  // Set only by the mod-launcher screen, which the server never opens.
  bool launcherFlag = false;
  bool defaultMod = false;
  int32_t origin = ModOriginConfig;
};

// The mod list lives with the file look-ups (settings/mod_list.h: GetModList, SetModList).
// Appends ";" and the text when the list is not empty, else the text becomes the list.
void AddMods(const char *text);

// Calls the function with each name of the mod list from the last to the first, then once with
// an empty name; an empty item between two ";" is passed as an empty name. True as soon as a
// call answers true.
using ModNameFunction = bool (*)(const RefString &name, void *context);
bool ForEachModName(ModNameFunction function, void *context);
// Calls the function with each active mod in list order, then once with null (the base game);
// true as soon as a call answers true.
using ModFolderFunction = bool (*)(const ModInfo *mod, void *context);
bool ForEachModFolder(ModFolderFunction function, void *context);

// The active mods, in precedence order.
int32_t GetActiveModCount();
const ModInfo &GetActiveMod(int32_t index);
ModInfo &GetActiveModForChange(int32_t index);
void ClearActiveMods();
// The mods read from the user profile's launcher list.
int32_t GetLauncherModCount();
const ModInfo &GetLauncherMod(int32_t index);
// The mods the mod-launcher screen fills (empty in the server); "%name" refers into them.
int32_t GetKnownModCount();
ModInfo &GetKnownMod(int32_t index);
void AddKnownMod(const ModInfo &mod);
void ClearKnownMods();
// Set only by the mod-launcher screen.
bool IsModLauncherOff();
void SetModLauncherOff(bool off);
// The joined hash of the active mods ("h1;h2"); empty until ComputeModHashes.
const RefString &GetJoinedModHash();

// Fills a record for a folder name of the mod list: origin, path and description. A folder that
// exists nowhere keeps origin "NOT FOUND" and an empty path (no message here).
void ResolveMod(const char *name, ModInfo &mod);
// Reads a "mod.cpp" into the record; false only when the name is empty or the file is missing.
// A file that does not parse is reported by the parser and leaves the fields as they were.
bool ReadModCpp(const char *file, ModInfo &mod);
// The ForEachModName callback that builds the active mods: an empty name is skipped, a folder
// already active (same path, or both "CONFIG" with the same dir) is not added twice. Never stops.
bool AddModFromList(const RefString &name, void *context);
// Start-up step 1 of the mods: clears the active mods, runs ForEachModName with AddModFromList,
// then reports each mod that was not found, once and in list order: "Mod %s not found".
void BuildActiveMods();
// Marks every active mod a default mod (start-up, when no "mod=" was given).
void MarkActiveModsDefault();
// Reads the user profile's class "ModLauncherList" and puts its mods in front. Start-up runs it
// only when no "mod=" was given.
void ReadModLauncherList();
// Reads the record's class of the loaded configuration's "CfgMods", then its "mod.cpp" over it.
void ReadCfgMods(ModInfo &mod, const ParamClass &config);
// Loads the core string tables of a found mod, or of the base game for null. Never stops.
bool LoadModCoreData(const ModInfo *mod, void *context);

// Opens the banks of path (the mod's folder, "\", folder; or the folder alone for the base).
using BankFolderOpener = void (*)(BankFolderRequest &request, const char *path);
// Calls the opener for the folder inside every found mod (origin not "NOT FOUND", path not
// empty) in list order, then for the folder of the base game.
void OpenModBanks(const char *folder, BankFolderRequest &request, BankFolderOpener opener);

// Test seam over the platform's access test of a mod folder: may the process read and search
// the folder (the path is used as passed)? Null restores the real test.
using ModFolderAccessFunction = bool (*)(const char *path);
void SetModFolderAccessFunction(ModFolderAccessFunction function);
bool IsModFolderAccessible(const char *path);

// Installs the active list into the core's mod walks (ForEachMod). Start-up calls it once.
void InitMods();
// Empties every mod list and the joined hash; the mod list itself is not touched.
void ExitMods();
