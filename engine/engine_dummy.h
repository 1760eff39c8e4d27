// The server's engine: a 160 x 120, 32-bit screen on which every drawing operation does
// nothing, with its texture bank of textures that exist by name only. `InitEngine` creates the
// one engine into `GEngine`; `DoneEngine` destroys it. Main thread only.
#pragma once

#include "core/containers/auto_array.h"
#include "core/containers/llink.h"
#include "engine/engine.h"
#include "engine/texture.h"
#include "engine/texture/pixel_format.h"

class TextBankDummy;

// A texture of the server: known by name, it learns its size, format and flags from its texture
// source on the first question and never holds pixels of its own. Without a source every query
// answers the defaults: size 0, format 11, black.
class TextureDummy final : public Texture {
public:
  static constexpr int32_t MaxLevels = 10;

  TextureDummy() = default;
  ~TextureDummy() override;

  // Takes the texture out of its bank's live list, then caches or deletes it as every texture.
  void OnUnused() const override;
  double GetMemoryUsed() const override { return double(sizeof(TextureDummy)); }
  int32_t RequestThread() const override { return -1; }
  void RequestDone(RequestContext *context, bool failed) override { (void)context, (void)failed; }

  int32_t AreaOfLevel(int32_t level) override;
  int32_t Width(int32_t level) override;
  int32_t Height(int32_t level) override;
  int32_t LevelCount() override { return 8; }
  Color GetPixelColor() override { return BlackColor; }
  bool HasMaxColor() override;
  int32_t GetMipmapData(void *memory, const MipmapLevelInfo &level, int32_t levelIndex) override;
  int32_t RequestMipmapData(int32_t level) override;
  Color GetColor() override;
  int32_t GetFormat() override;
  bool IsTransparent() override;
  bool IsAlpha() override;
  bool IsAlphaNonOpaque() override;
  uint32_t GetFileTime() override;
  int32_t GetClampFlags() override;
  void SetClampFlags(int32_t flags) override;
  int32_t GetTextureType() override;
  int32_t GetCategory() override;

  // Makes the source on the first call: the factory the name selects, at most 10 levels, then
  // the level records. 0 when the levels are ready, -1 without a source (a missing file is
  // tried again at the next call; a name no factory takes is remembered, so its line is
  // written once).
  int32_t EnsureSource();
  // Gives the texture its source (owned from now on) and fills the levels from it.
  void SetSource(ITextureSource *source);
  ITextureSource *GetSource() const { return _source; }
  // Levels with both sides above 1 (after EnsureSource).
  int32_t UsableLevelCount() const { return _levelCount; }
  // Level record i (0 to 9) as the source made it, destination format set.
  const MipmapLevelInfo &GetLevel(int32_t i) const { return _levels[i]; }

private:
  friend class TextBankDummy;

  void FillLevels();

  ITextureSource *_source = nullptr;
  bool _levelsReady = false;
  // The name selects no factory: asked once, remembered.
  bool _noFactory = false;
  int32_t _width = 0;
  int32_t _height = 0;
  int32_t _levelCount = 0;
  MipmapLevelInfo _levels[MaxLevels];
  // The bank whose live list holds the texture, and its slot there.
  TextBankDummy *_liveBank = nullptr;
  int32_t _liveSlot = -1;
};

// The server's texture bank: hands out `TextureDummy` objects and keeps links to those it gave
// out by name, so a name loaded twice while alive is one texture; a released one comes back from
// the cache. Beside the live list an index by name finds live textures at once.
class TextBankDummy final : public AbstractTextBank {
public:
  TextBankDummy();
  ~TextBankDummy() override;

  Ref<Texture> CreateTexture(ITextureSource *source) override;
  // The live texture of that name, else the cached one, else a new one; entered in the first
  // dead slot of the live list.
  Ref<Texture> Load(const SharedString &name) override;
  MipInfo UseMipmapLoaded(Texture *texture) override { return MipInfo{texture, 0}; }
  void ListTextures(AutoArray<LLink<Texture>> &list) override;
  // Entries of the live list, dead ones included.
  int32_t LiveCount() const { return _live.Size(); }

private:
  friend class TextureDummy;

  // Takes a texture out of the live list and the index.
  void RemoveLive(TextureDummy *texture);
  void EnterLive(TextureDummy *texture);

  // Open addressing by the address of the name's shared block; slots hold live textures.
  TextureDummy *FindIndexed(const void *key) const;
  void InsertIndex(TextureDummy *texture);
  void EraseIndex(const TextureDummy *texture);
  void GrowIndex();

  // A slot of the index: the name's block and its live texture (both null when free).
  struct IndexSlot {
    const void *key;
    TextureDummy *texture;
  };

  AutoArray<LLink<Texture>> _live;
  AutoArray<IndexSlot> _index;
  int32_t _indexed = 0;
  // Index of the first live slot that may be dead.
  int32_t _firstFree = 0;
};

// The engine registers its bank in the free-on-demand list when it is built; the bank leaves the
// list when the engine is destroyed.
class EngineDummy : public Engine {
public:
  EngineDummy();
  ~EngineDummy() override;

  // A new engine (the caller owns it).
  static EngineDummy *Create();

  int GetDeviceLevel() override { return 512; }
  void EndObjectDraw(void *context, int a, int b, int c) override {
    (void)context, (void)a, (void)b, (void)c;
  }
  void DrawBackground(int a, int b, int c, int d) override { (void)a, (void)b, (void)c, (void)d; }
  void SetLightColors(const Color *a, const Color *b) override { (void)a, (void)b; }
  RefString GetDeviceName() override { return RefString("No"); }
  void SetResolution(const void *mode) override { (void)mode; }
  void SetRefreshRate(const int *rate) override { (void)rate; }
  void SetGamma(float gamma) override { (void)gamma; }
  float GetGamma() override { return 1.0f; }
  float GetDefaultGamma() override { return 1.0f; }
  void DrawDecal() override {}
  void Draw2DExt(const Draw2DParametersExt &pars, const Rect &rect, const Rect &clip) override {
    (void)pars, (void)rect, (void)clip;
  }
  void PrepareTriangles(const MipInfo &mip, int flags) override { (void)mip, (void)flags; }
  void PrepareLines() override {}
  void DrawPoly(const Vertex2D *vertices, int count, const Rect &clip) override {
    (void)vertices, (void)count, (void)clip;
  }
  void DrawPolyMap(const Vertex2D *vertices, int count, const Rect &clip) override {
    (void)vertices, (void)count, (void)clip;
  }
  void DrawLine(const Box2D &line, PackedColor colorStart, PackedColor colorEnd,
                const Rect &clip) override {
    (void)line, (void)colorStart, (void)colorEnd, (void)clip;
  }
  void AddObjectLight(void *object, int a, int b, int c) override {
    (void)object, (void)a, (void)b, (void)c;
  }
  void BeginObjectLights(void *object, int a) override { (void)object, (void)a; }
  bool PrepareObjectLights(void *object, void *b, int c) override {
    return (void)object, (void)b, (void)c, true;
  }
  void EndObjectLights() override {}
  AbstractTextBank *TextBank() override { return &_textBank; }
  float GetWaterLevel() override { return 0.0f; }
  void GetDepthAdjustment(int index, float *added, float *factor) override;
  int GetZBias(int index) override { return (void)index, 0; }
  void EndLightSet(void *object, int a) override { (void)object, (void)a; }
  bool SkipShadows() override { return false; }
  int GetWidth() override { return 160; }
  int GetHeight() override { return 120; }
  int GetBitsPerPixel() override { return 32; }
  int GetRefreshRate() override { return 0; }
  bool UsesScreenAspect() override { return true; }

private:
  TextBankDummy _textBank;
};

// Start-up: makes the texture source factories, creates the engine into GEngine (once), gives
// it its debug font and tells the shell that an engine exists.
void InitEngine();
// Shutdown: destroys the engine, sets GEngine to null and lets go of the texture source
// factories; nothing without an engine.
void DoneEngine();
