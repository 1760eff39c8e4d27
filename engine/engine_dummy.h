// The server's engine: a 160 x 120, 32-bit screen on which every drawing operation does
// nothing, with its texture bank of textures that exist by name only. `InitEngine` creates the
// one engine into `GEngine`; `DoneEngine` destroys it. Main thread only.
#pragma once

#include "core/containers/auto_array.h"
#include "core/containers/llink.h"
#include "engine/engine.h"
#include "engine/texture.h"

// A texture of the server: known by name, no pixel data. Without a texture source (none exists
// on the server yet) every query answers the defaults: size 0, format 11, black.
class TextureDummy final : public Texture {
public:
  TextureDummy() = default;
  ~TextureDummy() override;

  int32_t LevelCount() override { return 8; }
};

// The server's texture bank: hands out `TextureDummy` objects and keeps links to those it gave
// out by name, so a name loaded twice while alive is one texture.
class TextBankDummy final : public AbstractTextBank {
public:
  TextBankDummy() = default;
  ~TextBankDummy() override;

  // The live texture of that name, else a new one (entered in the first dead slot of the list).
  Ref<Texture> Load(const char *name) override;
  // A new texture not entered in the live list.
  Ref<Texture> CreateTexture();
  void ListTextures(AutoArray<LLink<Texture>> &list) override;
  int32_t LiveCount() const { return _live.Size(); }

private:
  AutoArray<LLink<Texture>> _live;
};

class EngineDummy : public Engine {
public:
  EngineDummy();
  ~EngineDummy() override;

  // A new engine (the caller owns it).
  static EngineDummy *Create();

  int GetDeviceLevel() override { return 0; }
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
