// The record of the profile editing screen read from and written to the user profile file
// (settings/user_profile.h), and pushing the current player's profile into the running game.
// Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/enum_names.h"
#include "core/containers/ref_string.h"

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
