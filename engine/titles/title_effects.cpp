#include "engine/titles/title_effects.h"

#include <cmath>
#include <strings.h>

#include "config/param_entry.h"
#include "config/param_file.h"
#include "config/param_value.h"
#include "engine/engine.h"
#include "engine/objects/object.h"
#include "engine/scene/camera.h"
#include "engine/scene/scene_manager.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape_bank.h"
#include "engine/texture.h"
#include "settings/global_config.h"
#include "settings/mod_files.h"
#include "ui/richtext/richtext.h"
#include "ui/richtext/richtext_layout.h"
#include "ui/richtext/richtext_viewport.h"

namespace {

ParamEntryRef TitlesConfig() { return GlobalConfig() >> "CfgTitles"; }

float TitlesValue(const char *name) { return (TitlesConfig() >> name)->GetFloat(); }

// A step of dt at the speed; a speed not above 0 makes the step end any phase at once.
float PhaseStep(float dt, float speed) { return speed > 0 ? dt / speed : 1e30f; }

} // namespace

// ---- TitleEffectTimed ----

void TitleEffectTimed::Simulate(float dt) {
  const float step = PhaseStep(dt, _speed);
  if (_fadeIn > 0) {
    _fadeIn -= step;
    _alpha = _fadeInTotal > 0 ? 1.0f - _fadeIn / _fadeInTotal : 1.0f;
  } else if (_time > 0) {
    _time -= step;
    if (_speed <= 0)
      _time = 0;
    _alpha = 1.0f;
  } else {
    _fadeOut -= step;
    _alpha = _fadeOutTotal > 0 ? _fadeOut / _fadeOutTotal : 0.0f;
  }
  // The guard also catches the not-a-number a zero step at speed 0 would give.
  if (!(_alpha > 0))
    _alpha = 0;
  else if (_alpha > 1)
    _alpha = 1;
}

void TitleEffectTimed::FadeOut(float t) {
  _time = 0;
  if (t >= 0)
    _fadeOut = _fadeOutTotal = t;
}

void TitleEffectTimed::Prolong(float t) {
  if (_time > t)
    return;
  if (_fadeOut >= _fadeOutTotal) {
    _time = t;
    return;
  }
  if (t > _fadeOut) {
    _fadeOut = t;
    if (_alpha < 0.5f)
      _alpha = 0.5f;
    _fadeOutTotal = t / _alpha;
  }
}

bool TitleEffectTimed::IsTerminated() const { return _fadeIn <= 0 && _time <= 0 && _fadeOut <= 0; }

void TitleEffectTimed::SetTimes(float fadeIn, float time, float fadeOut) {
  _fadeIn = _fadeInTotal = fadeIn;
  _time = time;
  _fadeOut = _fadeOutTotal = fadeOut;
  _alpha = 0;
}

void TitleEffectTimed::SetFades(float fadeIn, float fadeOut) {
  _fadeIn = _fadeInTotal = fadeIn;
  _fadeOut = _fadeOutTotal = fadeOut;
}

// ---- TitleEffectBasic ----

TitleEffectBasic::TitleEffectBasic() = default;

TitleEffectBasic::~TitleEffectBasic() {
  _display.Release();
  _model.Release();
  _text.Release();
}

ObjectColored *TitleEffectBasic::GetModel() const { return _model.GetRef(); }

void TitleEffectBasic::SetText(const RefString &text, bool structured) {
  _text = structured ? CreateTextStructured(nullptr, text) : CreateTextPlain(nullptr, text);
  const ParamEntryRef cls = GlobalConfig() >> "RscTitlesText";
  if (_text.NotNull()) {
    _text->AddAttribute(RefString("align"), RefString("center"));
    _text->AddAttribute(RefString("font"), (cls >> "fontBasic")->GetValue());
    const ParamEntryRef attributes = cls->FindEntry("Attributes");
    if (attributes.NotNull() && attributes->IsClass()) {
      for (int32_t i = 0; i < attributes->GetEntryCount(); ++i) {
        const ParamEntryRef entry = attributes->GetEntry(i);
        if (entry.NotNull())
          _text->AddAttribute(entry->GetName().GetRefString(), entry->GetValue());
      }
    }
  }
  _textSize = (cls >> "sizeExBasic")->GetFloat();
  _textOffset = 0;
}

void TitleEffectBasic::SetResource(const ParamEntry &cls) {
  _display = new DisplayTitle();
  _display->LoadFromClass(cls);
}

void TitleEffectBasic::SetModel(LODShapeWithShadow *shape, const float camera[3]) {
  _model = shape != nullptr ? new ObjectColored(shape, ObjectIds{}) : nullptr;
  for (int32_t i = 0; i < 3; ++i)
    _camera[i] = camera[i];
}

void TitleEffectBasic::Init(float time) {
  SetTimes(TitlesValue("defaultIn"), time, TitlesValue("defaultOut"));
}

void TitleEffectBasic::SetFont(const RefString &font, float size) {
  if (_text.NotNull())
    _text->AddAttribute(RefString("font"), font);
  _textSize = size;
}

bool TitleEffectBasic::IsReady() {
  bool ready = true;
  if (_model.NotNull()) {
    LODShapeWithShadow *shape = _model->GetShape();
    if (shape != nullptr && shape->NLevels() > 0 && !shape->CheckLevelLoaded(0, true))
      ready = false;
  }
  // The display's controls are built by the display framework; the stand-in has none to wait
  // for.
  if (_text.NotNull() && !IsStructuredTextReady(_text.GetRef(), _textSize))
    ready = false;
  return ready;
}

void TitleEffectBasic::Draw() {
  if (_model.NotNull())
    DrawModel();
  if (_display.NotNull())
    _display->DrawUI(_alpha);
  if (_text.NotNull()) {
    UIViewport *viewport = GetViewport2D();
    if (viewport != nullptr) {
      const Rect rect{0, 0.5f + _textOffset, 1, 0.5f - _textOffset};
      DrawStructuredText(*viewport, _text.GetRef(), rect, _textSize, _alpha, nullptr, false);
      ReleaseViewport2D(viewport);
    }
  }
}

// The model is seen through its own camera at the title's camera position; the scene's camera
// is put back afterwards.
void TitleEffectBasic::DrawModel() {
  LODShapeWithShadow *shape = _model->GetShape();
  if (GScene == nullptr || shape == nullptr || shape->NLevels() <= 0)
    return;
  Camera &current = GScene->GetCamera();
  const Camera saved = current;
  Camera camera;
  camera.SetPosition(Vector3(_camera[0], _camera[1], _camera[2]));
  float nearDistance = -0.5f * _camera[2];
  nearDistance = nearDistance < 0.01f ? 0.01f : nearDistance > 100.0f ? 100.0f : nearDistance;
  const float fovLeft = GEngine != nullptr ? GEngine->fovLeft : saved.FovLeft();
  const float fovTop = GEngine != nullptr ? GEngine->fovTop : saved.FovTop();
  camera.SetPerspective(nearDistance, saved.Far(), 0.7f * fovLeft, 0.7f * fovTop);
  current = camera;
  float a = std::nearbyint(_alpha * 255.0f);
  a = a < 0 ? 0 : a > 255 ? 255 : a;
  _model->SetConstantColor(Color(1, 1, 1, a / 255.0f));
  _model->Draw(0, nullptr);
  current = saved;
}

void TitleEffectPlainDown::SetText(const RefString &text, bool structured) {
  TitleEffectBasic::SetText(text, structured);
  const ParamEntryRef cls = GlobalConfig() >> "RscTitlesText";
  SetFont((cls >> "fontDown")->GetValue(), (cls >> "sizeExDown")->GetFloat());
  _textOffset = (cls >> "offsetDown")->GetFloat();
}

void TitleEffectPlainNoFade::Init(float time) { SetTimes(0, time, 0); }

// ---- colour effects ----

void TitleEffectBlackFaded::Draw() {
  if (GEngine != nullptr) {
    Draw2DParameters pars;
    pars.Init();
    if (AbstractTextBank *bank = GEngine->TextBank())
      pars.mip = bank->UseMipmap(nullptr, 0, 0, 100);
    float a = std::nearbyint(_alpha * 255.0f);
    a = a < 0 ? 0 : a > 255 ? 255 : a;
    pars.SetColor((uint32_t(a) << 24) | (_color & 0xFFFFFFu));
    pars.flags = 0x82108;
    pars.uTL = pars.vTL = 0;
    pars.uBR = pars.vBR = 1;
    const Rect rect{0, 0, float(GEngine->Get2DWidth()), float(GEngine->Get2DHeight())};
    const Rect clip{0, 0, 1000000.0f, 1000000.0f};
    GEngine->Draw2D(pars, rect, clip);
  }
  TitleEffectBasic::Draw();
}

void TitleEffectBlack::Init(float time) { SetTimes(0, time, 0); }

TitleEffectColorOut::TitleEffectColorOut(uint32_t color) : TitleEffectBlackFaded(color) {
  SetTimes(1, 1e10f, 1);
}

void TitleEffectColorOut::Init(float time) {
  (void)time;
  SetTimes(1, 1e20f, 1);
}

TitleEffectColorIn::TitleEffectColorIn(uint32_t color) : TitleEffectBlackFaded(color) {
  SetTimes(0, 0, 1);
}

void TitleEffectColorIn::Init(float time) {
  (void)time;
  SetTimes(0, 0, 1);
}

// ---- creators ----

int32_t GetTitleEffectType(const char *name) {
  static const char *const names[NTitleEffectTypes] = {"PLAIN",       "PLAIN DOWN", "BLACK",
                                                       "BLACK FADED", "BLACK OUT",  "BLACK IN",
                                                       "WHITE OUT",   "WHITE IN",   "PLAIN NOFADE"};
  if (name == nullptr)
    return NTitleEffectTypes;
  for (int32_t i = 0; i < NTitleEffectTypes; ++i)
    if (strcasecmp(name, names[i]) == 0)
      return i;
  return NTitleEffectTypes;
}

TitleEffectBasic *CreateTitleEffectByType(int32_t type) {
  switch (type) {
  case TitleTypePlain:
    return new TitleEffectPlain();
  case TitleTypePlainDown:
    return new TitleEffectPlainDown();
  case TitleTypeBlack:
  case TitleTypeBlackOut:
    return new TitleEffectBlackOut();
  case TitleTypeBlackFaded:
    return new TitleEffectBlack();
  case TitleTypeBlackIn:
    return new TitleEffectBlackIn();
  case TitleTypeWhiteOut:
    return new TitleEffectWhiteOut();
  case TitleTypeWhiteIn:
    return new TitleEffectWhiteIn();
  case TitleTypePlainNoFade:
    return new TitleEffectPlainNoFade();
  default:
    return nullptr;
  }
}

float GetTitleSpeed(float speed) { return speed > 0 ? speed : TitlesValue("defaultSpeed"); }

TitleEffect *CreateTitleEffect(int32_t type, const RefString &text, float speed,
                               const RefString &font, float size, bool structured) {
  const bool plain =
      type == TitleTypePlain || type == TitleTypePlainDown || type == TitleTypePlainNoFade;
  if (plain && (text.IsNull() || text.Data()[0] == 0))
    return nullptr;
  TitleEffectBasic *effect = CreateTitleEffectByType(type);
  if (effect == nullptr)
    return nullptr;
  effect->Init(TitlesValue("defaultTime"));
  effect->SetText(text, structured);
  if (font.NotNull() && font.Data()[0] != 0)
    effect->SetFont(font, size);
  effect->SetSpeed(GetTitleSpeed(speed));
  effect->Simulate(0);
  return effect;
}

TitleEffect *CreateTitleEffectRsc(int32_t type, const ParamEntry &cls, float speed) {
  TitleEffectBasic *effect = CreateTitleEffectByType(type);
  if (effect == nullptr)
    return nullptr;
  const float duration = (cls >> "duration")->GetFloat();
  const ParamEntryRef in = cls.FindEntry("fadeIn");
  const ParamEntryRef out = cls.FindEntry("fadeOut");
  const float fadeIn = in.NotNull() ? in->GetFloat() : TitlesValue("defaultIn");
  const float fadeOut = out.NotNull() ? out->GetFloat() : TitlesValue("defaultOut");
  effect->Init(duration);
  effect->SetResource(cls);
  effect->SetSpeed(GetTitleSpeed(speed));
  effect->SetFades(fadeIn, fadeOut);
  effect->Simulate(0);
  return effect;
}

TitleEffect *CreateTitleEffectObj(int32_t type, const ParamEntry &cls, float speed) {
  const RefString model = (cls >> "model")->GetValue();
  const RefString name = GetShapeName(model.NotNull() ? model.Data() : "");
  Ref<LODShapeWithShadow> shape;
  ShapeBank *bank = GetShapeBank();
  if (bank != nullptr && name.NotNull())
    shape = bank->LoadShape(name.Data(), 0);
  if (shape.NotNull())
    shape->OrSpecialFlags(0x280100);
  TitleEffectBasic *effect = CreateTitleEffectByType(type);
  if (effect != nullptr) {
    float camera[3] = {0, 0, 0};
    const ParamEntryRef entry = cls >> "camera";
    if (entry->IsArray() && entry->GetSize() >= 3)
      for (int32_t i = 0; i < 3; ++i)
        camera[i] = (*entry)[i].GetFloat();
    const float duration = (cls >> "duration")->GetFloat();
    effect->Init(duration);
    effect->SetModel(shape.GetRef(), camera);
    effect->SetSpeed(GetTitleSpeed(speed));
    effect->Simulate(0);
  }
  return effect;
}
