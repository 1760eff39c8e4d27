#include "files/streams/lzss.h"

#include <cstddef>
#include <cstring>

#include "core/log/frame_functions.h"
#include "files/streams/input_stream.h"
#include "files/streams/internal/block_reader.h"
#include "files/streams/output_stream.h"

namespace {

constexpr int N = LzssRingSize;
constexpr int F = 18;
// Matches of at most this length are sent as literals.
constexpr int Threshold = 2;
constexpr int Nil = N;
// Output starts at this ring position; the ring before it holds spaces.
constexpr int RingStart = N - F;
// The longest group: a flag byte and eight references.
constexpr int MaxGroupBytes = 1 + 8 * 2;

void LogFailure(const char *text) { DebugLog("%s", text); }

// ---------------------------------------------------------------------------------------------
// Encoder: the binary match tree over ring positions.

void InsertNode(LzssEncodeWork &w, int r) {
  int cmp = 1;
  const uint8_t *key = &w.ring[r];
  int p = N + 1 + key[0];
  w.right[r] = w.left[r] = Nil;
  w.matchLength = 0;
  for (;;) {
    if (cmp >= 0) {
      if (w.right[p] != Nil) {
        p = w.right[p];
      } else {
        w.right[p] = r;
        w.parent[r] = p;
        return;
      }
    } else {
      if (w.left[p] != Nil) {
        p = w.left[p];
      } else {
        w.left[p] = r;
        w.parent[r] = p;
        return;
      }
    }
    int i;
    for (i = 1; i < F; i++) {
      if ((cmp = key[i] - w.ring[p + i]) != 0)
        break;
    }
    if (i > w.matchLength) {
      w.matchPosition = p;
      if ((w.matchLength = i) >= F)
        break;
    }
  }
  // A match of all F bytes: r takes the place of p, which leaves the tree.
  w.parent[r] = w.parent[p];
  w.left[r] = w.left[p];
  w.right[r] = w.right[p];
  w.parent[w.left[p]] = r;
  w.parent[w.right[p]] = r;
  // A root's child is always on its right, so left[] is never indexed by a root.
  if (w.right[w.parent[p]] == p)
    w.right[w.parent[p]] = r;
  else
    w.left[w.parent[p]] = r;
  w.parent[p] = Nil;
}

void DeleteNode(LzssEncodeWork &w, int p) {
  if (w.parent[p] == Nil)
    return;
  int q;
  if (w.right[p] == Nil) {
    q = w.left[p];
  } else if (w.left[p] == Nil) {
    q = w.right[p];
  } else {
    q = w.left[p];
    if (w.right[q] != Nil) {
      do {
        q = w.right[q];
      } while (w.right[q] != Nil);
      w.right[w.parent[q]] = w.left[q];
      w.parent[w.left[q]] = w.parent[q];
      w.left[q] = w.left[p];
      w.parent[w.left[p]] = q;
    }
    w.right[q] = w.right[p];
    w.parent[w.right[p]] = q;
  }
  w.parent[q] = w.parent[p];
  if (w.right[w.parent[p]] == p)
    w.right[w.parent[p]] = q;
  else
    w.left[w.parent[p]] = q;
  w.parent[p] = Nil;
}

void WriteUInt32(QOStream &out, uint32_t value) {
  const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                            static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
  out.Write(bytes, 4);
}

// ---------------------------------------------------------------------------------------------
// Decoder input: the stream's current block read in place, or a memory range.

// The trailing checksum through the stream's own Read; false when it is cut.
bool ReadChecksum(StreamBlockReader &reader, uint32_t &value) {
  reader.Detach();
  uint8_t bytes[4];
  if (reader.Stream().Read(bytes, 4) != 4)
    return false;
  value = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | static_cast<uint32_t>(bytes[3]) << 24;
  return true;
}

class MemoryReader {
public:
  MemoryReader(const void *src, int32_t length)
      : _p(static_cast<const uint8_t *>(src)), _end(_p + (length > 0 ? length : 0)) {}

  size_t Available() const { return static_cast<size_t>(_end - _p); }
  const uint8_t *Position() const { return _p; }
  void SetPosition(const uint8_t *p) { _p = p; }
  int Byte() { return _p < _end ? *_p++ : -1; }

private:
  const uint8_t *_p;
  const uint8_t *_end;
};

bool ReadChecksum(MemoryReader &reader, uint32_t &value) {
  if (reader.Available() < 4)
    return false;
  const uint8_t *p = reader.Position();
  value = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
  reader.SetPosition(p + 4);
  return true;
}

bool CheckChecksum(uint32_t expected, bool read, uint32_t computed) {
  if (!read) {
    LogFailure("LZW: end of stream");
    return false;
  }
  if (expected != computed) {
    LogFailure("Checksum");
    return false;
  }
  return true;
}

// The sum of the bytes (the format's checksum), eight at a time: the bytes of a word are
// added pairwise into four 16-bit lanes, folded before a lane can overflow.
uint32_t ByteSum(const uint8_t *p, size_t n) {
  constexpr uint64_t Low = 0x00FF00FF00FF00FFULL;
  uint32_t sum = 0;
  while (n >= 8) {
    const size_t words = n / 8 < 128 ? n / 8 : 128;
    uint64_t lanes = 0;
    for (size_t i = 0; i < words; i++) {
      uint64_t word;
      memcpy(&word, p + 8 * i, 8);
      lanes += (word & Low) + ((word >> 8) & Low);
    }
    sum += static_cast<uint32_t>((lanes & 0xFFFF) + ((lanes >> 16) & 0xFFFF) +
                                 ((lanes >> 32) & 0xFFFF) + (lanes >> 48));
    p += 8 * words;
    n -= 8 * words;
  }
  while (n-- > 0)
    sum += *p++;
  return sum;
}

// Copies length bytes from distance bytes back (overlapping copies repeat what they produce);
// positions before dst read as spaces.
inline void CopyReference(const uint8_t *dst, uint8_t *&out, int distance, int length) {
  const ptrdiff_t from = (out - dst) - distance;
  if (from >= 0) {
    const uint8_t *source = dst + from;
    if (distance >= length) {
      memcpy(out, source, length);
    } else {
      for (int i = 0; i < length; i++)
        out[i] = source[i];
    }
  } else {
    for (int i = 0; i < length; i++)
      out[i] = from + i >= 0 ? dst[from + i] : ' ';
  }
  out += length;
}

// Decodes into memory, taking references straight from the output already written: a
// position before the output's start reads as a space, as the ring's initial bytes do.
template <class Reader> bool DecodeDirect(uint8_t *dst, int32_t size, Reader &in) {
  if (size <= 0)
    return true;
  uint8_t *out = dst;
  uint8_t *const outEnd = dst + size;
  while (out < outEnd) {
    if (in.Available() >= MaxGroupBytes) {
      // A whole group lies in the block: no per-byte input checks.
      const uint8_t *p = in.Position();
      unsigned flags = *p++;
      if (flags == 0xFF && outEnd - out >= 8) {
        // Eight literals (incompressible data): one copy.
        memcpy(out, p, 8);
        out += 8;
        in.SetPosition(p + 8);
        continue;
      }
      for (int item = 0; item < 8 && out < outEnd; item++, flags >>= 1) {
        if (flags & 1) {
          *out++ = *p++;
          continue;
        }
        const unsigned b0 = p[0], b1 = p[1];
        p += 2;
        int distance = static_cast<int>(b0 | (b1 & 0xF0) << 4);
        const int length = static_cast<int>(b1 & 0x0F) + 3;
        if (outEnd - out < length) {
          in.SetPosition(p);
          LogFailure("LZW overflow");
          return false;
        }
        if (distance == 0)
          distance = N;
        CopyReference(dst, out, distance, length);
      }
      in.SetPosition(p);
      continue;
    }
    int flags = in.Byte();
    if (flags < 0) {
      LogFailure("LZW: stream read failed");
      return false;
    }
    for (int item = 0; item < 8 && out < outEnd; item++, flags >>= 1) {
      if (flags & 1) {
        const int c = in.Byte();
        if (c < 0) {
          LogFailure("LZW: stream read failed");
          return false;
        }
        *out++ = static_cast<uint8_t>(c);
        continue;
      }
      const int b0 = in.Byte();
      const int b1 = b0 < 0 ? -1 : in.Byte();
      if (b1 < 0) {
        LogFailure("LZW: stream read failed");
        return false;
      }
      int distance = b0 | (b1 & 0xF0) << 4;
      const int length = (b1 & 0x0F) + 3;
      if (outEnd - out < length) {
        LogFailure("LZW overflow");
        return false;
      }
      if (distance == 0)
        distance = N;
      CopyReference(dst, out, distance, length);
    }
  }
  const uint32_t computed = ByteSum(dst, static_cast<size_t>(size));
  uint32_t expected = 0;
  const bool read = ReadChecksum(in, expected);
  return CheckChecksum(expected, read, computed);
}

// Decodes through the ring, handing each run of output to emit(bytes, count).
template <class Reader, class Emit>
bool DecodeRing(uint8_t *ring, int32_t size, Reader &in, Emit &&emit) {
  if (size <= 0)
    return true;
  // The whole ring starts as spaces, so every reference before the output's start reads one.
  memset(ring, ' ', N);
  int r = RingStart;
  uint32_t computed = 0;
  uint8_t pending[256];
  int pendingCount = 0;
  auto put = [&](uint8_t c) {
    ring[r] = c;
    r = (r + 1) & (N - 1);
    computed += c;
    pending[pendingCount++] = c;
    if (pendingCount == static_cast<int>(sizeof(pending))) {
      emit(pending, pendingCount);
      pendingCount = 0;
    }
  };
  int32_t remaining = size;
  while (remaining > 0) {
    int flags = in.Byte();
    if (flags < 0) {
      LogFailure("LZW: stream read failed");
      return false;
    }
    for (int item = 0; item < 8 && remaining > 0; item++, flags >>= 1) {
      if (flags & 1) {
        const int c = in.Byte();
        if (c < 0) {
          LogFailure("LZW: stream read failed");
          return false;
        }
        put(static_cast<uint8_t>(c));
        remaining--;
        continue;
      }
      const int b0 = in.Byte();
      const int b1 = b0 < 0 ? -1 : in.Byte();
      if (b1 < 0) {
        LogFailure("LZW: stream read failed");
        return false;
      }
      const int distance = b0 | (b1 & 0xF0) << 4;
      const int length = (b1 & 0x0F) + 3;
      if (remaining < length) {
        LogFailure("LZW overflow");
        return false;
      }
      for (int i = 0; i < length; i++)
        put(ring[(r - distance) & (N - 1)]);
      remaining -= length;
    }
  }
  if (pendingCount > 0)
    emit(pending, pendingCount);
  uint32_t expected = 0;
  const bool read = ReadChecksum(in, expected);
  return CheckChecksum(expected, read, computed);
}

} // namespace

void LzssEncodeStream(LzssEncodeWork &w, QOStream &out, QIStream &in) {
  int c = in.Get();
  if (c < 0)
    return;
  for (int i = N + 1; i <= N + 256; i++)
    w.right[i] = Nil;
  for (int i = 0; i < N; i++)
    w.parent[i] = Nil;
  // Bytes past a short input's end take part in comparisons (never in matches): keep them
  // defined so that the output depends on the input alone.
  memset(w.ring, 0, sizeof(w.ring));
  memset(w.ring, ' ', RingStart);
  uint32_t checksum = 0;
  int s = 0;
  int r = RingStart;
  int len = 0;
  while (c >= 0) {
    w.ring[r + len] = static_cast<uint8_t>(c);
    checksum += static_cast<uint8_t>(c);
    if (++len == F)
      break;
    c = in.Get();
  }
  for (int i = 1; i <= F; i++)
    InsertNode(w, r - i);
  InsertNode(w, r);

  uint8_t code[MaxGroupBytes];
  code[0] = 0;
  int codeLength = 1;
  unsigned mask = 1;
  do {
    if (w.matchLength > len)
      w.matchLength = len;
    if (w.matchLength <= Threshold) {
      w.matchLength = 1;
      code[0] |= static_cast<uint8_t>(mask);
      code[codeLength++] = w.ring[r];
    } else {
      const int d = (r - w.matchPosition) & (N - 1);
      code[codeLength++] = static_cast<uint8_t>(d);
      code[codeLength++] =
          static_cast<uint8_t>(((d >> 4) & 0xF0) | (w.matchLength - (Threshold + 1)));
    }
    mask <<= 1;
    if (mask == 0x100) {
      out.Write(code, codeLength);
      code[0] = 0;
      codeLength = 1;
      mask = 1;
    }
    const int last = w.matchLength;
    int i = 0;
    for (; i < last; i++) {
      c = in.Get();
      if (c < 0)
        break;
      DeleteNode(w, s);
      w.ring[s] = static_cast<uint8_t>(c);
      if (s < F - 1)
        w.ring[s + N] = static_cast<uint8_t>(c);
      checksum += static_cast<uint8_t>(c);
      s = (s + 1) & (N - 1);
      r = (r + 1) & (N - 1);
      InsertNode(w, r);
    }
    while (i++ < last) {
      DeleteNode(w, s);
      s = (s + 1) & (N - 1);
      r = (r + 1) & (N - 1);
      if (--len)
        InsertNode(w, r);
    }
  } while (len > 0);
  if (codeLength > 1)
    out.Write(code, codeLength);
  WriteUInt32(out, checksum);
}

void LzssEncodeMemory(LzssEncodeWork &work, QOStream &out, const void *data, int32_t size) {
  if (size <= 0)
    return;
  QIStrStream in(data, size);
  LzssEncodeStream(work, out, in);
}

bool LzssDecodeToMemory(uint8_t *ring, void *dst, int32_t size, QIStream &in) {
  (void)ring;
  StreamBlockReader reader(in);
  return DecodeDirect(static_cast<uint8_t *>(dst), size, reader);
}

bool LzssDecodeSkip(uint8_t *ring, int32_t size, QIStream &in) {
  StreamBlockReader reader(in);
  return DecodeRing(ring, size, reader, [](const uint8_t *, int) {});
}

bool LzssDecodeToStream(uint8_t *ring, QOStream &out, int32_t size, QIStream &in) {
  StreamBlockReader reader(in);
  return DecodeRing(ring, size, reader,
                    [&out](const uint8_t *bytes, int count) { out.Write(bytes, count); });
}

bool LzssDecodeMemory(uint8_t *ring, void *dst, int32_t size, const void *src, int32_t srcLength) {
  (void)ring;
  MemoryReader reader(src, srcLength);
  return DecodeDirect(static_cast<uint8_t *>(dst), size, reader);
}
