#include "engine/texture/lzw_decode.h"

#include <cstring>

#include "core/log/frame_functions.h"
#include "files/streams/input_stream.h"

namespace {

constexpr int32_t WindowSize = 4096;
constexpr int32_t WindowMask = WindowSize - 1;
constexpr int32_t WindowStart = WindowSize - 18;

// Writes decoded bytes into the caller's rows.
class RowWriter {
public:
  RowWriter(void *output, int32_t rowBytes, int32_t pitch, const uint16_t *table)
      : _out(static_cast<uint8_t *>(output)), _rowBytes(rowBytes), _gap(pitch - rowBytes),
        _table(table) {}

  void Put(uint8_t c) {
    if (_table == nullptr) {
      *_out++ = c;
      ++_column;
    } else {
      const uint16_t value = _table[c];
      memcpy(_out, &value, 2);
      _out += 2;
      _column += 2;
    }
    if (_column >= _rowBytes) {
      _column = 0;
      _out += _gap;
    }
  }

private:
  uint8_t *_out;
  int32_t _rowBytes;
  int32_t _gap;
  const uint16_t *_table;
  int32_t _column = 0;
};

// Reads the stored sum after the items and compares it.
int32_t CheckSum(QIStream &in, uint32_t checksum) {
  uint8_t bytes[4];
  if (in.Read(bytes, 4) != 4 || in.fail()) {
    DebugLog("%s", "LZW: end of stream");
    return -1;
  }
  const uint32_t stored = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
                          uint32_t(bytes[3]) << 24;
  if (stored != checksum) {
    DebugLog("%s", "Checksum");
    return -1;
  }
  return 0;
}

// Through the window, for rows with gaps or a table.
int32_t DecodeThroughWindow(QIStream &in, void *output, int32_t count, int32_t rowBytes,
                            int32_t pitch, const uint16_t *table) {
  uint8_t window[WindowSize];
  // The whole window starts as spaces, so that a match reaching before the first output byte
  // reads a fixed value.
  memset(window, 0x20, sizeof(window));
  int32_t r = WindowStart;
  uint32_t checksum = 0;
  uint32_t flags = 0;
  RowWriter writer(output, rowBytes, pitch, table);
  auto put = [&](uint8_t c) {
    checksum += uint32_t(int32_t(int8_t(c)));
    window[r] = c;
    r = (r + 1) & WindowMask;
    --count;
    writer.Put(c);
  };
  while (count > 0) {
    flags >>= 1;
    if ((flags & 0x100) == 0) {
      const int c = in.Get();
      if (c < 0 || in.fail())
        break;
      flags = uint32_t(c) | 0xFF00;
    }
    if (flags & 1) {
      const int c = in.Get();
      if (c < 0 || in.fail())
        break;
      put(uint8_t(c));
      continue;
    }
    const int lo = in.Get();
    const int hi = in.Get();
    if (lo < 0 || hi < 0 || in.fail())
      break;
    const int32_t distance = lo | ((hi & 0xF0) << 4);
    int32_t length = (hi & 0x0F) + 3;
    if (length > count)
      length = count;
    const int32_t start = r - distance;
    for (int32_t k = 0; k < length; ++k)
      put(window[(start + k) & WindowMask]);
  }
  if (count > 0) {
    DebugLog("%s", "LZW: stream read failed");
    return -1;
  }
  return CheckSum(in, checksum);
}

// Reads straight from the stream's blocks; hands the bytes used back when done.
class BlockReader {
public:
  explicit BlockReader(QIStream &in) : _in(in) {}
  ~BlockReader() { Sync(); }
  BlockReader(const BlockReader &) = delete;
  BlockReader &operator=(const BlockReader &) = delete;

  int32_t Available() {
    if (_left == 0)
      Refill();
    return _left;
  }
  const uint8_t *Position() const { return _p; }
  void Advance(int32_t n) {
    _p += n;
    _left -= n;
    _used += n;
  }
  // The next byte, or -1 at the end of the data.
  int Byte() {
    if (_left == 0 && !Refill())
      return -1;
    const int c = *_p;
    Advance(1);
    return c;
  }
  void Sync() {
    _in.Consume(_used);
    _used = 0;
  }

private:
  bool Refill() {
    Sync();
    int count = 0;
    _p = _in.PeekBlock(count);
    _left = _p != nullptr ? count : 0;
    return _left > 0;
  }

  QIStream &_in;
  const uint8_t *_p = nullptr;
  int32_t _left = 0;
  int32_t _used = 0;
};

// Copies a match of length bytes from distance back in the output; positions before the
// output's start read as the window's initial spaces.
inline void CopyMatch(const uint8_t *start, uint8_t *&out, int32_t distance, int32_t length) {
  const ptrdiff_t from = (out - start) - distance;
  if (from >= 0) {
    const uint8_t *source = start + from;
    if (distance >= length) {
      memcpy(out, source, size_t(length));
    } else {
      for (int32_t i = 0; i < length; ++i)
        out[i] = source[i];
    }
  } else {
    for (int32_t i = 0; i < length; ++i)
      out[i] = from + i >= 0 ? start[from + i] : 0x20;
  }
  out += length;
}

// One contiguous output without a table: matches are taken from the output already written,
// which holds the same bytes as the window would.
int32_t DecodeContiguous(QIStream &in, uint8_t *start, int32_t count) {
  constexpr int32_t GroupBytes = 1 + 8 * 2;
  uint8_t *out = start;
  uint8_t *const end = start + count;
  bool failed = false;
  {
    BlockReader reader(in);
    while (out < end) {
      if (reader.Available() >= GroupBytes) {
        // A whole group lies in the block: no per-byte input checks.
        const uint8_t *p = reader.Position();
        unsigned flags = *p++;
        if (flags == 0xFF && end - out >= 8) {
          memcpy(out, p, 8);
          out += 8;
          reader.Advance(9);
          continue;
        }
        for (int item = 0; item < 8 && out < end; ++item, flags >>= 1) {
          if (flags & 1) {
            *out++ = *p++;
            continue;
          }
          const unsigned lo = p[0], hi = p[1];
          p += 2;
          int32_t distance = int32_t(lo | (hi & 0xF0) << 4);
          int32_t length = int32_t(hi & 0x0F) + 3;
          if (end - out < length)
            length = int32_t(end - out);
          if (distance == 0)
            distance = WindowSize;
          CopyMatch(start, out, distance, length);
        }
        reader.Advance(int32_t(p - reader.Position()));
        continue;
      }
      int flags = reader.Byte();
      if (flags < 0) {
        failed = true;
        break;
      }
      for (int item = 0; item < 8 && out < end && !failed; ++item, flags >>= 1) {
        if (flags & 1) {
          const int c = reader.Byte();
          if (c < 0) {
            failed = true;
            break;
          }
          *out++ = uint8_t(c);
          continue;
        }
        const int lo = reader.Byte();
        const int hi = lo < 0 ? -1 : reader.Byte();
        if (hi < 0) {
          failed = true;
          break;
        }
        int32_t distance = lo | (hi & 0xF0) << 4;
        int32_t length = (hi & 0x0F) + 3;
        if (end - out < length)
          length = int32_t(end - out);
        if (distance == 0)
          distance = WindowSize;
        CopyMatch(start, out, distance, length);
      }
      if (failed)
        break;
    }
  }
  if (failed) {
    DebugLog("%s", "LZW: stream read failed");
    return -1;
  }
  uint32_t checksum = 0;
  for (const uint8_t *p = start; p < end; ++p)
    checksum += uint32_t(int32_t(int8_t(*p)));
  return CheckSum(in, checksum);
}

} // namespace

int32_t DecodeLzw(QIStream &in, void *output, int32_t count, int32_t rowBytes, int32_t pitch,
                  const uint16_t *table) {
  if (count <= 0)
    return 0;
  if (table == nullptr && rowBytes == pitch)
    return DecodeContiguous(in, static_cast<uint8_t *>(output), count);
  return DecodeThroughWindow(in, output, count, rowBytes, pitch, table);
}

bool DecodeRunLength(QIStream &in, uint16_t *output, int32_t width, int32_t height, int32_t pitch,
                     const uint16_t *table) {
  int64_t total = int64_t(width) * height;
  RowWriter writer(output, width * 2, pitch, table);
  while (total > 0) {
    const int control = in.Get();
    if (control < 0 || in.fail())
      return false;
    if (control >= 0x80) {
      int64_t n = (control & 0x7F) + 1;
      const int index = in.Get();
      if (index < 0 || in.fail())
        return false;
      if (n > total)
        n = total;
      for (int64_t k = 0; k < n; ++k)
        writer.Put(uint8_t(index));
      total -= n;
    } else {
      int64_t n = control + 1;
      if (n > total)
        n = total;
      for (int64_t k = 0; k < n; ++k) {
        const int index = in.Get();
        if (index < 0 || in.fail())
          return false;
        writer.Put(uint8_t(index));
      }
      total -= n;
    }
  }
  return true;
}
