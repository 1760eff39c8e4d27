#include "core/math/improved_noise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace {

// A double-precision oracle written straight from the published algorithm: floor-based cells,
// fade 6t^5 - 15t^4 + 10t^3, twelve gradients from the low four hash bits, trilinear blend.
class NoiseOracle {
public:
  NoiseOracle() {
    static const int permutation[256] = {
        151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,
        103, 30,  69,  142, 8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,
        0,   26,  197, 62,  94,  252, 219, 203, 117, 35,  11,  32,  57,  177, 33,  88,  237, 149,
        56,  87,  174, 20,  125, 136, 171, 168, 68,  175, 74,  165, 71,  134, 139, 48,  27,  166,
        77,  146, 158, 231, 83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,  55,  46,
        245, 40,  244, 102, 143, 54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187,
        208, 89,  18,  169, 200, 196, 135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186,
        3,   64,  52,  217, 226, 250, 124, 123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212,
        207, 206, 59,  227, 47,  16,  58,  17,  182, 189, 28,  42,  223, 183, 170, 213, 119, 248,
        152, 2,   44,  154, 163, 70,  221, 153, 101, 155, 167, 43,  172, 9,   129, 22,  39,  253,
        19,  98,  108, 110, 79,  113, 224, 232, 178, 185, 112, 104, 218, 246, 97,  228, 251, 34,
        242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,  51,  145, 235, 249, 14,  239, 107,
        49,  192, 214, 31,  181, 199, 106, 157, 184, 84,  204, 176, 115, 121, 50,  45,  127, 4,
        150, 254, 138, 236, 205, 93,  222, 114, 67,  29,  24,  72,  243, 141, 128, 195, 78,  66,
        215, 61,  156, 180};
    for (int i = 0; i < 512; ++i)
      _p[i] = permutation[i & 255];
  }

  bool IsPermutation() const {
    std::vector<int> sorted(_p, _p + 256);
    std::sort(sorted.begin(), sorted.end());
    for (int i = 0; i < 256; ++i)
      if (sorted[i] != i)
        return false;
    return true;
  }

  double Noise(double x, double y, double z) const {
    const int X = int(std::floor(x)) & 255, Y = int(std::floor(y)) & 255,
              Z = int(std::floor(z)) & 255;
    x -= std::floor(x);
    y -= std::floor(y);
    z -= std::floor(z);
    const double u = Fade(x), v = Fade(y), w = Fade(z);
    const int A = _p[X] + Y, AA = _p[A] + Z, AB = _p[A + 1] + Z;
    const int B = _p[X + 1] + Y, BA = _p[B] + Z, BB = _p[B + 1] + Z;
    return Lerp(
        w,
        Lerp(v, Lerp(u, Grad(_p[AA], x, y, z), Grad(_p[BA], x - 1, y, z)),
             Lerp(u, Grad(_p[AB], x, y - 1, z), Grad(_p[BB], x - 1, y - 1, z))),
        Lerp(v, Lerp(u, Grad(_p[AA + 1], x, y, z - 1), Grad(_p[BA + 1], x - 1, y, z - 1)),
             Lerp(u, Grad(_p[AB + 1], x, y - 1, z - 1), Grad(_p[BB + 1], x - 1, y - 1, z - 1))));
  }

private:
  static double Fade(double t) { return t * t * t * (t * (t * 6 - 15) + 10); }
  static double Lerp(double t, double a, double b) { return a + t * (b - a); }
  static double Grad(int hash, double x, double y, double z) {
    const int h = hash & 15;
    const double u = h < 8 ? x : y;
    const double v = h < 4 ? y : (h == 12 || h == 14) ? x : z;
    return ((h & 1) == 0 ? u : -u) + ((h & 2) == 0 ? v : -v);
  }

  int _p[512];
};

TEST(ImprovedNoiseTest, ZeroAtLatticePoints) {
  const uint32_t seed = 99;
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> coordinate(-100000, 100000);
  for (int i = 0; i < 1000; ++i) {
    // Small whole numbers first (they hit the rounding of half-way values both ways), then large.
    const float x = float(i < 512 ? i % 8 - 4 : coordinate(random));
    const float y = float(i < 512 ? i / 8 % 8 - 4 : coordinate(random));
    const float z = float(i < 512 ? i / 64 - 4 : coordinate(random));
    ASSERT_EQ(ImprovedNoise(x, y, z), 0.0f) << x << ", " << y << ", " << z << ", seed " << seed;
  }
}

TEST(ImprovedNoiseTest, RepeatsEvery256InEachAxis) {
  const uint32_t seed = 5;
  std::mt19937 random(seed);
  // Points on a 1/1024 grid are exact in float, so the shifted points split the same way.
  std::uniform_int_distribution<int> grid(-300 * 1024, 300 * 1024);
  for (int i = 0; i < 10000; ++i) {
    const float x = grid(random) / 1024.0f, y = grid(random) / 1024.0f, z = grid(random) / 1024.0f;
    const float value = ImprovedNoise(x, y, z);
    ASSERT_EQ(ImprovedNoise(x + 256, y, z), value)
        << x << ", " << y << ", " << z << ", seed " << seed;
    ASSERT_EQ(ImprovedNoise(x, y - 256, z), value)
        << x << ", " << y << ", " << z << ", seed " << seed;
    ASSERT_EQ(ImprovedNoise(x, y, z + 512), value)
        << x << ", " << y << ", " << z << ", seed " << seed;
  }
}

TEST(ImprovedNoiseTest, MatchesTheDoubleOracle) {
  const NoiseOracle oracle;
  ASSERT_TRUE(oracle.IsPermutation());
  // The published reference value at this point.
  EXPECT_NEAR(oracle.Noise(3.14, 42.0, 7.0), 0.13691995878400012, 1e-15);
  EXPECT_NEAR(ImprovedNoise(3.14f, 42.0f, 7.0f), 0.13691995878400012, 1e-5);

  const uint32_t seed = 4242;
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> coordinate(-1000, 1000);
  double worst = 0;
  for (int i = 0; i < 100000; ++i) {
    const float x = coordinate(random), y = coordinate(random), z = coordinate(random);
    const float value = ImprovedNoise(x, y, z);
    ASSERT_LE(std::fabs(value), 1.0f);
    worst = std::max(worst, std::fabs(double(value) - oracle.Noise(x, y, z)));
    ASSERT_LT(worst, 1e-5) << x << ", " << y << ", " << z << ", seed " << seed;
  }
}

} // namespace
