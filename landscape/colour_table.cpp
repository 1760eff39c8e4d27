#include "landscape/colour_table.h"

#include <cmath>

namespace {

Color Blend(const Color &from, const Color &to, float f) {
  return Color(from.r + (to.r - from.r) * f, from.g + (to.g - from.g) * f,
               from.b + (to.b - from.b) * f, from.a + (to.a - from.a) * f);
}

float Clamp01(float x) {
  if (!(x > 0))
    return 0;
  return x < 1 ? x : 1;
}

} // namespace

void ColourTable::Lookup(const ColourTable &table, float t, Color &first, Color &second) {
  const AutoArray<ColourTableEntry> &e = table.entries;
  const int32_t n = e.Size();
  if (n == 0) {
    first = second = DefaultTableColour;
    return;
  }
  if (!(t > e[0].t)) {
    first = e[0].first;
    second = e[0].second;
    return;
  }
  if (t >= e[n - 1].t) {
    first = e[n - 1].first;
    second = e[n - 1].second;
    return;
  }
  // e[0].t < t < e[n - 1].t: some i has e[i].t <= t < e[i + 1].t, so the step is above 0.
  int32_t i = 0;
  while (!(t < e[i + 1].t))
    ++i;
  const float f = (t - e[i].t) / (e[i + 1].t - e[i].t);
  first = Blend(e[i].first, e[i + 1].first, f);
  second = Blend(e[i].second, e[i + 1].second, f);
}

void ColourTableSet::Lookup2(const ColourTableSet &set, float d, float t, Color &first,
                             Color &second) {
  const AutoArray<ColourTableSetEntry> &e = set.entries;
  const int32_t n = e.Size();
  if (n == 0) {
    first = second = DefaultTableColour;
    return;
  }
  if (!(d > e[0].k)) {
    ColourTable::Lookup(e[0].table, t, first, second);
    return;
  }
  if (d >= e[n - 1].k) {
    ColourTable::Lookup(e[n - 1].table, t, first, second);
    return;
  }
  int32_t i = 0;
  while (!(d < e[i + 1].k))
    ++i;
  Color lowFirst, lowSecond, highFirst, highSecond;
  ColourTable::Lookup(e[i].table, t, lowFirst, lowSecond);
  ColourTable::Lookup(e[i + 1].table, t, highFirst, highSecond);
  const float f = (d - e[i].k) / (e[i + 1].k - e[i].k);
  first = Blend(lowFirst, highFirst, f);
  second = Blend(lowSecond, highSecond, f);
}

void WeatherValue::SetClamped(float x) {
  if (std::isnan(x))
    return;
  const float clamped = Clamp01(x);
  if (std::fabs(clamped - value) >= 0.001f)
    value = clamped;
}

void WeatherTarget::Set(float newA, float newB, int32_t newI1, float newC, int32_t newI2,
                        int32_t newI3) {
  a = Clamp01(newA);
  b = Clamp01(newB);
  i1 = newI1;
  c = Clamp01(newC);
  i2 = newI2;
  i3 = newI3;
}

void SkyPoint::Init(float newP, float a, float b, float newQ) {
  p = newP;
  level = a + 1 - b;
  q = newQ;
  weight = 1;
}
