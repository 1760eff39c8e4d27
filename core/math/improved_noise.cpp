#include "core/math/improved_noise.h"

#include <array>
#include <bit>
#include <cstdint>

namespace {

// The reference permutation of 0-255.
constexpr uint8_t Permutation[256] = {
    151, 160, 137, 91,  90,  15,  131, 13,  201, 95,  96,  53,  194, 233, 7,   225, 140, 36,  103,
    30,  69,  142, 8,   99,  37,  240, 21,  10,  23,  190, 6,   148, 247, 120, 234, 75,  0,   26,
    197, 62,  94,  252, 219, 203, 117, 35,  11,  32,  57,  177, 33,  88,  237, 149, 56,  87,  174,
    20,  125, 136, 171, 168, 68,  175, 74,  165, 71,  134, 139, 48,  27,  166, 77,  146, 158, 231,
    83,  111, 229, 122, 60,  211, 133, 230, 220, 105, 92,  41,  55,  46,  245, 40,  244, 102, 143,
    54,  65,  25,  63,  161, 1,   216, 80,  73,  209, 76,  132, 187, 208, 89,  18,  169, 200, 196,
    135, 130, 116, 188, 159, 86,  164, 100, 109, 198, 173, 186, 3,   64,  52,  217, 226, 250, 124,
    123, 5,   202, 38,  147, 118, 126, 255, 82,  85,  212, 207, 206, 59,  227, 47,  16,  58,  17,
    182, 189, 28,  42,  223, 183, 170, 213, 119, 248, 152, 2,   44,  154, 163, 70,  221, 153, 101,
    155, 167, 43,  172, 9,   129, 22,  39,  253, 19,  98,  108, 110, 79,  113, 224, 232, 178, 185,
    112, 104, 218, 246, 97,  228, 251, 34,  242, 193, 238, 210, 144, 12,  191, 179, 162, 241, 81,
    51,  145, 235, 249, 14,  239, 107, 49,  192, 214, 31,  181, 199, 106, 157, 184, 84,  204, 176,
    115, 121, 50,  45,  127, 4,   150, 254, 138, 236, 205, 93,  222, 114, 67,  29,  24,  72,  243,
    141, 128, 195, 78,  66,  215, 61,  156, 180,
};

// Entry i + 256 repeats entry i, so that hashing a cell and its neighbour never wraps.
constexpr std::array<int32_t, 512> MakeHashTable() {
  std::array<int32_t, 512> table{};
  for (int i = 0; i < 512; ++i)
    table[i] = Permutation[i & 255];
  return table;
}

constexpr std::array<int32_t, 512> Hash = MakeHashTable();

// 1.5 * 2^23: adding it rounds a float of magnitude below 2^22 to an integer held in the low
// mantissa bits (offset by 0x400000, whose low 8 bits are zero).
constexpr float RoundingBias = 12582912.0f;

// Splits a coordinate into the low 8 bits of its cell and the fraction within the cell. A whole
// number may land in the cell below with fraction 1; the noise is continuous there.
inline int32_t SplitCell(float &c) {
  const float rounded = (c - 0.5f) + RoundingBias;
  c -= rounded - RoundingBias;
  return int32_t(std::bit_cast<uint32_t>(rounded) & 0xFF);
}

inline float Fade(float t) { return t * t * t * (t * (t * 6 - 15) + 10); }

inline float Lerp(float t, float a, float b) { return a + t * (b - a); }

// The gradient for the low four bits of a hash: twelve directions to the edge centres of a
// cube, four of them repeated. Written as a table so that the eight corners need no branches;
// each gradient has two components of +-1, so the dot product equals the reference's +-u +-v.
struct Gradient {
  float x, y, z;
};

constexpr Gradient Gradients[16] = {
    {1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {1, 0, 1}, {-1, 0, 1}, {1, 0, -1}, {-1, 0, -1},
    {0, 1, 1}, {0, -1, 1}, {0, 1, -1}, {0, -1, -1}, {1, 1, 0}, {0, -1, 1}, {-1, 1, 0}, {0, -1, -1},
};

inline float Grad(int32_t hash, float x, float y, float z) {
  const Gradient &g = Gradients[hash & 15];
  return g.x * x + g.y * y + g.z * z;
}

} // namespace

float ImprovedNoise(float x, float y, float z) {
  const int32_t cx = SplitCell(x), cy = SplitCell(y), cz = SplitCell(z);
  const float u = Fade(x), v = Fade(y), w = Fade(z);
  const int32_t a = Hash[cx] + cy, aa = Hash[a] + cz, ab = Hash[a + 1] + cz;
  const int32_t b = Hash[cx + 1] + cy, ba = Hash[b] + cz, bb = Hash[b + 1] + cz;
  return Lerp(
      w,
      Lerp(v, Lerp(u, Grad(Hash[aa], x, y, z), Grad(Hash[ba], x - 1, y, z)),
           Lerp(u, Grad(Hash[ab], x, y - 1, z), Grad(Hash[bb], x - 1, y - 1, z))),
      Lerp(v, Lerp(u, Grad(Hash[aa + 1], x, y, z - 1), Grad(Hash[ba + 1], x - 1, y, z - 1)),
           Lerp(u, Grad(Hash[ab + 1], x, y - 1, z - 1), Grad(Hash[bb + 1], x - 1, y - 1, z - 1))));
}
