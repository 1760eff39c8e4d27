// The progress of long operations (world and mission loads, network session set-up, start-up)
// and the keep-alive registry behind GlobalAlive. Loaders start a progress, declare and advance
// their work and refresh very often; a refresh redraws the loading screen at most every 100 ms
// and otherwise keeps the program's services alive. On the dedicated server a refresh only
// keeps them alive. InitProgress installs the registry; main thread only.
#pragma once

#include <cstdint>

#include "core/containers/llink.h"
#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"

class Font;

// The loading screen a progress shows.
class IProgressDisplay {
public:
  virtual ~IProgressDisplay() = default;
  virtual void SetProgress(uint32_t elapsedMs, uint32_t pos, uint32_t total) = 0;
  virtual void DrawProgress(float alpha) = 0;
  virtual int32_t AddRef() const = 0;
  virtual int32_t Release() const = 0;
};

// The script that runs while loading; the progress steps it and releases it.
class LoadingScriptInterface : public RefCount {
public:
  virtual void Simulate(float deltaT) = 0;
};

class ProgressHandle : public RemoveLLinks {
public:
  virtual void AddTotal(float amount) = 0;
  virtual void Advance(float amount) = 0;
  virtual void Show() = 0;
  // Redraws when its time has come, else keeps the services alive.
  virtual void Refresh() = 0;
  virtual void Reset() = 0;
  virtual void DrawContent() = 0;
  // Waits for the minimum end time, then lets the screen go.
  virtual void Finish() = 0;
  virtual void SetPos(float value) = 0;
  virtual void SetRemaining(float value) = 0;
  virtual bool IsVisible() = 0;
  virtual void DisableClear() = 0;
  virtual bool AskTextureBank() = 0;
};

class Progress final : public ProgressHandle {
public:
  explicit Progress(ProgressHandle *parent);
  ~Progress() override;

  void AddTotal(float amount) override { _total += amount; }
  void Advance(float amount) override { _pos += amount; }
  void Show() override;
  void Refresh() override;
  void Reset() override;
  void DrawContent() override;
  void Finish() override;
  void SetPos(float value) override { _pos = value; }
  void SetRemaining(float value) override { _pos = _total - value; }
  bool IsVisible() override;
  void DisableClear() override { _clearFrames = false; }
  bool AskTextureBank() override;

  // Attaches a loading screen (none allowed). On the dedicated server without keepOnServer the
  // screen is released at once; the delay and minimum time hold in every case.
  void SetDisplay(IProgressDisplay *display, bool keepOnServer, int32_t delayMs, int32_t minTimeMs);
  // The built-in text screen; on the dedicated server only the times are taken.
  void Init(const RefString &title, const RefString &format, Font *font, float size, int32_t shadow,
            int32_t delayMs, int32_t minTimeMs);
  void Init(const RefString &title, const RefString &format, int32_t ignored, int32_t delayMs);
  // Draws the built-in screen or hands the progress to the attached screen.
  void Draw();

  float GetTotal() const { return _total; }
  float GetPos() const { return _pos; }
  float GetShownFraction() const { return _shownFraction; }
  IProgressDisplay *GetDisplay() const { return _display; }
  bool IsShown() const { return _shown; }
  bool OwnsFrame() const { return _ownsFrame; }
  uint32_t GetMinEndTime() const { return _minEndTime; }

private:
  void CycleFrame();
  void CycleFirstFrame();
  // Before the show time: false and nothing happens. Then the three frames that open the
  // screen, and the screen counts as shown.
  bool ShowFirstFrames();
  void FinishFrame();
  void ReleaseDisplay();

  float _total = 0;
  float _pos = 0;
  float _shownFraction = 0;
  LLink<ProgressHandle> _parent;
  uint32_t _showTime = 0;
  uint32_t _minEndTime = 0;
  RefString _title;
  RefString _format;
  Ref<Font> _font;
  float _size = 0;
  int32_t _shadow = 0;
  IProgressDisplay *_display = nullptr;
  uint32_t _lastRefresh = 0;
  uint32_t _startTime = 0;
  bool _clearFrames = true;
  bool _shown = false;
  bool _ownsFrame = false;
};

// Start-up: installs the keep-alive registry as the GlobalAlive object and clears the current
// and active progress and the loading script. Exit undoes it.
void InitProgress();
void ExitProgress();

// Starts a progress with the screen (none allowed); null without an engine.
Ref<ProgressHandle> ProgressStart(bool noClear, IProgressDisplay *display, bool keepOnServer,
                                  int32_t delayMs, int32_t minTimeMs);
// Starts a progress with the not-freeze screen showing the text.
Ref<ProgressHandle> ProgressStart(bool noClear, const RefString &text, const RefString &format,
                                  bool keepOnServer, int32_t delayMs, int32_t minTimeMs);
// Makes the progress the active one unless a live one is active, and shows it.
void ActivateProgress(ProgressHandle *progress, bool noClear);
// Refresh of the active progress, if any.
void ProgressRefresh();
// AskTextureBank of the current progress, or false.
bool ProgressAskTextureBank();

// The most recently started progress and the one being drawn (null when none lives).
ProgressHandle *GetCurrentProgress();
ProgressHandle *GetActiveProgress();
// The script that runs while loading (null: none); held by count.
LoadingScriptInterface *GetLoadingScript();
void SetLoadingScript(LoadingScriptInterface *script);
