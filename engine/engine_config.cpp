// The engine's user settings in the profile configuration: brightness, field of view, the UI
// area, the in-game UI scale and the triple-head flag, and their derivation from the screen
// shape when the profile holds none.
#include "config/param_class.h"
#include "config/param_file.h"
#include "engine/confighelpers/config_helpers.h"
#include "engine/engine.h"
#include "settings/global_config.h"

float IGUIScale = 0.0f;

namespace {

float ReadFloat(ParamClass &cls, const char *name, float fallback) {
  ParamEntryRef entry = cls.FindEntry(name);
  return entry.NotNull() ? entry->GetFloat() : fallback;
}

bool ReadBool(ParamClass &cls, const char *name, bool fallback) {
  ParamEntryRef entry = cls.FindEntry(name);
  return entry.NotNull() ? entry->GetBool() : fallback;
}

} // namespace

void Engine::SaveConfig(ParamClass *cls) {
  cls->Add("brightness", brightness);
  cls->Add("useWBuffer", static_cast<int32_t>(IsWBufferEnabled() ? 1 : 0));
  cls->Add("fovTop", fovTop);
  cls->Add("fovLeft", fovLeft);
  cls->Add("uiTopLeftX", uiTopLeftX);
  cls->Add("uiTopLeftY", uiTopLeftY);
  cls->Add("uiBottomRightX", uiBottomRightX);
  cls->Add("uiBottomRightY", uiBottomRightY);
  cls->Add("IGUIScale", IGUIScale);
  cls->Add("tripleHead", static_cast<int32_t>(tripleHead ? 1 : 0));
}

void Engine::LoadConfig(ParamClass *cls, ParamClass *fallback) {
  (void)fallback;
  brightness = ReadFloat(*cls, "brightness", GetDefaultBrightness());
  if (InitFieldOfView(cls))
    return;
  IGUIScale = ReadFloat(*cls, "IGUIScale", 0.85f);
  uiTopLeftX = ReadFloat(*cls, "uiTopLeftX", 0.075f);
  uiTopLeftY = ReadFloat(*cls, "uiTopLeftY", 0.075f);
  uiBottomRightX = ReadFloat(*cls, "uiBottomRightX", 0.925f);
  uiBottomRightY = ReadFloat(*cls, "uiBottomRightY", 0.925f);
  fovTop = ReadFloat(*cls, "fovTop", 0.75f);
  fovLeft = ReadFloat(*cls, "fovLeft", 1.0f);
  tripleHead = ReadBool(*cls, "tripleHead", false);
}

bool Engine::InitFieldOfView(ParamClass *cls) {
  float aspect = 1.0f;
  int height = Get2DHeight();
  if (UsesScreenAspect() && height > 0)
    aspect = static_cast<float>(Get2DWidth()) / static_cast<float>(height) / 1.3333334f;
  if (cls != nullptr && cls->FindEntry("fovTop").NotNull() && cls->FindEntry("fovLeft").NotNull())
    return false;

  float scale = height <= 767 ? 1.0f : height <= 1023 ? 0.85f : height <= 1049 ? 0.7f : 0.55f;
  IGUIScale = scale;
  if (static_cast<double>(aspect) / 0.75 >= 1.3333333333333333) {
    uiTopLeftX = (1.0f - scale / aspect) / 2.0f;
    uiTopLeftY = (1.0f - scale) / 2.0f;
  } else {
    uiTopLeftX = (1.0f - scale) / 2.0f;
    uiTopLeftY = (1.0f - scale * aspect) / 2.0f;
  }
  uiBottomRightX = 1.0f - uiTopLeftX;
  uiBottomRightY = 1.0f - uiTopLeftY;
  fovTop = 0.75f;
  fovLeft = aspect;
  tripleHead = false;
  return true;
}

void Engine::InitDebugFont() {
  ParamEntryRef debugFont = GlobalConfig() >> "CfgInGameUI" >> "DebugFont";
  RefString fontName = (debugFont >> "font")->GetValue();
  Ref<Font> font = LoadFont(GetFontID(fontName));
  _debugFont = font;
  debugFontCopy = font;
  _debugFontSize = (debugFont >> "size")->GetFloat();
  TextBank()->LoadSurfaces();
}
