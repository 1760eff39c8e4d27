#include "engine/texture/texture_source.h"

#include <cstring>

#include "core/log/frame_functions.h"
#include "engine/texture/pixel_format.h"
#include "engine/texture/procedural.h"
#include "engine/texture/texture_file_source.h"
#include "engine/texture/texture_headers.h"
#include "engine/texture/texture_names.h"
#include "files/banks/bank_list.h"
#include "files/banks/bank_pointer.h"
#include "files/fileserver/requestable_object.h"

bool TextureSourceSimple::Init(MipmapLevelInfo *levels, int32_t maxLevels) {
  const int32_t wanted = _mipmapCount < maxLevels ? _mipmapCount : maxLevels;
  int32_t filled = 0;
  while (filled < wanted) {
    MipmapLevelInfo &level = levels[filled];
    const int32_t w = _width >> filled, h = _height >> filled;
    level.width = int16_t(w);
    level.height = int16_t(h);
    level.pitch = 0;
    level.sourceFormat = level.destFormat = uint8_t(_format);
    level.fileOffset = -1;
    ++filled;
    if (w <= 1 || h <= 1)
      break;
    if (_format > PixelFormatARGB8888 && (w <= 4 || h <= 4))
      break;
  }
  _mipmapCount = filled;
  return true;
}

namespace {

// Names beginning with '#': the source is generated from the name.
class ProceduralFactory final : public ITextureSourceFactory {
public:
  bool Accepts(const char *name) override {
    ProceduralDescription description;
    return ParseProceduralName(name, description) != ProceduralNone;
  }
  // Nothing to read: the requester is told at once.
  bool RequestHeader(const char *name, RequestableObject *requester,
                     RequestContext *context) override {
    (void)name;
    if (requester != nullptr)
      requester->RequestDone(context, false);
    delete context;
    return true;
  }
  ITextureSource *Create(const char *name, MipmapLevelInfo *levels, int32_t maxLevels) override {
    ProceduralDescription description;
    const int32_t type = ParseProceduralName(name, description);
    if (type == ProceduralNone)
      return nullptr;
    ITextureSource *source = CreateProceduralSource(type, description);
    if (source != nullptr && !source->Init(levels, maxLevels)) {
      delete source;
      return nullptr;
    }
    return source;
  }
  int32_t GetTextureType(const char *name) override {
    ITextureSource *source = Create(name, nullptr, 0);
    const int32_t type = source != nullptr ? source->GetTextureType() : TextureTypeColor;
    delete source;
    return type;
  }
  int32_t GetCategory(const char *name) override {
    ITextureSource *source = Create(name, nullptr, 0);
    const int32_t category = source != nullptr ? source->GetCategory() : 0;
    delete source;
    return category;
  }
};

// Texture files ".paa" and ".pac".
class FileFactory final : public ITextureSourceFactory {
public:
  bool Accepts(const char *name) override { return FileExists(name); }
  // Asks the file's stream for its first 512 bytes; the answer comes through the requester.
  bool RequestHeader(const char *name, RequestableObject *requester,
                     RequestContext *context) override {
    QIFStreamB stream;
    stream.Open(name);
    if (stream.fail()) {
      delete context;
      return false;
    }
    stream.PreloadBuffer(requester, context, 5000, 0, 512);
    return false;
  }
  // A source whose Init read the header table or the file; null when that failed.
  ITextureSource *Create(const char *name, MipmapLevelInfo *levels, int32_t maxLevels) override {
    auto *source = new TextureSourcePac();
    source->SetName(name);
    if (!source->Init(levels, maxLevels)) {
      delete source;
      return nullptr;
    }
    return source;
  }
  int32_t GetTextureType(const char *name) override { return TextureTypeOfName(name); }
  int32_t GetCategory(const char *name) override { return (void)name, 7; }
};

// Video files ".ogg" and ".ogv"; nothing is decoded.
class VideoFactory final : public ITextureSourceFactory {
public:
  bool Accepts(const char *name) override { return FileExists(name); }
  bool RequestHeader(const char *name, RequestableObject *requester,
                     RequestContext *context) override {
    (void)name, (void)requester;
    delete context;
    return true;
  }
  // A video source of one empty level; its Init never fails.
  ITextureSource *Create(const char *name, MipmapLevelInfo *levels, int32_t maxLevels) override {
    auto *source = new TextureSourceVideo();
    source->SetName(name);
    source->Init(levels, maxLevels);
    return source;
  }
  int32_t GetTextureType(const char *name) override { return TextureTypeOfName(name); }
  int32_t GetCategory(const char *name) override { return (void)name, 7; }
};

constinit ProceduralFactory ProceduralFactoryObject;
constinit FileFactory FileFactoryObject;
constinit VideoFactory VideoFactoryObject;

struct Factories {
  ITextureSourceFactory *procedural = nullptr;
  ITextureSourceFactory *file = nullptr;
  ITextureSourceFactory *video = nullptr;
};
constinit Factories GFactories;

} // namespace

ITextureSourceFactory *ProceduralTextureSourceFactory() { return GFactories.procedural; }
ITextureSourceFactory *FileTextureSourceFactory() { return GFactories.file; }
ITextureSourceFactory *VideoTextureSourceFactory() { return GFactories.video; }

void InitTextureSourceFactories() {
  GFactories = {&ProceduralFactoryObject, &FileFactoryObject, &VideoFactoryObject};
}

void DoneTextureSourceFactories() {
  GFactories = Factories();
  DoneTextureHeaders();
}

ITextureSourceFactory *SelectTextureSourceFactory(const char *name) {
  if (name == nullptr)
    return nullptr;
  if (name[0] == '#')
    return GFactories.procedural;
  const char *extension = TextureFileExtension(name);
  if (strcmp(extension, ".pac") == 0 || strcmp(extension, ".paa") == 0)
    return GFactories.file;
  if (strcmp(extension, ".ogg") == 0 || strcmp(extension, ".ogv") == 0)
    return GFactories.video;
  ReportLog("Unrecognized texture type '%s': '%s'", extension, name);
  return nullptr;
}
