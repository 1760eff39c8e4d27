// The user profile file: one text configuration per user at "<name>\<encoded name>.<ext>",
// relative to the working folder. Readers parse it afresh each time; writers change the parsed
// tree in place and write it back through a temporary file, so keys other subsystems keep in
// the file survive. Also the archive view over the same file. Main thread only.
#pragma once

#include "core/containers/ref_string.h"

class IEvaluatorVariables;
class ParamArchiveLoad;
class ParamArchiveSave;
class ParamClass;
class ParamEntryRef;
class ParamFile;

// --- Names -------------------------------------------------------------------------------
// The user folder (the name itself and "\"), the encoded name, "." and the profile extension
// ("Player" -> "Player\Player.cfg", "A.B C" -> "A.B C\A%2eB%20C.cfg"). Empty for an empty name
// and for a name that would leave the working folder (a leading "\", "/" or "~", a drive or a
// ".." part).
RefString GetUserProfilePath(const char *name);
// The same; both directions use one name.
RefString GetUserProfileFileName(const char *name, bool forWriting);
// GetUserProfileFileName of the current player name.
RefString GetCurrentUserProfileFileName(bool forWriting);

// --- Parsing ---------------------------------------------------------------------------
// Parses the named user's profile into the file; true when it parsed. Without a file the
// configuration gets the path as its own name (so a save creates it there) and false.
bool ParseUserProfileOf(ParamFile &config, const char *name, IEvaluatorVariables *variables);
// The same for the current player.
bool ParseUserProfile(ParamFile &config, IEvaluatorVariables *variables);
// Test seam: the reader ParseUserProfile calls instead; null restores the profile file.
using ParseUserProfileFunction = bool (*)(ParamFile &config, IEvaluatorVariables *variables);
void SetParseUserProfileFunction(ParseUserProfileFunction function);
// Writes the configuration to its own name (where it was parsed from) through a temporary
// file; false (and "Cannot write user profile %s") when it could not be written. A file there
// that cannot be read is never replaced ("Cannot write user profile %s: %s").
bool SaveUserProfileFile(const ParamFile &config);
// The entry of that key (with bases) when it holds a plain value; null for no entry, a class or
// an array, which readers of the profile pass over as missing.
ParamEntryRef FindProfileValue(const ParamClass &cls, const char *key);

// --- Archive view ------------------------------------------------------------------------
// Parses the current user's existing profile into the archive (setting "version" to the
// archive's version when that is above 0); false for no user, no file or a parse failure.
bool OpenUserProfileForUpdate(ParamArchiveSave &archive, IEvaluatorVariables *variables);
// Writes the archive's whole tree to the current user's profile; nothing for no user. The
// archive keeps the result.
void SaveUserProfileArchive(ParamArchiveSave &archive);
// Loads the current user's existing profile into the archive; false for no user or no file.
bool LoadUserProfileArchive(ParamArchiveLoad &archive, IEvaluatorVariables *variables);
