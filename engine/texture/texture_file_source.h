// Texture sources over texture files (".paa", ".pac"): they learn their levels from the texture
// header table or from the file's headers without decoding, and decode one level on request.
// Also the video source, which decodes nothing. A source belongs to one thread at a time; each
// reading operation opens and deletes its own stream.
#pragma once

#include <cstdint>

#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "engine/texture/texture_palette.h"
#include "engine/texture/texture_source.h"

class QIStream;

// What a file source knows of its file once `Init` ran; the texture header table keeps it.
struct TextureHeaderState {
  TexturePalette palette;
  int32_t levelCount = 0;
  int32_t format = 0;
  bool initialized = false;
  bool isPaa = false;
  RefString name;
  int32_t textureType = 0;

  // Palette, level count, format, the two flags, the name (zero-terminated), texture type.
  void Serialize(SerializeBinStream &stream);
};

class TextureSourcePacBase : public ITextureSource {
public:
  // Stores the name and its texture type.
  void SetName(const char *name);
  const char *GetName() const { return _state.name.Data(); }
  const TextureHeaderState &GetHeaderState() const { return _state; }
  const TexturePalette &GetPalette() const { return _state.palette; }

  // From the texture header table when it holds a valid header, else from the file: the
  // format, palette and up to maxLevels level records (sizes and offsets). False when the file
  // cannot be read or a level header is damaged.
  bool Init(MipmapLevelInfo *levels, int32_t maxLevels) override;
  // The first step of Init: copies a valid header of the table; false when there is none or
  // headers are switched off.
  bool InitFromHeader(MipmapLevelInfo *levels, int32_t maxLevels);

  int32_t GetMipmapCount() const override { return _state.levelCount; }
  int32_t GetFormat() const override { return _state.format; }
  int32_t GetTextureType() const override { return _state.textureType; }
  int32_t GetCategory() const override { return 7; }
  bool IsAlpha() const override { return _state.palette.alpha; }
  bool IsAlphaNonOpaque() const override { return _state.palette.alphaNotOpaque; }
  bool IsTransparent() const override { return _state.palette.transparent; }
  bool IsInitialized() const override { return _state.initialized; }
  // Decodes the level at its file offset into memory (see MipmapLevelInfo::LoadPaa/LoadPac).
  bool GetMipmapData(void *memory, const MipmapLevelInfo &level, int32_t levelIndex,
                     int32_t reserved) override;
  // Whether the bytes from the level to the end of the file are there now.
  bool RequestMipmapData(const MipmapLevelInfo *levels, int32_t levelIndex, int32_t secondIndex,
                         int32_t priority) override;
  uint32_t GetAverageColor() const override { return _state.palette.averageColor; }
  uint32_t GetMaxColor() const override { return _state.palette.maxColor; }
  float LimitByType(float value) const override;
  void ForceAlpha() override { _state.palette.ForceAlpha(); }
  int32_t GetClampFlags() const override { return _state.palette.clampFlags; }
  void SetClampFlags(int32_t flags) override { _state.palette.clampFlags = flags; }
  void SerializeHeader(SerializeBinStream &stream) override { _state.Serialize(stream); }

  // A new stream over the file (owned by the caller), or null.
  virtual QIStream *OpenStream() = 0;
  virtual void CloseStream(QIStream *stream) { (void)stream; }

protected:
  TextureHeaderState _state;
};

// A source over a named file, opened through the banks.
class TextureSourcePac final : public TextureSourcePacBase {
public:
  QIStream *OpenStream() override;
};

// A source over a stream it owns; each open gives a clone of it.
class TextureSourcePacMem final : public TextureSourcePacBase {
public:
  TextureSourcePacMem(QIStream *stream, const char *name);
  ~TextureSourcePacMem() override;
  QIStream *OpenStream() override;

private:
  QIStream *_stream;
};

// The video decoder object; no video is decoded by this program.
class OggDecoder : public RefCount {};

// A video texture: one level of its size (0 x 0 by default), never any pixels.
class TextureSourceVideo final : public ITextureSource {
public:
  TextureSourceVideo();
  TextureSourceVideo(int32_t format, int32_t width, int32_t height, int32_t levelLimit);
  void SetName(const char *name);

  bool IsDataRequested() const override { return _dataRequested; }
  OggDecoder *GetVideoDecoder() const override { return _decoder.GetRef(); }
  // Records the file's time stamp and makes the levels of its size; true.
  bool Init(MipmapLevelInfo *levels, int32_t maxLevels) override;
  int32_t GetMipmapCount() const override { return _levelLimit; }
  int32_t GetFormat() const override { return _format; }
  int32_t GetTextureType() const override { return _textureType; }
  int32_t GetCategory() const override { return 7; }
  bool IsAlpha() const override { return true; }
  bool IsAlphaNonOpaque() const override { return true; }
  // Notes the request; writes nothing.
  bool GetMipmapData(void *memory, const MipmapLevelInfo &level, int32_t levelIndex,
                     int32_t reserved) override;
  uint32_t GetAverageColor() const override { return 0xFFFFFFFF; }
  uint32_t GetFileTime() const override { return _fileTime; }
  int32_t GetClampFlags() const override { return 0; }
  void SetClampFlags(int32_t flags) override { (void)flags; }

private:
  int32_t _levelLimit = 1;
  int32_t _width = 0;
  int32_t _height = 0;
  int32_t _format = 5;
  int32_t _textureType = 0;
  RefString _name;
  uint32_t _fileTime = 0;
  bool _dataRequested = false;
  Ref<OggDecoder> _decoder;
};
