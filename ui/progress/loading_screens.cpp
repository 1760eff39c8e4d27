#include "ui/progress/loading_screens.h"

#include <cmath>

#include "config/param_file.h"
#include "config/param_parser.h"
#include "core/log/frame_functions.h"
#include "mission/missiondirs/mission_dirs.h"
#include "script/base/random_generator.h"

namespace {

constexpr int32_t IdcText1 = 101;
constexpr int32_t IdcText2 = 102;
constexpr int32_t IdcIndicator = 103;
constexpr int32_t IdcProgress = 104;
constexpr int32_t IdcLoadScreen = 105;
constexpr int32_t IdcBriefing = 56;
constexpr uint32_t PageChangeMs = 2500;

float Clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }

void SetControlText(Display &display, int32_t idc, const char *text) {
  if (IControl *control = display.GetCtrl(idc))
    control->SetText(text);
}

bool TimeReached(uint32_t now, uint32_t when) { return static_cast<int32_t>(now - when) >= 0; }

} // namespace

ProgressDisplay::~ProgressDisplay() = default;

void ProgressDisplay::SetProgress(uint32_t elapsedMs, uint32_t pos, uint32_t total) {
  if (IControl *indicator = GetCtrl(IdcIndicator)) {
    float t = static_cast<float>(elapsedMs) / 3000.0f;
    if (indicator->GetType() == ControlTypeProgress) {
      float half = t / 2.0f;
      float v = 2.0f * (half - floorf(half));
      if (v > 1.0f)
        v = 2.0f - v;
      auto *bar = static_cast<CProgressBar *>(indicator);
      bar->SetRange(0.0f, 1.0f);
      bar->SetPos(bar->GetPos());
      bar->SetPos(v);
    } else if (indicator->GetType() == ControlTypeAnimatedTexture) {
      static_cast<CAnimatedTexture *>(indicator)->SetPhase(Clamp01(t - floorf(t)));
    }
  }
  IControl *amount = GetCtrl(IdcProgress);
  if (amount != nullptr && amount->GetType() == ControlTypeProgress) {
    if (total == 0) {
      amount->ShowCtrl(false);
      return;
    }
    amount->ShowCtrl(true);
    auto *bar = static_cast<CProgressBar *>(amount);
    bar->SetRange(0.0f, static_cast<float>(total));
    bar->SetPos(bar->GetPos());
    bar->SetPos(static_cast<float>(pos));
  }
}

void ProgressDisplay::ReadMissionLoadingContent() {
  RefString directory = GetMissionDirectory();
  // No current mission: nothing of a mission to show.
  if (directory.IsNull())
    return;
  RefString fileName = directory + RefString("description.ext");
  ParamFile description;
  // Read as content: a faulty file is reported and leaves the file empty, never fatal.
  ParamFileParseBinOrTxt(description, fileName, ParamParseOptions());
  IControl *picture = GetCtrl(IdcLoadScreen);
  ParamEntryRef loadScreen = description.FindEntry("loadScreen");
  if (picture != nullptr && loadScreen.NotNull())
    picture->SetText(loadScreen->GetValue());
  // Hypertext controls come with control construction; until then control 106 stays as it is.
}

ProgressDisplayLoadIsland::ProgressDisplayLoadIsland(const RefString &text1, const RefString &text2)
    : _text1(text1), _text2(text2) {
  ParamEntryRef loading = FindResourceClass("RscDisplayLoading");
  if (loading.NotNull()) {
    ParamEntryRef variants = loading->FindEntry("Variants");
    if (variants.NotNull() && variants->IsClass())
      for (int32_t i = 0; i < variants->GetEntryCount(); ++i)
        _variants.Add(RefString(variants->GetEntry(i)->GetName().Data()));
  }
  NextVariant();
}

ProgressDisplayLoadIsland::~ProgressDisplayLoadIsland() = default;

void ProgressDisplayLoadIsland::NextVariant() {
  if (_variants.Size() > 0) {
    if (_remaining.Size() == 0)
      for (int32_t i = 0; i < _variants.Size(); ++i)
        _remaining.Add(i);
    int32_t m = _remaining.Size();
    float r = GRandGen.RandomValue();
    int32_t k = static_cast<int32_t>(rintf(r * static_cast<float>(m) - 0.5f));
    if (k < 0)
      k = 0;
    if (k > m - 1)
      k = m - 1;
    ParamEntryRef variant;
    ParamEntryRef loading = FindResourceClass("RscDisplayLoading");
    if (loading.NotNull())
      variant = loading >> "Variants" >> _variants[_remaining[k]];
    Init();
    if (variant.NotNull() && variant->IsClass())
      LoadFromClass(*variant);
    SetCursor(nullptr);
    SetControlText(*this, IdcText1, _text1);
    SetControlText(*this, IdcText2, _text2);
    _remaining.Delete(k);
  }
  ReadMissionLoadingContent();
  _nextChange = GlobalTickCount() + PageChangeMs;
}

void ProgressDisplayLoadIsland::SetProgress(uint32_t elapsedMs, uint32_t pos, uint32_t total) {
  if (TimeReached(GlobalTickCount(), _nextChange))
    NextVariant();
  ProgressDisplay::SetProgress(elapsedMs, pos, total);
}

ProgressDisplayLoadMission::ProgressDisplayLoadMission(const char *briefingFile,
                                                       const RefString &text1,
                                                       const RefString &text2) {
  (void)briefingFile;
  Load("RscDisplayLoadMission");
  SetCursor(nullptr);
  SetControlText(*this, IdcText1, text1);
  SetControlText(*this, IdcText2, text2);
  if (IControl *briefing = GetCtrl(IdcBriefing)) {
    briefing->EnableCtrl(false);
    // The briefing (its plan and main pages) is shown once hypertext controls exist; until then
    // no control is a hypertext control and the screen shows no briefing.
    if (briefing->GetType() != ControlTypeHTML)
      DebugLog("Unexpected control type");
  }
  _current = 0;
  if (!IsEmpty())
    NextSection();
}

ProgressDisplayLoadMission::~ProgressDisplayLoadMission() = default;

void ProgressDisplayLoadMission::NextSection() {
  if (_briefing != nullptr && _sections.Size() > 0) {
    if (_current >= _sections.Size())
      _current = 0;
    ++_current;
  }
  _nextChange = GlobalTickCount() + PageChangeMs;
  ReadMissionLoadingContent();
}

void ProgressDisplayLoadMission::SetProgress(uint32_t elapsedMs, uint32_t pos, uint32_t total) {
  if (TimeReached(GlobalTickCount(), _nextChange))
    NextSection();
  ProgressDisplay::SetProgress(elapsedMs, pos, total);
}

IProgressDisplay *CreateProgressDisplay(const RefString &text, const char *resourceName) {
  auto *display = new ProgressDisplay;
  ParamEntryRef cls = FindResourceClass(resourceName);
  if (cls.NotNull())
    display->LoadFromClass(*cls);
  display->SetCursor(nullptr);
  SetControlText(*display, IdcText1, text);
  return display;
}

IProgressDisplay *CreateNotFreezeDisplay(const RefString &text) {
  return CreateProgressDisplay(text, "RscDisplayNotFreeze");
}

IProgressDisplay *CreateLoadIslandDisplay(const RefString &text1, const RefString &text2) {
  return new ProgressDisplayLoadIsland(text1, text2);
}

IProgressDisplay *CreateLoadMissionDisplay(const char *briefingFile, const RefString &text1,
                                           const RefString &text2) {
  auto *display = new ProgressDisplayLoadMission(briefingFile, text1, text2);
  if (display->IsEmpty()) {
    // Nobody holds it yet: taking and dropping a reference destroys it.
    display->AddRef();
    display->Release();
    return nullptr;
  }
  return display;
}
