#include "engine/confighelpers/config_helpers.h"

#include <cmath>
#include <cstring>

#include "config/param_file.h"
#include "config/param_value.h"
#include "config/sum_calculator.h"
#include "core/containers/enum_names.h"
#include "core/log/frame_functions.h"
#include "core/math/vector3.h"
#include "core/platform/error_info.h"
#include "settings/global_config.h"
#include "settings/language.h"
#include "settings/mod_files.h"

namespace {

uint32_t ColorByte(float value) {
  int32_t byte = static_cast<int32_t>(rintf(value * 255.0f));
  return static_cast<uint32_t>(byte < 0 ? 0 : byte > 255 ? 255 : byte);
}

// The sound rules shared by the entry and the item form; `Array` offers GetSize and items with
// GetValue and GetFloat.
template <class Item> bool ReadSoundItems(SoundPars &out, int32_t size, Item item) {
  if (size < 3) {
    out = SoundPars();
    return false;
  }
  out.name = GetSoundName(item(0).GetValue());
  out.vol = item(1).GetFloat();
  out.freq = item(2).GetFloat();
  out.volRnd = 0.05f;
  out.freqRnd = 0;
  if (size > 3) {
    out.distance = item(3).GetFloat();
    out.vol = out.distance * 0.001f;
  } else {
    out.distance = out.vol * 1000.0f;
  }
  return true;
}

constexpr EnumName CameraTypeNames[] = {
    {0, "INTERNAL"}, {1, "GUNNER"}, {2, "EXTERNAL"}, {3, "GROUP"}, {0, "CARGO"}, {0, nullptr},
};

} // namespace

int32_t SoundPars::Serialize(ParamArchive &archive) {
  if (int32_t result = archive.Serialize("name", name, 1))
    return result;
  if (int32_t result = archive.Serialize("vol", vol, 1))
    return result;
  if (int32_t result = archive.Serialize("freq", freq, 1))
    return result;
  if (int32_t result = archive.Serialize("volRnd", volRnd, 1))
    return result;
  return archive.Serialize("freqRnd", freqRnd, 1);
}

bool ReadPackedColor(PackedColor &out, const ParamEntry &entry) {
  int32_t size = entry.GetSize();
  if (size != 3 && size != 4) {
    out = 0xFFFFFFFF;
    return false;
  }
  uint32_t alpha = size == 4 ? ColorByte(entry[3].GetFloat()) : 255;
  out = alpha << 24 | ColorByte(entry[0].GetFloat()) << 16 | ColorByte(entry[1].GetFloat()) << 8 |
        ColorByte(entry[2].GetFloat());
  return true;
}

PackedColor GetPackedColor(const ParamEntry &entry) {
  PackedColor color;
  ReadPackedColor(color, entry);
  return color;
}

bool ReadColor(Color &out, const ParamEntry &entry) {
  int32_t size = entry.GetSize();
  if (size != 3 && size != 4) {
    out = WhiteColor;
    return false;
  }
  out = Color(entry[0].GetFloat(), entry[1].GetFloat(), entry[2].GetFloat(),
              size == 4 ? entry[3].GetFloat() : 1.0f);
  return true;
}

bool ReadColor(Color &out, const IParamArrayValue &item) {
  int32_t size = item.GetSize();
  if (size != 3 && size != 4) {
    out = WhiteColor;
    return false;
  }
  auto at = [&item](int32_t i) { return item[i] != nullptr ? item[i]->GetFloat() : 0.0f; };
  out = Color(at(0), at(1), at(2), size == 4 ? at(3) : 1.0f);
  return true;
}

Color GetColor(const ParamEntry &entry) {
  Color color;
  ReadColor(color, entry);
  return color;
}

bool ReadVector3(Vector3 &out, const ParamEntry &entry) {
  if (entry.GetSize() != 3) {
    out = ZeroVector;
    return false;
  }
  out = Vector3(entry[0].GetFloat(), entry[1].GetFloat(), entry[2].GetFloat());
  return true;
}

bool ReadSoundPars(SoundPars &out, const ParamEntry &entry) {
  int32_t size = entry.GetSize();
  if (size < 3) {
    out = SoundPars();
    return false;
  }
  // A faulty sound item reports nothing: its reports end with this scope.
  ErrorInfoCollector discard(false);
  return ReadSoundItems(out, size,
                        [&entry](int32_t i) -> const IParamArrayValue & { return entry[i]; });
}

bool ReadSoundPars(SoundPars &out, const IParamArrayValue &item) {
  int32_t size = item.GetSize();
  if (size < 3) {
    out = SoundPars();
    return false;
  }
  // Items of a nested array exist for every index below its size.
  return ReadSoundItems(out, size,
                        [&item](int32_t i) -> const IParamArrayValue & { return *item[i]; });
}

FontID GetFontID(RefString &name) {
  FontID id;
  id.name = name;
  id.langID = 9;
  ParamEntryRef fonts = GlobalConfig() >> "CfgFonts";
  if (fonts.IsNull() || !fonts->IsClass())
    return id;
  int32_t language = GetLangID();
  ParamEntryRef languageClass = fonts->FindEntry(GetLanguageName(language));
  if (languageClass.IsNull() || !languageClass->IsClass())
    return id;
  ParamEntryRef entry = languageClass->FindEntry(name);
  if (entry.IsNull())
    return id;
  name = entry->GetValue();
  id.name = name;
  id.langID = language;
  return id;
}

FontID GetFontID(const char *name) {
  RefString text(name);
  return GetFontID(text);
}

RefString GetWorldName(RefString &world) {
  ParamEntryRef worlds = GlobalConfig() >> "CfgWorlds";
  ParamEntryRef worldClass;
  if (worlds.NotNull() && worlds->IsClass()) {
    worldClass = worlds->FindEntry(world);
    if (worldClass.IsNull() || !worldClass->IsClass()) {
      world = (worlds >> "initWorld")->GetValue();
      worldClass = worlds->FindEntry(world);
    }
  }
  if (worldClass.IsNull() || !worldClass->IsClass()) {
    DebugLog("No world found");
    return RefString();
  }
  RefString fileName = (worldClass >> "worldName")->GetValue();
  return FindModFile(fileName, ".wrp");
}

ParamEntryRef FindConfigEntryByPath(const char *path) {
  if (path == nullptr || *path == 0)
    return ParamEntryRef();
  const char *slash = strchr(path, '/');
  if (slash == nullptr || slash == path)
    return ParamEntryRef();
  if (slash - path != 3 || StrNICmp(path, "cfg", 3) != 0)
    return ParamEntryRef();
  return GlobalConfig().FindEntryPath(slash + 1);
}

uint32_t ConfigCheckSum(const char *path) {
  SumCalculator *calculator = SumCalculatorHook->CreateCalculator();
  calculator->Reset();
  ParamEntryRef entry = FindConfigEntryByPath(path);
  if (entry.NotNull())
    entry->CalculateSum(*calculator);
  else
    GlobalConfig().CalculateSum(*calculator);
  uint32_t result = static_cast<uint32_t>(calculator->GetResult());
  delete calculator;
  return result;
}

const EnumName *GetCameraTypeNames() { return CameraTypeNames; }
