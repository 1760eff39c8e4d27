// The abstract graphics engine: screen metrics, frame timing, vision mode, the UI area and its
// conversions, the engine configuration, diagnostic text lines and every operation a drawing
// engine would carry out. The one engine lives in `GEngine` from start-up to shutdown; the
// server's engine draws nothing. Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "core/math/color.h"
#include "engine/font/font.h"
#include "engine/texture.h"

class AbstractTextBank;
class AnimationContext;
class EngineVertexBuffer;
class Matrix4P;
class EngineSceneProperties;
class Matrix3;
class ParamClass;
class Shape;
class TexMaterial;
class Vector3;

// Packed colour: alpha in bits 24-31, red 16-23, green 8-15, blue 0-7.
using PackedColor = uint32_t;

// Round to nearest, ties to even (the engine's one rounding of floats to integers).
int32_t EngineRound(float value);
// A colour packed channel by channel: x 255, rounded, clamped to 0..255.
PackedColor PackColor(const Color &color);

// A rectangle: top left corner and size.
struct Rect {
  float x = 0, y = 0, w = 0, h = 0;
};

// Two corners, or a line from (x0, y0) to (x1, y1).
struct Box2D {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

// One textured 2D rectangle: corner colours, flags, texture level and texture rectangle.
struct Draw2DParameters {
  PackedColor colorTL = 0, colorTR = 0, colorBL = 0, colorBR = 0;
  int32_t flags = 0;
  MipInfo mip;
  float uTL = 0, vTL = 0, uBR = 0, vBR = 0;

  // Flags 0x8C108 and the texture rectangle (0, 0)-(1, 1); colours and texture untouched.
  void Init();
  void SetColor(PackedColor color) { colorTL = colorTR = colorBL = colorBR = color; }
};

// The same with the (u, v) of each corner: top left, top right, bottom left, bottom right.
struct Draw2DParametersExt {
  PackedColor colorTL = 0, colorTR = 0, colorBL = 0, colorBR = 0;
  int32_t flags = 0;
  MipInfo mip;
  float uTL = 0, vTL = 0, uTR = 0, vTR = 0, uBL = 0, vBL = 0, uBR = 0, vBR = 0;

  // Flags 0x8C108 and the corners (0, 0), (1, 0), (0, 1), (1, 1).
  void Init();
};

// An untextured rectangle: four corner colours and flags.
struct Draw2DNoTextureParameters {
  PackedColor colorTL = 0, colorTR = 0, colorBL = 0, colorBR = 0;
  int32_t flags = 0;
};

// A vertex of the generic 2D polygon operations (helpers use z 0.5, rhw 1).
struct Vertex2D {
  float x = 0, y = 0, z = 0.5f, rhw = 1.0f, u = 0, v = 0;
  PackedColor color = 0;
};

// One line of a line list with the colours at its two ends.
struct Line2DEntry {
  Box2D line;
  PackedColor colorStart = 0, colorEnd = 0;
};

// One diagnostic text line: shown until its expiry (milliseconds of GlobalTickCount).
struct DiagTextLine {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  int32_t id = 0;
  int32_t category = 0;
  int32_t expiry = 0;
  RefString text;
};

// The clip rectangles of the 2D drawing.
extern const Rect NoClipRect;
extern const Rect FullScreenClipRect;
extern const Rect TextNoClipRect;

// In-game UI scale of the engine configuration; 0 until a configuration is loaded.
extern float IGUIScale;

// {width, height, bits per pixel}.
struct ScreenMode {
  int32_t width = 0, height = 0, bitsPerPixel = 0;
};

class Engine {
public:
  static constexpr int FrameHistory = 64;

  Engine();
  Engine(const Engine &) = delete;
  Engine &operator=(const Engine &) = delete;
  virtual ~Engine();

  // ---- Frame timing -------------------------------------------------------------------------
  // Mean of the newest n durations (n capped at 64); 0 for n <= 0.
  float AvgFrameDuration(int n) const;
  // Largest of the newest n durations (n capped at 64); 0 for n <= 0.
  uint32_t MaxFrameDuration(int n) const;
  // All durations and the last frame duration become 70 ms.
  void InitFrameDurations();
  uint32_t FrameDuration(int index) const { return _frameDurations[index]; }

  virtual void TextureBankNotify(bool a, bool b);
  virtual void OnWorldReset() {}
  virtual float GetFixedFrameTime() { return 0.0f; }
  virtual float GetMaxFrameTime() { return MaxFrameDuration(8) * 0.001f; }
  virtual float GetAvgFrameRefreshes() { return AvgFrameDuration(8) * GetRefreshRate() * 0.001f; }
  virtual int GetMaxFrameRefreshes();
  virtual float GetFrameTimeHint() { return -1.0f; }
  virtual void OnTimeSkip() {}
  virtual bool IsRefreshLocked() { return false; }
  virtual void OnStepReset() {}
  virtual float GetFrameTimeMs();
  virtual int GetPresentIntervals() { return 1; }
  virtual int GetQueuedFrames() { return 0; }
  virtual int GetElapsedIntervals() { return 0; }
  // Fills the durations with ms; the last frame time becomes now.
  virtual void ResetFrameDurations(int ms);

  // ---- Capabilities, objects and landscape --------------------------------------------------
  virtual bool IsWBufferEnabled() { return false; }
  virtual bool GetObjectDrawOption() { return false; }
  virtual void ApplyDrawStage(int stage) { (void)stage; }
  virtual void SetDrawPassState(int pass, bool on) { (void)pass, (void)on; }
  virtual void SetInstanceInfo(void *context, const Color *color, float shadow, bool flag) {
    (void)context, (void)color, (void)shadow, (void)flag;
  }
  virtual const Color *GetInstanceColor(int index) { return (void)index, &WhiteColor; }
  virtual float GetInstanceShadow(int index) { return (void)index, 1.0f; }
  virtual void AfterPreload() {}
  // The debug font from "CfgInGameUI" >> "DebugFont", then the bank's ground surfaces.
  virtual void InitDebugFont();
  virtual void SetLandscapeDrawMode(int mode) { (void)mode; }
  virtual int GetDeviceLevel() = 0;
  virtual void EndObjectDraw(void *context, int a, int b, int c) = 0;
  virtual float GetLandscapeDrawParameter() { return 0.0015f; }
  virtual bool IsLandscapeOverride() { return false; }
  virtual bool GetLandscapeRange(int index, float *from, float *to) {
    return (void)index, (void)from, (void)to, false;
  }
  // False for the vertex shaders 7, 8, 10, 21 and 30.
  virtual bool IsVertexShaderInstanceable(const int *id);
  virtual int GetInstancingThreshold() { return 7; }
  virtual void DrawLandscapePart() {}
  virtual void DrawLandscapeGrid() {}
  virtual void DrawLandscapeLevel() {}
  virtual int IsAbleToDraw(bool flag) { return (void)flag, 1; }
  virtual void SetScreenTint(const Color *color) { (void)color; }
  virtual void FinishScene() {}
  virtual void ApplyScreenEffects(float amount, int *flags) { (void)amount, (void)flags; }
  virtual void PrepareUIOnly() {}
  virtual void AfterLandscape() {}
  virtual void SetSceneRanges(int a, int b, int c, int d) { (void)a, (void)b, (void)c, (void)d; }
  virtual void DrawBackground(int a, int b, int c, int d) = 0;

  // ---- Frame protocol -----------------------------------------------------------------------
  // Effective light colour = brightness x vision multiplier x vision colour, alpha 1.
  virtual void UpdateAccommodation();
  virtual void InitDraw(bool clear, Color clearColor);
  virtual void FinishDraw(int a, bool b, RefString *message);
  virtual void InitNoDraw() {}
  // Measures the frame since the last one and shifts the histories.
  virtual void NextFrame(bool flag);
  virtual void BeginFrameWork() {}
  virtual void EndFrameWork() {}
  virtual bool IsFrameReady() { return false; }
  virtual void SkipFrame() {}
  virtual float GetTimeToWait() { return 0.0f; }
  virtual void OnFrameDone(bool drawn) { (void)drawn; }
  virtual bool IsDrawingPossible() { return true; }
  // Whether a frame is open; a progress that finds none owns the frames it draws.
  virtual bool HasOpenFrame() { return true; }

  // ---- Display modes and video options ------------------------------------------------------
  virtual void SetLightColors(const Color *a, const Color *b) = 0;
  virtual RefString GetDeviceName() = 0;
  virtual void OnVideoOptionsOpened() {}
  virtual void SetResolution(const void *mode) = 0;
  virtual void SetRefreshRate(const int *rate) = 0;
  virtual void SetGamma(float gamma) = 0;
  virtual float GetGamma() = 0;
  virtual float GetDefaultGamma() = 0;
  virtual int GetDefaultTextureMemory() { return 512; }
  virtual int GetTextureMemory() { return 512; }
  virtual void ApplyQualityPreset(int preset) { (void)preset; }
  // The ten keys of the engine configuration, in their order.
  virtual void SaveConfig(ParamClass *cls);
  // Reads from `cls` only.
  virtual void LoadConfig(ParamClass *cls, ParamClass *fallback);
  // Derives field of view and UI area from the screen; false when `cls` holds both fov keys.
  virtual bool InitFieldOfView(ParamClass *cls);
  virtual ScreenMode GetScreenMode();
  virtual float GetFieldOfViewScale(float *x, float *y);
  virtual void ListResolutions(void *list) { (void)list; }
  virtual float GetBrightness() { return brightness; }
  virtual float GetDefaultBrightness() { return 1.0f; }
  virtual float GetScreenTintLevel() { return 0.5f; }

  // ---- Scene passes, lights, shadows and instances ------------------------------------------
  virtual void FlushQueues() {}
  virtual bool IsShadowingEnabled() { return false; }
  virtual bool IsCameraEffectActive() { return false; }
  virtual void SetCameraEffect(int effect) { (void)effect; }
  virtual void SetObjectDepth(void *object, float depth) { (void)object, (void)depth; }
  virtual void BeginShadowPass() {}
  virtual void EndShadowPass() {}
  virtual void BeginInstance() {}
  virtual int GetMaterialDrawFlags(const TexMaterial *material) { return (void)material, 0; }
  // Opens the sections of a shape drawn from its buffer (override: the object's section data,
  // or null; sections [first, end)): true when the sections are to be drawn.
  virtual bool BeginMesh(void *context, const AnimationContext *override, Shape *shape,
                         int32_t first, int32_t end, uint32_t drawFlags, const void *instances,
                         int32_t bias) {
    (void)context, (void) override, (void)shape, (void)first, (void)end, (void)drawFlags,
        (void)instances, (void)bias;
    return false;
  }
  virtual void EndMesh(void *context, Shape *shape) { (void)context, (void)shape; }
  virtual bool HasExtraQuality() { return false; }
  virtual void SetShadowDetail(int detail) { (void)detail; }
  virtual bool IsShadowBufferEnabled() { return false; }
  virtual void DrawSections() {}
  virtual void DrawShadowBuffer() {}
  virtual void DrawShadowFallback() {}
  virtual void SetSceneQuality() {}
  virtual void AddBlur(float amount, float b, int c) { (void)amount, (void)b, (void)c; }
  virtual void SetDepthRange(float from, float to) { (void)from, (void)to; }
  virtual void OnCameraCut() {}
  virtual void SetThermalMode(int mode) { (void)mode; }
  virtual int GetThermalMode() { return -1; }
  // The texture that converts colours for the thermal image ("textureTIConversion").
  virtual void SetThermalConversionTexture(Texture *texture) { (void)texture; }
  // A screen sprite centred at pixel (x, y) at screen depth z, of half sizes (sizeX, sizeY) in
  // pixels, with the texture level, material, colour and draw flags; batched until
  // `FlushFrameState`.
  virtual void DrawSprite(const MipInfo &mip, TexMaterial *material, float x, float y, float z,
                          float sizeX, float sizeY, PackedColor color, uint32_t flags) {
    (void)mip, (void)material, (void)x, (void)y, (void)z, (void)sizeX, (void)sizeY, (void)color,
        (void)flags;
  }
  // The visibility query over a screen rectangle (pixels: centre x, y and half sizes).
  virtual void VisibleRectangle(int32_t x, int32_t y, int32_t halfWidth, int32_t halfHeight) {
    (void)x, (void)y, (void)halfWidth, (void)halfHeight;
  }
  // Closes the pending batch of screen sprites and refreshes the per-frame drawing state.
  virtual void FlushFrameState() {}
  virtual void DrawDecal() = 0;

  // ---- 2D drawing (screen pixels unless named otherwise) ------------------------------------
  virtual void Draw2DExt(const Draw2DParametersExt &pars, const Rect &rect, const Rect &clip) = 0;
  virtual void Draw2D(const Draw2DParameters &pars, const Rect &rect, const Rect &clip);
  virtual void Draw2DNoTexture(const Draw2DNoTextureParameters &pars, const Rect &rect,
                               const Rect &clip);
  // Rectangles in UI units.
  virtual void Draw2DUI(const Draw2DParameters &pars, const Rect &rect, const Rect &clip);
  virtual void Draw2DExtUI(const Draw2DParametersExt &pars, const Rect &rect, const Rect &clip);
  virtual void Draw2DNoTextureUI(const Draw2DNoTextureParameters &pars, const Rect &rect,
                                 const Rect &clip);
  virtual void FillScreen(PackedColor color);
  // Nothing when round(alpha x 255) is not above 0; else alpha byte min(that, 255).
  virtual void FillScreenAlpha(PackedColor color, float alpha);
  virtual void PrepareTriangles(const MipInfo &mip, int flags) = 0;
  virtual void PrepareLines() = 0;
  virtual void DrawPoly(const Vertex2D *vertices, int count, const Rect &clip) = 0;
  virtual void DrawPolyMap(const Vertex2D *vertices, int count, const Rect &clip) = 0;
  virtual void DrawPolyTextured(const MipInfo &mip, const Vertex2D *vertices, int count,
                                const Rect &clip, int flags);
  virtual void DrawPolyMapTextured(const MipInfo &mip, const Vertex2D *vertices, int count,
                                   const Rect &clip, int flags);
  virtual void DrawLine(const Box2D &line, PackedColor colorStart, PackedColor colorEnd,
                        const Rect &clip) = 0;
  virtual void DrawLines(const Line2DEntry *lines, int count, const Rect &clip);
  // Lines and clip in UI-area pixels.
  virtual void DrawLinesArea(const Line2DEntry *lines, int count, const Rect &clip);
  virtual void DrawLineUI(const Box2D &line, PackedColor colorStart, PackedColor colorEnd,
                          const Rect &clip);
  virtual void DrawLinePixelArea(const Box2D &line, PackedColor colorStart, PackedColor colorEnd,
                                 const Rect &clip);
  virtual void DrawLinePrepared(const Box2D &line, PackedColor colorStart, PackedColor colorEnd,
                                const Rect &clip);
  virtual void DrawLineUIPrepared(const Box2D &line, PackedColor colorStart, PackedColor colorEnd,
                                  const Rect &clip);
  virtual void DrawLinePixelAreaPrepared(const Box2D &line, PackedColor colorStart,
                                         PackedColor colorEnd, const Rect &clip);

  // ---- Resources, water and special passes --------------------------------------------------
  virtual void AddObjectLight(void *object, int a, int b, int c) = 0;
  virtual void BeginObjectLights(void *object, int a) = 0;
  virtual bool PrepareObjectLights(void *object, void *b, int c) = 0;
  virtual void EndObjectLights() = 0;
  virtual void *GetLightSet(int index) { return (void)index, nullptr; }
  virtual void ReleaseLightSet(int index) { (void)index; }
  // Every engine has a bank.
  virtual AbstractTextBank *TextBank() = 0;
  virtual void DrawCachedGeometry() {}
  virtual void OnLandscapeUnload() {}
  virtual void ReleaseResource() {}
  virtual float GetWaterLevel() = 0;
  virtual void GetDepthAdjustment(int index, float *added, float *factor) = 0;
  virtual int GetZBias(int index) = 0;
  virtual void EndLightSet(void *object, int a) = 0;
  virtual void SetWaterParameters() {}
  // Whether the engine draws animated water (the sea then waves); false in the base and the
  // server's engine, whose sea stands at rest.
  virtual bool AnimatesWater() { return false; }
  // The weather's rain density each step (0 .. 1); nothing in the base and the server's engine.
  virtual void SetRainDensity(float density) { (void)density; }
  // Whether the sea level leaves out the slow waves; false in the base and the server's engine.
  virtual bool NoSeaWaves() { return false; }
  // The scale and offset of the water texture coordinates for the water grid size (land squares
  // per water cell); false (outputs untouched) when the engine gives none, as the base does.
  virtual bool WaterCoordScale(int32_t gridSize, float &scale, float &offset) {
    return (void)gridSize, (void)scale, (void)offset, false;
  }
  virtual void OnMissionStart() {}
  virtual void SetSkyTexture(Texture *texture) { (void)texture; }
  virtual void ReleaseHandle(int handle) { (void)handle; }
  virtual void PauseHandle(int handle, bool pause) { (void)handle, (void)pause; }
  virtual bool UpdateHandle(int handle, const float *values) {
    return (void)handle, (void)values, false;
  }
  virtual void SetHandleMode(int handle, int mode) { (void)handle, (void)mode; }
  virtual void StartHandle(int kind, const float *values, int count) {
    (void)kind, (void)values, (void)count;
  }
  virtual bool SkipShadows() = 0;

  // ---- Screen metrics -----------------------------------------------------------------------
  virtual int GetWidth() = 0;
  virtual int GetHeight() = 0;
  virtual int Get2DWidth() { return GetWidth(); }
  virtual int Get2DHeight() { return GetHeight(); }
  virtual int GetBitsPerPixel() = 0;
  virtual int GetRefreshRate() = 0;
  virtual bool UsesScreenAspect() = 0;
  virtual int GetClipLeft() { return 0; }
  virtual int GetClipRight() { return GetWidth(); }
  virtual int GetClipTop() { return 0; }
  virtual int GetClipBottom() { return GetHeight(); }

  // ---- Text and miscellany ------------------------------------------------------------------
  virtual void DrawInstruments(void *object) { (void)object; }
  virtual void DrawText3D() {}
  virtual void EndQuery(void *query) { (void)query; }
  virtual bool HasBackground() { return true; }
  virtual bool BeginQuery(void *query, int kind) { return (void)query, (void)kind, true; }
  virtual bool IsUIScaled() { return false; }
  virtual bool IsPaused() { return false; }
  virtual void BeforeSaveGame() {}
  virtual void AfterSaveGame() {}
  virtual void BeginJobRecording(int threads, int jobs) { (void)threads, (void)jobs; }
  virtual void EndJobRecording() {}
  virtual void *BeginJobContext(int a, int b, int c) { return (void)a, (void)b, (void)c, nullptr; }
  virtual void EndJobContext(void *context, int a, void *b) { (void)context, (void)a, (void)b; }
  virtual bool IsLoadingPaused() { return false; }
  // Whether model levels and their geometry stay in memory for good (no lock counting, no
  // release lists); false on the server.
  virtual bool ShapesAlwaysResident() { return false; }
  // Whether shapes are drawn from engine vertex buffers (false in the base and dummy engines),
  // and whether buffers can be made at all (true).
  virtual bool CanDrawShapesFromBuffers() { return false; }
  virtual bool CanMakeVertexBuffers() { return true; }
  // A vertex buffer of the shape's vertices (kind 1, 3, 5, 6 or 7); none in the base engine.
  virtual Ref<EngineVertexBuffer> CreateVertexBuffer(Shape *shape, int32_t kind, uint8_t dynamic);
  // The shape's buffer is in use this frame.
  virtual void TouchVertexBuffer(Shape *shape) { (void)shape; }
  // Takes back the buffer a level drops.
  virtual void DropVertexBuffer(EngineVertexBuffer *buffer) { (void)buffer; }
  // Opens the drawing of one shape with its transform, fog, draw flags, instances and pass.
  virtual void BeginShape(void *context, const Matrix4P &transform, const void *fog,
                          uint32_t drawFlags, const void *instances, const void *pass) {
    (void)context, (void)transform, (void)fog, (void)drawFlags, (void)instances, (void)pass;
  }
  // Draws sections [first, end) of the shape opened by BeginMesh.
  virtual void DrawSection(void *context, Shape *shape, int32_t first, int32_t end, int32_t bias,
                           const void *pass) {
    (void)context, (void)shape, (void)first, (void)end, (void)bias, (void)pass;
  }
  // The most hit marks kept per object; below 1 none are kept (the server keeps none).
  virtual int32_t GetMaxHitMarks() { return 0; }
  virtual bool BeginQueryPass(void *query, int kind) { return (void)query, (void)kind, false; }
  virtual void DrawPoly2D() {}

  // ---- Non-virtual services -----------------------------------------------------------------
  // Night vision first, then thermal (Algorithms of the vision mode).
  void SetVisionMode(bool thermal, bool nightVision, float multiplier, bool flag);
  bool GetNightVision() const { return _nightVision; }
  bool GetThermalVision() const { return _thermalVision; }
  void StoreLightColors(const Color *a, const Color *b);
  void SetSceneProperties(EngineSceneProperties *properties) { _sceneProperties = properties; }
  EngineSceneProperties *GetSceneProperties() const { return _sceneProperties; }
  // The bank's detail bias x 1.3 back into the bank.
  void ScaleTextureBias();
  AutoArray<Ref<Font>> &GetFontCache() { return _fontCache; }
  // The family of that name from the font cache (the first whose name equals the lower-cased
  // name; the language is not compared and a found family keeps its own), else loaded from
  // "CfgFontFamilies", given the id's language and cached. Never null: a name of 256 characters
  // or more gives the report line "Font name too long: %.255s" and an empty family, not cached.
  Ref<Font> LoadFont(const FontID &id, float size = 0);
  // Every cached font drops its sizes, then the cache is released.
  void ClearFonts();
  // Whether the reference size (closest to 48 pixels) has its page textures in memory; false
  // for a font without sizes.
  bool PreloadFont(Font *font);

  // The pixel size for text of attr.size (a fraction of the UI area's height) on this screen:
  // used as it is (`exact`, scales 1) when near enough on a screen of aspect 0.93 to 1.07, else
  // the closest size scaled by sY and sX. Null for a font without sizes. The text is not read.
  FontWithSize *SelectFontSize(const TextDrawAttr &attr, const char *text, bool *exact, float *sY,
                               float *sX);
  // Width of the UTF-8 text as a fraction of the UI area's width; 0 without a font or sizes.
  float GetTextWidth(const TextDrawAttr &attr, const char *text);
  // The same with colour 0xFF000000, no fixed width and no shadow.
  float GetTextWidth(float size, Font *font, const char *text);
  // The same over the formatted text (at most 2047 bytes).
  float GetTextWidthF(float size, Font *font, const char *format, ...)
      __attribute__((format(printf, 4, 5)));

  // One line of UTF-8 text from the top-left pixel position (x, y), glyph by glyph through
  // `Draw2D`, clipped to the pixel rectangle. Nothing for an empty text or a font without sizes.
  void DrawTextPixels(float x, float y, const Rect &clip, const TextDrawAttr &attr,
                      const char *text);
  // The same with position and clip rectangle in UI units.
  void DrawText(float x, float y, const Rect &clip, const TextDrawAttr &attr, const char *text);
  // `DrawText` clipped to (-1000, -1000, 2000, 2000) in UI units.
  void DrawTextNoClip(float x, float y, const TextDrawAttr &attr, const char *text);
  void DrawTextNoClip(float x, float y, float size, Font *font, PackedColor color, int shadow,
                      const char *text);
  // `DrawTextPixels` clipped to (0, 0, 1000000, 1000000).
  void DrawTextPixelsNoClip(float x, float y, const TextDrawAttr &attr, const char *text);
  // The forms that format first (into 2048 bytes, at most 2047 used). Callers that print data
  // pass it through "%s".
  void DrawTextF(float x, float y, const Rect &clip, const TextDrawAttr &attr, const char *format,
                 ...) __attribute__((format(printf, 6, 7)));
  void DrawTextF(float x, float y, float size, const Rect &clip, Font *font, PackedColor color,
                 int shadow, const char *format, ...) __attribute__((format(printf, 9, 10)));
  void DrawTextNoClipF(float x, float y, const TextDrawAttr &attr, const char *format, ...)
      __attribute__((format(printf, 5, 6)));
  void DrawTextNoClipF(float x, float y, float size, Font *font, PackedColor color, int shadow,
                       const char *format, ...) __attribute__((format(printf, 8, 9)));
  void DrawTextPixelsNoClipF(float x, float y, const TextDrawAttr &attr, const char *format, ...)
      __attribute__((format(printf, 5, 6)));
  void DrawTextPixelsNoClipF(float x, float y, float size, Font *font, PackedColor color,
                             int shadow, const char *format, ...)
      __attribute__((format(printf, 8, 9)));
  // The older forms with a separate height and width: they draw nothing and write the debug
  // line "Obsolete, sizeH and sizeW calculation missing".
  void DrawTextSized(float x, float y, float sizeH, float sizeW, const Rect &clip,
                     const TextDrawAttr &attr, const char *text);
  void DrawTextSized(float x, float y, float sizeH, float sizeW, const TextDrawAttr &attr,
                     const char *text);
  void DrawTextSizedF(float x, float y, float sizeH, float sizeW, const Rect &clip,
                      const TextDrawAttr &attr, const char *format, ...)
      __attribute__((format(printf, 8, 9)));
  void DrawTextSizedF(float x, float y, float sizeH, float sizeW, const TextDrawAttr &attr,
                      const char *format, ...) __attribute__((format(printf, 7, 8)));

  // Posts a diagnostic line (id < 0 takes the next free id); the line with this id and
  // category is replaced. Lines already expired are dropped first. Answers the id used.
  int32_t SetDiagText(int32_t id, int32_t category, int32_t durationMs, const char *text);
  const AutoArray<DiagTextLine> &GetDiagTextLines() const { return _diagTextLines; }

  // UI area metrics in screen pixels of the 2D area.
  int UIAreaWidth();
  int UIAreaHeight();
  int UIAreaLeft();
  int UIAreaTop();
  // Conversions between screen pixels, UI-area pixels and UI units. Into UI units an area of
  // zero width or height gives 0.
  void AreaToPixelPoint(float &outX, float &outY, float x, float y);
  void UIToPixelPos(float &outX, float &outY, float x, float y);
  void PixelToAreaPoint(float &outX, float &outY, float x, float y);
  void PixelToUIPos(float &outX, float &outY, float x, float y);
  void UIToPixelPoint(Rect &out, const Rect &rect);
  void UIToPixelRect(Rect &out, const Rect &rect);
  void PixelToAreaRect(Rect &out, const Rect &rect);
  void PixelToUIRect(Rect &out, const Rect &rect);
  void AreaToPixelBox(Box2D &out, const Box2D &box);
  void UIToPixelBox(Box2D &out, const Box2D &box);
  void PixelToAreaBox(Box2D &out, const Box2D &box);
  void PixelToUIBox(Box2D &out, const Box2D &box);
  // round(v) + 0.5: pixel centres.
  static float SnapToPixel(float value);
  static void SnapPointToPixel(float &x, float &y);
  static void SnapPointToPixel(Rect &rect);
  static void SnapYToPixel(float &y);
  static void SnapValueToPixel(float &value);

  // ---- Public fields ------------------------------------------------------------------------
  Color lightColorA = WhiteColor;
  Color lightColorB = WhiteColor;
  Color effectiveLightColor = WhiteColor;
  float brightness = 1.0f;
  Color colorD = WhiteColor;
  Color colorE = WhiteColor;
  float factorE = 1.0f;
  float fovLeft = 1.0f;
  float fovTop = 0.75f;
  float uiTopLeftX = 0.075f, uiTopLeftY = 0.075f;
  float uiBottomRightX = 0.925f, uiBottomRightY = 0.925f;
  bool tripleHead = false;
  Ref<Font> debugFontCopy;
  uint32_t lastFrameDuration = 70;
  uint32_t startTime = 0;
  bool thermalView = false;
  int32_t diagnosticsLevel = 0;

protected:
  // Where the base 2D operations get the texture level for no texture.
  MipInfo NoTextureMip(int level);

private:
  // What measuring and drawing share: the size, its scales and the advances of blanks and gaps.
  struct TextLayout;
  bool PrepareText(const TextDrawAttr &attr, const char *text, TextLayout &layout);

private:
  int32_t _handle = -1;
  int32_t _nextDiagTextId = 0;
  Color _visionColor = WhiteColor;
  float _visionMultiplier = 1.0f;
  bool _visionFlag = false;
  bool _thermalVision = false;
  bool _nightVision = false;
  Ref<Font> _debugFont;
  PackedColor _defaultTextColor = 0xFF000000;
  float _debugLineHeight = 0.021f;
  AutoArray<DiagTextLine> _diagTextLines;
  EngineSceneProperties *_sceneProperties;
  AutoArray<Ref<Font>> _fontCache;
  float _debugFontSize = 0.021f;
  uint32_t _lastFrameTime = 0;
  uint32_t _frameDurations[FrameHistory];
  uint32_t _frameHistory2[FrameHistory];
};

// The one engine, or null before start-up created it and after shutdown.
extern Engine *GEngine;
// The main loop's time of the current frame in milliseconds, stored once per frame.
extern uint32_t GlobalFrameTimeMs;

// The scene questions the engine asks; the default object answers until the World installs
// its own.
class EngineSceneProperties {
public:
  virtual ~EngineSceneProperties() = default;
  virtual void GetWaveParameters(void *out, const void *a, const void *b, const void *c) {
    (void)out, (void)a, (void)b, (void)c;
  }
  virtual void GetWaveScales(float *a, float *b, float *c);
  virtual const Vector3 *GetCameraPosition();
  virtual const Matrix3 *GetCameraOrientation();
  // Four words, all 0; result 0.
  virtual int GetSeaLevel(int32_t *out);
  // Eight words, all 0; result 0.
  virtual int GetFogRanges(int32_t *out);
  virtual float GetLandscapeFactor() { return 0.0f; }
  virtual void GetSkyColors(Color *a, Color *b);
  virtual float GetSceneFactor() { return 1.0f; }
  struct FogCoefficients {
    float a = 0, b = 0, c = 0;
  };
  virtual FogCoefficients GetFogCoefficients(float distance);
};

// The default scene-properties object (exists for the whole run).
EngineSceneProperties *DefaultSceneProperties();
