#include "landscape/lighting_table.h"

#include <cmath>

#include "config/param_entry.h"
#include "config/param_value.h"
#include "engine/confighelpers/config_helpers.h"
#include "landscape/clock/clock.h"

namespace {

constexpr float DegreesToRadians = 0.017453292f;
constexpr float Ln2 = 0.6931472f;

Color Lerp(const Color &low, const Color &high, float t) {
  return Color(t * high.r + (1 - t) * low.r, t * high.g + (1 - t) * low.g,
               t * high.b + (1 - t) * low.b, t * high.a + (1 - t) * low.a);
}

Color Max(const Color &x, const Color &y) {
  return Color(std::fmax(x.r, y.r), std::fmax(x.g, y.g), std::fmax(x.b, y.b), std::fmax(x.a, y.a));
}

// Components below 0 become 0; alpha 1.
Color Opaque(const Color &c) {
  return Color(std::fmax(c.r, 0.0f), std::fmax(c.g, 0.0f), std::fmax(c.b, 0.0f), 1.0f);
}

Color Difference(const Color &x, const Color &y) {
  return Color(x.r - y.r, x.g - y.g, x.b - y.b, x.a - y.a);
}

// The blend of t between the two keys; 0 when they do not rise (no division by zero).
float Between(float value, float low, float high) {
  const float span = high - low;
  return span > 0 ? (value - low) / span : 0.0f;
}

Color MixA(const LightingEntry &row, float h) { return Lerp(row.aClear, row.aOvercast, h); }
Color MixB(const LightingEntry &row, float h) { return Lerp(row.bClear, row.bOvercast, h); }

// The row pair around the key: lo and hi are equal at and beyond the ends (and for a NaN key,
// which reads as the first row).
void FindRows(const AutoArray<LightingEntry> &rows, float key, int32_t &lo, int32_t &hi) {
  const int32_t n = rows.Size();
  if (!(key > rows[0].key)) {
    lo = hi = 0;
    return;
  }
  if (key >= rows[n - 1].key) {
    lo = hi = n - 1;
    return;
  }
  lo = 0;
  for (int32_t i = 0; i < n - 1; ++i)
    if (rows[i].key <= key)
      lo = i;
  hi = lo + 1;
}

// The same for the tables by their overcast.
void FindTables(const AutoArray<LightingTable> &tables, float g, int32_t &lo, int32_t &hi) {
  const int32_t n = tables.Size();
  if (!(g >= tables[0].overcast)) {
    lo = hi = 0;
    return;
  }
  if (g >= tables[n - 1].overcast) {
    lo = hi = n - 1;
    return;
  }
  lo = 0;
  for (int32_t i = 0; i < n - 1; ++i)
    if (tables[i].overcast <= g)
      lo = i;
  hi = lo + 1;
}

float Fraction(float x) { return x - std::floor(x); }

float Curve(const AutoArray<float> *months, float d) {
  return months != nullptr ? MonthlyTemperature(*months, d) : 0.0f;
}

} // namespace

float LightingTable::Lookup(float key, float h, Color &a, Color &b, Color &e) const {
  if (rows.Size() == 0) {
    a = b = e = WhiteColor;
    return 1;
  }
  int32_t lo, hi;
  FindRows(rows, key, lo, hi);
  const LightingEntry &low = rows[lo];
  if (lo == hi) {
    a = MixA(low, h);
    b = MixB(low, h);
    e = low.bClear;
    return low.value;
  }
  const LightingEntry &high = rows[hi];
  const float t = Between(key, low.key, high.key);
  a = Lerp(MixA(low, h), MixA(high, h), t);
  b = Lerp(MixB(low, h), MixB(high, h), t);
  e = Max(Lerp(low.bClear, high.bClear, t), Lerp(low.d, high.d, t));
  return t * high.value + (1 - t) * low.value;
}

void LightingTable::SkyColors(float key, Color &c, Color &d) const {
  if (rows.Size() == 0) {
    c = d = WhiteColor;
    return;
  }
  int32_t lo, hi;
  FindRows(rows, key, lo, hi);
  const float t = lo == hi ? 0.0f : Between(key, rows[lo].key, rows[hi].key);
  c = Lerp(rows[lo].c, rows[hi].c, t);
  d = Lerp(rows[lo].d, rows[hi].d, t);
}

bool ReadLightingColour(Color &out, const IParamArrayValue &item) {
  if (item.IsArrayValue() && item.GetSize() == 2 && item[0] != nullptr && item[0]->IsArrayValue() &&
      item[1] != nullptr) {
    Color colour;
    const bool read = ReadColor(colour, *item[0]);
    const float brightness = item[1]->GetFloat();
    const float luminance = 0.299f * colour.r + 0.587f * colour.g + 0.114f * colour.b;
    if (luminance > 0 && std::isfinite(luminance)) {
      const float factor = std::exp(brightness * Ln2) / luminance;
      out = Color(colour.r * factor, colour.g * factor, colour.b * factor, colour.a * factor);
    } else {
      // A colour without luminance cannot be scaled to one: it stays black.
      out = Color(0, 0, 0, colour.a);
    }
    return read;
  }
  return ReadColor(out, item);
}

void ReadLightingEntry(LightingEntry &entry, const ParamEntry &array) {
  const int32_t size = array.GetSize();
  Color colours[6];
  for (int32_t i = 0; i < 6; ++i) {
    colours[i] = WhiteColor;
    if (i + 1 < size)
      ReadLightingColour(colours[i], array[i + 1]);
  }
  entry.key = std::sin((size > 0 ? array[0].GetFloat() : 0.0f) * DegreesToRadians);
  entry.aClear = Opaque(colours[1]);
  entry.bClear = Opaque(Difference(colours[0], colours[1]));
  entry.aOvercast = Opaque(colours[3]);
  entry.bOvercast = Opaque(Difference(colours[2], colours[3]));
  entry.c = Opaque(colours[4]);
  entry.d = Opaque(colours[5]);
  entry.value = size > 7 ? array[7].GetFloat() : 0.0f;
}

void ReadLightingTable(LightingTable &table, const ParamEntry &cls) {
  table.overcast = (cls >> "overcast")->GetFloat();
  table.rows.Clear();
  const int32_t count = cls.GetEntryCount();
  for (int32_t i = 0; i < count; ++i) {
    ParamEntryRef entry = cls.GetEntry(i);
    if (!entry->IsArray())
      continue;
    LightingEntry row;
    ReadLightingEntry(row, *entry);
    table.rows.Add(row);
  }
  table.rows.Realloc(table.rows.Size());
}

float LookupLighting(const AutoArray<LightingTable> &tables, float g, float key, float h, Color &a,
                     Color &b, Color &e) {
  if (tables.Size() == 0) {
    a = b = e = WhiteColor;
    return 1;
  }
  int32_t lo, hi;
  FindTables(tables, g, lo, hi);
  const float value = tables[lo].Lookup(key, h, a, b, e);
  if (lo == hi)
    return value;
  Color highA, highB, highE;
  const float highValue = tables[hi].Lookup(key, h, highA, highB, highE);
  const float u = Between(g, tables[lo].overcast, tables[hi].overcast);
  a = Lerp(a, highA, u);
  b = Lerp(b, highB, u);
  e = Lerp(e, highE, u);
  return u * highValue + (1 - u) * value;
}

void LookupSkyColors(const AutoArray<LightingTable> &tables, float g, float key, Color &c,
                     Color &d) {
  if (tables.Size() == 0) {
    c = d = WhiteColor;
    return;
  }
  int32_t lo, hi;
  FindTables(tables, g, lo, hi);
  tables[lo].SkyColors(key, c, d);
  if (lo == hi)
    return;
  Color highC, highD;
  tables[hi].SkyColors(key, highC, highD);
  const float u = Between(g, tables[lo].overcast, tables[hi].overcast);
  c = Lerp(c, highC, u);
  d = Lerp(d, highD, u);
}

float MonthlyTemperature(const AutoArray<float> &months, float d) {
  const int32_t n = months.Size();
  if (n == 0 || !std::isfinite(d))
    return 0;
  const float x = float(n) * d - 0.5f;
  if (!std::isfinite(x))
    return 0;
  const float k = std::floor(x);
  const float f = x - k;
  int32_t i = int32_t(std::fmod(double(k), double(n)));
  if (i < 0)
    i += n;
  const int32_t j = i + 1 < n ? i + 1 : 0;
  return (1 - f) * months[i] + f * months[j];
}

void ComputeTemperatures(float &air, float &black, float &white, const TemperatureCurves &curves,
                         float skyOvercast, float timeInYear, float timeOfDay, float dayOffset) {
  const float d = Fraction(dayOffset / 365.25f + timeInYear);
  const float dayMax = Curve(curves.dayMax, d);
  const float dayMin = Curve(curves.dayMin, d);
  const float nightMax = Curve(curves.nightMax, d);
  const float nightMin = Curve(curves.nightMin, d);
  // 0 at midnight, 1 at noon.
  const float c = 1 - std::fabs(2 * Fraction(Fraction(dayOffset) + timeOfDay) - 1);
  const float u = dayMin * c + nightMin * (1 - c);
  const float w = dayMax * c + nightMax * (1 - c);
  const float v = 1 - skyOvercast;
  const float t = curves.overcastFactor;
  // A clear sky raises the low bound by day and lowers the high bound by night.
  const float low = u + v * c * t * (w - u);
  const float high = w - v * (1 - c) * t * (w - low);
  air = (low + high) / 2;
  const float sunny = c > 0.5f ? 1.0f : 0.0f;
  black = air + sunny * curves.blackDelta * v;
  white = air + sunny * curves.whiteDelta * v;
}

void ComputeTemperatures(float &air, float &black, float &white, const TemperatureCurves &curves,
                         float skyOvercast, float dayOffset) {
  ComputeTemperatures(air, black, white, curves, skyOvercast, GClock.GetTimeInYear(),
                      GClock.GetTimeOfDay(), dayOffset);
}
