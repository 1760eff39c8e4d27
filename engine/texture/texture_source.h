// Texture sources: what a texture's pixels come from (size, pixel format, mipmap levels, colour
// statistics, level data on request), the base of the generated sources, and the three source
// factories chosen by the texture's name: procedural ('#' names), texture files (".paa",
// ".pac") and video (".ogg", ".ogv"). The factories live from `InitTextureSourceFactories` to
// `DoneTextureSourceFactories` (engine start-up and shutdown, main thread). A source belongs to
// the texture that created it and is used by one thread at a time.
#pragma once

#include <cfloat>
#include <cstdint>

struct MipmapLevelInfo;
class OggDecoder;
class RequestableObject;
class RequestContext;
class SerializeBinStream;

class ITextureSource {
public:
  ITextureSource() = default;
  ITextureSource(const ITextureSource &) = delete;
  ITextureSource &operator=(const ITextureSource &) = delete;
  // The texture that owns the source deletes it.
  virtual ~ITextureSource() = default;

  // Whether level data were asked for (video sources).
  virtual bool IsDataRequested() const { return false; }
  // The video source's decoder; null for every other source.
  virtual OggDecoder *GetVideoDecoder() const { return nullptr; }
  // Fills up to maxLevels level records (maxLevels 0: none); false when the source cannot be
  // used.
  virtual bool Init(MipmapLevelInfo *levels, int32_t maxLevels) = 0;
  // The number of levels `Init` produced.
  virtual int32_t GetMipmapCount() const = 0;
  virtual int32_t GetFormat() const = 0;
  virtual int32_t GetTextureType() const = 0;
  // A small class number: 7 for file and video sources, 0 to 2 for generated ones.
  virtual int32_t GetCategory() const = 0;
  virtual bool IsAlpha() const = 0;
  virtual bool IsAlphaNonOpaque() const = 0;
  virtual bool IsTransparent() const { return false; }
  // Whether the source is ready to deliver data.
  virtual bool IsInitialized() const { return true; }
  // Writes the level (a record from `Init` with pitch and destination format set by the caller)
  // into memory that holds pitch * height bytes; false on failure. `reserved` is 0.
  virtual bool GetMipmapData(void *memory, const MipmapLevelInfo &level, int32_t levelIndex,
                             int32_t reserved) = 0;
  // Whether the level's data can be had now (file sources may start reading).
  virtual bool RequestMipmapData(const MipmapLevelInfo *levels, int32_t levelIndex,
                                 int32_t secondIndex, int32_t priority) {
    return (void)levels, (void)levelIndex, (void)secondIndex, (void)priority, true;
  }
  // ARGB colours.
  virtual uint32_t GetAverageColor() const = 0;
  virtual uint32_t GetMaxColor() const { return 0xFFFFFFFF; }
  // A limit that depends on the texture type; no limit by default.
  virtual float LimitByType(float value) const { return (void)value, FLT_MAX; }
  // Marks the texture as having alpha (file sources).
  virtual void ForceAlpha() {}
  // Time stamp of the source's file; 0 without one.
  virtual uint32_t GetFileTime() const { return 0; }
  // Texture-address clamp flags.
  virtual int32_t GetClampFlags() const = 0;
  virtual void SetClampFlags(int32_t flags) = 0;
  // Transfers the header state of file sources in either direction.
  virtual void SerializeHeader(SerializeBinStream &stream) { (void)stream; }
};

// Base of the generated sources: a size, a format and a wanted number of levels.
class TextureSourceSimple : public ITextureSource {
public:
  TextureSourceSimple(int32_t mipmapCount, int32_t width, int32_t height, int32_t format)
      : _mipmapCount(mipmapCount), _width(width), _height(height), _format(format) {}

  // Level i is (width >> i) x (height >> i) in the source's format, pitch 0, no file offset; the
  // levels stop after one 1 pixel wide or high (4 for DXT formats), or after
  // min(mipmap count, maxLevels) levels. The mipmap count becomes the number made; true.
  bool Init(MipmapLevelInfo *levels, int32_t maxLevels) override;
  int32_t GetMipmapCount() const override { return _mipmapCount; }
  int32_t GetFormat() const override { return _format; }

  int32_t GetWidth() const { return _width; }
  int32_t GetHeight() const { return _height; }

protected:
  int32_t _mipmapCount;
  int32_t _width;
  int32_t _height;
  int32_t _format;
};

// The producers of sources for one kind of name. Program-wide objects, never deleted.
class ITextureSourceFactory {
public:
  // Whether the factory can make a source for the name.
  virtual bool Accepts(const char *name) = 0;
  // Starts reading what the name's header needs; the requester's `RequestDone` is called with
  // the context when it is there. The context belongs to the factory from this call on. True
  // when the header can be had now.
  virtual bool RequestHeader(const char *name, RequestableObject *requester,
                             RequestContext *context) = 0;
  // A new source (owned by the caller) whose `Init` filled levels; null when it cannot be made.
  virtual ITextureSource *Create(const char *name, MipmapLevelInfo *levels, int32_t maxLevels) = 0;
  virtual int32_t GetTextureType(const char *name) = 0;
  virtual int32_t GetCategory(const char *name) = 0;

protected:
  ~ITextureSourceFactory() = default;
};

// The factory for a name: procedural for a name beginning with '#', else by the extension of the
// file-name part, compared with case: ".paa" and ".pac" texture files, ".ogg" and ".ogv" video.
// Any other extension logs "Unrecognized texture type '%s': '%s'" (extension, name) and gives
// null; so does a null name (without a line) and any name before the factories exist.
ITextureSourceFactory *SelectTextureSourceFactory(const char *name);

// The three factories (null outside Init/Done).
ITextureSourceFactory *ProceduralTextureSourceFactory();
ITextureSourceFactory *FileTextureSourceFactory();
ITextureSourceFactory *VideoTextureSourceFactory();

// Engine start-up and shutdown; a second Init does nothing.
void InitTextureSourceFactories();
void DoneTextureSourceFactories();
