// The mod search list and the mods in use, walked for start-up and for file look-ups. The
// lists themselves belong to start-up, which sets them; main thread only.
#pragma once

class RefString;
struct ModInfo; // a mod in use (settings/mods.h)

// Called per piece, per folder or per mod with the caller's context; true stops the walk.
using ListItemFunction = bool (*)(const RefString &piece, void *context);
using ModFunction = bool (*)(const ModInfo *mod, void *context);

// Folder names separated by ";"; "Qz;Expansion" until start-up sets another.
const RefString &GetModSearchList();
void SetModSearchList(const RefString &list);

// Start-up's list of mods in use, seen through two calls it installs; empty until then.
using LoadedModCountFunction = int (*)();
using LoadedModAtFunction = const ModInfo *(*)(int index);
void SetLoadedModListAccess(LoadedModCountFunction count, LoadedModAtFunction at);

// Calls function(piece, context) for each ";"-separated piece in order (an empty piece is the
// null string; "" is one empty piece); true as soon as a call returns true, else false.
bool ForEachListItem(const RefString &text, ListItemFunction function, void *context);
// Each folder of the mod search list (when it is not empty), then the base folder as the null
// string; true as soon as a call returns true, else the result of the last call.
bool ForEachModPath(ListItemFunction function, void *context);
// Each mod in use in order (the count is read again before each step), then once with null;
// true as soon as a call returns true, else the result of the last call.
bool ForEachMod(ModFunction function, void *context);
