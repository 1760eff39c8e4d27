// Unit vectors packed into 32 bits, as vertex normals and tangents are stored: three signed
// 10-bit fields, x in bits 0-9, y in 10-19, z in 20-29, each -511 times the component. Pure
// functions; any thread.
#pragma once

#include <cmath>
#include <cstdint>

#include "core/math/vector3.h"

// One component as its field: the nearest integer (halves to even) to -511 * c, limited to
// -511..511, in two's complement within 10 bits. A component that is not a finite number packs
// as 0.
inline uint32_t PackNormalField(float c) {
  const float r = std::rint(-511.0f * c);
  if (!std::isfinite(r))
    return 0;
  const int32_t v = r > 511 ? 511 : r < -511 ? -511 : int32_t(r);
  return uint32_t(v) & 0x3FF;
}

inline uint32_t PackNormal(const Vector3 *n) {
  return PackNormalField(n->x) | PackNormalField(n->y) << 10 | PackNormalField(n->z) << 20;
}

// Each field read as a signed 10-bit number f gives the component -f / 511.
inline float UnpackNormalField(uint32_t field) {
  const int32_t f = int32_t(field & 0x3FF) - ((field & 0x200) ? 0x400 : 0);
  return float(-f) / 511.0f;
}

inline Vector3 UnpackNormal(uint32_t packed) {
  return {UnpackNormalField(packed), UnpackNormalField(packed >> 10),
          UnpackNormalField(packed >> 20)};
}
