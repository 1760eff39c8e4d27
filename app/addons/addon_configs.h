// Addon configurations: each addon folder's "config.cpp" or "config.bin" is loaded into a
// configuration file of its own, checked against the application version and the patch names
// seen before, and merged into GlobalConfig in an order in which every addon follows the addons
// it requires ("requiredAddons"); addons named in "PreloadAddons" go first whenever they are
// ready. A dependency cycle ends the program. Start-up, main thread only.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"

class IParamClassSource;
class ParamClass;
class ParamFile;

// The application version that "requiredVersion" is compared with.
constexpr const char *AddonApplicationVersion = "1.59";

// One entry of the work list of MergeAddonConfigs.
struct AddonRecord {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  // The addon is named in a "PreloadAddons" list.
  bool preload = false;
  // Owned by the addon configuration list.
  ParamFile *configuration = nullptr;
  // Configurations of required addons not merged yet; the same one may appear more than once.
  AutoArray<ParamFile *> waitsFor;
};

// The addon configuration list, in loading order; it owns the files.
int32_t GetAddonConfigCount();
ParamFile *GetAddonConfig(int32_t index);
// Appends a configuration; the list takes it over.
void AddAddonConfig(ParamFile *config);
// Destroys every configuration of the list (after the merge, and at shutdown).
void ClearAddonConfigs();

// The patch-name register: patch class name (exact) -> the addon folder that first defined it.
// It lives for the whole run.
int32_t GetPatchCount();
// The folder registered for the name; empty when the name is not registered.
RefString FindPatchFolder(const char *name);
using PatchFunction = void (*)(const char *name, const char *folder, void *context);
void ForEachPatch(PatchFunction function, void *context);
void ClearPatchRegister();

// The owner of a parsed addon configuration: one that never unloads for a text file, one that
// reads classes again from the file (with GlobalConfig's unload cache) for a binary one.
Ref<IParamClassSource> ConfigOwnerForFile(const char *fileName, bool binary);
// The name of the first entry of "CfgPatches" (with bases), whatever its kind; empty when
// "CfgPatches" is missing or empty.
RefString GetFirstPatchEntryName(const ParamClass &config);

// Loads every folder's string table into "Global" and its configuration ("config.cpp", else
// "config.bin"); the ones CheckAddonPatches accepts join the addon configuration list.
void LoadAddonConfigs(const AutoArray<RefString> &folders);
// False for a configuration without patch classes, and (with a warning whose text is the patch
// name) for one that requires a newer application version. Enters every patch name into the
// register; a name seen before: "Conflicting addon %s in '%s', previous definition in '%s'".
bool CheckAddonPatches(const char *folder, const ParamClass &config);

// Sorts the addon configuration list by folder (stable) and builds the work list: preload flags
// from GlobalConfig's "CfgAddons" >> "PreloadAddons", and the required configurations. A
// requirement no configuration defines: "Addon '%s' requires addon '%s'"; it is ignored.
void BuildAddonRecords(AutoArray<AddonRecord> &work);
// Takes the work list apart in rounds (preloaded ready records first, then the other ready
// records) and appends the configurations to `output` in merge order. False when a round takes
// nothing: the records left are the cycle's.
bool OrderAddonRecords(AutoArray<AddonRecord> &work, AutoArray<ParamFile *> &output);
// Orders the addon configuration list and merges it into GlobalConfig (protected classes are
// not changed), then points GlobalConfig's values at GlobalConfig. A dependency cycle ends the
// program: "Circular addon dependency in '%s'".
void MergeAddonConfigs();
