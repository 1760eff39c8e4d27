// Typed values from configuration arrays and class names: colours, packed colours, vectors,
// sound parameters, font identifiers and world file names, the lookup of a configuration entry
// by a text path with its check value, and the camera view names. Every lookup goes to the
// global configuration. Main thread only.
#pragma once

#include <cstdint>

#include "config/archive/param_archive.h"
#include "config/param_entry.h"
#include "core/containers/ref_string.h"
#include "core/math/color.h"
#include "engine/font/font.h"

class IParamArrayValue;
class Vector3;
struct EnumName;

using PackedColor = uint32_t;

// A sound by file name with its volume, frequency, audible distance (metres) and the random
// spread of volume and frequency. The empty default has no name and every number 0.
class SoundPars : public SerializeClass {
public:
  RefString name;
  float vol = 0;
  float freq = 0;
  float distance = 0;
  float volRnd = 0;
  float freqRnd = 0;

  // "name", "vol", "freq", "volRnd", "freqRnd" from version 1; the result of the first field
  // that failed, else success. The distance is not saved.
  int32_t Serialize(ParamArchive &archive) override;
};

// 4 items r, g, b, a (3: alpha 1), each x 255, rounded (ties to even) and clamped; any other
// size gives 0xFFFFFFFF (and false). Nothing is reported.
PackedColor GetPackedColor(const ParamEntry &entry);
bool ReadPackedColor(PackedColor &out, const ParamEntry &entry);
// 4 items r, g, b, a (3: alpha 1) as they stand; any other size gives opaque white (and false).
Color GetColor(const ParamEntry &entry);
bool ReadColor(Color &out, const ParamEntry &entry);
bool ReadColor(Color &out, const IParamArrayValue &item);
// Exactly 3 items x, y, z; else the zero vector and false.
bool ReadVector3(Vector3 &out, const ParamEntry &entry);
// At least 3 items {name, vol, freq[, distance]}; fewer give the empty default and false. The
// entry form discards every report raised while it reads; the item form leaves them to the
// current collector.
bool ReadSoundPars(SoundPars &out, const ParamEntry &entry);
bool ReadSoundPars(SoundPars &out, const IParamArrayValue &item);
// The font class of "CfgFonts" >> <current language> >> name when that entry exists (the
// caller's name is replaced too), with the current language id; else the name and 9.
FontID GetFontID(RefString &name);
FontID GetFontID(const char *name);
// The file of "CfgWorlds" >> world >> "worldName" found in the mod folders (".wrp"); a missing
// world falls back to "initWorld" (the caller's name is replaced); none reports
// "No world found" and gives the empty name.
RefString GetWorldName(RefString &world);
// "cfg/<class path>" (first segment in any case) resolved in the global configuration; any
// other path gives none.
ParamEntryRef FindConfigEntryByPath(const char *path);
// The check value of the class the path resolves to, or of the whole configuration.
uint32_t ConfigCheckSum(const char *path);
// "INTERNAL" 0, "GUNNER" 1, "EXTERNAL" 2, "GROUP" 3, "CARGO" 0.
const EnumName *GetCameraTypeNames();
