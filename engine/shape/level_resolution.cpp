#include "engine/shape/level_resolution.h"

#include <cmath>
#include <cstdio>

namespace {

struct NamedCode {
  float code;
  const char *name;
};

// In the order the names are looked for.
constexpr NamedCode NamedCodes[] = {
    {ResolutionGeometry, "geometry"},
    {ResolutionMemory, "memory"},
    {ResolutionLandContact, "landContact"},
    {ResolutionRoadway, "roadway"},
    {ResolutionPaths, "paths"},
    {ResolutionHitPoints, "hitpoints"},
    {ResolutionViewGeometry, "geometryView"},
    {ResolutionFireGeometry, "geometryFire"},
    {ResolutionViewCargoGeometry, "geometryViewCargo"},
    {ResolutionViewPilotGeometry, "geometryViewPilot"},
    {ResolutionViewGunnerGeometry, "geometryViewGunner"},
    {ResolutionWreck, "wreck"},
};

// Codes whose levels need the full geometric data.
constexpr float GeometryLikeCodes[] = {
    ResolutionGeometry,
    ResolutionViewGeometry,
    ResolutionFireGeometry,
    ResolutionViewPilotGeometry,
    ResolutionViewGunnerGeometry,
    ResolutionViewCargoGeometry,
    ResolutionMemory,
    ResolutionLandContact,
    ResolutionRoadway,
    ResolutionPaths,
    ResolutionHitPoints,
};

bool MatchesWithin(float resolution, float code, float tolerance) {
  return std::fabs(resolution - code) < tolerance;
}

} // namespace

LevelResolutionText::LevelResolutionText(const char *text) {
  std::snprintf(_text, sizeof(_text), "%s", text);
}

bool ResolutionMatchesCode(float resolution, float code) {
  return MatchesWithin(resolution, code, code * 0.001f);
}

bool IsShadowVolumeRange(float resolution) {
  return resolution > 9999.999f && resolution < 10999.001f;
}

bool IsShadowBufferRange(float resolution) {
  return resolution > 10999.999f && resolution < 11999.001f;
}

bool IsShadowVolumeCode(float resolution) {
  return ResolutionMatchesCode(resolution, ResolutionShadowVolume1) ||
         ResolutionMatchesCode(resolution, ResolutionShadowVolume2) ||
         ResolutionMatchesCode(resolution, ResolutionShadowVolume3);
}

bool IsViewResolution(float resolution) {
  return MatchesWithin(resolution, ResolutionViewGunner, 1.0f) ||
         MatchesWithin(resolution, ResolutionViewPilot, 1.1f) ||
         MatchesWithin(resolution, ResolutionViewCargo, 1.2f);
}

LevelResolutionText LevelResolutionName(float resolution) {
  LevelResolutionText result;
  const char *name = nullptr;
  for (const NamedCode &named : NamedCodes) {
    if (ResolutionMatchesCode(resolution, named.code)) {
      name = named.name;
      break;
    }
  }
  if (name == nullptr) {
    if (MatchesWithin(resolution, ResolutionViewGunner, 1.0f))
      name = "VIEW_GUNNER";
    else if (MatchesWithin(resolution, ResolutionViewPilot, 1.1f))
      name = "VIEW_PILOT";
    else if (MatchesWithin(resolution, ResolutionViewCargo, 1.2f))
      name = "VIEW_CARGO";
  }
  if (name != nullptr)
    std::snprintf(result._text, sizeof(result._text), "%s", name);
  else
    std::snprintf(result._text, sizeof(result._text), "%g", double(resolution));
  return result;
}

int32_t LevelDataClass(float resolution) {
  if (resolution <= ResolutionLastVisual)
    return 0;
  for (float code : GeometryLikeCodes) {
    if (ResolutionMatchesCode(resolution, code))
      return 3;
  }
  if (IsShadowVolumeRange(resolution) || IsShadowVolumeCode(resolution))
    return 2;
  if (IsShadowBufferRange(resolution))
    return 1;
  return 0;
}

int32_t CountResolutionsInRange(const float *resolutions, int32_t n, int32_t &count, float low,
                                float high) {
  count = 0;
  int32_t first = -1;
  const float lower = low - 0.001f;
  const float upper = high + 0.001f;
  for (int32_t i = 0; i < n; i++) {
    if (resolutions[i] > lower && resolutions[i] < upper) {
      if (first < 0)
        first = i;
      count++;
    }
  }
  return first;
}
