// The editable model file: the "MLOD" and "NLOD" containers and the oldest form (one bare level
// block), every level read by Shape::LoadEditableLevel and finished by LODShape::BuildLevel, then
// the model-wide settings from the levels, the model's configuration class and the properties of
// the geometry level. Runs on the loading thread on a model nobody shares yet.
#include "engine/shape/lod_shape.h"

#include "config/param_entry.h"
#include "core/log/frame_functions.h"
#include "engine/engine.h"
#include "engine/material/material_names.h"
#include "engine/material/tex_material.h"
#include "engine/shape/level_resolution.h"
#include "engine/shape/model_config.h"
#include "engine/shape/shape.h"
#include "engine/shape/shape_ref.h"
#include "engine/shape/skeleton.h"
#include "files/streams/input_stream.h"
#include "script/game_variable.h"

#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace {

// The newest editable file version read (major 1).
constexpr int32_t EditableMaxVersion = 0x1FF;

bool ReadInt32(QIStream &in, int32_t &value) {
  uint8_t bytes[4];
  if (in.Read(bytes, 4) != 4 || in.fail())
    return false;
  value = int32_t(uint32_t(bytes[0]) | (uint32_t(bytes[1]) << 8) | (uint32_t(bytes[2]) << 16) |
                  (uint32_t(bytes[3]) << 24));
  return true;
}

// A property value read as a base-10 integer; text that does not start with a number reads 0.
int32_t PropertyInt(const RefString &value) {
  return int32_t(std::strtol(value.Data(), nullptr, 10));
}

const char *const MapTypeNames[] = {"TREE",
                                    "SMALL TREE",
                                    "BUSH",
                                    "BUILDING",
                                    "HOUSE",
                                    "FOREST BORDER",
                                    "FOREST TRIANGLE",
                                    "FOREST SQUARE",
                                    "CHURCH",
                                    "CHAPEL",
                                    "CROSS",
                                    "ROCK",
                                    "BUNKER",
                                    "FORTRESS",
                                    "FOUNTAIN",
                                    "VIEW-TOWER",
                                    "LIGHTHOUSE",
                                    "QUAY",
                                    "FUELSTATION",
                                    "HOSPITAL",
                                    "FENCE",
                                    "WALL",
                                    "HIDE",
                                    "BUSSTOP",
                                    "ROAD",
                                    "FOREST",
                                    "TRANSMITTER",
                                    "STACK",
                                    "RUIN",
                                    "TOURISM",
                                    "WATERTOWER",
                                    "TRACK",
                                    "MAIN ROAD",
                                    "ROCKS",
                                    "POWER LINES",
                                    "RAILWAY"};
constexpr int32_t MapTypeCount = int32_t(sizeof(MapTypeNames) / sizeof(MapTypeNames[0]));
constexpr int8_t MapTypeHide = 22;

bool IsSpecialShader(int32_t pixelShader) {
  switch (pixelShader) {
  case PSNormalMapThrough:
  case PSNormalMapSpecularThrough:
  case PSNormalMapThroughSimple:
  case PSNormalMapSpecularThroughSimple:
  case PSTree:
  case 108: // TreePRT
  case PSTreeAdv:
  case 115: // TreeAdvSimple
  case 116: // TreeAdvTrunk
  case PSTreeAdvTrunkSimple:
  case PSTreeSN:
    return true;
  default:
    return false;
  }
}

bool IsShadowVolumeResolution(float resolution) {
  return IsShadowVolumeRange(resolution) || IsShadowVolumeCode(resolution);
}

} // namespace

bool LODShape::LoadEditableFile(QIStream &in, bool reversed, const ShapeLoadLimits &limits,
                                SkeletonSource *skeleton) {
  const char *name = _name.Data();
  const int32_t start = in.TellG();
  char magic[4];
  if (in.Read(magic, 4) != 4 || in.fail()) {
    WarningMessage("Error loading %s (Magic)", name);
    MakeFailedModel();
    return false;
  }
  int32_t version = 0;
  int32_t levelCount = 1;
  bool container = true;
  bool headerRead = true;
  if (std::memcmp(magic, "NLOD", 4) == 0) {
    headerRead = ReadInt32(in, levelCount);
  } else if (std::memcmp(magic, "MLOD", 4) == 0) {
    headerRead = ReadInt32(in, version) && ReadInt32(in, levelCount);
  } else {
    // Content never ends the server: the oldest form is read as one bare level block.
    WarningMessage("Warning: preNLOD format in object %s", name);
    in.SeekG(start);
    DebugLog("Very old object loaded.");
    container = false;
  }
  if (!headerRead || levelCount < 0 || levelCount > MaxLevels) {
    WarningMessage("Error loading %s (nLods)", name);
    MakeFailedModel();
    return false;
  }
  if (version > EditableMaxVersion) {
    WarningMessage("%s: Unsupported version %d.%02d", name, version >> 8, version & 0xFF);
    MakeFailedModel();
    return false;
  }

  // The model's configuration class, evaluated in a namespace of its own for this load.
  Ref<GameDataNamespace> space = new GameDataNamespace(nullptr, RefString(), false, false);
  ModelConfig config(name, space.GetRef());
  const ParamEntry *modelClass =
      config.modelClass.NotNull() ? config.modelClass.GetEntry() : nullptr;
  if (modelClass != nullptr) {
    static const char *const floatNames[6] = {"htMin", "htMax", "afMax", "mfMax", "mFact", "tBody"};
    for (int32_t i = 0; i < 6; i++) {
      const ParamEntryRef entry = modelClass->FindEntry(floatNames[i]);
      if (entry.NotNull())
        fileFloats[i] = entry->GetFloat();
    }
  }

  // Skeleton: the caller's, else the one the model class names.
  SharedString skeletonName;
  if (skeleton != nullptr) {
    skeletonName = SharedString(skeleton->GetName());
    _skeletonSource = skeleton;
  } else if (modelClass != nullptr) {
    const ParamEntryRef entry = modelClass->FindEntry("skeletonName");
    if (entry.NotNull()) {
      const RefString value = entry->GetValue();
      if (value.GetLength() > 0 && GetSkeletonSourceBank() != nullptr) {
        skeletonName = SharedString(value.Data());
        _skeletonSource = GetSkeletonSourceBank()->FindOrCreate(
            config.cfgSkeletons.NotNull() ? config.cfgSkeletons.GetEntry() : nullptr, value.Data());
      }
    }
  }
  if (skeletonName.GetLength() > 0 && _skeletonSource.NotNull()) {
    Ref<ModelConfigRecord> record = new ModelConfigRecord;
    record->skeletonName = skeletonName;
    SetModelConfig(record);
    _skeleton = new Skeleton(skeletonName);
    _skeleton->SetSource(_skeletonSource);
    _animationKind = 2;
  }

  AutoArray<Ref<Shape>> shadowVolumes;
  bool componentBoxWanted = false;
  bool specialShaderWanted = false;
  for (int32_t i = 0; i < levelCount; i++) {
    const int32_t blockStart = in.TellG();
    const int32_t massesBefore = _massArray.Size();
    Ref<Shape> level = new Shape;
    float resolution =
        level->LoadEditableLevel(in, reversed, version, 0, _massArray, container, this, i);
    if (resolution < 0) {
      MakeFailedModel();
      return false;
    }
    const int32_t levelClass = LevelDataClass(resolution);
    if (levelClass != 0 && level->NFaces() > 0) {
      // Special levels are read again with what their class keeps.
      const int32_t blockEnd = in.TellG();
      in.SeekG(blockStart);
      if (massesBefore == 0)
        _massArray.Clear();
      level = new Shape;
      resolution = level->LoadEditableLevel(in, reversed, version, levelClass, _massArray,
                                            container, this, i);
      if (resolution < 0) {
        MakeFailedModel();
        return false;
      }
      in.SeekG(blockEnd);
    }
    if (IsShadowVolumeResolution(resolution))
      shadowVolumes.Add(new Shape(*level, true, true, true));
    if (AddShape(level, resolution) < 0) {
      MakeFailedModel();
      return false;
    }
    BuildLevel(level, i, resolution, &config, limits, levelClass);

    int32_t materialFlags = 0;
    for (int32_t s = 0; s < level->NSections(); s++)
      if (GEngine != nullptr)
        materialFlags |= GEngine->GetMaterialDrawFlags(level->GetSection(s).GetMaterial());
    if (materialFlags & 1)
      componentBoxWanted = true;
    if (resolution <= ResolutionLastVisual)
      for (int32_t s = 0; s < level->NSections(); s++) {
        TexMaterial *material = level->GetSection(s).GetMaterial();
        if (material == nullptr)
          continue;
        material->EnsureLoaded();
        if (IsSpecialShader(material->pixelShader))
          specialShaderWanted = true;
      }
  }

  EditableModelSettings(shadowVolumes, componentBoxWanted, specialShaderWanted, config, limits);
  return true;
}

void LODShape::EditableModelSettings(AutoArray<Ref<Shape>> &shadowVolumes, bool componentBox,
                                     bool specialShaderWanted, const ModelConfig &config,
                                     const ShapeLoadLimits &limits) {
  const char *name = _name.Data();
  const ParamEntry *modelClass =
      config.modelClass.NotNull() ? config.modelClass.GetEntry() : nullptr;

  if (!_hasComponentBox && componentBox)
    BuildComponentBox();
  specialShader = specialShaderWanted;

  const RefString map = PropertyValue("map");
  mapType = MapTypeHide;
  if (map.GetLength() > 0) {
    int32_t found = -1;
    for (int32_t t = 0; t < MapTypeCount && found < 0; t++)
      if (strcasecmp(map.Data(), MapTypeNames[t]) == 0)
        found = t;
    if (found < 0)
      ReportLog("%s: Unknown map type %s", name, map.Data());
    else
      mapType = int8_t(found);
  }

  const RefString center = PropertyValue("autocenter");
  if (center.GetLength() > 0 && PropertyInt(center) == 0)
    autoCenter = false;

  CalculateMinMax(true);
  UpdateLevelSummaries();
  if (_massArray.Size() > 0)
    CalculateMass();

  const uint32_t orHint = orHints;
  const uint32_t andHint = andHints;
  if ((orHint & 0x3F00) != 0 && (orHint & 0xF00) == 0) {
    _animationKind = 1;
    ReportLog("Warning: %s - Decal flags, no longer supported, forcing SW rendering", name);
  }
  if ((orHint & 0xF00) == 0x100) {
    _animationKind = 1;
    if ((andHint & 0xF00) != 0x100)
      ReportLog("%s - Not all levels have On Surface set", name);
  } else if ((orHint & 0xF00) == 0x800 && (andHint & 0xF00) == 0x800) {
    // Every level keeps its height: nothing to animate in software.
  } else if ((orHint & 0xF00) != 0 && (andHint & 0xF00) != 0x100) {
    _animationKind = 1;
    ReportLog("SW animation used for %s - Not all levels have Keep Height set", name);
  }
  if ((orHint & 0xF0000) == (andHint & 0xF0000)) {
    if ((andHint & 0x70000) != 0)
      ReportLog("Warning: %s using obsolete lighting flags %x", name, orHint & 0xF0000);
    if ((andHint & 0x80000) != 0)
      _animationKind = 1;
  }
  if (_animationKind == 0 && PropertyInt(PropertyValue("animated")) != 0)
    _animationKind = 1;

  const RefString notAlpha = PropertyValue("forcenotalpha");
  if (notAlpha.GetLength() > 0)
    forceNotAlpha = PropertyInt(notAlpha) != 0;

  if (shadowVolumes.Size() == 0)
    _preferShadowVolume = false;
  CalculateCanDrawShadows();

  bool buildBuffers = false;
  const RefString source = PropertyValue("sbsource");
  if (std::strcmp(source.Data(), "visual") == 0) {
    _sbSource = 0;
    if (!canDrawShadows) {
      ReportLog("Error: %s: Shadows cannot be drawn for this model, but 'visual' source is "
                "specified (in sbsource property)",
                name);
      _sbSource = 3;
    }
  } else if (std::strcmp(source.Data(), "explicit") == 0) {
    if (_shadowBufferCount > 0) {
      _sbSource = 2;
    } else {
      ReportLog("Error: %s: Explicit shadow buffer levels are required (in sbsource property), "
                "but no one is present - forcing 'none'",
                name);
      _sbSource = 3;
    }
  } else if (std::strcmp(source.Data(), "shadowvolume") == 0) {
    if (shadowVolumes.Size() == 0) {
      ReportLog("Error: %s: Shadow volume lod is required for shadow buffer (in sbsource "
                "property), but no shadow volume lod is present",
                name);
      _sbSource = 3;
    } else {
      buildBuffers = true;
    }
  } else if (std::strcmp(source.Data(), "none") == 0) {
    _sbSource = 3;
  } else if (std::strcmp(PropertyValue("shadow").Data(), "hybrid") == 0) {
    _preferShadowVolume = false;
    _sbSource = canDrawShadows ? 0 : 3;
  } else if (shadowVolumes.Size() == 0) {
    _sbSource = canDrawShadows ? 0 : 3;
  } else {
    buildBuffers = true;
  }
  if (buildBuffers) {
    // Shadow-buffer levels from the shadow-volume copies, in the model's own origin.
    for (int32_t k = 0; k < shadowVolumes.Size(); k++) {
      Shape *copy = shadowVolumes[k];
      const int32_t level = AddShape(copy, 11000.0f + 10.0f * float(k));
      if (level < 0)
        break;
      if (VertexTableData *data = copy->GetData())
        for (int32_t v = 0; v < data->positions.Size(); v++)
          copy->SetPos(v, copy->Pos(v) - _boundingCenter);
      for (int32_t p = 0; p < copy->NPhases(); p++)
        for (Vector3 &position : copy->GetPhase(p).positions)
          position = position - _boundingCenter;
      copy->SetBounds(copy->Min() - _boundingCenter, copy->Max() - _boundingCenter);
      copy->SetBoundingSphere(copy->BoundingCenter() - _boundingCenter, copy->BoundingRadius());
      BuildLevel(copy, level, 11000.0f, &config, limits, 1);
      _shadowBuffer = int8_t(level);
      _shadowBufferCount = 1;
      _sbSource = 1;
    }
  }

  const RefString prefer = PropertyValue("prefershadowvolume");
  if (prefer.GetLength() > 0)
    _preferShadowVolume = PropertyInt(prefer) != 0;

  shadowOffset = FLT_MAX;
  ShadowOffsetProperty(shadowOffset);
  InitShadowOffset();
  ChooseShadowLevel();

  for (int32_t i = 0; i < _nLods; i++)
    if (_resolutions[i] < ResolutionLastVisual)
      if (Shape *shape = LevelShape(i))
        _special |= shape->GetSpecialFlags();

  CalculateMinMax(true);
  if (_massArray.Size() > 0)
    CalculateMass();
  if (modelClass != nullptr)
    ApplyConfigProperties(*modelClass);

  canOcclude = false;
  const float radius = BoundingSphere();
  if (_geometryView >= 0)
    if (Shape *view = LevelShape(_geometryView)) {
      const int32_t n = view->NFaces();
      if (n > 0 && viewDensity <= -9.0f && (radius > 5.0f || (radius > 2.0f && n <= 6)))
        canOcclude = true;
    }
  const int32_t firstFaces = _nLods > 0 && _lods[0] != nullptr ? _lods[0]->GetFaceCount() : 0;
  canBeOccluded = firstFaces > 5 || radius > 5.0f;
  const RefString occlude = PropertyValue("canocclude");
  if (occlude.GetLength() > 0)
    canOcclude = PropertyInt(occlude) != 0;
  const RefString occluded = PropertyValue("canbeoccluded");
  if (occluded.GetLength() > 0)
    canBeOccluded = PropertyInt(occluded) != 0;

  InitGeometry();
  InitArmor();
  UpdateLevelSummaries();
  CalculateLevelAreaRatio();

  className = PropertyValue("class");
  damageKind = PropertyValue("damage");
  if (damageKind.GetLength() == 0)
    damageKind = PropertyValue("dammage");
  frequent = PropertyInt(PropertyValue("frequent")) != 0;

  if (_skeleton.NotNull()) {
    _animationKind = 2;
    GetSkeleton();
    if (modelClass != nullptr)
      InitAnimations(*modelClass);
  }
}
