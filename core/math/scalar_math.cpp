#include "core/math/scalar_math.h"

#include <cmath>

#include "core/log/frame_functions.h"

namespace {

// floor(sqrt(value)) by Newton's method from above.
constexpr uint64_t IntegerSqrt(uint64_t value) {
  uint64_t x = uint64_t(1) << 26; // above sqrt of every value used here (< 2^51)
  for (;;) {
    const uint64_t next = (x + value / x) / 2;
    if (next >= x)
      return x;
    x = next;
  }
}

// The float 1 / sqrt(a), correctly rounded, computed exactly in integers so that the table is
// constant data. a = (2^23 + mantissa) / 2^t with t = 24 below 1 and t = 23 from 1 on; the
// result is Q / 2^s with s = 23 (result in (1, sqrt 2]) or s = 24 (result in (1/sqrt 2, 1]).
// Q is the nearest integer to sqrt(X / N), N = 2^23 + mantissa, X = 2^(t + 2s), i.e. half of
// the even integer nearest to sqrt(4X / N).
constexpr uint32_t InvSqrtBits(uint32_t aBits) {
  const bool belowOne = ((aBits >> 23) & 0xFF) == 126;
  const uint64_t n = (uint64_t(1) << 23) | (aBits & 0x7FFFFF);
  const int shift = belowOne ? 24 + 2 * 23 + 2 : 23 + 2 * 24 + 2;
  const uint64_t root = IntegerSqrt(uint64_t((static_cast<unsigned __int128>(1) << shift) / n));
  const uint64_t q = (root + (root & 1)) / 2;
  // The exponent of the result, minus one, plus Q with its hidden bit: a Q of 2^24 carries
  // into the exponent as it should (a = 1 gives exactly 1.0).
  const uint32_t exponentBelow = belowOne ? 126 : 125;
  return (exponentBelow << 23) + uint32_t(q);
}

constexpr std::array<uint16_t, 8192> MakeInvSqrtTable() {
  std::array<uint16_t, 8192> table{};
  for (uint32_t i = 0; i < 8192; ++i)
    table[i] = uint16_t((InvSqrtBits(0x3F000000 | (i << 11)) + 32) >> 7);
  // a = 1 would round up into the exponent and read as 0; the largest mantissa stands in.
  table[4096] = 0xFFFF;
  return table;
}

constexpr float Pi = 3.1415927f;
constexpr float TwoPi = 6.2831855f;
constexpr float InvTwoPi = 0.15915494f;
// 1.5 * 2^23: adding it rounds a float of magnitude below 2^22 to an integer held in the low
// mantissa bits, offset by 0x400000.
constexpr float RoundingBias = 12582912.0f;

} // namespace

constexpr std::array<uint16_t, 8192> InvSqrtTable = MakeInvSqrtTable();

float AngleDifference(float a, float b) {
  float d = a - b;
  if (std::fabs(d) <= Pi)
    return d;
  const float t = d * InvTwoPi;
  if (std::fabs(t) < 4194304.0f) {
    const float rounded = (t - 0.5f) + RoundingBias;
    const int32_t n = int32_t(std::bit_cast<uint32_t>(rounded) & 0x7FFFFF) - 0x400000;
    d = (t - float(n)) * TwoPi;
  } else {
    // Beyond the reach of the rounding trick the float turns count no longer holds any
    // fraction; the exact remainder still lands in range.
    d = std::remainder(d, TwoPi);
  }
  if (d > Pi)
    d -= TwoPi;
  if (d < -Pi)
    d += TwoPi;
  return d;
}

bool CheckFiniteNumber(float value) {
  if (std::isfinite(value))
    return true;
  if (std::isinf(value))
    ReportLog("Non-finite number %g", double(value));
  else
    ReportLog("Invalid number %g", double(value));
  return false;
}
