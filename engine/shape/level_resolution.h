// Resolution codes of model levels: visual levels have resolutions up to 900, every larger
// value is a special level whose kind is coded by a fixed resolution, matched within a
// thousandth of the code. Pure functions of the resolution; any thread.
#pragma once

#include <cstdint>

// Codes of the special levels.
inline constexpr float ResolutionGeometry = 1e13f;
inline constexpr float ResolutionMemory = 1e15f;
inline constexpr float ResolutionLandContact = 2e15f;
inline constexpr float ResolutionRoadway = 3e15f;
inline constexpr float ResolutionPaths = 4e15f;
inline constexpr float ResolutionHitPoints = 5e15f;
inline constexpr float ResolutionViewGeometry = 6e15f;
inline constexpr float ResolutionFireGeometry = 7e15f;
inline constexpr float ResolutionViewCargoGeometry = 8e15f;
inline constexpr float ResolutionViewPilotGeometry = 1.3e16f;
inline constexpr float ResolutionViewGunnerGeometry = 1.5e16f;
inline constexpr float ResolutionWreck = 2.1e16f;
// The inside views: tolerances 1, 1.1 and 1.2.
inline constexpr float ResolutionViewGunner = 1000.0f;
inline constexpr float ResolutionViewPilot = 1100.0f;
inline constexpr float ResolutionViewCargo = 1200.0f;
// Further shadow-volume codes.
inline constexpr float ResolutionShadowVolume1 = 1.8e16f;
inline constexpr float ResolutionShadowVolume2 = 1.9e16f;
inline constexpr float ResolutionShadowVolume3 = 2e16f;
// Levels above this resolution are special.
inline constexpr float ResolutionLastVisual = 900.0f;

// The largest number of levels a model holds.
inline constexpr int32_t MaxLevels = 32;

// |resolution - code| < code / 1000 (the inside views have their own tolerances, see
// `IsViewResolution`).
bool ResolutionMatchesCode(float resolution, float code);
// The open shadow-volume range 9999.999 .. 10999.001.
bool IsShadowVolumeRange(float resolution);
// The open shadow-buffer range 10999.999 .. 11999.001.
bool IsShadowBufferRange(float resolution);
// One of the further shadow-volume codes 1.8e16, 1.9e16, 2e16.
bool IsShadowVolumeCode(float resolution);
// 1000, 1100 or 1200 within 1, 1.1 and 1.2.
bool IsViewResolution(float resolution);

// The printed name of a level's resolution, held by value (a second call leaves the first
// text alone). Named codes give their name, everything else the number as "%g".
class LevelResolutionText {
public:
  LevelResolutionText() = default;
  // The text, cut to 31 characters.
  explicit LevelResolutionText(const char *text);

  const char *Text() const { return _text; }
  operator const char *() const { return _text; }

private:
  friend LevelResolutionText LevelResolutionName(float resolution);
  char _text[32] = {};
};

LevelResolutionText LevelResolutionName(float resolution);

// What the readers prepare for a level: 0 visual or other special, 1 shadow buffer, 2 shadow
// volume, 3 geometry-like levels (geometry, views, fire, memory, land contact, roadway, paths,
// hit points).
int32_t LevelDataClass(float resolution);

// Counts the resolutions strictly between low - 0.001 and high + 0.001; answers the index of
// the first (-1 when none).
int32_t CountResolutionsInRange(const float *resolutions, int32_t n, int32_t &count, float low,
                                float high);
