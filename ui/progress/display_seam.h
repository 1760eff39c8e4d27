// The part of the display framework that loading screens use: controls addressed by idc, the
// controls container and the display loaded from a resource class, and the lookup of resource
// classes. Stand-in until the display framework and control construction replace it: a display
// records the class it was loaded from and builds no controls (controls are added by whoever
// builds them); drawing does nothing. Main thread only.
#pragma once

#include <cstdint>

#include "config/param_entry.h"
#include "core/containers/auto_array.h"
#include "core/containers/llink.h"
#include "core/containers/ref_string.h"

class UIViewport;

// Control types the loading screens address.
constexpr int32_t ControlTypeStatic = 0;
constexpr int32_t ControlTypeProgress = 8;
constexpr int32_t ControlTypeHTML = 9;
constexpr int32_t ControlTypeAnimatedTexture = 45;

class IControl : public RefCount {
public:
  IControl(int32_t type, int32_t idc) : _type(type), _idc(idc) {}
  int32_t GetType() const { return _type; }
  int32_t GetIDC() const { return _idc; }
  bool IsVisible() const { return _visible; }
  bool IsEnabled() const { return _enabled; }
  virtual void ShowCtrl(bool show) { _visible = show; }
  virtual void EnableCtrl(bool enable) { _enabled = enable; }
  // Text controls and pictures take a text (a picture its name); others ignore it.
  virtual void SetText(const char *text) { (void)text; }

private:
  int32_t _type;
  int32_t _idc;
  bool _visible = true;
  bool _enabled = true;
};

// A progress bar (type 8): a range and a position.
class CProgressBar : public IControl {
public:
  explicit CProgressBar(int32_t idc) : IControl(ControlTypeProgress, idc) {}
  void SetRange(float minimum, float maximum) {
    _min = minimum;
    _max = maximum;
  }
  // The position clamped into the range.
  void SetPos(float pos) { _pos = pos < _min ? _min : pos > _max ? _max : pos; }
  float GetPos() const { return _pos; }
  float GetMin() const { return _min; }
  float GetMax() const { return _max; }

private:
  float _min = 0, _max = 1, _pos = 0;
};

// An animated texture (type 45) shown at a phase 0..1.
class CAnimatedTexture : public IControl {
public:
  explicit CAnimatedTexture(int32_t idc) : IControl(ControlTypeAnimatedTexture, idc) {}
  void SetPhase(float phase) { _phase = phase; }
  float GetPhase() const { return _phase; }

private:
  float _phase = 0;
};

class ControlsContainer : public RemoveLLinks {
public:
  ControlsContainer() = default;
  ~ControlsContainer() override;

  // Drops every control and the loaded class (the container starts anew).
  virtual void Init();
  // The mouse cursor shown over the display (null: none).
  void SetCursor(const char *name) { _cursor = name; }
  const RefString &GetCursor() const { return _cursor; }
  // The control with that idc, or null.
  IControl *GetCtrl(int32_t idc) const;
  // Adds a built control (the container holds a reference).
  void AddControl(IControl *control);

private:
  AutoArray<Ref<IControl>> _controls;
  RefString _cursor;
};

class Display : public ControlsContainer {
public:
  Display() = default;
  ~Display() override;

  // Loads from the named class of the resources (FindResourceClass).
  void Load(const char *name);
  // Records the class; builds no controls yet.
  virtual void LoadFromClass(const ParamEntry &cls);
  // Draws the display with the alpha; nothing to draw yet.
  virtual void DrawUI(float alpha) { (void)alpha; }
  // The name of the class the display was loaded from (null: none).
  const RefString &GetResourceName() const { return _resourceName; }
  void Init() override;

private:
  RefString _resourceName;
};

// The shared viewport of the 2-D drawing of displays and titles, taken for one drawing and given
// back. Stand-in until the display framework: one viewport that draws nothing.
UIViewport *GetViewport2D();
void ReleaseViewport2D(UIViewport *viewport);

// The resource class of that name: the mission's description first, then the campaign's, then
// the global configuration; else "Resource %s not found" and none.
ParamEntryRef FindResourceClass(const char *name);
