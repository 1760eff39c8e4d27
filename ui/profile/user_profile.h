// The user profile file: one text configuration per user at "<name>\<encoded name>.<ext>",
// relative to the working folder. Readers parse it afresh each time; writers change the parsed
// tree in place and write it back through a temporary file, so keys other subsystems keep in
// the file survive. Also the archive view over the same file and the record of the profile
// editing screen. Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/enum_names.h"
#include "core/containers/ref_string.h"

class GameVarSpace;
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
bool ParseUserProfileOf(ParamFile &config, const char *name, GameVarSpace *variables);
// The same for the current player.
bool ParseUserProfile(ParamFile &config, GameVarSpace *variables);
// Test seam: the reader ParseUserProfile calls instead; null restores the profile file.
using ParseUserProfileFunction = bool (*)(ParamFile &config, GameVarSpace *variables);
void SetParseUserProfileFunction(ParseUserProfileFunction function);
// Writes the configuration to its own name (where it was parsed from) through a temporary
// file; false (and "Cannot write user profile %s") when it could not be written.
bool SaveUserProfileFile(const ParamFile &config);
// The entry of that key (with bases) when it holds a plain value; null for no entry, a class or
// an array, which readers of the profile pass over as missing.
ParamEntryRef FindProfileValue(const ParamClass &cls, const char *key);

// --- Archive view ------------------------------------------------------------------------
// Parses the current user's existing profile into the archive (setting "version" to the
// archive's version when that is above 0); false for no user, no file or a parse failure.
bool OpenUserProfileForUpdate(ParamArchiveSave &archive, GameVarSpace *variables);
// Writes the archive's whole tree to the current user's profile; nothing for no user. The
// archive keeps the result.
void SaveUserProfileArchive(ParamArchiveSave &archive);
// Loads the current user's existing profile into the archive; false for no user or no file.
bool LoadUserProfileArchive(ParamArchiveLoad &archive, GameVarSpace *variables);

// --- Profile settings ----------------------------------------------------------------------
// {0 "Low", 1 "Medium", 2 "High"}; an unknown name reads INT32_MIN, which writes as "".
extern const EnumName SensitivityNames[];

struct ControllerSchemeState {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  // The class name of a vehicle kind of the scheme.
  RefString name;
  bool axisYReversed = false;
};

struct ControllerSettings {
  RefString scheme;
  AutoArray<ControllerSchemeState> vehicleKinds;
  // An index into SensitivityNames.
  int32_t sensitivity = 1;
  bool vibrations = true;
};

// What the profile editing screen edits.
struct ProfileSettings {
  RefString name;
  RefString face = "Default";
  RefString glasses = "None";
  RefString speaker;
  float pitch = 1.0f;
  RefString mask;
  ControllerSettings controller;
  float volumeCD = 1.0f;
  float volumeSpeech = 1.0f;
  float volumeFX = 1.0f;
  float brightness = 1.0f;
  float gamma = 1.0f;
  bool showTitles = true;
  bool showRadio = true;
};

// Fills the record from the profile of its name; unchanged unless the profile parses, and a
// field whose key is missing keeps its value.
void LoadProfileSettings(ProfileSettings &settings);
// Writes the record into the profile of newName (renaming the user's folder first when the
// name changes), keeping every other key. A profile that exists but does not parse is left as
// it is ("User profile %s does not parse; settings not saved"). True when written.
bool SaveProfileSettings(ProfileSettings &settings, const char *newName);

// The blood setting while the profile has none: off (0) under the Korean language, else on (1).
int32_t GetDefaultBlood();
// Pushes the current player's profile into the running game: blood, head bob, input, the
// difficulty and the per-level settings, the engine settings and the voice mask. A missing
// profile gives the defaults.
void ApplyUserProfile();
