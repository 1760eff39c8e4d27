#include "files/streams/serialize_bin_stream.h"

#include <algorithm>
#include <cstring>
#include <lzo/lzo1x.h>

#include "core/containers/auto_array.h"
#include "core/containers/ref_string.h"
#include "core/containers/shared_string.h"
#include "core/log/frame_functions.h"
#include "core/memory/mem_functions.h"
#include "files/streams/input_stream.h"
#include "files/streams/lzo_stream.h"
#include "files/streams/lzss.h"
#include "files/streams/output_stream.h"

namespace {

// The LZO library's start-up check, run once.
bool LzoReady() {
  static const bool ready = lzo_init() == LZO_E_OK;
  return ready;
}

void WriteInt32(QOStream &out, int32_t value) {
  const auto v = static_cast<uint32_t>(value);
  const uint8_t bytes[4] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8),
                            static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)};
  out.Write(bytes, 4);
}

// Text gathered byte by byte: 4096 bytes of local storage before the heap.
using TextBuilder = AutoArray<char, MemAllocLocal<char, 4096>>;

} // namespace

void SerializeBinStream::DecodingFailed() {
  ReportLog("%s", "Error in SerializeBinStream decoding");
  _error = LSUnsupportedFormat;
}

bool SerializeBinStream::TransferMagic(int32_t min, int32_t max) {
  if (_in) {
    uint8_t bytes[4];
    _in->Read(bytes, 4);
    _version = static_cast<int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 |
                                    static_cast<uint32_t>(bytes[3]) << 24);
    return min <= _version && _version <= max;
  }
  if (_out) {
    WriteInt32(*_out, max);
    _version = max;
    return true;
  }
  return false;
}

int32_t SerializeBinStream::Transfer(SharedString &text) {
  if (_in) {
    // A text whose terminator lies in the stream's current block is interned in place.
    int count = 0;
    if (const uint8_t *data = _in->PeekBlock(count)) {
      if (const void *zero = memchr(data, 0, size_t(count))) {
        text = SharedString(reinterpret_cast<const char *>(data));
        _in->Consume(int(static_cast<const uint8_t *>(zero) - data) + 1);
        return 0;
      }
    }
    TextBuilder builder;
    for (;;) {
      const int c = _in->Get();
      if (c < 0) {
        DebugLog("%s", "EOF in string");
        _error = LSUnsupportedFormat;
        break;
      }
      if (c == 0)
        break;
      builder.Add(static_cast<char>(c));
    }
    builder.Add(0);
    text = SharedString(builder.Data());
    return 0;
  }
  if (_out) {
    const char *data = text.Data();
    return _out->Write(data, static_cast<int32_t>(strlen(data)) + 1);
  }
  return 0;
}

void SerializeBinStream::Transfer(RefString &text) {
  if (_in) {
    TextBuilder builder;
    for (;;) {
      const int c = _in->Get();
      if (c <= 0 || c == 0xFF)
        break;
      builder.Add(static_cast<char>(c));
    }
    builder.Add(0);
    text = RefString(builder.Data());
    return;
  }
  if (_out) {
    const char *data = text.Data();
    _out->Write(data, static_cast<int32_t>(strlen(data)) + 1);
  }
}

int32_t SerializeBinStream::LoadInt() {
  uint8_t bytes[4] = {0xFF, 0xFF, 0xFF, 0xFF};
  if (_in)
    _in->Read(bytes, 4);
  return static_cast<int32_t>(bytes[0] | bytes[1] << 8 | bytes[2] << 16 |
                              static_cast<uint32_t>(bytes[3]) << 24);
}

void SerializeBinStream::TransferBinary(void *data, int32_t size, bool compressed) {
  if (_in) {
    if (compressed)
      LoadCompressed(data, size);
    else
      _in->Read(data, size);
  } else if (_out) {
    if (compressed)
      SaveCompressed(data, size);
    else
      _out->Write(data, size);
  }
}

int32_t SerializeBinStream::LoadArrayCount(int32_t itemSize) {
  const int32_t count = LoadInt();
  const int64_t bytes = int64_t(count) * itemSize;
  if (count < 0 || bytes > INT32_MAX || !CanHold(static_cast<int32_t>(bytes), true)) {
    _error = LSUnsupportedFormat;
    return -1;
  }
  return count;
}

void SerializeBinStream::SaveArrayCount(int32_t count) {
  if (_out)
    WriteInt32(*_out, count);
}

void SerializeBinStream::TransferArrayItems(void *data, int32_t count, int32_t itemSize) {
  if (count > 0)
    TransferBinary(data, count * itemSize, true);
}

int32_t SerializeBinStream::Remaining() const {
  if (!_in)
    return 0;
  return std::max(0, _in->GetDataSize() - _in->TellG());
}

bool SerializeBinStream::CanHold(int32_t size, bool compressed) const {
  if (!_in)
    return true;
  if (size < 0)
    return false;
  const int64_t remaining = Remaining();
  if (!compressed || size < CompressFrom)
    return size <= remaining;
  const int64_t perByte = _useLZO ? 256 : 9;
  return size < perByte * remaining;
}

void SerializeBinStream::LoadCompressed(void *dst, int32_t size) {
  if (!_in)
    return;
  if (size < CompressFrom) {
    _in->Read(dst, size);
    return;
  }
  if (!CanHold(size, true)) {
    _error = LSUnsupportedFormat;
    return;
  }
  if (_useLZO) {
    int32_t produced = size;
    if (!LzoReady() || LzoDecodeStream(*_in, dst, produced) != LzoOk || produced != size)
      _error = LSUnsupportedFormat;
    return;
  }
  uint8_t ring[LzssRingSize];
  if (!LzssDecodeToMemory(ring, dst, size, *_in))
    DecodingFailed();
}

void SerializeBinStream::SaveCompressed(const void *src, int32_t size) {
  if (!_out || size <= 0)
    return;
  if (size < CompressFrom) {
    _out->Write(src, size);
    return;
  }
  if (_useLZO) {
    const int64_t bound = static_cast<int64_t>(size) + size / 16 + 67;
    if (!LzoReady() || bound > INT32_MAX) {
      _error = LSUnsupportedFormat;
      return;
    }
    auto *packed =
        static_cast<uint8_t *>(AllocateChecked(MainAllocator, static_cast<int32_t>(bound)));
    void *work = AllocateChecked(MainAllocator, LZO1X_999_MEM_COMPRESS);
    lzo_uint packedSize = static_cast<lzo_uint>(bound);
    const int result = lzo1x_999_compress(static_cast<const uint8_t *>(src),
                                          static_cast<lzo_uint>(size), packed, &packedSize, work);
    if (result != LZO_E_OK || packedSize > static_cast<lzo_uint>(bound))
      _error = LSUnsupportedFormat;
    else
      _out->Write(packed, static_cast<int32_t>(packedSize));
    MainAllocator->Free(work);
    MainAllocator->Free(packed);
    return;
  }
  auto *work = static_cast<LzssEncodeWork *>(
      AllocateChecked(MainAllocator, static_cast<int32_t>(sizeof(LzssEncodeWork))));
  LzssEncodeMemory(*work, *_out, src, size);
  MainAllocator->Free(work);
}

void SerializeBinStream::SaveStreamContent(const QOStrStream &content, bool compressed) {
  if (!_out)
    return;
  if (compressed)
    SaveCompressed(content.GetData(), content.GetLength());
  else
    _out->Write(content.GetData(), content.GetLength());
}

void SerializeBinStream::SkipData(int32_t size, bool compressed) {
  if (!_in)
    return;
  if (compressed && size >= CompressFrom) {
    if (_useLZO) {
      // LZO1X data can only be passed over by decoding them.
      if (!CanHold(size, true)) {
        _error = LSUnsupportedFormat;
        return;
      }
      void *temp = AllocateChecked(MainAllocator, size);
      LoadCompressed(temp, size);
      MainAllocator->Free(temp);
      return;
    }
    uint8_t ring[LzssRingSize];
    if (!LzssDecodeSkip(ring, size, *_in))
      DecodingFailed();
    return;
  }
  _in->Skip(size);
}

void SerializeBinStream::PreRead(int32_t size) {
  if (_in)
    _in->PreRead(size);
}

int32_t SerializeBinStream::GetPos() {
  if (!_in) {
    DebugLog("%s", "File is not readable");
    return 0;
  }
  return _in->TellG();
}

int32_t SerializeBinStream::TellP() {
  if (!_out) {
    DebugLog("%s", "File is not writeable");
    return 0;
  }
  return _out->TellP();
}

void SerializeBinStream::SeekG(int32_t pos) {
  if (!_in) {
    DebugLog("%s", "Cannot SeekG on output stream");
    return;
  }
  _in->SeekG(pos);
}

void SerializeBinStream::SeekP(int32_t pos) {
  if (!_out) {
    DebugLog("%s", "Cannot SeekP on input stream");
    return;
  }
  _out->SeekP(pos);
}

int32_t SerializeBinStream::SavePlaceholder() {
  const int32_t pos = TellP();
  if (_out)
    WriteInt32(*_out, -1);
  return pos;
}

void SerializeBinStream::SaveIntAt(int32_t pos, int32_t value) {
  if (!_out) {
    TellP();
    return;
  }
  const int32_t here = TellP();
  SeekP(pos);
  WriteInt32(*_out, value);
  SeekP(here);
}

void SerializeBinStream::SavePosAt(int32_t pos) {
  if (!_out) {
    TellP();
    return;
  }
  const int32_t here = TellP();
  SeekP(pos);
  WriteInt32(*_out, here);
  SeekP(here);
}
