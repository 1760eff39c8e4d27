#include "engine/surface.h"

#include <cstring>

#include "config/param_file.h"
#include "config/param_parser.h"
#include "config/param_value.h"
#include "core/log/frame_functions.h"
#include "core/platform/paths.h"
#include "engine/texture/texture_sampler.h"
#include "script/game_variable.h"
#include "settings/global_config.h"

namespace {

constexpr int32_t MaxClutterNames = 4;
constexpr int32_t HitSoundNameLength = 63;

struct HitSoundName {
  const char *name;
  int32_t type;
};

constexpr HitSoundName HitSoundNames[] = {
    {"soft_ground", 1},    {"hard_ground", 2}, {"body", 3},     {"metal", 4},   {"metal_plate", 4},
    {"iron", 5},           {"building", 6},    {"foliage", 7},  {"wood", 8},    {"glass", 9},
    {"glass_armored", 10}, {"concrete", 11},   {"plastic", 12}, {"rubber", 13},
};

struct EnvironWeight {
  const char *environ;
  int32_t ground;
};

// Checked in this order; the first whose name equals the sound environment sets its weight.
constexpr EnvironWeight EnvironWeights[] = {
    {"road", GroundAsphalt},   {"gravel", GroundGravel}, {"rock", GroundRock},
    {"sand", GroundSand},      {"hallway", GroundRock},  {"grass", GroundGrass},
    {"drygrass", GroundGrass}, {"forest", GroundGrass},  {"mud", GroundMud},
};

// The entry of the class (with its bases), or null.
ParamEntry *Optional(const ParamEntry &cls, const char *name, ParamEntryRef &holder) {
  holder = cls.FindEntry(name);
  return holder.GetEntry();
}

// Lower-cased copy of a text.
RefString Lowered(const char *text) {
  RefString copy(text);
  if (copy.GetLength() > 0)
    StrLwr(const_cast<char *>(copy.Data()));
  return copy;
}

// Holds a reference on itself from its first use, so no release ever reaches 0.
class PermanentSurface {
public:
  SurfaceInfo *Get() {
    if (_surface == nullptr) {
      _surface = new SurfaceInfo;
      _surface->AddRef();
    }
    return _surface;
  }

private:
  SurfaceInfo *_surface = nullptr;
};

constinit PermanentSurface TheEmptySurface;

} // namespace

SurfaceInfo::SurfaceInfo() = default;

SurfaceInfo::SurfaceInfo(const char *name) : _name(name) {
  if (name == nullptr || name[0] == 0)
    return;
  if (name[0] == '#') {
    ParamEntryRef surfaces = GlobalConfig() >> "CfgSurfaces";
    ParamEntryRef cls = surfaces >> (name + 1);
    // A missing class was reported by the lookup; its error class would only add a line per key.
    if (cls->IsClass() && !cls->IsError())
      Load(*cls);
    return;
  }
  // Surface files are named by materials, that is by content: they stay below the data folders.
  ParamFile file;
  if (IsConfinedName(name)) {
    Ref<GameDataNamespace> scratch(new GameDataNamespace(nullptr, RefString(), false, false));
    ParamParseOptions options;
    options.globals = scratch;
    ParamFileParseBinOrTxt(file, name, options);
  }
  if (file.GetEntryCount() > 0)
    Load(file);
  else
    ReportLog("Cannot load surface info %s", name);
}

SurfaceInfo::~SurfaceInfo() = default;

TextureSampler *SurfaceInfo::GetHeightMap() const { return _heightMap.GetRef(); }

void SurfaceInfo::Reset() {
  _rough = _dust = _bulletPenetrability = _terrainClutterFactor = 0;
  _isWater = false;
}

float SurfaceInfo::GetGroundWeight(int32_t type) const {
  return type >= 0 && type < _groundWeights.Size() ? _groundWeights[type] : 0.0f;
}

void SurfaceInfo::Load(const ParamEntry &cls) {
  _className = cls.GetName();
  _rough = (cls >> "rough")->GetFloat();
  _dust = (cls >> "dust")->GetFloat();
  _soundEnviron = SharedString((cls >> "soundEnviron")->GetValue());
  _impact = SharedString((cls >> "impact")->GetValue());
  _isWater = (cls >> "isWater")->GetBool();

  ParamEntryRef holder;
  if (ParamEntry *factor = Optional(cls, "terrainClutterFactor", holder))
    _terrainClutterFactor = factor->GetFloat();
  else
    _terrainClutterFactor = _isWater ? 1.0f : 0.0f;

  if (ParamEntry *character = Optional(cls, "character", holder)) {
    const RefString characterName = character->GetValue();
    ParamEntryRef characters = GlobalConfig() >> "CfgSurfaceCharacters";
    ParamEntryRef characterClass = characters >> characterName.Data();
    LoadClutter(*characterClass);
  }

  if (ParamEntry *heightMap = Optional(cls, "heightMap", holder)) {
    const RefString lowered = Lowered(heightMap->GetValue().Data());
    _heightMap = new TextureSampler(lowered.Data());
  }

  _bulletPenetrability = 0;
  if (ParamEntry *value = Optional(cls, "bulletPenetrabilityWithThickness", holder))
    _bulletPenetrability = 1000000.0f / value->GetFloat();
  else if (ParamEntry *plain = Optional(cls, "bulletPenetrability", holder))
    _bulletPenetrability = 1000000.0f / plain->GetFloat();

  _thickness = -1.0f;
  if (ParamEntry *thickness = Optional(cls, "thickness", holder))
    _thickness = thickness->GetFloat() * 0.001f;

  _hitSound = 0;
  if (ParamEntry *hit = Optional(cls, "soundHit", holder)) {
    char name[HitSoundNameLength + 1];
    strncpy(name, hit->GetValue().Data(), HitSoundNameLength);
    name[HitSoundNameLength] = 0;
    StrLwr(name);
    _hitSound = HitSoundType(name);
    if (_hitSound == 0)
      ReportLog("Unknown hit sound type in %s", cls.GetContext("soundHit").Data());
  }

  _groundWeights.Clear();
  _groundWeights.Resize(GroundTypeCount);
  for (int32_t i = 0; i < GroundTypeCount; ++i)
    _groundWeights[i] = 0;
  for (const EnvironWeight &weight : EnvironWeights) {
    if (StrICmp(_soundEnviron.Data(), weight.environ) == 0) {
      _groundWeights[weight.ground] = 1.0f;
      break;
    }
  }
}

void SurfaceInfo::LoadClutter(const ParamEntry &character) {
  ParamEntryRef probability = character >> "probability";
  int32_t n = probability->IsArray() ? probability->GetSize() : 0;
  ParamEntryRef names = character.FindEntry("names");
  const RefString path = character.GetContext();
  if (names.IsNull() && n > MaxClutterNames) {
    ReportLog("Too many clutter types in %s (%d>%d)", path.Data(), n, MaxClutterNames);
    n = MaxClutterNames;
  }
  _clutter.Clear();
  _clutter.Resize(n);
  float sum = 0;
  for (int32_t i = 0; i < n; ++i) {
    sum += (*probability)[i].GetFloat();
    _clutter[i].probability = sum;
    _clutter[i].index = -1;
  }
  if (names.NotNull()) {
    const int32_t count = names->IsArray() ? names->GetSize() : 0;
    if (count != n)
      ReportLog("Clutter names value count different in %s (%d!=%d)", path.Data(), count, n);
    for (int32_t i = 0; i < n; ++i) {
      // A missing element reads as the empty text after the configuration's own warning.
      const RefString text = (*names)[i].GetValue();
      _clutter[i].name = SharedString(Lowered(text.Data()).Data());
    }
  } else {
    ReportLog("Default clutter names TypeX used for %s", path.Data());
    static const char *const DefaultNames[MaxClutterNames] = {"type1", "type2", "type3", "type4"};
    for (int32_t i = 0; i < n; ++i)
      _clutter[i].name = SharedString(DefaultNames[i]);
  }
}

SurfaceInfo *EmptySurface() { return TheEmptySurface.Get(); }

int32_t HitSoundType(const char *name) {
  for (const HitSoundName &entry : HitSoundNames)
    if (strcmp(name, entry.name) == 0)
      return entry.type;
  return 0;
}

namespace {

// The text against the first `length` characters of the pattern (the rest reads as its end).
bool MatchSimple(const char *text, const char *pattern, size_t length) {
  for (size_t i = 0;; ++i, ++text) {
    const char t = *text;
    const char p = i < length ? pattern[i] : 0;
    if (t == p) {
      if (t == 0)
        return true;
      continue;
    }
    if (p == '*')
      return true;
    if (p == '?' && t != 0)
      continue;
    return false;
  }
}

} // namespace

bool MatchSimplePattern(const char *text, const char *pattern) {
  return MatchSimple(text, pattern, strlen(pattern));
}

bool MatchFilesPattern(const char *base, const char *files) {
  const size_t filesLength = strlen(files);
  if (MatchSimple(base, files, filesLength))
    return true;
  const size_t baseLength = strlen(base);
  if (filesLength != baseLength + 6 || baseLength > 255)
    return false;
  for (size_t i = baseLength; i < filesLength; ++i)
    if (files[i] != '?')
      return false;
  return MatchSimple(base, files, baseLength);
}
