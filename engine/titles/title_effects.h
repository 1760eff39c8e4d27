// Title effects: full-screen texts, colour fades, resource displays and models with their
// fade-in, hold and fade-out timing, made by type from "CfgTitles" and "RscTitlesText". The
// World holds the effects (references) and steps them; drawing runs only where the world is
// drawn. Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "engine/title_effect.h"
#include "ui/progress/display_seam.h"

class INode;
class LODShapeWithShadow;
class ObjectColored;
class ParamEntry;

// The display of a resource title: no parent, no mouse cursor.
class DisplayTitle : public Display {
public:
  DisplayTitle() { SetCursor(nullptr); }
};

// Fade-in, hold and fade-out; every step advances only the running phase by dt / speed.
class TitleEffectTimed : public TitleEffect {
public:
  void Simulate(float dt) override;
  void FadeOut(float t) override;
  void Prolong(float t) override;
  bool IsTerminated() const override;

  // Both fade-in fields, the hold, both fade-out fields; alpha 0.
  void SetTimes(float fadeIn, float time, float fadeOut);
  // Both fade-in and both fade-out fields only.
  void SetFades(float fadeIn, float fadeOut);
  void SetSpeed(float speed) { _speed = speed; }
  float GetSpeed() const { return _speed; }
  float GetAlpha() const { return _alpha; }
  float GetTime() const { return _time; }
  float GetFadeInRemaining() const { return _fadeIn; }
  float GetFadeInTotal() const { return _fadeInTotal; }
  float GetFadeOutRemaining() const { return _fadeOut; }
  float GetFadeOutTotal() const { return _fadeOutTotal; }

protected:
  float _speed = 1.0f;
  float _time = 0;
  float _fadeIn = 0;
  float _fadeInTotal = 0;
  float _fadeOut = 0;
  float _fadeOutTotal = 0;
  float _alpha = 0;
};

// An effect that may show a text, a model and a resource display.
class TitleEffectBasic : public TitleEffectTimed {
public:
  TitleEffectBasic();
  ~TitleEffectBasic() override;

  void Draw() override;
  bool IsReady() override;
  // A structured-text tree (markup when structured, else plain text) with "align" "center",
  // the "fontBasic" of "RscTitlesText" and its "Attributes"; size "sizeExBasic", offset 0.
  virtual void SetText(const RefString &text, bool structured);
  // A new display loaded from the class.
  virtual void SetResource(const ParamEntry &cls);
  // A new coloured object of the shape (borrowed; the object keeps a reference); the camera
  // position is stored.
  virtual void SetModel(LODShapeWithShadow *shape, const float camera[3]);
  // The times for a hold of `time` seconds.
  virtual void Init(float time);

  // The text takes the font (when there is a text); the size is stored in any case.
  void SetFont(const RefString &font, float size);
  void SetTextOffset(float offset) { _textOffset = offset; }

  INode *GetText() const { return _text.GetRef(); }
  float GetTextSize() const { return _textSize; }
  float GetTextOffset() const { return _textOffset; }
  ObjectColored *GetModel() const;
  const float *GetCamera() const { return _camera; }
  DisplayTitle *GetDisplay() const { return _display.GetRef(); }

protected:
  void DrawModel();

  Ref<INode> _text;
  float _textSize = 0;
  float _textOffset = 0;
  Ref<ObjectColored> _model;
  float _camera[3] = {0, 0, 0};
  Ref<DisplayTitle> _display;
};

class TitleEffectPlain : public TitleEffectBasic {};

// Text in the lower part of the screen ("fontDown", "sizeExDown", "offsetDown").
class TitleEffectPlainDown : public TitleEffectBasic {
public:
  void SetText(const RefString &text, bool structured) override;
};

// Full strength for its time, no fades.
class TitleEffectPlainNoFade : public TitleEffectBasic {
public:
  void Init(float time) override;
};

// A full-screen colour under the effect's parts; full strength only at alpha 0.99 and above.
class TitleEffectBlackFaded : public TitleEffectBasic {
public:
  explicit TitleEffectBlackFaded(uint32_t color) : _color(color) {}
  void Draw() override;
  bool IsFullStrength() const override { return _alpha >= 0.99f; }
  uint32_t GetColor() const { return _color; }

protected:
  // Alpha in the top byte, then red, green, blue; only the colour bytes are used.
  uint32_t _color;
};

constexpr uint32_t TitleBlack = 0xFF000000u;
constexpr uint32_t TitleWhite = 0xFFFFFFFFu;

class TitleEffectBlack : public TitleEffectBlackFaded {
public:
  TitleEffectBlack() : TitleEffectBlackFaded(TitleBlack) {}
  void Init(float time) override;
};

// Fades in over a second and holds until replaced or faded out.
class TitleEffectColorOut : public TitleEffectBlackFaded {
public:
  explicit TitleEffectColorOut(uint32_t color);
  void Init(float time) override;
};

class TitleEffectBlackOut : public TitleEffectColorOut {
public:
  TitleEffectBlackOut() : TitleEffectColorOut(TitleBlack) {}
};

class TitleEffectWhiteOut : public TitleEffectColorOut {
public:
  TitleEffectWhiteOut() : TitleEffectColorOut(TitleWhite) {}
};

// Starts fully covered and fades out over a second.
class TitleEffectColorIn : public TitleEffectBlackFaded {
public:
  explicit TitleEffectColorIn(uint32_t color);
  void Init(float time) override;
};

class TitleEffectBlackIn : public TitleEffectColorIn {
public:
  TitleEffectBlackIn() : TitleEffectColorIn(TitleBlack) {}
};

class TitleEffectWhiteIn : public TitleEffectColorIn {
public:
  TitleEffectWhiteIn() : TitleEffectColorIn(TitleWhite) {}
};

enum TitleEffectType : int32_t {
  TitleTypePlain,
  TitleTypePlainDown,
  TitleTypeBlack,
  TitleTypeBlackFaded,
  TitleTypeBlackOut,
  TitleTypeBlackIn,
  TitleTypeWhiteOut,
  TitleTypeWhiteIn,
  TitleTypePlainNoFade,
  NTitleEffectTypes
};

// The type of the name ("PLAIN" ... "PLAIN NOFADE", any case); an unknown name gives
// NTitleEffectTypes (no effect).
int32_t GetTitleEffectType(const char *name);

// The bare effect of the type (new, unreferenced), or null for a type outside 0..8.
TitleEffectBasic *CreateTitleEffectByType(int32_t type);
// speed when above 0, else "defaultSpeed" of "CfgTitles".
float GetTitleSpeed(float speed);
// A text title (null for an empty text of a plain type or an unknown type).
TitleEffect *CreateTitleEffect(int32_t type, const RefString &text, float speed,
                               const RefString &font, float size, bool structured);
// A resource title showing the display of the class.
TitleEffect *CreateTitleEffectRsc(int32_t type, const ParamEntry &cls, float speed);
// A model title: "model", "camera" and "duration" of the class.
TitleEffect *CreateTitleEffectObj(int32_t type, const ParamEntry &cls, float speed);
