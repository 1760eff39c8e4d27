#include "engine/shape/shape_properties.h"

#include <cstdlib>
#include <cstring>

#include "config/param_entry.h"
#include "config/param_value.h"
#include "core/containers/ref_string.h"
#include "core/log/frame_functions.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/shape.h"
#include "engine/shape/shape_ref.h"
#include "files/streams/input_stream.h"

namespace {

// A property value read as a decimal integer (0 when empty or not a number).
int32_t PropertyNumber(const char *value) { return int32_t(std::strtol(value, nullptr, 10)); }

// Resolutions of levels a model never keeps.
bool IsDroppedResolution(float resolution) { return resolution >= 20000 && resolution < 20999; }

// A level's property read between its reference's lock and unlock (0 without a shape).
int32_t LevelPropertyNumber(ShapeRef *ref, const char *name) {
  if (ref == nullptr)
    return 0;
  ref->Lock();
  const Shape *shape = ref->GetShape();
  const int32_t value = shape != nullptr ? PropertyNumber(shape->GetPropertyValue(name)) : 0;
  ref->Unlock();
  return value;
}

int32_t LevelFaceCount(ShapeRef *ref) {
  if (ref == nullptr)
    return 0;
  ref->Lock();
  const int32_t faces = ref->GetFaceCount();
  ref->Unlock();
  return faces;
}

// Visual levels casting shadows keep at most this many faces; the first level below the
// candidate limit is the one preferred.
constexpr int32_t ShadowCandidateFaces = 1023;
constexpr int32_t ShadowMaxFaces = 1999;
// Bits of the AND hints of a level all of whose vertices are animated.
constexpr uint32_t AnimatedLevelHints = 0x3000;
// Classes a "sectionsInherit" walk visits at most.
constexpr int32_t MaxSectionClasses = 16;

} // namespace

void ReadZeroTerminatedText(QIStream &in, RefString &text) {
  char buffer[MaxZeroTerminatedText + 1];
  int32_t length = 0;
  bool overflow = false;
  for (;;) {
    const int c = in.Get();
    if (c < 0) {
      in.SetFail();
      DebugLog("File read error");
      break;
    }
    if (c == 0)
      break;
    if (length < MaxZeroTerminatedText) {
      buffer[length++] = char(c);
      continue;
    }
    // One line per text: a long run of content must not become as many log lines.
    if (!overflow) {
      buffer[length] = 0;
      ReportLog("String overflow: %s", buffer);
      overflow = true;
    }
  }
  buffer[length] = 0;
  text = RefString(buffer);
}

// Properties

RefString LODShape::PropertyValueReport(const SharedString &name) const {
  const bool geometry = _geometry >= 0 && LevelShape(_geometry) != nullptr;
  if (!geometry && (_nLods <= 0 || LevelShape(0) == nullptr)) {
    ReportLog("%s: No geometry and no visual shape", _name.Data());
    return RefString();
  }
  return PropertyValue(name.Data());
}

void LODShape::ApplyConfigProperties(const ParamEntry &modelClass) {
  if (_name.GetLength() <= 0)
    return;
  const ParamEntryRef properties = modelClass.FindEntry("properties");
  if (properties.IsNull() || !properties->IsArray() || _nLods <= 0)
    return;
  Shape *shape = LevelShape(_geometry);
  if (shape == nullptr)
    shape = LevelShape(0);
  if (shape != nullptr) {
    const int32_t length = properties->GetSize();
    for (int32_t i = 0; i + 1 < length; i += 2) {
      const RefString name = (*properties)[i].GetValue();
      const RefString value = (*properties)[i + 1].GetValue();
      shape->SetProperty(name.Data(), value.Data());
    }
  }
  FindSpecialLevels();
}

void Shape::MarkSectionSelections(const ParamEntry &modelClasses, const ParamEntry &modelClass) {
  const ParamEntry *visited[MaxSectionClasses];
  int32_t count = 0;
  ParamEntryRef held;
  const ParamEntry *current = &modelClass;
  for (;;) {
    visited[count++] = current;
    const ParamEntryRef sections = current->FindEntry("sections");
    if (sections.NotNull() && sections->IsArray()) {
      for (int32_t i = 0; i < sections->GetSize(); i++) {
        const int32_t index = FindNamedSelection((*sections)[i].GetValue().Data());
        if (index >= 0)
          _namedSel[index].SetSectionsFlag(true);
      }
    }
    const ParamEntryRef inherit = current->FindEntry("sectionsInherit");
    const RefString base = inherit.NotNull() ? inherit->GetValue() : RefString();
    if (base.GetLength() <= 0)
      return;
    ParamEntryRef next = modelClasses.FindEntry(base.Data());
    if (next.IsNull() || !next->IsClass())
      return;
    bool seen = count >= MaxSectionClasses;
    for (int32_t i = 0; i < count && !seen; i++)
      seen = visited[i] == next.GetEntry();
    if (seen) {
      ReportLog("sectionsInherit chain stopped at %s", next->GetName().Data());
      return;
    }
    held = next;
    current = held.GetEntry();
  }
}

// Levels and the shadow level

void LODShape::PruneLevels() {
  int32_t kept = 0;
  for (int32_t i = 0; i < _nLods; i++) {
    ShapeRef *ref = _lods[i];
    bool keep = ref != nullptr && !IsDroppedResolution(_resolutions[i]);
    if (keep) {
      ref->Lock();
      const Shape *shape = ref->GetShape();
      if (shape != nullptr) {
        const bool animated = (shape->AndHints() & AnimatedLevelHints) != 0;
        keep = i == 0 || !animated || shape->NVertex() == 0;
        keep = keep && PropertyNumber(shape->GetPropertyValue("notl")) <= 0;
      }
      ref->Unlock();
    }
    if (!keep) {
      ReleaseLevelRef(i);
      continue;
    }
    if (kept != i) {
      // The slot takes over the reference as it is.
      _lods[kept] = ref;
      _lods[i] = nullptr;
      _resolutions[kept] = _resolutions[i];
    }
    kept++;
  }
  _nLods = int8_t(kept);
}

int32_t LODShape::FindShadowLevel(bool report) const {
  const int32_t levels = _nLods;
  int32_t shadow = _nGraphical;
  if (!_streamed) {
    shadow = 0;
    if (levels > 0 && _resolutions[0] < ResolutionLastVisual) {
      int32_t i = 0;
      while (i < levels && _resolutions[i] < ResolutionLastVisual &&
             LevelFaceCount(_lods[i]) > ShadowCandidateFaces)
        i++;
      // Every visual level too fine: the last of them.
      shadow = i < levels && _resolutions[i] < ResolutionLastVisual ? i : i - 1;
    }
  }
  for (int32_t i = shadow; i < levels && _resolutions[i] <= ResolutionLastVisual; i++) {
    if (LevelPropertyNumber(_lods[i], "lodnoshadow") <= 0)
      continue;
    const bool nextVisual = i + 1 < levels && _resolutions[i + 1] <= ResolutionLastVisual;
    shadow = nextVisual ? i + 1 : levels;
  }
  if (shadow >= 0 && shadow < levels) {
    const int32_t faces = LevelFaceCount(_lods[shadow]);
    if (faces > ShadowMaxFaces) {
      if (report)
        ReportLog("Too detailed shadow lod in %s (%d:%f : %d) - shadows disabled", _name.Data(),
                  shadow, double(_resolutions[shadow]), faces);
      shadow = levels;
    }
  }
  return shadow;
}

void LODShape::ChooseShadowLevel() {
  if (!_streamed)
    PruneLevels();
  _nGraphical = int8_t(FindShadowLevel(true));
  FindSpecialLevels();
}

void LODShape::CalculateCanDrawShadows() {
  const int32_t shadow = FindShadowLevel(false);
  canDrawShadows = shadow >= 0 && shadow < _nLods;
}
