#include "core/platform/crc32.h"

#include <array>
#include <cstring>
#include <immintrin.h>

namespace {

// Slicing by eight: Tables[0] is the byte table of the recurrence
// crc = Tables[0][(crc ^ byte) & 0xFF] ^ (crc >> 8); Tables[k][i] is the table entry of byte i
// followed by k zero bytes, so eight bytes fold into the register in one step.
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

constexpr CrcTables MakeTables() {
  CrcTables t{};
  for (uint32_t i = 0; i < 256; ++i) {
    uint32_t c = i;
    for (int bit = 0; bit < 8; ++bit)
      c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    t[0][i] = c;
  }
  for (uint32_t i = 0; i < 256; ++i)
    for (int k = 1; k < 8; ++k)
      t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  return t;
}

constexpr CrcTables Tables = MakeTables();

// Byte-table recurrence, eight bytes per step; `c` is the complemented register.
uint32_t UpdateByTables(uint32_t c, const unsigned char *p, uint64_t length) {
  while (length >= 8) {
    uint32_t lo, hi;
    std::memcpy(&lo, p, 4); // the host is little-endian
    std::memcpy(&hi, p + 4, 4);
    lo ^= c;
    c = Tables[7][lo & 0xFF] ^ Tables[6][(lo >> 8) & 0xFF] ^ Tables[5][(lo >> 16) & 0xFF] ^
        Tables[4][lo >> 24] ^ Tables[3][hi & 0xFF] ^ Tables[2][(hi >> 8) & 0xFF] ^
        Tables[1][(hi >> 16) & 0xFF] ^ Tables[0][hi >> 24];
    p += 8;
    length -= 8;
  }
  while (length-- > 0)
    c = Tables[0][(c ^ *p++) & 0xFF] ^ (c >> 8);
  return c;
}

#define FOLDING_TARGET __attribute__((target("pclmul,sse4.1")))

FOLDING_TARGET inline __m128i Load(const unsigned char *at) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i *>(at));
}

// x times the constant pair (low halves and high halves), plus the next 128 bits.
FOLDING_TARGET inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
  __m128i lo = _mm_clmulepi64_si128(x, k, 0x00);
  __m128i hi = _mm_clmulepi64_si128(x, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(hi, lo), next);
}

// Carry-less multiplication folding (four 128-bit lanes, then one, then a Barrett reduction)
// for processors with PCLMULQDQ; the same CRC as the tables, several times faster on large
// buffers. Takes and returns the complemented register; `length` is a multiple of 16, >= 64.
// Fold constants are x^k mod P for the reflected polynomial: k = 4*128+32 and 4*128-32,
// 128+32 and 128-32, 64; then P and the Barrett constant floor(x^64 / P).
FOLDING_TARGET uint32_t UpdateByFolding(uint32_t c, const unsigned char *p, uint64_t length) {
  const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596, 0x0154442bd4);
  const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009e, 0x01751997d0);
  const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124);
  const __m128i poly = _mm_set_epi64x(0x01f7011641, 0x01db710641);
  const __m128i low32 = _mm_setr_epi32(~0, 0, ~0, 0);

  __m128i x1 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128(static_cast<int>(c)));
  __m128i x2 = Load(p + 16);
  __m128i x3 = Load(p + 32);
  __m128i x4 = Load(p + 48);
  p += 64;
  length -= 64;
  while (length >= 64) {
    x1 = Fold(x1, k1k2, Load(p));
    x2 = Fold(x2, k1k2, Load(p + 16));
    x3 = Fold(x3, k1k2, Load(p + 32));
    x4 = Fold(x4, k1k2, Load(p + 48));
    p += 64;
    length -= 64;
  }
  x1 = Fold(x1, k3k4, x2);
  x1 = Fold(x1, k3k4, x3);
  x1 = Fold(x1, k3k4, x4);
  while (length >= 16) {
    x1 = Fold(x1, k3k4, Load(p));
    p += 16;
    length -= 16;
  }
  // 128 bits to 64.
  __m128i x2b = _mm_clmulepi64_si128(x1, k3k4, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2b);
  __m128i shifted = _mm_srli_si128(x1, 4);
  x1 = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), k5, 0x00);
  x1 = _mm_xor_si128(x1, shifted);
  // Barrett reduction to 32 bits.
  __m128i t = _mm_clmulepi64_si128(_mm_and_si128(x1, low32), poly, 0x10);
  t = _mm_clmulepi64_si128(_mm_and_si128(t, low32), poly, 0x00);
  x1 = _mm_xor_si128(x1, t);
  return static_cast<uint32_t>(_mm_extract_epi32(x1, 1));
}

#undef FOLDING_TARGET

// Below this length the tables are as fast as setting up the folding.
constexpr uint64_t FoldingMinimum = 128;

bool HasFolding() {
  static const bool has = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse4.1");
  return has;
}

} // namespace

uint32_t CRC32Update(uint32_t crc, const void *data, uint64_t length) {
  if (data == nullptr)
    return 0;
  const unsigned char *p = static_cast<const unsigned char *>(data);
  uint32_t c = ~crc;
  if (length >= FoldingMinimum && HasFolding()) {
    uint64_t folded = length & ~uint64_t(15);
    c = UpdateByFolding(c, p, folded);
    p += folded;
    length -= folded;
  }
  return ~UpdateByTables(c, p, length);
}
