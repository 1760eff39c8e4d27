#include "files/streams/lzo_stream.h"

#include <cstddef>
#include <cstring>

#include "files/streams/input_stream.h"
#include "files/streams/internal/block_reader.h"

// LZO1X block layout, as read below (t is the instruction byte):
//   first byte > 17:   t - 17 literals follow (then as after a literal run when >= 4)
//   0..15  after a match:  t & 3 are trailing literals of the previous match; here an M1
//          match of 2 bytes, distance 1 + (t >> 2) + (next << 2)
//   0..15  after a literal run of >= 4: a match of 3 bytes, distance 0x801 + (t >> 2) + (next << 2)
//   0..15  otherwise:  a literal run of t + 3 bytes (t == 0: 15 + 255 per zero byte + next)
//   16..31 M4: length (t & 7) + 2 (0: extended), distance 0x4000 + ((t & 8) << 11) + D >> 2,
//          where D = d0 | d1 << 8; distance 0x4000 exactly (D >> 2 == 0, t & 8 == 0) ends the block
//   32..63 M3: length (t & 31) + 2 (0: extended), distance 1 + D >> 2
//   64..   M2: length (t >> 5) + 1, distance 1 + ((t >> 2) & 7) + (next << 3)
// The low two bits of a match's last instruction or d0 byte give 0-3 literals after it.

namespace {

// Copies length bytes from distance bytes back; a copy that overlaps its source repeats the
// bytes it produces.
inline void CopyMatch(uint8_t *d, size_t distance, size_t length) {
  const uint8_t *s = d - distance;
  if (distance >= length) {
    memcpy(d, s, length);
  } else if (distance >= 8) {
    size_t k = 0;
    for (; k + 8 <= length; k += 8)
      memcpy(d + k, s + k, 8);
    for (; k < length; k++)
      d[k] = s[k];
  } else {
    for (size_t k = 0; k < length; k++)
      d[k] = s[k];
  }
}

} // namespace

int32_t LzoDecodeStream(QIStream &in, void *dstVoid, int32_t &size) {
  uint8_t *const out = static_cast<uint8_t *>(dstVoid);
  const size_t capacity = size > 0 ? static_cast<size_t>(size) : 0;
  size_t op = 0;
  size_t t = 0;
  size_t distance = 0;
  size_t length = 0;
  int c = 0;
  int32_t result = LzoOk;
  StreamBlockReader ip(in);

#define LZO_NEXT(var)                                                                              \
  do {                                                                                             \
    c = ip.Byte();                                                                                 \
    if (c < 0)                                                                                     \
      goto input_overrun;                                                                          \
    var = static_cast<size_t>(c);                                                                  \
  } while (0)
  // A run of zero bytes adds 255 each; the first non-zero byte ends it.
#define LZO_EXTEND(var, base)                                                                      \
  do {                                                                                             \
    size_t extra;                                                                                  \
    for (;;) {                                                                                     \
      LZO_NEXT(extra);                                                                             \
      if (extra != 0)                                                                              \
        break;                                                                                     \
      var += 255;                                                                                  \
    }                                                                                              \
    var += (base) + extra;                                                                         \
  } while (0)

  LZO_NEXT(t);
  if (t > 17) {
    t -= 17;
    if (t < 4)
      goto match_next;
    if (capacity - op < t)
      goto output_overrun;
    if (!ip.Copy(out + op, t))
      goto input_overrun;
    op += t;
    goto first_literal_run;
  }
  goto instruction;

  for (;;) {
    LZO_NEXT(t);
  instruction:
    if (t >= 16)
      goto match;
    if (t == 0)
      LZO_EXTEND(t, 15);
    if (capacity - op < t + 3)
      goto output_overrun;
    if (!ip.Copy(out + op, t + 3))
      goto input_overrun;
    op += t + 3;

  first_literal_run:
    LZO_NEXT(t);
    if (t >= 16)
      goto match;
    {
      size_t next;
      LZO_NEXT(next);
      distance = 1 + 0x0800 + (t >> 2) + (next << 2);
      if (distance > op)
        goto lookbehind_overrun;
      if (capacity - op < 3)
        goto output_overrun;
      CopyMatch(out + op, distance, 3);
      op += 3;
      t &= 3;
      goto match_done;
    }

    for (;;) {
    match:
      if (t >= 64) {
        size_t next;
        LZO_NEXT(next);
        distance = 1 + ((t >> 2) & 7) + (next << 3);
        length = (t >> 5) + 1;
        t &= 3;
      } else if (t >= 32) {
        length = t & 31;
        if (length == 0)
          LZO_EXTEND(length, 31);
        size_t d0, d1;
        LZO_NEXT(d0);
        LZO_NEXT(d1);
        distance = 1 + (d0 >> 2) + (d1 << 6);
        length += 2;
        t = d0 & 3;
      } else if (t >= 16) {
        distance = (t & 8) << 11;
        length = t & 7;
        if (length == 0)
          LZO_EXTEND(length, 7);
        size_t d0, d1;
        LZO_NEXT(d0);
        LZO_NEXT(d1);
        distance += (d0 >> 2) + (d1 << 6);
        if (distance == 0)
          goto eof_found;
        distance += 0x4000;
        length += 2;
        t = d0 & 3;
      } else {
        size_t next;
        LZO_NEXT(next);
        distance = 1 + (t >> 2) + (next << 2);
        length = 2;
        t &= 3;
      }
      if (distance > op)
        goto lookbehind_overrun;
      if (capacity - op < length)
        goto output_overrun;
      CopyMatch(out + op, distance, length);
      op += length;

    match_done:
      if (t == 0)
        break;

    match_next:
      if (capacity - op < t)
        goto output_overrun;
      if (!ip.Copy(out + op, t))
        goto input_overrun;
      op += t;
      LZO_NEXT(t);
    }
  }

eof_found:
  result = LzoOk;
  goto done;
input_overrun:
  result = LzoInputOverrun;
  goto done;
output_overrun:
  result = LzoOutputOverrun;
  goto done;
lookbehind_overrun:
  result = LzoLookbehindOverrun;
done:
#undef LZO_NEXT
#undef LZO_EXTEND
  size = static_cast<int32_t>(op);
  return result;
}
