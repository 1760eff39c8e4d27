// The weather's lighting tables (main-light and sky colours by the sun's height, one table per
// overcast) with their two-dimensional lookup, and the air and surface temperatures from the
// monthly curves. The weather owns the tables and curves; the lookups only read them and never
// allocate. Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/math/color.h"

class IParamArrayValue;
class ParamEntry;

// One row of a lighting table: the colours at one sun height. Colours read from the
// configuration have alpha 1 and no negative component.
struct LightingEntry {
  // sin(sun height).
  float key = 0;
  Color aClear;
  Color bClear;
  Color aOvercast;
  Color bOvercast;
  Color c;
  Color d;
  float value = 0;
};
static_assert(sizeof(LightingEntry) == 26 * sizeof(float), "a lighting row is 26 floats");

// The rows of one overcast, in file order (the lookups expect ascending keys).
struct LightingTable {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  AutoArray<LightingEntry> rows;
  float overcast = 0;

  // Colours A, B and E at the sun-height key, the overcast colours weighted by h (0 clear ..
  // 1 overcast); answers the row value. No rows: white and 1. Rows with equal keys never
  // divide by zero.
  float Lookup(float key, float h, Color &a, Color &b, Color &e) const;
  // Colours C and D at the key (the end rows beyond the ends; white without rows).
  void SkyColors(float key, Color &c, Color &d) const;
};

// "overcast" and every array entry of the class as a row; other entries are skipped.
void ReadLightingTable(LightingTable &table, const ParamEntry &cls);
// A row [degrees, colour, colour, colour, colour, colour, colour, value]; missing items read
// white (colours) or 0 (numbers).
void ReadLightingEntry(LightingEntry &entry, const ParamEntry &array);
// A colour [r, g, b(, a)], or {colour, n}: the colour at luminance 2^n (a colour without
// luminance stays black). Anything else reads white (false).
bool ReadLightingColour(Color &out, const IParamArrayValue &item);

// The lookup between the tables at g, the overcast at which the tables are consulted (the
// overcast column "lightingOvercast" at the sky's overcast): the tables around g blended
// linearly, the end table beyond the ends. No tables: white and 1.
float LookupLighting(const AutoArray<LightingTable> &tables, float g, float key, float h, Color &a,
                     Color &b, Color &e);
// Colours C and D at the key, blended between the tables like `LookupLighting`.
void LookupSkyColors(const AutoArray<LightingTable> &tables, float g, float key, Color &c,
                     Color &d);

// The value of a monthly curve (n >= 1 values, each valid in the middle of its month, wrapping
// from the last to the first) at d, the fraction of the year; an empty curve gives 0.
float MonthlyTemperature(const AutoArray<float> &months, float d);

// The weather's temperature configuration, borrowed for one computation.
struct TemperatureCurves {
  const AutoArray<float> *dayMax = nullptr;
  const AutoArray<float> *dayMin = nullptr;
  const AutoArray<float> *nightMax = nullptr;
  const AutoArray<float> *nightMin = nullptr;
  float overcastFactor = 0;
  float blackDelta = 0;
  float whiteDelta = 0;
};

// Air temperature and the temperatures of black and white surfaces `dayOffset` days from the
// moment given by the clock's fraction of the year and of the day, under the sky's overcast.
void ComputeTemperatures(float &air, float &black, float &white, const TemperatureCurves &curves,
                         float skyOvercast, float timeInYear, float timeOfDay, float dayOffset);
// The same at the game clock's moment (`GClock`).
void ComputeTemperatures(float &air, float &black, float &white, const TemperatureCurves &curves,
                         float skyOvercast, float dayOffset);
