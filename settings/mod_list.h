// The mod list: names of the mod folders in use, separated by ";" in the order they were added,
// "Qz;Expansion" until start-up sets it. It is the one list the file look-ups walk as well (the
// mod search list of settings/mod_lists.h). Main thread only.
#pragma once

#include "core/containers/ref_string.h"

// A new reference to the list; null (an empty list) after SetModList(null).
RefString GetModList();
// The list becomes the given text; the new reference is taken before the old one goes, so
// setting the list already held keeps it.
void SetModList(const RefString &list);
