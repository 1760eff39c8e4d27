#include "engine/scene/fog_table.h"

#include <algorithm>
#include <cmath>

FogParameters ComputeFogParameters(float distance) {
  FogParameters fog;
  fog.end = distance;
  if (distance < 2000)
    fog.start = 0.5f * distance;
  else if (distance <= 10000)
    fog.start = ((distance - 2000) * 0.000125f * 0.4f + 0.5f) * distance;
  else
    fog.start = 0.9f * distance;
  if (distance <= 200) {
    fog.coefficient = -3.218876f / distance;
  } else if (distance < 300) {
    const float t = (distance - 200) * 0.01f;
    fog.coefficient = (2.418876f * t - 3.218876f) / (200 + 9800 * t);
  } else if (distance <= 10000) {
    fog.coefficient = -0.00008f;
  } else {
    fog.coefficient = -0.8f / distance;
  }
  return fog;
}

float FogCurve(float d, float start, float end, float k) {
  if (end - d <= 0)
    return 1.0f;
  const float span = end - start;
  const float linear = span > 0 ? std::min(1.0f, (end - d) / span) : 1.0f;
  return 1.0f - std::exp(k * d) * linear;
}

void FogTable::Build(float start, float end, float coefficient) {
  _start2 = start * start;
  _end2 = end * end;
  _invEnd2 = _end2 > 0 ? 255.0f / _end2 : 255.0f;
  for (int32_t i = 0; i < Size; ++i) {
    const float d = std::sqrt(float(i) / 255.0f * _end2);
    const float amount = std::nearbyint(FogCurve(d, start, end, coefficient) * 255.0f);
    _table[i] = uint8_t(std::clamp(amount, 0.0f, 255.0f));
  }
  _table[Size - 1] = 255;
}

uint8_t FogTable::Lookup(float distance2) const {
  const float x = distance2 * _invEnd2;
  if (!(x < 256.0f))
    return _table[Size - 1];
  const int32_t n = int32_t(std::floor(x));
  if (n <= 0)
    return _table[0];
  if (n <= 255)
    return _table[n];
  return _table[Size - 1];
}
