// How much sea, trees, open land and houses surround a point, from the environment levels of
// the land squares, and the landscape's stateless random helpers.
#include <cstdint>

#include "core/log/frame_functions.h"
#include "core/math/vector3.h"
#include "landscape/internal/terrain_square.h"
#include "landscape/landscape.h"
#include "script/base/random_generator.h"

namespace {

// Levels are 0 ... 3; level 3 reads as 1.
constexpr float LevelScale = 1.0f / 3.0f;

} // namespace

uint8_t Landscape::LandLayersClamped(int32_t x, int32_t z) const {
  if (((x | z) & ~landRangeMask) == 0)
    return landLayers.Get(x, z);
  // Beyond the map only sea and open land carry over from the nearest edge square.
  const int32_t cx = x < 0 ? 0 : x > landRangeMask ? landRangeMask : x;
  const int32_t cz = z < 0 ? 0 : z > landRangeMask ? landRangeMask : z;
  return uint8_t(landLayers.Get(cx, cz) & 0x33);
}

float Landscape::EnvironmentValue(const Vector3 &pos, int32_t index) const {
  using namespace terrain_square;
  int32_t x0 = 0, z0 = 0;
  float fx = 0, fz = 0;
  SplitGridCoordinate(SafeGridCoordinate(double(invLandGrid * pos.x) - 0.5), x0, fx);
  SplitGridCoordinate(SafeGridCoordinate(double(invLandGrid * pos.z) - 0.5), z0, fz);
  const uint8_t bytes[4] = {LandLayersClamped(x0, z0), LandLayersClamped(x0 + 1, z0),
                            LandLayersClamped(x0, z0 + 1), LandLayersClamped(x0 + 1, z0 + 1)};
  if (index < 0 || index > 3) {
    for (int32_t i = 0; i < 4; ++i)
      DebugLog("%s", "Bad EnvType");
    return 0.0f;
  }
  const int32_t shift = 2 * index;
  float levels[4];
  for (int32_t i = 0; i < 4; ++i)
    levels[i] = float((bytes[i] >> shift) & 3) * LevelScale;
  return levels[0] * (1 - fx) * (1 - fz) + levels[1] * fx * (1 - fz) + levels[2] * (1 - fx) * fz +
         levels[3] * fx * fz;
}

float Landscape::ObjectRandom(int32_t worldId, int32_t salt) const {
  return RandomGenerator::RandomValueSeed(RandomGenerator::Interleave(worldId, salt));
}

float Landscape::Random3(int32_t a, int32_t b, int32_t c) {
  return RandomGenerator::RandomValueSeed(RandomGenerator::Mix(a, b, c));
}

int32_t Landscape::FindClutterIndex(const char *name) const {
  (void)name;
  return -1;
}

void Landscape::RotateDirection(float a, float b, float c, float d, float &u, float &v) {
  u = b * c - a * d;
  v = a * c + b * d;
}
