#include "engine/engine.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "core/log/frame_functions.h"
#include "core/log/text_conversion.h"
#include "core/math/matrix3.h"
#include "core/math/vector3.h"
#include "engine/shape/engine_vertex_buffer.h"

Engine *GEngine = nullptr;
uint32_t GlobalFrameTimeMs = 0;

int32_t EngineRound(float value) { return static_cast<int32_t>(rintf(value)); }

PackedColor PackColor(const Color &color) {
  auto channel = [](float value) -> uint32_t {
    int32_t byte = EngineRound(value * 255.0f);
    return static_cast<uint32_t>(byte < 0 ? 0 : byte > 255 ? 255 : byte);
  };
  return channel(color.a) << 24 | channel(color.r) << 16 | channel(color.g) << 8 | channel(color.b);
}

Engine::Engine() : _sceneProperties(DefaultSceneProperties()) {
  for (uint32_t &entry : _frameHistory2)
    entry = 0;
  startTime = GlobalTickCount();
  InitFrameDurations();
}

Engine::~Engine() {
  ClearFonts();
  debugFontCopy.Release();
  _diagTextLines.Clear();
  _debugFont.Release();
}

// ---- Frame timing ----------------------------------------------------------------------------

float Engine::AvgFrameDuration(int n) const {
  if (n <= 0)
    return 0.0f;
  if (n > FrameHistory)
    n = FrameHistory;
  uint32_t sum = 0;
  for (int i = FrameHistory - n; i < FrameHistory; ++i)
    sum += _frameDurations[i];
  return static_cast<float>(sum) / static_cast<float>(n);
}

uint32_t Engine::MaxFrameDuration(int n) const {
  if (n <= 0)
    return 0;
  if (n > FrameHistory)
    n = FrameHistory;
  uint32_t most = 0;
  for (int i = FrameHistory - n; i < FrameHistory; ++i)
    if (_frameDurations[i] > most)
      most = _frameDurations[i];
  return most;
}

void Engine::InitFrameDurations() {
  for (uint32_t &duration : _frameDurations)
    duration = 70;
  lastFrameDuration = 70;
}

void Engine::TextureBankNotify(bool a, bool b) {
  if (AbstractTextBank *bank = TextBank())
    bank->Notify(a, b);
}

int Engine::GetMaxFrameRefreshes() {
  return EngineRound(static_cast<float>(MaxFrameDuration(8)) *
                     static_cast<float>(GetRefreshRate()) * 0.001f);
}

float Engine::GetFrameTimeMs() { return static_cast<float>(GlobalFrameTimeMs); }

void Engine::ResetFrameDurations(int ms) {
  for (uint32_t &duration : _frameDurations)
    duration = static_cast<uint32_t>(ms);
  _lastFrameTime = GlobalTickCount();
}

void Engine::NextFrame(bool flag) {
  (void)flag;
  uint32_t now = GlobalTickCount();
  if (_lastFrameTime != 0) {
    // Unsigned difference: correct across the wrap of the 32-bit tick.
    uint32_t duration = now - _lastFrameTime;
    lastFrameDuration = duration;
    for (int i = 0; i < FrameHistory - 1; ++i) {
      _frameDurations[i] = _frameDurations[i + 1];
      _frameHistory2[i] = _frameHistory2[i + 1];
    }
    _frameDurations[FrameHistory - 1] = duration;
    _frameHistory2[FrameHistory - 1] = 0;
  }
  _lastFrameTime = now;
}

// ---- Frame protocol and vision ---------------------------------------------------------------

void Engine::UpdateAccommodation() {
  float factor = GetBrightness() * _visionMultiplier;
  effectiveLightColor =
      Color(factor * _visionColor.r, factor * _visionColor.g, factor * _visionColor.b, 1.0f);
}

void Engine::InitDraw(bool clear, Color clearColor) {
  (void)clear, (void)clearColor;
  UpdateAccommodation();
}

void Engine::FinishDraw(int a, bool b, RefString *message) {
  (void)a, (void)b, (void)message;
  NextFrame(true);
}

void Engine::SetVisionMode(bool thermal, bool nightVision, float multiplier, bool flag) {
  constexpr Color ThermalColor(3000.0f, 3000.0f, 3000.0f, 1.0f);
  _nightVision = nightVision;
  if (nightVision) {
    _visionColor = ThermalColor;
    _visionMultiplier = 1.0f;
    _visionFlag = true;
  } else {
    _visionColor = WhiteColor;
    _visionMultiplier = multiplier;
    _visionFlag = flag;
  }
  UpdateAccommodation();
  _visionColor = thermal ? ThermalColor : WhiteColor;
  _visionMultiplier = multiplier;
  _visionFlag = flag;
  UpdateAccommodation();
  _thermalVision = thermal;
}

void Engine::StoreLightColors(const Color *a, const Color *b) {
  lightColorA = *a;
  lightColorB = *b;
  SetLightColors(&lightColorA, b);
}

bool Engine::IsVertexShaderInstanceable(const int *id) {
  switch (*id) {
  case 7:
  case 8:
  case 10:
  case 21:
  case 30:
    return false;
  default:
    return true;
  }
}

ScreenMode Engine::GetScreenMode() {
  ScreenMode mode;
  mode.width = Get2DWidth();
  mode.height = Get2DHeight();
  mode.bitsPerPixel = GetBitsPerPixel();
  return mode;
}

float Engine::GetFieldOfViewScale(float *x, float *y) {
  *x = 1.0f;
  *y = 1.0f;
  return 1.0f;
}

void Engine::ScaleTextureBias() {
  if (AbstractTextBank *bank = TextBank())
    bank->SetDetailBias(bank->GetDetailBias() * 1.3f);
}

// ---- Fonts and text --------------------------------------------------------------------------

Ref<Font> Engine::LoadFont(const FontID &id, float size) {
  (void)size;
  char name[256];
  const char *text = id.name.Data();
  if (strlen(text) >= sizeof(name)) {
    ReportLog("Font name too long: %.255s", text);
    return Ref<Font>(new Font(id));
  }
  strcpy(name, text);
  StrLwr(name);
  for (const Ref<Font> &font : _fontCache)
    if (strcmp(font->GetName().Data(), name) == 0)
      return font;
  Ref<Font> font(new Font(id));
  font->Load(RefString(name));
  font->SetLangID(id.langID);
  _fontCache.Add(font);
  return font;
}

void Engine::ClearFonts() {
  // Sizes go first, also of fonts that other holders still keep.
  for (const Ref<Font> &font : _fontCache)
    font->ClearSizes();
  _fontCache.Clear();
}

bool Engine::PreloadFont(Font *font) {
  if (font == nullptr || font->SizeCount() == 0)
    return false;
  return font->FindClosestSize(48.0f)->Preload(TextBank());
}

FontWithSize *Engine::SelectFontSize(const TextDrawAttr &attr, const char *text, bool *exact,
                                     float *sY, float *sX) {
  (void)text;
  *exact = false;
  *sY = 1.0f;
  *sX = 1.0f;
  Font *font = attr.font;
  if (font == nullptr || font->SizeCount() == 0)
    return nullptr;
  const float screen = static_cast<float>(GetHeight()) * fovLeft;
  const float aspect = screen > 0 ? static_cast<float>(GetWidth()) * fovTop / screen : 1.0f;
  const float v = static_cast<float>(UIAreaHeight()) * attr.size;
  const float w = v * aspect;
  const float lo = v < w ? v : w;
  const float hi = v < w ? w : v;
  if (aspect >= 0.93f && aspect <= 1.07f) {
    FontWithSize *size = font->FindNearSize(lo);
    if (size == nullptr)
      size = font->FindClosestSize(hi);
    const float d = lo - static_cast<float>(size->GetHeight());
    if (fabsf(d) < 1.3f || (d > 0 && d < 0.1f * lo)) {
      *exact = true;
      return size;
    }
  }
  FontWithSize *size = font->FindClosestSize(hi);
  // A size without height cannot be scaled to any height: such text has no extent.
  *sY = size->GetHeight() > 0 ? v / static_cast<float>(size->GetHeight()) : 0.0f;
  *sX = *sY * aspect;
  return size;
}

struct Engine::TextLayout {
  static constexpr int32_t LocalChars = 256;

  FontWithSize *size = nullptr;
  bool exact = false;
  float sY = 1.0f, sX = 1.0f;
  float spaceAdvance = 0, gap = 0;
  bool korean = false;
  // The text as code points: in `local` up to 256 characters, else on the heap.
  wchar_t local[LocalChars];
  AutoArray<wchar_t> heap;
  wchar_t *chars = local;
  int32_t count = 0;

  // The advance of a character of the text: a blank's for 32, 160 and codes without a glyph.
  float Advance(const TextDrawAttr &attr, int32_t c, const FontGlyph *glyph) const {
    if (korean && c > 127)
      // Double-byte text is not laid out glyph by glyph: one square cell per character.
      return gap + static_cast<float>(EngineRound(static_cast<float>(size->GetHeight()) * sY));
    if (glyph == nullptr || c == 32 || c == 160)
      return gap + spaceAdvance;
    const int32_t advance = attr.fixedWidth ? size->GetMaxWidth() : glyph->advance;
    return gap + static_cast<float>(advance) * sX;
  }
};

bool Engine::PrepareText(const TextDrawAttr &attr, const char *text, TextLayout &layout) {
  layout.size = SelectFontSize(attr, text, &layout.exact, &layout.sY, &layout.sX);
  if (layout.size == nullptr || text == nullptr)
    return false;
  layout.korean = attr.font->GetLangID() == 18;
  if (layout.korean)
    DebugLog("%s", "Korean support needs to be reworked");

  const FontWithSize *size = layout.size;
  const FontGlyph *o = size->GetGlyph('o');
  const float reference = static_cast<float>(
      attr.fixedWidth || o == nullptr ? size->GetMaxWidth() : static_cast<int32_t>(o->width));
  layout.spaceAdvance = attr.font->GetSpaceWidth() * reference * layout.sX;
  layout.gap = attr.font->GetSpacing() * reference * layout.sX;
  if (layout.exact) {
    layout.spaceAdvance = static_cast<float>(EngineRound(layout.spaceAdvance));
    layout.gap = static_cast<float>(EngineRound(layout.gap));
  }

  const int32_t length = static_cast<int32_t>(strlen(text));
  layout.count = ConvertMultiByteToWide(CodePageUTF8, 0, text, length, nullptr, 0);
  if (layout.count > TextLayout::LocalChars) {
    layout.heap.Resize(layout.count);
    layout.chars = layout.heap.Data();
  }
  ConvertMultiByteToWide(CodePageUTF8, 0, text, length, layout.chars, layout.count);
  return true;
}

float Engine::GetTextWidth(const TextDrawAttr &attr, const char *text) {
  TextLayout layout;
  if (!PrepareText(attr, text, layout))
    return 0.0f;
  float total = 0.0f;
  for (int32_t i = 0; i < layout.count; ++i) {
    const int32_t c = static_cast<int32_t>(layout.chars[i]);
    total += layout.Advance(attr, c, layout.size->GetGlyph(c));
  }
  const int32_t areaWidth = UIAreaWidth();
  return areaWidth != 0 ? total / static_cast<float>(areaWidth) : 0.0f;
}

namespace {

constexpr int32_t FormatBufferSize = 2048;

TextDrawAttr PlainAttr(float size, Font *font, PackedColor color, int shadow) {
  TextDrawAttr attr;
  attr.size = size;
  attr.font = font;
  attr.color = color;
  attr.shadow = shadow;
  return attr;
}

const Rect PixelNoClipRect{0.0f, 0.0f, 1000000.0f, 1000000.0f};

void ReportObsoleteSized() { DebugLog("%s", "Obsolete, sizeH and sizeW calculation missing"); }

} // namespace

// Formats the variadic arguments of the enclosing function into `buffer`.
#define ENGINE_FORMAT_TEXT(buffer, format)                                                         \
  char buffer[FormatBufferSize];                                                                   \
  {                                                                                                \
    va_list arguments;                                                                             \
    va_start(arguments, format);                                                                   \
    vsnprintf(buffer, FormatBufferSize - 1, format, arguments);                                    \
    va_end(arguments);                                                                             \
  }

float Engine::GetTextWidth(float size, Font *font, const char *text) {
  return GetTextWidth(PlainAttr(size, font, 0xFF000000, 0), text);
}

float Engine::GetTextWidthF(float size, Font *font, const char *format, ...) {
  ENGINE_FORMAT_TEXT(buffer, format);
  return GetTextWidth(size, font, buffer);
}

void Engine::DrawTextPixels(float x, float y, const Rect &clip, const TextDrawAttr &attr,
                            const char *text) {
  if (text == nullptr || text[0] == 0)
    return;
  TextLayout layout;
  if (!PrepareText(attr, text, layout))
    return;
  const FontWithSize *size = layout.size;
  // Glyphs of files from version 0x100 on carry one texel of border left and top.
  const bool border = layout.exact && size->GetVersion() >= 0x100;
  Rect clipRect = clip;
  if (layout.exact) {
    x = static_cast<float>(EngineRound(x + 0.5f));
    y = static_cast<float>(EngineRound(y + 0.5f));
    const float right = clip.x + clip.w, bottom = clip.y + clip.h;
    clipRect.x = static_cast<float>(EngineRound(clip.x + 0.5f));
    clipRect.y = static_cast<float>(EngineRound(clip.y + 0.5f));
    clipRect.w = right - clipRect.x;
    clipRect.h = bottom - clipRect.y;
    if (border) {
      clipRect.x -= 1, clipRect.y -= 1;
      clipRect.w += 2, clipRect.h += 2;
    }
  }

  Draw2DParameters pars;
  pars.Init();
  pars.SetColor(attr.color);
  pars.flags = attr.shadow == 2 ? 0x1108C108 : 0x0108C108;
  AbstractTextBank *bank = TextBank();
  for (int32_t i = 0; i < layout.count; ++i) {
    const int32_t c = static_cast<int32_t>(layout.chars[i]);
    const FontGlyph *glyph = size->GetGlyph(c);
    const float advance = layout.Advance(attr, c, glyph);
    const bool blank = !(layout.korean && c > 127) && (c == 32 || c == 160);
    // A glyph whose page texture is missing or not available is not drawn; the pen still moves
    // as measuring counts it.
    if (glyph != nullptr && !blank && glyph->texture.NotNull() && bank != nullptr) {
      pars.mip = bank->UseMipmap(glyph->texture, 0, 0, 100);
      if (pars.mip.level >= 0) {
        Texture *texture = glyph->texture;
        const int32_t pageW = texture->Width(0), pageH = texture->Height(0);
        const float w = static_cast<float>(pageW > 0 ? pageW : 1);
        const float h = static_cast<float>(pageH > 0 ? pageH : 1);
        const float left = static_cast<float>(glyph->x), top = static_cast<float>(glyph->y);
        const float width = static_cast<float>(glyph->width);
        const float height = static_cast<float>(glyph->height);
        Rect rect;
        if (border) {
          pars.uTL = (left - 1) / w, pars.vTL = (top - 1) / h;
          rect = Rect{x - 1, y - 1, width * layout.sX + 1, height * layout.sY + 1};
        } else {
          pars.uTL = left / w, pars.vTL = top / h;
          rect = Rect{x, y, width * layout.sX, height * layout.sY};
        }
        pars.uBR = (left + width) / w, pars.vBR = (top + height) / h;
        Draw2D(pars, rect, clipRect);
      }
    }
    x += advance;
  }
}

void Engine::DrawText(float x, float y, const Rect &clip, const TextDrawAttr &attr,
                      const char *text) {
  if (text == nullptr || text[0] == 0)
    return;
  float pixelX = 0, pixelY = 0;
  UIToPixelPos(pixelX, pixelY, x, y);
  Rect pixelClip;
  UIToPixelRect(pixelClip, clip);
  DrawTextPixels(pixelX, pixelY, pixelClip, attr, text);
}

void Engine::DrawTextNoClip(float x, float y, const TextDrawAttr &attr, const char *text) {
  DrawText(x, y, TextNoClipRect, attr, text);
}

void Engine::DrawTextNoClip(float x, float y, float size, Font *font, PackedColor color, int shadow,
                            const char *text) {
  DrawTextNoClip(x, y, PlainAttr(size, font, color, shadow), text);
}

void Engine::DrawTextPixelsNoClip(float x, float y, const TextDrawAttr &attr, const char *text) {
  DrawTextPixels(x, y, PixelNoClipRect, attr, text);
}

void Engine::DrawTextF(float x, float y, const Rect &clip, const TextDrawAttr &attr,
                       const char *format, ...) {
  ENGINE_FORMAT_TEXT(buffer, format);
  DrawText(x, y, clip, attr, buffer);
}

void Engine::DrawTextF(float x, float y, float size, const Rect &clip, Font *font,
                       PackedColor color, int shadow, const char *format, ...) {
  ENGINE_FORMAT_TEXT(buffer, format);
  DrawText(x, y, clip, PlainAttr(size, font, color, shadow), buffer);
}

void Engine::DrawTextNoClipF(float x, float y, const TextDrawAttr &attr, const char *format, ...) {
  ENGINE_FORMAT_TEXT(buffer, format);
  DrawTextNoClip(x, y, attr, buffer);
}

void Engine::DrawTextNoClipF(float x, float y, float size, Font *font, PackedColor color,
                             int shadow, const char *format, ...) {
  ENGINE_FORMAT_TEXT(buffer, format);
  DrawTextNoClip(x, y, PlainAttr(size, font, color, shadow), buffer);
}

void Engine::DrawTextPixelsNoClipF(float x, float y, const TextDrawAttr &attr, const char *format,
                                   ...) {
  ENGINE_FORMAT_TEXT(buffer, format);
  DrawTextPixelsNoClip(x, y, attr, buffer);
}

void Engine::DrawTextPixelsNoClipF(float x, float y, float size, Font *font, PackedColor color,
                                   int shadow, const char *format, ...) {
  ENGINE_FORMAT_TEXT(buffer, format);
  DrawTextPixelsNoClip(x, y, PlainAttr(size, font, color, shadow), buffer);
}

void Engine::DrawTextSized(float x, float y, float sizeH, float sizeW, const Rect &clip,
                           const TextDrawAttr &attr, const char *text) {
  (void)x, (void)y, (void)sizeH, (void)sizeW, (void)clip, (void)attr, (void)text;
  ReportObsoleteSized();
}

void Engine::DrawTextSized(float x, float y, float sizeH, float sizeW, const TextDrawAttr &attr,
                           const char *text) {
  DrawTextSized(x, y, sizeH, sizeW, TextNoClipRect, attr, text);
}

void Engine::DrawTextSizedF(float x, float y, float sizeH, float sizeW, const Rect &clip,
                            const TextDrawAttr &attr, const char *format, ...) {
  ENGINE_FORMAT_TEXT(buffer, format);
  DrawTextSized(x, y, sizeH, sizeW, clip, attr, buffer);
}

void Engine::DrawTextSizedF(float x, float y, float sizeH, float sizeW, const TextDrawAttr &attr,
                            const char *format, ...) {
  ENGINE_FORMAT_TEXT(buffer, format);
  DrawTextSized(x, y, sizeH, sizeW, TextNoClipRect, attr, buffer);
}

#undef ENGINE_FORMAT_TEXT

// ---- Diagnostic text lines -------------------------------------------------------------------

int32_t Engine::SetDiagText(int32_t id, int32_t category, int32_t durationMs, const char *text) {
  if (id < 0)
    id = _nextDiagTextId++;
  int32_t now = static_cast<int32_t>(GlobalTickCount());
  // Nothing on the server draws the overlay that would retire expired lines, so posting does
  // it and the list stays bounded.
  for (int32_t i = _diagTextLines.Size() - 1; i >= 0; --i)
    if (static_cast<int32_t>(static_cast<uint32_t>(_diagTextLines[i].expiry) -
                             static_cast<uint32_t>(now)) <= 0)
      _diagTextLines.Delete(i);
  int32_t expiry =
      static_cast<int32_t>(static_cast<uint32_t>(now) + static_cast<uint32_t>(durationMs));
  for (DiagTextLine &line : _diagTextLines) {
    if (line.id == id && line.category == category) {
      line.text = text;
      line.expiry = expiry;
      return id;
    }
  }
  DiagTextLine &line = _diagTextLines[_diagTextLines.Append()];
  line.id = id;
  line.category = category;
  line.expiry = expiry;
  line.text = text;
  return id;
}

MipInfo Engine::NoTextureMip(int level) {
  AbstractTextBank *bank = TextBank();
  return bank ? bank->UseMipmap(nullptr, level, 0, 100) : MipInfo{nullptr, level};
}

// ---- Scene properties ------------------------------------------------------------------------

void EngineSceneProperties::GetWaveScales(float *a, float *b, float *c) {
  *a = 0.02f;
  *b = 0.02f;
  *c = 0.5f;
}

const Vector3 *EngineSceneProperties::GetCameraPosition() { return &ZeroVector; }

const Matrix3 *EngineSceneProperties::GetCameraOrientation() { return &Matrix3Identity; }

int EngineSceneProperties::GetSeaLevel(int32_t *out) {
  for (int i = 0; i < 4; ++i)
    out[i] = 0;
  return 0;
}

int EngineSceneProperties::GetFogRanges(int32_t *out) {
  for (int i = 0; i < 8; ++i)
    out[i] = 0;
  return 0;
}

void EngineSceneProperties::GetSkyColors(Color *a, Color *b) {
  *a = WhiteColor;
  *b = WhiteColor;
}

EngineSceneProperties::FogCoefficients EngineSceneProperties::GetFogCoefficients(float distance) {
  FogCoefficients result;
  // The single-precision value with the bits 0xBA238886.
  result.a = -0.00062383f;
  result.b = 0.0f;
  result.c = distance;
  return result;
}

EngineSceneProperties *DefaultSceneProperties() {
  static EngineSceneProperties properties;
  return &properties;
}

Ref<EngineVertexBuffer> Engine::CreateVertexBuffer(Shape *shape, int32_t kind, uint8_t dynamic) {
  (void)shape, (void)kind, (void)dynamic;
  return Ref<EngineVertexBuffer>();
}
