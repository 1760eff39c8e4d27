// The world configuration: `Landscape::Init` empties what an earlier world left and reads the
// settings of one class of "CfgWorlds" (water, shore and detail textures and materials, clouds,
// clutter and detail distances, the named places, the forest and rock thresholds) and the sea's
// surface from "CfgSurfaces" >> "Water".
#include <cstring>

#include "config/param_entry.h"
#include "config/param_file.h"
#include "config/param_value.h"
#include "core/containers/ref_string.h"
#include "core/containers/shared_string.h"
#include "engine/material/material_bank.h"
#include "engine/material/material_names.h"
#include "engine/material/tex_material.h"
#include "engine/objects/object.h"
#include "engine/scene/scene_shape_bank.h"
#include "engine/shape/locked_level.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/shape.h"
#include "engine/shape_bank.h"
#include "engine/surface.h"
#include "engine/texture.h"
#include "engine/texture/procedural.h"
#include "landscape/land_cache.h"
#include "landscape/landscape.h"
#include "landscape/landscape_parts.h"
#include "landscape/outside/outside_terrain.h"
#include "mission/locations/location.h"
#include "mission/locations/location_builders.h"
#include "settings/global_config.h"

namespace {

// Special flags of the cloud models and of the faces of their first level.
constexpr uint32_t CloudModelFlags = 0x80110;
constexpr uint32_t CloudFaceFlags = 0x803D;
// The cloud material: the "Cloud" pixel shader, fogged through its alpha.
constexpr int32_t CloudPixelShader = 100;
constexpr int32_t FogAlpha = 2;

// The Perlin noise of the terrain drawing: 256 x 256 texels, 8 levels, noise coordinates from 0
// to 256 across the texture, values from 0 to 1.
constexpr int32_t NoiseSize = 256;
constexpr int32_t NoiseLevels = 8;
constexpr float NoiseScale = 256.0f;

// The loading display is refreshed between the longer steps.
void Refresh() { RefreshShapeBankProgress(); }

// A key the configuration reports when missing (its full path); null then, so that the value
// read of the error entry adds no second line.
ParamEntryRef Required(const ParamEntry &cls, const char *key) {
  ParamEntryRef found = cls >> key;
  if (found.IsNull() || found->IsError())
    return ParamEntryRef();
  return found;
}

// The text of a required key, lower-cased ("" when missing).
RefString RequiredLowerText(const ParamEntry &cls, const char *key) {
  ParamEntryRef found = Required(cls, key);
  if (found.IsNull())
    return RefString();
  const RefString text = found->GetValue();
  if (text.GetLength() == 0)
    return RefString();
  // A new block: the stored text, which others may share, is not changed.
  RefString lowered(text.Data(), text.GetLength());
  StrLwr(const_cast<char *>(lowered.Data()));
  return lowered;
}

float RequiredFloat(const ParamEntry &cls, const char *key) {
  ParamEntryRef found = Required(cls, key);
  return found.NotNull() ? found->GetFloat() : 0.0f;
}

int32_t OptionalInt(const ParamEntry &cls, const char *key) {
  ParamEntryRef found = cls.FindEntry(key);
  return found.NotNull() ? found->GetInt() : 0;
}

Ref<Texture> TextureByName(const RefString &name) {
  if (name.GetLength() == 0)
    return Ref<Texture>();
  return LoadTextureByName(SharedString(name));
}

// The material of the name and the normal type from the bank (a cached one is taken back),
// else a new one entered in the bank. No material for an empty name (as no texture): a new
// material would look for a file without name and report it. Null without a bank.
Ref<TexMaterial> MaterialByName(const RefString &name) {
  TexMaterialBank *bank = GetMaterialBank();
  if (bank == nullptr || name.GetLength() == 0)
    return Ref<TexMaterial>();
  const TexMaterialKey key(SharedString(name), NormalMaterialType());
  Ref<TexMaterial> material = bank->Find(key);
  if (material.IsNull())
    material = bank->New(key);
  return material;
}

// A cloud model: drawn with its own alpha-fogged cloud material over level 0, not animated.
void PrepareCloudModel(LODShapeWithShadow *model) {
  model->OrSpecialFlags(CloudModelFlags);
  if (model->NLevels() <= 0)
    return;
  {
    LockedLevel locked(model, 0);
    if (Shape *level = locked.level()) {
      // The faces' flags (kept by section); the level keeps the model's.
      for (int32_t i = 0; i < level->NSections(); ++i)
        level->GetSection(i).flags = CloudFaceFlags;
      Ref<TexMaterial> material(new TexMaterial());
      material->pixelShader = CloudPixelShader;
      material->fogMode = FogAlpha;
      material->diffuse = Color(0, 0, 0, 1);
      level->SetMaterial(material);
      level->CalculateHints();
    }
  }
  model->UpdateLevelSummaries();
  model->SetAnimationKind(0);
}

} // namespace

void Landscape::Init(const ParamEntry &worldClass) {
  // 1. The placements let go of what they hold for the World; the entries stay until the
  // object grids are emptied below.
  Refresh();
  for (PlacementEntry &placement : placements)
    placement.ReleaseHeld();

  // 2. What the last world derived, its roads and its file indexes.
  ReleaseDerivedCaches();
  delete roadNet;
  roadNet = nullptr;
  objectIndex = nullptr;
  mapObjectIndex = nullptr;
  segmentHeightBounds.Clear();

  // 3. The world file's objects leave the loaded cell lists; other objects stay until the
  // grids are emptied.
  const int32_t cellsX = objectGrid.RangeX();
  const int32_t cellsZ = objectGrid.RangeZ();
  for (int32_t x = 0; x < cellsX; ++x) {
    for (int32_t z = 0; z < cellsZ; ++z) {
      ObjectListFull *list = objectGrid.Get(x, z);
      if (list == nullptr)
        continue;
      list->_lockCount = 0;
      int32_t namedX = -1, namedZ = -1;
      list->ReleasePrimary(namedX, namedZ);
    }
  }

  // 4. Weather.
  Refresh();
  LoadWeather(worldClass);
  Refresh();

  // 5-8. Water, shore and detail textures and materials.
  const RefString midDetailName = RequiredLowerText(worldClass, "midDetailTexture");
  const RefString seaTextureName = RequiredLowerText(worldClass, "seaTexture");
  RefString rainName;
  if (ParamEntryRef rain = Required(worldClass, "Rain"); rain.NotNull())
    rainName = RequiredLowerText(*rain, "texture");
  const RefString seaMaterialName = RequiredLowerText(worldClass, "seaMaterial");
  const RefString shoreMaterialName = RequiredLowerText(worldClass, "shoreMaterial");
  const RefString shoreFoamName = RequiredLowerText(worldClass, "shoreFoamMaterial");
  const RefString shoreWetName = RequiredLowerText(worldClass, "shoreWetMaterial");
  // Read for its report only: nothing uses the terrain material of the class.
  (void)RequiredLowerText(worldClass, "terrainMaterial");

  seaMaterial = MaterialByName(seaMaterialName);
  seaTexture = TextureByName(seaTextureName);
  midDetailTexture = TextureByName(midDetailName);
  shoreMaterial = MaterialByName(shoreMaterialName);
  shoreFoamMaterial = MaterialByName(shoreFoamName);
  shoreWetMaterial = MaterialByName(shoreWetName);
  outsideMaterial = nullptr;
  rainTexture = TextureByName(rainName);

  // 9. The noise texture is made once for the life of the landscape.
  if (noiseTexture.IsNull())
    noiseTexture = CreateTextureFromSource(
        CreatePerlinSource(NoiseSize, NoiseSize, NoiseLevels, NoiseScale, NoiseScale, 0.0f, 1.0f));

  // 10-11. Clouds.
  Refresh();
  ResetCloudField();
  ParamEntryRef cloudNames = Required(worldClass, "clouds");
  for (int32_t i = 0; i < 4; ++i) {
    RefString name;
    if (cloudNames.NotNull() && cloudNames->IsArray() && i < cloudNames->GetSize())
      name = (*cloudNames)[i].GetValue();
    Ref<LODShapeWithShadow> model;
    if (name.GetLength() > 0)
      model = GetShapeBank()->LoadShape(name.Data(), 0);
    if (model.NotNull())
      PrepareCloudModel(model);
    clouds[i] = new ObjectPlain(model, ObjectIds{-1, ObjectId(0)});
  }

  // 12. Clutter and detail distances, the clutter types.
  Refresh();
  clutterGrid = RequiredFloat(worldClass, "clutterGrid");
  clutterDist = RequiredFloat(worldClass, "clutterDist");
  noDetailDist = RequiredFloat(worldClass, "noDetailDist");
  fullDetailDist = RequiredFloat(worldClass, "fullDetailDist");
  LoadClutter(worldClass);

  // 13. Sky.
  Refresh();
  InitSky(worldClass);
  Refresh();

  // 14. One empty material that every square uses; flat terrain at 0.
  materials.Clear();
  SetTexture(0, "");
  squareTextures.Init(landRange, landRange, 0);
  float *height = heights.Data();
  for (int32_t i = 0; i < heights.Size(); ++i)
    height[i] = 0.0f;

  // 15-16. Height summary, the per-vertex layer bytes, no outside terrain.
  UpdateHeightSummary(true);
  BuildLayerMap(false);
  delete outsideTerrain;
  outsideTerrain = nullptr;

  // 17. No placement and no cell list is left.
  placements.Clear();
  activePlacements.Clear();
  ObjectListFull *noList = nullptr;
  objectGrid.Init(landRange, landRange, noList);
  MapObjectListFull *noMapList = nullptr;
  mapObjectGrid.Init(landRange, landRange, noMapList);

  // 18. The sea's surface; its other fields stay as they are.
  if (waterSurface.IsNull())
    waterSurface = new SurfaceInfo();
  ParamEntryRef surfaces = Required(GlobalConfig(), "CfgSurfaces");
  ParamEntryRef water = surfaces.NotNull() ? Required(*surfaces, "Water") : ParamEntryRef();
  if (water.NotNull()) {
    ParamEntryRef files = Required(*water, "files");
    waterSurface->SetFiles(SharedString(files.NotNull() ? files->GetValueRaw() : RefString()));
    waterSurface->SetRough(RequiredFloat(*water, "rough"));
    waterSurface->SetDust(RequiredFloat(*water, "dust"));
    ParamEntryRef environ = Required(*water, "soundEnviron");
    waterSurface->SetSoundEnviron(
        SharedString(environ.NotNull() ? environ->GetValueRaw() : RefString()));
  }

  // 19. No world file.
  vertexBlockFilePos = -1;
  fileUsesLzo = false;

  // 20. The named places, earlier entries ranking higher.
  locations.Clear();
  if (ParamEntryRef names = worldClass.FindEntry("Names"); names.NotNull() && names->IsClass()) {
    const int32_t count = names->GetEntryCount();
    for (int32_t j = 0; j < count; ++j) {
      ParamEntryRef entry = names->GetEntry(j);
      if (entry.IsNull())
        continue;
      Ref<Location> location = MakeNamedLocation(*entry, j, count);
      if (location.NotNull())
        locations.Add(location);
    }
  }
  UpdateLocationIsolation();

  // 21-23. Object ids, the land cache, the forest and rock thresholds.
  lastObjectID = -1;
  initialObjectID = -1;
  UpdateTerrainSettings(true);
  minTreesInForestSquare = OptionalInt(worldClass, "minTreesInForestSquare");
  minRocksInRockSquare = OptionalInt(worldClass, "minRocksInRockSquare");

  // 24. The World's entities would be put back into the squares of their positions here; the
  // World keeps no entity lists yet, so there is nothing to put back.

  // 25. The clutter lets go of its cached materials and textures.
  ReleaseClutterData();
  Refresh();
}
