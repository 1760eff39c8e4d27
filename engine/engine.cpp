#include "engine/engine.h"

#include <cmath>

#include "core/log/frame_functions.h"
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
  (void)id, (void)size;
  return Ref<Font>();
}

void Engine::ClearFonts() { _fontCache.Clear(); }

float Engine::GetTextWidth(float size, Font *font, const char *text) const {
  (void)size, (void)font, (void)text;
  return 0.0f;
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
