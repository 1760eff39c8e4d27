#include "config/preproc/text_encoding.h"

#include "core/log/frame_functions.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"

namespace {

constexpr uint32_t Replacement = 0xFFFD;
// Files are converted in blocks of this many bytes.
constexpr int BlockBytes = 4096;

// UTF-8 of one code point (never a surrogate or above 0x10FFFF here).
int EncodeUtf8(uint32_t code, char *out) {
  if (code < 0x80) {
    out[0] = char(code);
    return 1;
  }
  if (code < 0x800) {
    out[0] = char(0xC0 | (code >> 6));
    out[1] = char(0x80 | (code & 0x3F));
    return 2;
  }
  if (code < 0x10000) {
    out[0] = char(0xE0 | (code >> 12));
    out[1] = char(0x80 | ((code >> 6) & 0x3F));
    out[2] = char(0x80 | (code & 0x3F));
    return 3;
  }
  out[0] = char(0xF0 | (code >> 18));
  out[1] = char(0x80 | ((code >> 12) & 0x3F));
  out[2] = char(0x80 | ((code >> 6) & 0x3F));
  out[3] = char(0x80 | (code & 0x3F));
  return 4;
}

bool IsHighSurrogate(uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Turns units into UTF-8, pairing surrogates across calls.
class Utf8Writer {
public:
  explicit Utf8Writer(QOStream &out) : _out(out) {}
  ~Utf8Writer() { Finish(); }
  Utf8Writer(const Utf8Writer &) = delete;
  Utf8Writer &operator=(const Utf8Writer &) = delete;

  // A 16-bit unit (surrogates pair up) or a 32-bit code point (surrogates stand alone).
  void Add16(uint32_t unit) {
    if (_high != 0) {
      const uint32_t high = _high;
      _high = 0;
      if (IsLowSurrogate(unit)) {
        Put(0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
        return;
      }
      Put(Replacement);
    }
    if (IsHighSurrogate(unit)) {
      _high = unit;
      return;
    }
    Put(IsLowSurrogate(unit) ? Replacement : unit);
  }
  void Add32(uint32_t code) {
    Put(code > 0x10FFFF || IsHighSurrogate(code) || IsLowSurrogate(code) ? Replacement : code);
  }
  void Finish() {
    if (_high != 0)
      Put(Replacement);
    _high = 0;
    if (_size > 0)
      _out.Write(_buffer, _size);
    _size = 0;
  }

private:
  void Put(uint32_t code) {
    if (_size > int(sizeof(_buffer)) - 4) {
      _out.Write(_buffer, _size);
      _size = 0;
    }
    _size += EncodeUtf8(code, _buffer + _size);
  }

  QOStream &_out;
  uint32_t _high = 0;
  int _size = 0;
  char _buffer[BlockBytes];
};

} // namespace

int32_t DetectTextEncoding(QIStream &in) {
  unsigned char mark[4];
  const int count = in.Read(mark, 4);
  int32_t encoding = TextEncoding8Bit;
  int start = 0;
  if (count >= 4 && mark[0] == 0xFF && mark[1] == 0xFE && mark[2] == 0 && mark[3] == 0) {
    encoding = TextEncodingUtf32LE;
    start = 4;
  } else if (count >= 2 && mark[0] == 0xFF && mark[1] == 0xFE) {
    encoding = TextEncodingUtf16LE;
    start = 2;
  } else if (count >= 2 && mark[0] == 0xFE && mark[1] == 0xFF) {
    ReportLog("Big-endian unicode not supported");
    encoding = TextEncodingUtf16BE;
    start = 2;
  } else if (count >= 3 && mark[0] == 0xEF && mark[1] == 0xBB && mark[2] == 0xBF) {
    start = 3;
  }
  in.SeekG(start);
  in.ClearFlags();
  return encoding;
}

void ConvertTextToUtf8(QIStream &in, int32_t encoding, QOStream &out) {
  const int unitSize = encoding == TextEncodingUtf32LE ? 4 : 2;
  Utf8Writer writer(out);
  unsigned char block[BlockBytes + 4];
  // Bytes of a unit cut by the end of the previous block.
  int carried = 0;
  for (;;) {
    const int count = in.Read(block + carried, BlockBytes);
    const int total = carried + count;
    const int whole = total - total % unitSize;
    for (int i = 0; i < whole; i += unitSize) {
      const unsigned char *unit = block + i;
      if (encoding == TextEncodingUtf32LE)
        writer.Add32(uint32_t(unit[0]) | uint32_t(unit[1]) << 8 | uint32_t(unit[2]) << 16 |
                     uint32_t(unit[3]) << 24);
      else if (encoding == TextEncodingUtf16BE)
        writer.Add16(uint32_t(unit[0]) << 8 | unit[1]);
      else
        writer.Add16(uint32_t(unit[0]) | uint32_t(unit[1]) << 8);
    }
    carried = total - whole;
    for (int i = 0; i < carried; ++i)
      block[i] = block[whole + i];
    if (count < BlockBytes)
      break;
  }
  // A trailing partial unit is dropped.
  writer.Finish();
}

QIStream *OpenTextAsUtf8(QIStream *file) {
  const int32_t encoding = DetectTextEncoding(*file);
  if (encoding == TextEncoding8Bit)
    return file;
  QOStrStream converted;
  ConvertTextToUtf8(*file, encoding, converted);
  delete file;
  auto *text = new QIStrStream();
  text->InitFrom(converted);
  return text;
}
