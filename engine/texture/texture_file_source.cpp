#include "engine/texture/texture_file_source.h"

#include <cfloat>
#include <cstring>

#include "core/log/frame_functions.h"
#include "engine/texture/pixel_format.h"
#include "engine/texture/texture_headers.h"
#include "engine/texture/texture_names.h"
#include "files/banks/bank_list.h"
#include "files/banks/bank_pointer.h"
#include "files/streams/input_stream.h"
#include "files/streams/serialize_bin_stream.h"

namespace {

constexpr int32_t MaxOffsets = 16;

// Closes and deletes a source's stream when the operation ends.
class StreamHolder {
public:
  StreamHolder(TextureSourcePacBase &source) : _source(source), _stream(source.OpenStream()) {}
  ~StreamHolder() {
    if (_stream != nullptr) {
      _source.CloseStream(_stream);
      delete _stream;
    }
  }
  QIStream *Get() const { return _stream; }

private:
  TextureSourcePacBase &_source;
  QIStream *_stream;
};

} // namespace

void TextureHeaderState::Serialize(SerializeBinStream &stream) {
  palette.Serialize(stream);
  stream.TransferValue(levelCount);
  stream.TransferValue(format);
  TransferFlag(stream, initialized);
  TransferFlag(stream, isPaa);
  stream.Transfer(name);
  stream.TransferValue(textureType);
}

void TextureSourcePacBase::SetName(const char *name) {
  _state.name = RefString(name);
  _state.textureType = TextureTypeOfName(name);
}

bool TextureSourcePacBase::Init(MipmapLevelInfo *levels, int32_t maxLevels) {
  if (InitFromHeader(levels, maxLevels))
    return true;
  StreamHolder holder(*this);
  QIStream *in = holder.Get();
  if (in == nullptr)
    return false;
  uint8_t tagBytes[2];
  in->Read(tagBytes, 2);
  const PixelFormatTag tag = PixelFormatFromFileTag(uint16_t(tagBytes[0] | tagBytes[1] << 8));
  const char *name = _state.name.Data();
  const char *dot = strrchr(name, '.');
  _state.isPaa = dot != nullptr && strcmp(dot, ".paa") == 0;
  int32_t format = tag.format;
  if (format > PixelFormatNone) {
    in->ClearFlags();
    in->SeekG(0);
    format = _state.isPaa ? PixelFormatARGB4444 : PixelFormatP8;
  }
  _state.initialized = true;
  _state.format = format;

  int32_t offsets[MaxOffsets];
  for (int32_t &offset : offsets)
    offset = -1;
  if (_state.palette.Load(*in, offsets, MaxOffsets, format) != 0)
    return false;

  int32_t i = 0;
  while (i < maxLevels) {
    MipmapLevelInfo &level = levels[i];
    level.fileOffset = i < MaxOffsets ? offsets[i] : -1;
    if (i > 0 && i < MaxOffsets && offsets[i] > 0) {
      // A size halved below 2 pixels is no level: the list ends before it.
      const int32_t w = levels[0].width >> i, h = levels[0].height >> i;
      if (w < 2 || h < 2)
        break;
      level.width = int16_t(w);
      level.height = int16_t(h);
    }
    const int32_t result = level.Init(*in, format);
    if (result < 0) {
      for (int32_t k = 0; k <= i; ++k) {
        levels[k].width = levels[k].height = 0;
        levels[k].fileOffset = k < MaxOffsets ? offsets[k] : -1;
      }
      return false;
    }
    if (result == 1)
      break;
    ++i;
    if (offsets[0] > 0 && (i >= MaxOffsets || offsets[i] <= 0))
      break;
    if (IsDxtFormat(format) && (level.width <= 4 || level.height <= 4))
      break;
  }
  _state.levelCount = i;
  return true;
}

bool TextureSourcePacBase::InitFromHeader(MipmapLevelInfo *levels, int32_t maxLevels) {
  if (!TexHeadersEnabled())
    return false;
  const TextureHeader *header = GetTextureHeaderManager().FindNormalized(_state.name.Data());
  if (header == nullptr || !header->valid)
    return false;
  if (header->bankBound && !FileIsInBank(header->Name()))
    return false;
  int32_t n = header->state.levelCount < maxLevels ? header->state.levelCount : maxLevels;
  if (n > header->levels.Size())
    n = header->levels.Size();
  for (int32_t i = 0; i < n; ++i)
    levels[i] = header->levels[i];
  _state = header->state;
  return true;
}

bool TextureSourcePacBase::GetMipmapData(void *memory, const MipmapLevelInfo &level,
                                         int32_t levelIndex, int32_t reserved) {
  (void)levelIndex, (void)reserved;
  StreamHolder holder(*this);
  QIStream *in = holder.Get();
  if (in == nullptr)
    return false;
  in->SeekG(level.fileOffset < 0 ? in->GetDataSize() : level.fileOffset);
  const int32_t result =
      _state.isPaa ? level.LoadPaa(*in, memory) : level.LoadPac(*in, memory, _state.palette);
  return result == 0;
}

bool TextureSourcePacBase::RequestMipmapData(const MipmapLevelInfo *levels, int32_t levelIndex,
                                             int32_t secondIndex, int32_t priority) {
  (void)secondIndex;
  StreamHolder holder(*this);
  QIStream *in = holder.Get();
  if (in == nullptr)
    return false;
  const int32_t start = levels[levelIndex].fileOffset < 0 ? 0 : levels[levelIndex].fileOffset;
  return in->PreloadBuffer(nullptr, nullptr, priority, start, -2);
}

float TextureSourcePacBase::LimitByType(float value) const {
  return _state.textureType < 2 ? value : FLT_MAX;
}

QIStream *TextureSourcePac::OpenStream() {
  auto *stream = new QIFStreamB();
  stream->Open(_state.name.Data());
  if (stream->fail() || stream->GetDataSize() <= 0) {
    delete stream;
    return nullptr;
  }
  return stream;
}

TextureSourcePacMem::TextureSourcePacMem(QIStream *stream, const char *name) : _stream(stream) {
  SetName(name);
}

TextureSourcePacMem::~TextureSourcePacMem() { delete _stream; }

QIStream *TextureSourcePacMem::OpenStream() {
  if (_stream == nullptr)
    return nullptr;
  QIStream *clone = _stream->Clone();
  if (clone != nullptr)
    clone->SeekG(0);
  return clone;
}

TextureSourceVideo::TextureSourceVideo() : _decoder(new OggDecoder()) {}

TextureSourceVideo::TextureSourceVideo(int32_t format, int32_t width, int32_t height,
                                       int32_t levelLimit)
    : _levelLimit(levelLimit), _width(width), _height(height), _format(format),
      _decoder(new OggDecoder()) {}

void TextureSourceVideo::SetName(const char *name) {
  _name = RefString(name);
  _textureType = TextureTypeOfName(name);
}

bool TextureSourceVideo::Init(MipmapLevelInfo *levels, int32_t maxLevels) {
  _fileTime = FileTime(_name.Data());
  int32_t made = 0;
  while (made < maxLevels && made < _levelLimit) {
    MipmapLevelInfo &level = levels[made];
    const int32_t w = _width >> made, h = _height >> made;
    level.width = int16_t(w);
    level.height = int16_t(h);
    level.pitch = 0;
    level.sourceFormat = level.destFormat = uint8_t(_format);
    level.fileOffset = -1;
    ++made;
    if (w <= 1 || h < 2)
      break;
    if (IsDxtFormat(_format) && (w < 5 || h < 5))
      break;
  }
  _levelLimit = made;
  return true;
}

bool TextureSourceVideo::GetMipmapData(void *memory, const MipmapLevelInfo &level,
                                       int32_t levelIndex, int32_t reserved) {
  (void)memory, (void)level, (void)levelIndex, (void)reserved;
  _dataRequested = true;
  return true;
}
