// Values of the get-or-report lookup (`entry >> name`): a missing key has been reported by the
// lookup already, and its error entry reads as 0 (numbers) or white (colours) without a second
// report.
#pragma once

#include "config/param_entry.h"
#include "core/math/color.h"
#include "engine/confighelpers/config_helpers.h"

namespace lightconfig {

inline float ReadNumber(const ParamEntry &cls, const char *name) {
  const ParamEntryRef entry = cls >> name;
  return entry.IsNull() || entry->IsError() ? 0.0f : entry->GetFloat();
}

inline Color ReadColor(const ParamEntry &cls, const char *name) {
  const ParamEntryRef entry = cls >> name;
  return entry.IsNull() || entry->IsError() ? WhiteColor : GetColor(*entry);
}

} // namespace lightconfig
