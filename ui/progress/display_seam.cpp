#include "ui/progress/display_seam.h"

#include "config/param_file.h"
#include "core/log/frame_functions.h"
#include "mission/missiondirs/mission_dirs.h"
#include "settings/global_config.h"
#include "ui/richtext/richtext_viewport.h"

ControlsContainer::~ControlsContainer() = default;

void ControlsContainer::Init() {
  _controls.Clear();
  _cursor.Release();
}

IControl *ControlsContainer::GetCtrl(int32_t idc) const {
  for (const Ref<IControl> &control : _controls)
    if (control->GetIDC() == idc)
      return control.GetRef();
  return nullptr;
}

void ControlsContainer::AddControl(IControl *control) {
  if (control != nullptr)
    _controls.Add(Ref<IControl>(control));
}

Display::~Display() = default;

void Display::Load(const char *name) {
  ParamEntryRef cls = FindResourceClass(name);
  if (cls.NotNull())
    LoadFromClass(*cls);
}

void Display::LoadFromClass(const ParamEntry &cls) { _resourceName = cls.GetName().Data(); }

void Display::Init() {
  ControlsContainer::Init();
  _resourceName.Release();
}

ParamEntryRef FindResourceClass(const char *name) {
  ParamEntryRef found = GetMissionDescription().FindEntry(name);
  if (found.IsNull())
    found = GetBaseDescription().FindEntry(name);
  if (found.IsNull())
    found = GlobalConfig().FindEntry(name);
  if (found.IsNull() || !found->IsClass()) {
    ReportLog("Resource %s not found", name != nullptr ? name : "");
    return ParamEntryRef();
  }
  return found;
}

UIViewport *GetViewport2D() {
  static UIViewport viewport;
  return &viewport;
}

void ReleaseViewport2D(UIViewport *viewport) { (void)viewport; }
