#include "engine/engine.h"

#include <cmath>
#include <cstring>

#include "core/log/frame_functions.h"
#include "core/log/text_conversion.h"
#include "core/math/matrix3.h"
#include "core/math/vector3.h"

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
  _fontCache.Clear();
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
  if (text == nullptr || strlen(text) >= sizeof(name))
    return Ref<Font>();
  strcpy(name, text);
  StrLwr(name);
  for (const Ref<Font> &font : _fontCache)
    if (font->GetName().Data() != nullptr && strcmp(font->GetName().Data(), name) == 0)
      return font;
  return Ref<Font>();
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
  return font->FindClosestSize(48.0f)->Preload();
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

float Engine::GetTextWidth(const TextDrawAttr &attr, const char *text) {
  bool exact = false;
  float sY = 1.0f, sX = 1.0f;
  const FontWithSize *size = SelectFontSize(attr, text, &exact, &sY, &sX);
  if (size == nullptr || text == nullptr)
    return 0.0f;
  const bool korean = attr.font->GetLangID() == 18;
  if (korean)
    DebugLog("%s", "Korean support needs to be reworked");

  const FontGlyph *o = size->GetGlyph('o');
  const float reference = static_cast<float>(
      attr.fixedWidth || o == nullptr ? size->GetMaxWidth() : static_cast<int32_t>(o->width));
  float spaceAdvance = attr.font->GetSpaceWidth() * reference * sX;
  float gap = attr.font->GetSpacing() * reference * sX;
  if (exact) {
    spaceAdvance = static_cast<float>(EngineRound(spaceAdvance));
    gap = static_cast<float>(EngineRound(gap));
  }

  const int32_t length = static_cast<int32_t>(strlen(text));
  wchar_t local[256];
  AutoArray<wchar_t> heap;
  wchar_t *chars = local;
  const int32_t count = ConvertMultiByteToWide(CodePageUTF8, 0, text, length, nullptr, 0);
  if (count > 256) {
    heap.Resize(count);
    chars = heap.Data();
  }
  ConvertMultiByteToWide(CodePageUTF8, 0, text, length, chars, count);

  float total = 0.0f;
  for (int32_t i = 0; i < count; ++i) {
    const int32_t c = static_cast<int32_t>(chars[i]);
    const FontGlyph *glyph = size->GetGlyph(c);
    if (korean && c > 127) {
      // Double-byte text is not laid out glyph by glyph yet: one square cell per character.
      total += gap + static_cast<float>(EngineRound(static_cast<float>(size->GetHeight()) * sY));
    } else if (glyph != nullptr && c != 32 && c != 160) {
      const int32_t advance = attr.fixedWidth ? size->GetMaxWidth() : glyph->advance;
      total += gap + static_cast<float>(advance) * sX;
    } else {
      total += gap + spaceAdvance;
    }
  }
  const int32_t areaWidth = UIAreaWidth();
  return areaWidth != 0 ? total / static_cast<float>(areaWidth) : 0.0f;
}

float Engine::GetTextWidth(float size, Font *font, const char *text) {
  TextDrawAttr attr;
  attr.size = size;
  attr.font = font;
  attr.color = 0xFF000000;
  return GetTextWidth(attr, text);
}

void Engine::DrawTextNoClip(float x, float y, float size, Font *font, PackedColor color, int shadow,
                            const char *text) {
  (void)x, (void)y, (void)size, (void)font, (void)color, (void)shadow, (void)text;
}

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
