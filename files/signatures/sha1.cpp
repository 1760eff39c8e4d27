#include "files/signatures/sha1.h"

#include <cpuid.h>
#include <immintrin.h>

#include <cstring>

namespace {

inline uint32_t Rotl(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

inline uint32_t LoadBigEndian(const uint8_t *p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

// The SHA extensions of x86 processors: four rounds per instruction. Group g of four message
// words follows W(g) = msg2(msg1(W(g-4), W(g-3)) ^ W(g-2), W(g-1)).
template <int Function>
__attribute__((target("sha,sse4.1"), always_inline)) inline void
Sha1Groups(__m128i &abcd, __m128i &saved, __m128i (&w)[4], int first, int last) {
  for (int g = first; g < last; ++g) {
    if (g >= 4)
      w[g & 3] = _mm_sha1msg2_epu32(
          _mm_xor_si128(_mm_sha1msg1_epu32(w[g & 3], w[(g + 1) & 3]), w[(g + 2) & 3]),
          w[(g + 3) & 3]);
    __m128i e = _mm_sha1nexte_epu32(saved, w[g & 3]);
    saved = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, e, Function);
  }
}

__attribute__((target("sha,sse4.1"))) void ProcessBlocksSha(uint32_t state[5], const uint8_t *data,
                                                            int64_t blocks) {
  const __m128i mask = _mm_set_epi64x(0x0001020304050607LL, 0x08090a0b0c0d0e0fLL);
  __m128i abcd = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i *>(state)), 0x1B);
  __m128i e0 = _mm_set_epi32(int(state[4]), 0, 0, 0);
  for (; blocks > 0; --blocks, data += 64) {
    const __m128i abcdStart = abcd;
    const __m128i eStart = e0;
    __m128i w[4];
    for (int i = 0; i < 4; ++i)
      w[i] =
          _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i *>(data + 16 * i)), mask);
    __m128i saved = abcd;
    abcd = _mm_sha1rnds4_epu32(abcd, _mm_add_epi32(e0, w[0]), 0);
    Sha1Groups<0>(abcd, saved, w, 1, 5);
    Sha1Groups<1>(abcd, saved, w, 5, 10);
    Sha1Groups<2>(abcd, saved, w, 10, 15);
    Sha1Groups<3>(abcd, saved, w, 15, 20);
    e0 = _mm_sha1nexte_epu32(saved, eStart);
    abcd = _mm_add_epi32(abcd, abcdStart);
  }
  _mm_storeu_si128(reinterpret_cast<__m128i *>(state), _mm_shuffle_epi32(abcd, 0x1B));
  state[4] = uint32_t(_mm_extract_epi32(e0, 3));
}

bool HasShaExtensions() {
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d))
    return false;
  const bool ssse3 = (c & (1u << 9)) != 0;
  const bool sse41 = (c & (1u << 19)) != 0;
  if (!__get_cpuid_count(7, 0, &a, &b, &c, &d))
    return false;
  return ssse3 && sse41 && (b & (1u << 29)) != 0;
}

} // namespace

void Sha1ProcessBlocksPortable(uint32_t state[5], const uint8_t *data, int64_t blocks) {
  for (; blocks > 0; --blocks, data += 64) {
    uint32_t w[16];
    for (int t = 0; t < 16; ++t)
      w[t] = LoadBigEndian(data + 4 * t);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];
    // The message schedule lives in a ring of 16 words.
#define SHA1_W(t)                                                                                  \
  (w[(t)&15] = Rotl(w[((t) + 13) & 15] ^ w[((t) + 8) & 15] ^ w[((t) + 2) & 15] ^ w[(t)&15], 1))
#define SHA1_STEP(f, k, wt)                                                                        \
  do {                                                                                             \
    uint32_t temp = Rotl(a, 5) + (f) + e + (wt) + (k);                                             \
    e = d;                                                                                         \
    d = c;                                                                                         \
    c = Rotl(b, 30);                                                                               \
    b = a;                                                                                         \
    a = temp;                                                                                      \
  } while (0)
    for (int t = 0; t < 16; ++t)
      SHA1_STEP((b & c) | (~b & d), 0x5A827999u, w[t]);
    for (int t = 16; t < 20; ++t)
      SHA1_STEP((b & c) | (~b & d), 0x5A827999u, SHA1_W(t));
    for (int t = 20; t < 40; ++t)
      SHA1_STEP(b ^ c ^ d, 0x6ED9EBA1u, SHA1_W(t));
    for (int t = 40; t < 60; ++t)
      SHA1_STEP((b & c) | (b & d) | (c & d), 0x8F1BBCDCu, SHA1_W(t));
    for (int t = 60; t < 80; ++t)
      SHA1_STEP(b ^ c ^ d, 0xCA62C1D6u, SHA1_W(t));
#undef SHA1_STEP
#undef SHA1_W
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
  }
}

namespace {

// Adds `bytes` to the message length in bits; false when it passes 2^64 - 1 bits.
bool AddLength(Sha1Context &context, uint64_t bytes) {
  uint64_t bits = uint64_t(context.lengthHigh) << 32 | context.lengthLow;
  if (bytes > (UINT64_MAX >> 3))
    return false;
  uint64_t added = bytes << 3;
  if (bits > UINT64_MAX - added)
    return false;
  bits += added;
  context.lengthLow = uint32_t(bits);
  context.lengthHigh = uint32_t(bits >> 32);
  return true;
}

void PadMessage(Sha1Context &context) {
  int index = context.messageBlockIndex;
  context.messageBlock[index++] = 0x80;
  if (index > 56) {
    std::memset(context.messageBlock + index, 0, size_t(64 - index));
    Sha1ProcessBlocks(context.intermediateHash, context.messageBlock, 1);
    index = 0;
  }
  std::memset(context.messageBlock + index, 0, size_t(56 - index));
  for (int i = 0; i < 4; ++i) {
    context.messageBlock[56 + i] = uint8_t(context.lengthHigh >> (24 - 8 * i));
    context.messageBlock[60 + i] = uint8_t(context.lengthLow >> (24 - 8 * i));
  }
  Sha1ProcessBlocks(context.intermediateHash, context.messageBlock, 1);
  context.messageBlockIndex = 0;
}

} // namespace

void Sha1ProcessBlocks(uint32_t state[5], const uint8_t *data, int64_t blocks) {
  static const bool sha = HasShaExtensions();
  if (sha)
    ProcessBlocksSha(state, data, blocks);
  else
    Sha1ProcessBlocksPortable(state, data, blocks);
}

int32_t sha1wrapper::Reset() {
  static const uint32_t initial[5] = {0x67452301u, 0xEFCDAB89u, 0x98BADCFEu, 0x10325476u,
                                      0xC3D2E1F0u};
  std::memcpy(_context.intermediateHash, initial, sizeof(initial));
  _context.lengthLow = 0;
  _context.lengthHigh = 0;
  _context.messageBlockIndex = 0;
  std::memset(_context.messageBlock, 0, sizeof(_context.messageBlock));
  _context.computed = 0;
  _context.corrupted = 0;
  return ShaSuccess;
}

int32_t sha1wrapper::Input(const void *data, int32_t length) {
  if (length == 0)
    return ShaSuccess;
  if (data == nullptr || length < 0)
    return ShaNull;
  if (_context.computed) {
    _context.corrupted = ShaStateError;
    return ShaStateError;
  }
  if (_context.corrupted)
    return _context.corrupted;
  if (!AddLength(_context, uint64_t(length))) {
    // As RFC 3174: the context is marked with 1 and the call itself succeeds.
    _context.corrupted = 1;
    return ShaSuccess;
  }
  const auto *bytes = static_cast<const uint8_t *>(data);
  int32_t rest = length;
  int index = _context.messageBlockIndex;
  if (index > 0) {
    int take = 64 - index < rest ? 64 - index : rest;
    std::memcpy(_context.messageBlock + index, bytes, size_t(take));
    index += take;
    bytes += take;
    rest -= take;
    if (index < 64) {
      _context.messageBlockIndex = int16_t(index);
      return ShaSuccess;
    }
    Sha1ProcessBlocks(_context.intermediateHash, _context.messageBlock, 1);
    index = 0;
  }
  if (rest >= 64) {
    int64_t blocks = rest / 64;
    Sha1ProcessBlocks(_context.intermediateHash, bytes, blocks);
    bytes += blocks * 64;
    rest -= int32_t(blocks * 64);
  }
  if (rest > 0)
    std::memcpy(_context.messageBlock, bytes, size_t(rest));
  _context.messageBlockIndex = int16_t(rest);
  return ShaSuccess;
}

int32_t sha1wrapper::Result(uint8_t *digest) {
  if (digest == nullptr)
    return ShaNull;
  if (_context.corrupted)
    return _context.corrupted;
  if (!_context.computed) {
    PadMessage(_context);
    // The message is no longer needed (RFC 3174 clears it and its length).
    std::memset(_context.messageBlock, 0, sizeof(_context.messageBlock));
    _context.lengthLow = 0;
    _context.lengthHigh = 0;
    _context.computed = 1;
  }
  for (int i = 0; i < Sha1DigestSize; ++i)
    digest[i] = uint8_t(_context.intermediateHash[i >> 2] >> (8 * (3 - (i & 3))));
  return ShaSuccess;
}
