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

} // namespace

int32_t DecodeLzw(QIStream &in, void *output, int32_t count, int32_t rowBytes, int32_t pitch,
                  const uint16_t *table) {
  if (count <= 0)
    return 0;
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
  uint32_t stored = 0;
  uint8_t bytes[4];
  if (in.Read(bytes, 4) != 4 || in.fail() || in.eof()) {
    DebugLog("%s", "LZW: end of stream");
    return -1;
  }
  stored = uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 |
           uint32_t(bytes[3]) << 24;
  if (stored != checksum) {
    DebugLog("%s", "Checksum");
    return -1;
  }
  return 0;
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
