#include "ui/progress/progress.h"

#include <cmath>

#include "config/param_file.h"
#include "core/log/clock.h"
#include "core/log/frame_functions.h"
#include "core/platform/keep_alive.h"
#include "engine/confighelpers/config_helpers.h"
#include "engine/engine.h"
#include "script/base/global_alive.h"
#include "settings/global_config.h"
#include "settings/shell.h"
#include "ui/progress/loading_screens.h"

namespace {

// The module's globals live in one block made by InitProgress (links need the core's statics).
struct ProgressGlobals {
  LLink<ProgressHandle> current;
  LLink<ProgressHandle> active;
  Ref<LoadingScriptInterface> loadingScript;
  uint32_t lastDrawTime = 0;
  GlobalAliveImplementation alive;
};
ProgressGlobals *Globals = nullptr;

constexpr Color ClearColor(0.0f, 0.0f, 0.0f, 1.0f);
constexpr PackedColor ActivityColor = 0xFF1A1A0D;
constexpr PackedColor BarBackgroundColor = 0xFF1A1A1A;
constexpr PackedColor BarColor = 0xFFFFFFFF;

// The freeze watchdog of the console build does nothing.
constexpr int32_t WatchdogTimeoutMs = 900000;

bool HasTextureBank() { return GEngine != nullptr && GEngine->TextBank() != nullptr; }

void DrawBox(float x, float y, float w, float h, PackedColor color, int32_t flags) {
  Draw2DParameters pars;
  pars.Init();
  pars.SetColor(color);
  pars.flags = flags;
  pars.mip = GEngine->TextBank()->UseMipmap(nullptr, 0, 0, 100);
  Rect rect{static_cast<float>(GEngine->UIAreaLeft()) + x,
            static_cast<float>(GEngine->UIAreaTop()) + y, w, h};
  GEngine->Draw2D(pars, rect, NoClipRect);
}

} // namespace

Progress::Progress(ProgressHandle *parent) : _parent(parent) {
  Reset();
  _ownsFrame = parent == nullptr && GEngine != nullptr && !GEngine->HasOpenFrame();
}

Progress::~Progress() {
  if (_ownsFrame && GEngine != nullptr && GEngine->HasOpenFrame()) {
    DebugLog("Should not be reached");
    if (_shown)
      Draw();
    FinishFrame();
  }
  if (Globals != nullptr && Globals->current.GetLink() == this)
    Globals->current = _parent.GetLink();
  ReleaseDisplay();
  _font.Release();
  _title.Release();
  _format.Release();
}

void Progress::ReleaseDisplay() {
  IProgressDisplay *display = _display;
  _display = nullptr;
  if (display != nullptr)
    display->Release();
}

void Progress::Reset() {
  _total = 0;
  _pos = 0;
  _shownFraction = 0;
  _clearFrames = true;
  _shown = false;
}

bool Progress::IsVisible() { return HasTextureBank() && (_title.NotNull() || _display != nullptr); }

bool Progress::AskTextureBank() {
  bool somethingShown = _title.NotNull() || _display != nullptr ||
                        (Globals != nullptr && Globals->loadingScript.NotNull());
  if (GEngine == nullptr || !somethingShown || GEngine->TextBank() == nullptr)
    return false;
  return GEngine->TextBank()->PendingQuery();
}

void Progress::SetDisplay(IProgressDisplay *display, bool keepOnServer, int32_t delayMs,
                          int32_t minTimeMs) {
  KeepAliveTimeout(GKeepAliveRecord, WatchdogTimeoutMs);
  uint32_t now = GlobalTickCount();
  _showTime = now + static_cast<uint32_t>(delayMs);
  _minEndTime = now + static_cast<uint32_t>(minTimeMs);
  if (IsDedicatedServer() && !keepOnServer) {
    // Taken and let go at once: a screen made for this call dies here.
    if (display != nullptr) {
      display->AddRef();
      display->Release();
    }
    DisableClear();
    return;
  }
  if (display != nullptr)
    display->AddRef();
  ReleaseDisplay();
  _display = display;
  _pos = 0;
  _title.Release();
  _format.Release();
}

void Progress::Init(const RefString &title, const RefString &format, Font *font, float size,
                    int32_t shadow, int32_t delayMs, int32_t minTimeMs) {
  KeepAliveTimeout(GKeepAliveRecord, WatchdogTimeoutMs);
  uint32_t now = GlobalTickCount();
  _showTime = now + static_cast<uint32_t>(delayMs);
  _minEndTime = now + static_cast<uint32_t>(minTimeMs);
  if (IsDedicatedServer()) {
    DisableClear();
    return;
  }
  _title = title;
  _format = format;
  _pos = 0;
  ParamEntryRef progressFont = GlobalConfig() >> "CfgInGameUI" >> "ProgressFont";
  if (font != nullptr) {
    _font = font;
  } else {
    RefString fontName = (progressFont >> "font")->GetValue();
    _font = GEngine != nullptr ? GEngine->LoadFont(GetFontID(fontName)) : Ref<Font>();
  }
  if (size >= 0) {
    _size = size;
    _shadow = shadow;
  } else {
    _size = (progressFont >> "size")->GetFloat();
    _shadow = (progressFont >> "shadow")->GetInt();
  }
  _startTime = now;
}

void Progress::Init(const RefString &title, const RefString &format, int32_t ignored,
                    int32_t delayMs) {
  (void)ignored;
  Init(title, format, nullptr, -1.0f, 0, delayMs, 0);
}

void Progress::FinishFrame() {
  if (GEngine != nullptr)
    GEngine->OnFrameDone(true);
}

void Progress::CycleFrame() {
  if (GEngine == nullptr)
    return;
  if (GEngine->HasOpenFrame()) {
    Draw();
    FinishFrame();
  }
  if (GEngine->IsAbleToDraw(false) != 0)
    GEngine->InitDraw(_clearFrames, ClearColor);
}

void Progress::CycleFirstFrame() {
  if (GEngine == nullptr)
    return;
  if (GEngine->HasOpenFrame()) {
    Draw();
    FinishFrame();
  } else {
    GEngine->InitNoDraw();
  }
  if (GEngine->IsAbleToDraw(false) != 0)
    GEngine->InitDraw(_clearFrames, ClearColor);
}

bool Progress::ShowFirstFrames() {
  uint32_t now = GlobalTickCount();
  if (static_cast<int32_t>(now - _showTime) < 0)
    return false;
  if (_clearFrames)
    CycleFrame();
  else
    CycleFirstFrame();
  CycleFrame();
  CycleFrame();
  _shown = true;
  return true;
}

void Progress::Show() {
  if (_shown || ShowFirstFrames())
    CycleFrame();
}

void Progress::DrawContent() {
  if (_shown || ShowFirstFrames())
    Draw();
}

void Progress::Refresh() {
  if (IsDedicatedServer() || !HasTextureBank()) {
    GlobalAlive();
    return;
  }
  bool loadingScript = Globals != nullptr && Globals->loadingScript.NotNull();
  if (_title.IsNull() && _display == nullptr && !loadingScript) {
    GlobalAlive();
    return;
  }
  uint32_t interval = 100;
  if (_total > 0 && fabsf(_shownFraction * _total - _pos) > 0.01f * _total) {
    interval = 50;
    if (GEngine->IsRefreshLocked() && GEngine->GetRefreshRate() > 0)
      interval = static_cast<uint32_t>((GEngine->GetPresentIntervals() + 1) *
                                       (1000 / GEngine->GetRefreshRate()));
  }
  uint32_t now = GlobalTickCount();
  if (now - _lastRefresh >= interval) {
    _lastRefresh = now;
    Show();
  } else {
    GlobalAlive();
  }
}

void Progress::Draw() {
  if (GEngine == nullptr || GEngine->IsAbleToDraw(false) == 0)
    return;
  uint32_t now = GlobalTickCount();
  uint32_t previous = Globals != nullptr ? Globals->lastDrawTime : now;
  if (Globals != nullptr)
    Globals->lastDrawTime = now;
  bool hasBank = GEngine->TextBank() != nullptr;
  if (Globals != nullptr && Globals->loadingScript.NotNull()) {
    uint32_t elapsed = now - previous;
    float deltaT = static_cast<float>(elapsed < 300 ? elapsed : 300) * 0.001f;
    // Title effects of the World are stepped here once the World exists.
    Globals->loadingScript->Simulate(deltaT);
    if (hasBank && _total > 0)
      _shownFraction = _pos / _total;
    KeepAliveNotify(GKeepAliveRecord);
    return;
  }
  if (_total > 0 && hasBank && (_title.NotNull() || _display != nullptr))
    _shownFraction = _pos / _total;
  if (_title.NotNull() && hasBank) {
    float w = static_cast<float>(GEngine->UIAreaWidth());
    float h = static_cast<float>(GEngine->UIAreaHeight());
    float phase = static_cast<float>(now - _startTime) / 6000.0f;
    float v = 2.0f * (phase - floorf(phase));
    if (v > 0.001f) {
      if (v > 1.0f)
        v = 2.0f - v;
      DrawBox(0.35f * w + (0.3f * w - 0.015f * w) * v, 0.6f * h - 0.005f * h, 0.015f * w, 0.01f * h,
              ActivityColor, 0x82108);
    }
    KeepAliveNotify(GKeepAliveRecord);
    float width = GEngine->GetTextWidth(_size, _font, _title);
    GEngine->DrawTextNoClip(0.5f - width / 2, 0.5f, _size, _font, 0xFFFFFFFF, _shadow, _title);
    if (_total > 0) {
      int32_t flags = _shadow == 2 ? 0x10082108 : 0x82108;
      DrawBox(0.35f * w, 0.565f * h, 0.3f * w, 0.01f * h, BarBackgroundColor, flags);
      DrawBox(0.35f * w, 0.565f * h, 0.3f * w * _shownFraction, 0.01f * h, BarColor, flags);
    }
  }
  if (_display != nullptr) {
    _display->SetProgress(now - _startTime, static_cast<uint32_t>(_pos),
                          static_cast<uint32_t>(_total));
    _display->DrawProgress(1.0f);
  }
}

void Progress::Finish() {
  while (static_cast<int32_t>(GlobalTickCount() - _minEndTime) < 0) {
    ProgressHandle *active = GetActiveProgress();
    if (active != nullptr)
      active->Refresh();
    else
      SleepMs(1); // nothing to refresh: wait without spinning
  }
  if (_ownsFrame && GEngine != nullptr && GEngine->HasOpenFrame()) {
    if (_shown)
      Draw();
    FinishFrame();
  }
  _title.Release();
  _format.Release();
  ReleaseDisplay();
  _clearFrames = true;
}

void InitProgress() {
  if (Globals == nullptr)
    Globals = new ProgressGlobals;
  SetGlobalAliveInterface(&Globals->alive);
}

void ExitProgress() {
  if (Globals == nullptr)
    return;
  if (GetGlobalAliveInterface() == &Globals->alive)
    SetGlobalAliveInterface(nullptr);
  delete Globals;
  Globals = nullptr;
}

Ref<ProgressHandle> ProgressStart(bool noClear, IProgressDisplay *display, bool keepOnServer,
                                  int32_t delayMs, int32_t minTimeMs) {
  if (GEngine == nullptr || Globals == nullptr) {
    // A screen made for this call is let go.
    if (display != nullptr) {
      display->AddRef();
      display->Release();
    }
    return Ref<ProgressHandle>();
  }
  Ref<Progress> progress(new Progress(Globals->current.GetLink()));
  if (noClear)
    progress->DisableClear();
  Globals->current = progress.GetRef();
  progress->SetDisplay(display, keepOnServer, delayMs, minTimeMs);
  ActivateProgress(progress.GetRef(), noClear);
  return Ref<ProgressHandle>(progress.GetRef());
}

Ref<ProgressHandle> ProgressStart(bool noClear, const RefString &text, const RefString &format,
                                  bool keepOnServer, int32_t delayMs, int32_t minTimeMs) {
  (void)format;
  if (GEngine == nullptr || Globals == nullptr)
    return Ref<ProgressHandle>();
  return ProgressStart(noClear, CreateNotFreezeDisplay(text), keepOnServer, delayMs, minTimeMs);
}

void ActivateProgress(ProgressHandle *progress, bool noClear) {
  (void)noClear;
  if (Globals == nullptr || progress == nullptr || Globals->active.GetLink() != nullptr)
    return;
  Globals->active = progress;
  progress->Show();
}

void ProgressRefresh() {
  if (ProgressHandle *active = GetActiveProgress())
    active->Refresh();
}

bool ProgressAskTextureBank() {
  ProgressHandle *current = GetCurrentProgress();
  return current != nullptr && current->AskTextureBank();
}

ProgressHandle *GetCurrentProgress() {
  return Globals != nullptr ? Globals->current.GetLink() : nullptr;
}

ProgressHandle *GetActiveProgress() {
  return Globals != nullptr ? Globals->active.GetLink() : nullptr;
}

LoadingScriptInterface *GetLoadingScript() {
  return Globals != nullptr ? Globals->loadingScript.GetRef() : nullptr;
}

void SetLoadingScript(LoadingScriptInterface *script) {
  if (Globals != nullptr)
    Globals->loadingScript = script;
}
