// The screens a progress shows while something loads: a plain screen from any resource class,
// the world-loading screen that switches between random variant layouts every 2.5 s, and the
// mission-loading screen. Each is a display that a progress holds by count. Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_string.h"
#include "ui/progress/display_seam.h"
#include "ui/progress/progress.h"

class ProgressDisplay : public Display, public IProgressDisplay {
public:
  ProgressDisplay() = default;
  ~ProgressDisplay() override;

  // Control 103: an indicator filling in 3 s and emptying in 3 s; control 104: pos of total,
  // hidden while total is 0.
  void SetProgress(uint32_t elapsedMs, uint32_t pos, uint32_t total) override;
  void DrawProgress(float alpha) override { DrawUI(alpha); }
  int32_t AddRef() const override { return Display::AddRef(); }
  int32_t Release() const override { return Display::Release(); }

protected:
  // The mission's "loadScreen" (control 105) and "loadText" (control 106) from its
  // "description.ext"; missing files, entries or controls change nothing.
  void ReadMissionLoadingContent();
};

class ProgressDisplayLoadIsland final : public ProgressDisplay {
public:
  ProgressDisplayLoadIsland(const RefString &text1, const RefString &text2);
  ~ProgressDisplayLoadIsland() override;

  void SetProgress(uint32_t elapsedMs, uint32_t pos, uint32_t total) override;
  // Shows a variant not shown yet in this round (random among them).
  void NextVariant();
  int32_t VariantCount() const { return _variants.Size(); }

private:
  AutoArray<RefString> _variants;
  AutoArray<int32_t> _remaining;
  uint32_t _nextChange = 0;
  RefString _text1, _text2;
};

class ProgressDisplayLoadMission final : public ProgressDisplay {
public:
  ProgressDisplayLoadMission(const char *briefingFile, const RefString &text1,
                             const RefString &text2);
  ~ProgressDisplayLoadMission() override;

  void SetProgress(uint32_t elapsedMs, uint32_t pos, uint32_t total) override;
  void NextSection();
  // A briefing control was found but no section to show.
  bool IsEmpty() const { return _briefing != nullptr && _sections.Size() == 0; }

private:
  AutoArray<RefString> _sections;
  int32_t _current = 0;
  // The hypertext part of control 56 (not owned); none until hypertext controls exist.
  IControl *_briefing = nullptr;
  uint32_t _nextChange = 0;
};

// A plain screen from the named resource class with the text in control 101.
IProgressDisplay *CreateProgressDisplay(const RefString &text, const char *resourceName);
// CreateProgressDisplay (text, "RscDisplayNotFreeze").
IProgressDisplay *CreateNotFreezeDisplay(const RefString &text);
IProgressDisplay *CreateLoadIslandDisplay(const RefString &text1, const RefString &text2);
// None when the screen has a briefing control but found no section to show.
IProgressDisplay *CreateLoadMissionDisplay(const char *briefingFile, const RefString &text1,
                                           const RefString &text2);
