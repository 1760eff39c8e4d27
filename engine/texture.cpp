#include "engine/texture.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "config/param_file.h"
#include "core/platform/wildcard.h"
#include "engine/engine.h"
#include "engine/surface.h"
#include "engine/texture/texture_source.h"
#include "files/banks/qf_bank.h"
#include "settings/global_config.h"

namespace {

constexpr uint32_t NotCached = 0x80000000u;
constexpr int32_t Generations = 3;

// The bank a texture's last release hands it to: the engine's, when there is one.
AbstractTextBank *EngineBank() { return GEngine != nullptr ? GEngine->TextBank() : nullptr; }

} // namespace

Texture::Texture() : _cacheFrame(NotCached), _surface(EmptySurface()) {}

Texture::~Texture() = default;

int32_t Texture::Init(const SharedString &name) {
  _name = name;
  AbstractTextBank *bank = EngineBank();
  _surface =
      _name.GetLength() > 0 && bank != nullptr ? bank->FindSurface(_name.Data()) : EmptySurface();
  return 0;
}

void Texture::OnUnused() const {
  auto *self = const_cast<Texture *>(this);
  AbstractTextBank *bank = EngineBank();
  if (_name.GetLength() > 0 && bank != nullptr) {
    bank->AddToCache(self);
    return;
  }
  RequestableObject::OnUnused();
}

AbstractTextBank::AbstractTextBank() : _currentFrame(uint32_t(FreeOnDemandFrameID)) {
  for (TextureCacheLink &head : _cache)
    head.MakeHead();
}

AbstractTextBank::~AbstractTextBank() {
  Clear();
  _surfaces.Clear();
  // Whatever is left in the lists (nothing after Clear) is only unlinked.
  for (TextureCacheLink &head : _cache)
    while (!head.IsEmptyHead())
      head.Next()->Unlink();
  Unlink();
}

void AbstractTextBank::AddToCache(Texture *texture) {
  const uint32_t size = uint32_t(texture->GetMemoryUsed());
  texture->InsertBefore(&_cache[0]);
  for (int32_t g = 0; g < Generations; ++g) {
    ++_cacheCount[g];
    _cacheMemory[g] += size;
  }
  texture->_cacheSize = size;
  texture->_cacheFrame = _currentFrame;
}

int32_t AbstractTextBank::GenerationOf(const Texture *texture) const {
  if (!texture->IsLinked())
    return -1;
  // An unsigned difference: a frame counter that wrapped still ages the texture.
  const uint32_t age = _currentFrame - texture->_cacheFrame;
  return age < 2 ? int32_t(age) : 2;
}

void AbstractTextBank::RemoveFromCache(Texture *texture) {
  const int32_t generation = GenerationOf(texture);
  if (generation < 0)
    return;
  for (int32_t g = generation; g < Generations; ++g) {
    --_cacheCount[g];
    _cacheMemory[g] -= texture->_cacheSize;
  }
  texture->_cacheSize = 0;
  texture->_cacheFrame = NotCached;
  texture->Unlink();
}

void AbstractTextBank::NewFrame() {
  _cache[2].SpliceAtEnd(&_cache[1]);
  _cache[1].SpliceAtEnd(&_cache[0]);
  _cacheCount[1] = _cacheCount[0];
  _cacheMemory[1] = _cacheMemory[0];
  _cacheCount[0] = 0;
  _cacheMemory[0] = 0;
  ++_currentFrame;
}

uint32_t AbstractTextBank::FreeOneItem() {
  for (int32_t g = Generations - 1; g >= 0; --g) {
    if (_cache[g].IsEmptyHead())
      continue;
    Texture *texture = CachedTexture(_cache[g].Next());
    const uint32_t size = texture->_cacheSize;
    RemoveFromCache(texture);
    delete texture;
    return size;
  }
  return 0;
}

Texture *AbstractTextBank::FindCached(const SharedString &name) const {
  for (const TextureCacheLink &head : _cache) {
    for (TextureCacheLink *at = head.Prev(); at != &head; at = at->Prev()) {
      Texture *texture = CachedTexture(at);
      if (texture->GetName() == name)
        return texture;
    }
  }
  return nullptr;
}

Ref<Texture> AbstractTextBank::TakeFromCache(const SharedString &name) {
  Texture *texture = FindCached(name);
  if (texture == nullptr)
    return Ref<Texture>();
  RemoveFromCache(texture);
  return Ref<Texture>(texture);
}

bool AbstractTextBank::DeleteCached(const SharedString &name) {
  Texture *texture = FindCached(name);
  if (texture == nullptr)
    return false;
  RemoveFromCache(texture);
  delete texture;
  return true;
}

void AbstractTextBank::FlushCached(QFBank *bank) {
  for (TextureCacheLink &head : _cache) {
    for (TextureCacheLink *at = head.Prev(); at != &head;) {
      Texture *texture = CachedTexture(at);
      at = at->Prev();
      if (bank == nullptr || bank->HasFile(texture->GetName().Data())) {
        RemoveFromCache(texture);
        delete texture;
      }
    }
  }
}

void AbstractTextBank::Clear() {
  for (int32_t g = Generations - 1; g >= 0; --g) {
    while (!_cache[g].IsEmptyHead()) {
      Texture *texture = CachedTexture(_cache[g].Next());
      RemoveFromCache(texture);
      delete texture;
    }
  }
}

void AbstractTextBank::SetDetailBias(float bias) {
  _effectiveDetailBias = bias;
  _memoryFactor = expf(-bias * 1.3862944f);
}

void AbstractTextBank::LoadSurfaces() {
  ParamFile &config = GlobalConfig();
  if (config.GetEntryCount() == 0)
    return;
  ParamEntryRef surfaces = config >> "CfgSurfaces";
  const int32_t count = surfaces->IsClass() ? surfaces->GetEntryCount() : 0;
  for (int32_t i = 0; i < count; ++i) {
    ParamEntryRef entry = surfaces->GetEntry(i);
    if (entry.IsNull() || !entry->IsClass())
      continue;
    char name[256];
    snprintf(name, sizeof(name), "#%s", entry->GetName().Data());
    Ref<SurfaceInfo> surface(new SurfaceInfo(name));
    ParamEntryRef pattern = entry->FindEntry("pattern");
    if (pattern.NotNull())
      surface->SetPattern(SharedString(pattern->GetValue()));
    else
      surface->SetFiles(SharedString((*entry >> "files")->GetValue()));
    _surfaces.Add(surface);
  }
  _surfaces.Realloc(_surfaces.Size());
}

SurfaceInfo *AbstractTextBank::FindSurface(const char *textureName) const {
  if (textureName == nullptr)
    textureName = "";
  for (const Ref<SurfaceInfo> &surface : _surfaces) {
    const SharedString &pattern = surface->GetPattern();
    if (pattern.GetLength() > 0 && MatchWildcard(textureName, pattern.Data()))
      return surface;
  }
  // The file name without folders and without its last extension.
  const char *slash = strrchr(textureName, '\\');
  const char *file = slash != nullptr ? slash + 1 : textureName;
  const char *dot = strrchr(file, '.');
  const size_t length = dot != nullptr ? size_t(dot - file) : strlen(file);
  // Names of any length: a long one is copied to the heap.
  char local[256];
  RefString heap;
  const char *base = local;
  if (length < sizeof(local)) {
    memcpy(local, file, length);
    local[length] = 0;
  } else {
    heap = RefString(file, int32_t(length));
    base = heap.Data();
  }
  for (const Ref<SurfaceInfo> &surface : _surfaces) {
    const SharedString &files = surface->GetFiles();
    if (files.GetLength() > 0 && MatchFilesPattern(base, files.Data()))
      return surface;
  }
  for (const Ref<SurfaceInfo> &surface : _surfaces) {
    const SharedString &files = surface->GetFiles();
    if (files.GetLength() > 0 && MatchFilesPattern("default", files.Data()))
      return surface;
  }
  return EmptySurface();
}

SurfaceInfo *AbstractTextBank::FindSurfaceByName(const char *name) {
  if (name == nullptr)
    name = "";
  for (const Ref<SurfaceInfo> &surface : _surfaces)
    if (StrICmp(surface->GetName().Data(), name) == 0)
      return surface;
  Ref<SurfaceInfo> surface(new SurfaceInfo(name));
  _surfaces.Add(surface);
  return surface;
}

Ref<Texture> LoadTextureByName(const SharedString &name) {
  AbstractTextBank *bank = EngineBank();
  if (bank == nullptr || name.GetLength() == 0)
    return Ref<Texture>();
  // Animated textures (frame numbers between two dots) come with their own part of the bank;
  // until then such a name loads as a plain texture.
  return bank->Load(name);
}

Ref<Texture> LoadTextureByName(const char *name) {
  if (name == nullptr || name[0] == 0)
    return Ref<Texture>();
  return LoadTextureByName(SharedString(name));
}

Ref<Texture> CreateTextureFromSource(ITextureSource *source) {
  AbstractTextBank *bank = EngineBank();
  if (bank == nullptr) {
    delete source;
    return Ref<Texture>();
  }
  return bank->CreateTexture(source);
}
