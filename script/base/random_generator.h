// The random generator of the simulation, the AI, the terrain and the network code: one 32-bit
// seed and a linear congruential sequence, plus stateless hashes. The program-wide instance
// GRandGen is seeded by InitScriptBase; other users keep generators of their own. Main thread
// for GRandGen; nothing allocates.
#pragma once

#include <cstdint>

class RandomGenerator {
public:
  // Seeded from the millisecond tick count plus 3256.
  RandomGenerator();
  // The first integer is not used; the seed becomes the second.
  constexpr RandomGenerator(int32_t unused, int32_t seed) : _seed(seed) { (void)unused; }

  void SetSeed(int32_t unused, int32_t seed) {
    (void)unused;
    _seed = seed;
  }
  int32_t GetSeed() const { return _seed; }

  // The next number of the sequence, in [0, 1).
  float RandomValue();
  // A number in [0, 1] that depends only on x (integer hash); the seed is not touched.
  static float RandomValueSeed(int32_t x);
  // One integer that depends on all bits of the three.
  static int32_t Mix(int32_t x, int32_t y, int32_t z);
  // The six lowest bits of x and y interleaved into a 12-bit key, x bit 0 the highest.
  static int32_t Interleave(int32_t x, int32_t y);
  // A number between min and max that clusters around mid (four draws).
  float Gauss(float min, float mid, float max);
  // A number in [centre - spread, centre + spread) (one draw).
  float PlusMinus(float centre, float spread);

private:
  int32_t _seed;
};

// The program-wide generator; seed 0 until InitScriptBase seeds it.
extern RandomGenerator GRandGen;

// Start-up of this module, before any script runs: seeds GRandGen with the tick count plus 3256
// and makes the default (silent) progress interface current.
void InitScriptBase();
