// Helpers around the mod folders: a one-level directory walk, the mod hashes (a SHA-1 over the
// stored digests of each mod's banks) and their joined text, the normalisation of data file
// names (default extension, lower case), the search of a data file in the mod folders and the
// split of a mod list into bare folder names. Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_string.h"

// One entry of a folder as the walk hands it over.
struct DirEntry {
  // The walk's folder argument (ending with its separator).
  const char *folder;
  // The entry's name as read from the folder.
  const char *name;
  bool isFolder;
};

// Walks one folder (not its subfolders; the path is converted to the system's form first),
// skipping "." and "..". True as soon as a callback answers true; false after the last entry
// and for a folder that cannot be opened.
using DirEntryFunction = bool (*)(const DirEntry &entry, void *context);
bool ForEachDirEntry(const char *folder, DirEntryFunction function, void *context);

// The lower-case hexadecimal text of the bytes, two digits each; null for no bytes.
RefString BytesToHex(const uint8_t *bytes, int32_t count);
// The hash of one mod folder: the SHA-1, as text, of the sorted texts of the stored digests of
// the open banks among the ".pbo" files of its "dta", "addons" and "bin" folders.
RefString ComputeModHash(const char *modPath);
// Computes the hash of every active mod that has none (skipping mods not found), then the
// joined mod hash (GetJoinedModHash).
void ComputeModHashes();

// The name without one leading "\", with the extension appended when its last component has no
// ".", lower-cased, at most 255 characters; "" gives null, a name beginning with "#" comes back
// unchanged.
RefString GetDefaultName(const char *name, const char *extension);
RefString GetPictureName(const char *name);   // ".paa"
RefString GetAnimationName(const char *name); // ".rtm"
RefString GetShapeName(const char *name);     // ".p3d"
RefString GetSoundName(const char *name);     // ".wss"

// The path of a data file: the normalised name inside the first folder of the mod list that
// holds it, else inside the base folder ("\" + name), else the normalised name itself.
RefString FindModFile(const char *name, const char *extension);

// Appends to names the bare folder name (after the last "\", then after the last "/") of each
// ";"-separated item of the list, skipping empty results.
void SplitModNames(const char *list, AutoArray<RefString> &names);
