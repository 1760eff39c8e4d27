// Textures and the engine's texture bank: every picture the simulation names is a `Texture`
// from the bank, shared by count, with its ground surface. A named texture whose last reference
// goes waits in the bank's three-generation cache until its name is loaded again or memory is
// asked back; the bank owns the ground surfaces. Main thread only (counts are atomic).
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/link_bidir.h"
#include "core/containers/llink.h"
#include "core/containers/ref_string.h"
#include "core/containers/shared_string.h"
#include "core/math/color.h"
#include "core/memory/free_on_demand.h"
#include "files/fileserver/requestable_object.h"

class AbstractTextBank;
class ITextureSource;
class QFBank;
class SurfaceInfo;
class Texture;
struct MipmapLevelInfo;

// The level of a texture the bank can give now: {texture, level}.
struct MipInfo {
  Texture *texture = nullptr;
  int32_t level = 0;
};

// The link of a texture in one of the bank's cache lists.
using TextureCacheLink = TLinkBidir<1>;

// A picture by name. The base answers as a texture without source: size 0, format 11, black.
class Texture : public RequestableObject, private TextureCacheLink {
public:
  // Not cached, no name, the empty surface.
  Texture();
  ~Texture() override;

  // Gives the texture its name and the ground surface the engine's bank finds for it (the empty
  // surface for an empty name or without an engine). Answers 0.
  int32_t Init(const SharedString &name);
  const SharedString &GetName() const { return _name; }
  SurfaceInfo *GetSurface() const { return _surface; }

  // The last reference went: a named texture goes to the cache of the engine's bank when one
  // exists; any other texture is deleted.
  void OnUnused() const override;
  // The cache charges a texture the size of its object.
  double GetMemoryUsed() const override { return double(sizeof(Texture)); }

  // RequestableObject: textures are told on whatever thread, and ignore the notice.
  int32_t RequestThread() const override { return -1; }
  void RequestDone(RequestContext *context, bool failed) override { (void)context, (void)failed; }

  // Every texture of the server counts as ready.
  virtual int32_t IsReady() { return 1; }
  // Asks for the texture as drawing at a distance with an area factor needs it: true when it
  // is ready; otherwise 0 is written to factor (when given).
  virtual bool Preload(float distance, float areaFactor, bool mip, float *factor) {
    (void)distance, (void)areaFactor, (void)mip;
    const bool ready = IsReady() != 0;
    if (!ready && factor != nullptr)
      *factor = 0;
    return ready;
  }
  // Loads the texture now; nothing in the base texture, which is always loaded.
  virtual void Load() {}
  virtual bool IsLoaded() { return true; }
  // The per-draw use request: only the flag is kept, ORed into the request byte.
  void Request(float distance, float areaFactor, uint8_t flag) {
    (void)distance, (void)areaFactor;
    _requestFlags |= flag;
  }
  uint8_t RequestFlags() const { return _requestFlags; }
  // How the texture is used (3: font pages, 2: model sections); ignored by the base.
  virtual void SetUsageHint(int32_t hint) { (void)hint; }
  virtual int32_t AreaOfLevel(int32_t level) { return Width(level) * Height(level); }
  virtual int32_t Width(int32_t level) { return (void)level, 0; }
  virtual int32_t Height(int32_t level) { return (void)level, 0; }
  virtual int32_t LevelCount() { return 0; }
  virtual Color GetPixelColor() { return BlackColor; }
  // Whether the source has a maximum colour other than white.
  virtual bool HasMaxColor() { return false; }
  // Writes the level into memory that holds `ImageSize (destination format, width, height)`
  // bytes, in the level record's destination format; the pitch follows from the width. 0 when
  // the texture has no data.
  virtual int32_t GetMipmapData(void *memory, const MipmapLevelInfo &level, int32_t levelIndex) {
    return (void)memory, (void)level, (void)levelIndex, 0;
  }
  // Whether the level's data can be had now.
  virtual int32_t RequestMipmapData(int32_t level) { return (void)level, 1; }
  // Average colour times maximum colour, channel by channel.
  virtual Color GetColor() { return BlackColor; }
  // Pixel format number; 11 means none.
  virtual int32_t GetFormat() { return 11; }
  virtual bool IsTransparent() { return false; }
  virtual bool IsAlpha() { return false; }
  virtual bool IsAlphaNonOpaque() { return false; }
  virtual uint32_t GetFileTime() { return 0; }
  virtual int32_t GetClampFlags() { return 0; }
  virtual void SetClampFlags(int32_t flags) { (void)flags; }
  virtual int32_t GetTextureType() { return 0; }
  virtual int32_t GetCategory() { return 7; }

private:
  friend class AbstractTextBank;

  // Memory charged to the cache while cached, else 0.
  uint32_t _cacheSize = 0;
  // Bank frame at which the texture entered the cache; NotCached when it is not cached.
  uint32_t _cacheFrame;
  SurfaceInfo *_surface;
  SharedString _name;
  uint8_t _requestFlags = 0;
};

// The engine's texture bank: textures by name, the cache of released textures (a free-on-demand
// cache, "TexCache") and the ground surfaces.
class AbstractTextBank : public MemoryFreeOnDemandHelper {
public:
  // Cache empty; frame from the free-on-demand frame counter. Not registered: the engine that
  // owns the bank registers it.
  AbstractTextBank();
  AbstractTextBank(const AbstractTextBank &) = delete;
  AbstractTextBank &operator=(const AbstractTextBank &) = delete;
  // Deletes the cached textures, releases the surfaces and leaves the free-on-demand list.
  ~AbstractTextBank() override;

  // ---- Free on demand ----------------------------------------------------------------------
  uint32_t ReleaseOne() override { return FreeOneItem(); }
  float Weight() const override { return 0.005f; }
  RefString Label() const override { return RefString("TexCache"); }
  // Cache memory of generations 0 to 2.
  uint32_t BytesHeld() const override { return _cacheMemory[2]; }
  // Cache memory of generations 0 and 1.
  uint32_t BytesRecentlyUsed() const override { return _cacheMemory[1]; }
  void OnFrame() override { NewFrame(); }

  // Deletes the longest cached texture of the oldest generation; its cache size, 0 when the
  // cache is empty.
  virtual uint32_t FreeOneItem();
  // Ages the cache by one frame.
  virtual void NewFrame();

  // ---- Textures ------------------------------------------------------------------------------
  // A new texture that owns the source (not listed by name); null when it cannot be made.
  virtual Ref<Texture> CreateTexture(ITextureSource *source) = 0;
  // Called with a texture just loaded by name; empty.
  virtual void PreloadTexture(Texture *texture) { (void)texture; }
  // The texture of that name (names compare by identity of the shared string), or null.
  virtual Ref<Texture> Load(const SharedString &name) = 0;
  // {texture, the level that can be used now} for a request of `level`.
  virtual MipInfo UseMipmap(Texture *texture, int32_t level, int32_t topLevel, int32_t priority) {
    return (void)topLevel, (void)priority, MipInfo{texture, level};
  }
  // The best level already in memory.
  virtual MipInfo UseMipmapLoaded(Texture *texture) { return MipInfo{texture, 0}; }
  // After a world or a saved game was loaded; empty.
  virtual void Compact() {}
  // Notification of world loads and frames; empty.
  virtual void Notify(bool a, bool b) { (void)a, (void)b; }
  // Fills the array with links to the textures the bank holds by name.
  virtual void ListTextures(AutoArray<LLink<Texture>> &list) { list.Clear(); }
  // A packed file bank is about to close.
  virtual void ReleaseBank(QFBank *bank) { (void)bank; }
  // Whether loads are pending; false.
  virtual bool PendingQuery() { return false; }

  // ---- Cache ---------------------------------------------------------------------------------
  // Puts a texture without references into generation 0; the cache owns it from now on.
  void AddToCache(Texture *texture);
  // The most recently cached texture of that name (generation 0 first), out of the cache with a
  // reference; null when none.
  Ref<Texture> TakeFromCache(const SharedString &name);
  // Deletes the cached texture of that name; whether there was one.
  bool DeleteCached(const SharedString &name);
  // Deletes every cached texture, or only those whose file the given bank holds.
  void FlushCached(QFBank *bank);
  // Deletes every cached texture.
  void Clear();
  // Textures cached in generations 0 to g (g 0 to 2), and their memory.
  int32_t CachedCount(int32_t generation) const { return _cacheCount[generation]; }
  uint32_t CachedMemory(int32_t generation) const { return _cacheMemory[generation]; }
  // The generation of a cached texture; -1 when it is not cached.
  int32_t GenerationOf(const Texture *texture) const;
  uint32_t GetCurrentFrame() const { return _currentFrame; }

  // ---- Detail bias and scale factor ----------------------------------------------------------
  // Effective bias = b; memory factor = 4 to the power of -b.
  void SetDetailBias(float bias);
  float GetDetailBias() const { return _detailBias; }
  float GetEffectiveDetailBias() const { return _effectiveDetailBias; }
  float GetMemoryFactor() const { return _memoryFactor; }
  // The memory scale factor of the bank and the base factor it started from.
  void SetScaleFactor(float factor) { _scaleFactor = factor; }
  float GetScaleFactor() const { return _scaleFactor; }
  float GetBaseScaleFactor() const { return _baseScaleFactor; }

  // ---- Ground surfaces -----------------------------------------------------------------------
  // Appends a surface for every class of "CfgSurfaces" (nothing while the game configuration is
  // empty); the list is not cleared first.
  virtual void LoadSurfaces();
  // The surface of a texture: by pattern on the whole name, then by files value on the file's
  // base name, then the surface whose files value matches "default", else the empty surface.
  SurfaceInfo *FindSurface(const char *textureName) const;
  // The surface of that name (without regard to case), else a new one loaded from the name and
  // appended.
  SurfaceInfo *FindSurfaceByName(const char *name);
  int32_t SurfaceCount() const { return _surfaces.Size(); }
  SurfaceInfo *GetSurface(int32_t i) const { return _surfaces[i]; }

private:
  // Takes a cached texture out of its list and its generation's sums.
  void RemoveFromCache(Texture *texture);
  // The texture of the cache link.
  static Texture *CachedTexture(TextureCacheLink *link) { return static_cast<Texture *>(link); }
  // The cached texture of that name, generation 0 first, newest first; null when none.
  Texture *FindCached(const SharedString &name) const;

  AutoArray<Ref<SurfaceInfo>> _surfaces;
  TextureCacheLink _cache[3];
  int32_t _cacheCount[3] = {};
  uint32_t _cacheMemory[3] = {};
  uint32_t _currentFrame;
  float _effectiveDetailBias = 0;
  float _detailBias = 0;
  float _memoryFactor = 1.0f;
  float _scaleFactor = 1.0f;
  float _baseScaleFactor = 1.0f;
};

// The texture of the name through the engine's bank; null for a null or empty name or without an
// engine. Animated textures are not built yet (a later part of the bank): every name goes to the
// bank's `Load`.
Ref<Texture> LoadTextureByName(const SharedString &name);
Ref<Texture> LoadTextureByName(const char *name);
// An unnamed texture over the source (the engine's bank `CreateTexture`); null without an engine
// (the source is then deleted).
Ref<Texture> CreateTextureFromSource(ITextureSource *source);
