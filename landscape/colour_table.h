// The colour tables of the weather (sky and light colours along a key, for instance the sun's
// height), the small weather records that the landscape sets for the weather, and their
// lookups. The weather owns the tables; lookups only read them. Main thread.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/math/color.h"

// One key of an inner table: two colours at the key t.
struct ColourTableEntry {
  float t = 0;
  Color first;
  Color second;
};

// An inner table: entries sorted by t, ascending.
class ColourTable {
public:
  // The two colours at t: the default colour (opaque white) for both from an empty table; the
  // first entry's colours at or below its key (and for a NaN key), the last entry's at or above
  // its key, else the two entries around t blended linearly.
  static void Lookup(const ColourTable &table, float t, Color &first, Color &second);

  AutoArray<ColourTableEntry> entries;
};

// One key of an outer table: the inner table at the weather value k.
struct ColourTableSetEntry {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
  float k = 0;
  ColourTable table;
};

// An outer table: inner tables sorted by k, ascending.
class ColourTableSet {
public:
  // The two colours at the weather value d (the weather's value of the table's index) and the
  // key t: outside the outer keys (and for a NaN d) the first or last inner table answers, else
  // both inner tables around d are looked up at t and blended linearly. An empty set gives the
  // default colour.
  static void Lookup2(const ColourTableSet &set, float d, float t, Color &first, Color &second);

  AutoArray<ColourTableSetEntry> entries;
};

// The colour where a table has no data.
inline constexpr Color DefaultTableColour(1.0f, 1.0f, 1.0f, 1.0f);

// A weather value in [0, 1] that changes only by steps of at least 0.001.
struct WeatherValue {
  float value = 0;

  // Stores x clamped to [0, 1] when it differs from the stored value by 0.001 or more (a NaN is
  // never stored).
  void SetClamped(float x);
};

// A weather target: three values in [0, 1] and three integers carried along.
struct WeatherTarget {
  float a = 0;
  float b = 0;
  int32_t i1 = 0;
  float c = 0;
  int32_t i2 = 0;
  int32_t i3 = 0;

  // a, b and c clamped to [0, 1] (a NaN becomes 0); i1, i2 and i3 stored unchanged.
  void Set(float newA, float newB, int32_t newI1, float newC, int32_t newI2, int32_t newI3);
};

// A point of the sky gradient: (p, a + 1 - b, q, 1).
struct SkyPoint {
  float p = 0;
  float level = 0;
  float q = 0;
  float weight = 0;

  void Init(float newP, float a, float b, float newQ);
};
