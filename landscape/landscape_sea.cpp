// The sea surface with its waves, the water texture coordinates and the weather values of the
// water. The server's engine does not animate water, so the sea stands at rest there.
#include <cmath>
#include <cstdint>

#include "core/log/frame_functions.h"
#include "core/math/matrix3.h"
#include "engine/engine.h"
#include "landscape/land_cache.h"
#include "landscape/landscape.h"
#include "landscape/water_animation.h"

namespace {

constexpr float Pi = 3.14159265f;
constexpr float TwoPi = 6.2831853f;

bool AnimatesWater(Engine *engine) { return engine != nullptr && engine->AnimatesWater(); }

// The length of the x-z part of a column of the orientation.
float HorizontalLength(const Vector3 &column) {
  return std::sqrt(column.x * column.x + column.z * column.z);
}

// Moves the transform's translation by p times the x-z lengths of its first and second column,
// scaled by fx (along x) and fz (along z).
void ShiftTexture(Matrix4P &transform, float p, float fx, float fz) {
  const Matrix3 &orientation = transform.Orientation();
  Vector3 position = transform.Position();
  position.x += p * HorizontalLength(orientation.Column(0)) * fx;
  position.z += p * HorizontalLength(orientation.Column(1)) * fz;
  transform.SetPosition(position);
}

} // namespace

float Landscape::MaxSeaSurfaceHeight() const {
  if (!AnimatesWater(engine))
    return seaLevel;
  return seaLevel + WaveHeight();
}

float Landscape::SeaSurfaceHeight(float x, float z) const {
  if (!AnimatesWater(engine))
    return seaLevel;
  const float amplitude = WaveHeight();
  const int32_t gridSize = landCache != nullptr ? landCache->waterGridSize : 8;
  float u = 0, v = 0;
  WaveCoords(u, v, x * 0.02f, z * 0.02f, gridSize);
  // The global time in milliseconds, read once and folded into each cycle (never negative).
  const uint32_t now = GlobalTickCount();
  const float c = v * 50.0f * 0.02f + float(now % 80000) * 0.0001f;
  const float g =
      0.2f * std::sin(TwoPi * 0.25f * c - Pi) + 0.12f * std::sin(TwoPi * 0.375f * c - Pi);
  const float phi = TwoPi * (50.0f * u * 0.04f + float(now % 5000) * 0.0002f + g) - Pi;
  const float half = amplitude * 0.5f;
  const float first = half * std::sin(phi);
  const float second = half * std::sin(TwoPi * c - Pi);
  return seaLevel + first + second;
}

void Landscape::WaveParameters(float &speed1, float &speed2, float &amplitude) const {
  speed1 = 0.04f;
  speed2 = 0.02f;
  amplitude = WaveHeight() * 0.5f;
}

void Landscape::PolarAroundCentre(float &radius, float &angle, float x, float z) const {
  const float centre = float(landRange) * 0.5f * landGrid * 0.02f;
  const float dx = x - centre;
  const float dz = z - centre;
  angle = std::atan2(dx, dz) * 79.57747f;
  radius = std::sqrt(dx * dx + dz * dz);
}

void Landscape::WaterTexCoords(float &u, float &v, float x, float z, int32_t gridSize) const {
  float scale = 0, offset = 0;
  if (engine != nullptr && engine->WaterCoordScale(gridSize, scale, offset)) {
    float radius = 0, angle = 0;
    PolarAroundCentre(radius, angle, x, z);
    u = radius * scale + offset;
    v = angle * scale + offset;
    return;
  }
  u = x;
  v = z;
}

void Landscape::WaveCoords(float &u, float &v, float x, float z, int32_t gridSize) const {
  float scale = 0, offset = 0;
  if (engine != nullptr && engine->WaterCoordScale(gridSize, scale, offset)) {
    PolarAroundCentre(u, v, x, z);
    return;
  }
  u = x;
  v = z;
}

void Landscape::AnimateWaterTextures(WaterTextureAnimation &animation, Matrix4P &first,
                                     Matrix4P &second, Matrix4P &third) const {
  const uint32_t now = GlobalTickCount();
  animation.firstScale = 2.0f;
  animation.secondScale = 1.0f;
  animation.fastPhase = float(now % 5000) * 0.0002f;
  animation.slowPhase = float(now % 80000) * 0.0001f;
  animation.offset = 0.0f;
  // A slow drift of the texture layers.
  const float seconds = float(int32_t(now)) * 0.001f;
  const float cycle = 0.1f * (0.1f * seconds + 0.03f * std::sin(0.5f * seconds));
  const float p = 10.0f * (cycle - std::floor(cycle));
  ShiftTexture(first, p, 0.3f, 0.4f);
  ShiftTexture(second, p, 0.2f, 0.3f);
  ShiftTexture(third, p, 0.1f, 0.2f);
}
