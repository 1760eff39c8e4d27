#include "script/base/random_generator.h"

#include <cmath>

#include "core/log/frame_functions.h"
#include "core/platform/keep_alive.h"

namespace {

constexpr int32_t TickSeedOffset = 3256;
// The largest float below 1.
constexpr float BelowOne = 0.99999994f;

// Right shift that copies the sign bit, as the generator's hashes are defined on signed words.
constexpr int32_t Sar(int32_t x, int n) { return x >> n; }
// Wrapping arithmetic on 32-bit words.
constexpr int32_t Shl(int32_t x, int n) { return int32_t(uint32_t(x) << n); }
constexpr int32_t Sub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
constexpr int32_t Mul(int32_t a, uint32_t b) { return int32_t(uint32_t(a) * b); }

} // namespace

constinit RandomGenerator GRandGen(0, 0);

RandomGenerator::RandomGenerator() : _seed(int32_t(GlobalTickCount()) + TickSeedOffset) {}

float RandomGenerator::RandomValue() {
  _seed = int32_t((uint32_t(_seed) * 1103515245u + 12345u) & 0x7FFFFFFFu);
  // Seeds within 64 of 2^31 round up to 2^31 as a float; the result stays below 1.
  float value = float(_seed) * 4.656613e-10f;
  return value < 1.0f ? value : BelowOne;
}

float RandomGenerator::RandomValueSeed(int32_t x) {
  x = (x ^ 61) ^ Sar(x, 16);
  x = Mul(x, 9);
  x = x ^ Sar(x, 4);
  x = Mul(x, 0x27D4EB2Du);
  x = x ^ Sar(x, 15);
  return float(x & 0x7FFF) * 3.0518509e-05f;
}

int32_t RandomGenerator::Mix(int32_t x, int32_t y, int32_t z) {
  int32_t a = x, b = z, c = y;
  a = Sub(Sub(a, b), c) ^ Sar(c, 13);
  b = Sub(Sub(b, c), a) ^ Shl(a, 8);
  c = Sub(Sub(c, a), b) ^ Sar(b, 13);
  a = Sub(Sub(a, b), c) ^ Sar(c, 12);
  b = Sub(Sub(b, c), a) ^ Shl(a, 16);
  c = Sub(Sub(c, a), b) ^ Sar(b, 5);
  a = Sub(Sub(a, b), c) ^ Sar(c, 3);
  b = Sub(Sub(b, c), a) ^ Shl(a, 10);
  c = Sub(Sub(c, a), b) ^ Sar(b, 15);
  return c;
}

int32_t RandomGenerator::Interleave(int32_t x, int32_t y) {
  int32_t key = 0;
  for (int bit = 0; bit < 6; ++bit) {
    key |= ((x >> bit) & 1) << (11 - 2 * bit);
    key |= ((y >> bit) & 1) << (10 - 2 * bit);
  }
  return key;
}

float RandomGenerator::Gauss(float min, float mid, float max) {
  float first = RandomValue();
  float second = RandomValue();
  float third = RandomValue();
  float fourth = RandomValue();
  float d = (first + second + third + fourth) * 0.25f;
  if (d < 0.5f)
    return min + (mid - min) * 2.0f * d;
  return mid + (max - mid) * (2.0f * d - 1.0f);
}

float RandomGenerator::PlusMinus(float centre, float spread) {
  float low = centre - spread;
  float result = low + RandomValue() * 2.0f * spread;
  // Rounding of the sum may reach the open upper end; keep the result inside the range.
  float high = centre + spread;
  if (spread > 0.0f && result >= high)
    result = std::nextafter(high, low) >= low ? std::nextafter(high, low) : low;
  return result;
}

void InitScriptBase() {
  GRandGen.SetSeed(0, int32_t(GlobalTickCount()) + TickSeedOffset);
  SetGlobalAliveInterface(nullptr);
}
