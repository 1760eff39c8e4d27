// Where a script file named by a mission or a command lies. Stand-in until the front-end
// screens provide the lookup with its further data folder. Main thread.
#pragma once

#include "core/containers/ref_string.h"

// The first existing file of: the mission folder + name, "scripts\" + name, name. A name that
// is not relative (absolute, drive prefix, "..") gives the report line "Invalid path (only
// relative paths supported): '%s'"; a name found nowhere the warning "Script %s not found".
// Null in both cases.
RefString FindScript(const char *name);

// The mission folder ("\"-terminated, null when no mission is set). Start-up installs the mission
// directories' GetMissionDirectory; until then there is no mission folder.
using MissionDirectoryFunction = RefString (*)();
// Null restores the answer without a mission folder; answers the previous function.
MissionDirectoryFunction SetMissionDirectoryFunction(MissionDirectoryFunction function);
