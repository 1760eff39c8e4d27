#include "engine/core_data.h"

#include <cstdio>

#include "config/param_class.h"
#include "config/param_file.h"
#include "core/containers/auto_array.h"
#include "core/containers/enum_names.h"
#include "core/containers/format_check.h"
#include "engine/engine.h"
#include "engine/material/material_bank.h"
#include "engine/material/material_names.h"
#include "engine/material/tex_material.h"
#include "engine/texture.h"
#include "settings/global_config.h"
#include "settings/mod_files.h"

namespace {

// Both arrays and the default-texture link exist from the first load to the release; built on
// the heap by the loading call, not before `main`.
AutoArray<Ref<Texture>> *CoreTextures = nullptr;
AutoArray<Ref<TexMaterial>> *CoreMaterials = nullptr;
LLink<Texture> *DefaultTextureLink = nullptr;

AutoArray<Ref<Texture>> &Textures() {
  if (CoreTextures == nullptr)
    CoreTextures = new AutoArray<Ref<Texture>>();
  return *CoreTextures;
}

AutoArray<Ref<TexMaterial>> &Materials() {
  if (CoreMaterials == nullptr)
    CoreMaterials = new AutoArray<Ref<TexMaterial>>();
  return *CoreMaterials;
}

// One row of the texture table: the class path (one or two names), the key, whether the value is
// a picture name.
struct CoreTextureRow {
  int32_t id;
  const char *cls;
  const char *subclass;
  const char *key;
  bool picture;
};

// The rows loaded only with the user-interface images, in their loading order.
constexpr CoreTextureRow FullRows[] = {
    {30, "CfgCoreData", nullptr, "textureTrack", false},
    {31, "CfgCoreData", nullptr, "textureTrackFour", false},
    {26, "CfgInGameUI", nullptr, "imageCornerElement", true},
    {27, "CfgWrapperUI", "Background", "texture", true},
    {28, "CfgWrapperUI", "TitleBar", "texture", true},
    {29, "CfgWrapperUI", "GroupBox2", "texture", true},
    {23, "CfgInGameUI", "Cursor", "lock_target", true},
    {22, "CfgInGameUI", "Cursor", "select_target", true},
    {24, "CfgInGameUI", "Cursor", "gunner_lock", true},
    {20, "CfgInGameUI", "Cursor", "aim", true},
    {21, "CfgInGameUI", "Cursor", "weapon", true},
    {7, "CfgInGameUI", "Cursor", "tactical", true},
    {9, "CfgInGameUI", "Cursor", "move", true},
    {8, "CfgInGameUI", "Cursor", "attack", true},
    {11, "CfgInGameUI", "Cursor", "getin", true},
    {13, "CfgInGameUI", "Cursor", "iconBoardOut", true},
    {10, "CfgInGameUI", "Cursor", "selectOver", true},
    {12, "CfgInGameUI", "Cursor", "watch", true},
    {19, "CfgInGameUI", "Cursor", "iconComplex", true},
    {14, "CfgInGameUI", "Cursor", "unitUnconscious", true},
    {15, "CfgInGameUI", "Cursor", "iconRepairVehicle", true},
    {16, "CfgInGameUI", "Cursor", "iconTakeBackpack", true},
    {17, "CfgInGameUI", "Cursor", "iconAssemble", true},
    {18, "CfgInGameUI", "Cursor", "iconDisassemble", true},
    {25, "CfgInGameUI", "Cursor", "outArrow", true},
    {38, "CfgInGameUI", "Compass", "texture0", false},
    {39, "CfgInGameUI", "Compass", "texture90", false},
    {40, "CfgInGameUI", "Compass", "texture180", false},
    {41, "CfgInGameUI", "Compass", "texture270", false},
    {32, "CfgWorlds", nullptr, "eastSign", true},
    {33, "CfgWorlds", nullptr, "westSign", true},
    {34, "CfgWorlds", nullptr, "guerrilaSign", true},
    {35, "CfgWorlds", nullptr, "eastFlag", true},
    {36, "CfgWorlds", nullptr, "westFlag", true},
    {37, "CfgWorlds", nullptr, "guerrilaFlag", true},
};

// The value of the key in the class (and subclass) of the game configuration; a missing class or
// key is reported by the configuration and reads "".
RefString ConfigValue(const char *cls, const char *subclass, const char *key) {
  ParamEntryRef entry = GlobalConfig() >> cls;
  if (subclass != nullptr)
    entry = entry >> subclass;
  return (entry >> key)->GetValue();
}

Ref<Texture> LoadTextureValue(const RefString &value, bool picture) {
  if (value.Data() == nullptr || value.Data()[0] == 0)
    return Ref<Texture>();
  if (picture)
    return LoadTextureByName(SharedString(GetPictureName(value.Data())));
  return LoadTextureByName(SharedString(value));
}

void SetTexture(int32_t id, const Ref<Texture> &texture) { Textures()[id] = texture; }

void LoadRow(const CoreTextureRow &row) {
  SetTexture(row.id, LoadTextureValue(ConfigValue(row.cls, row.subclass, row.key), row.picture));
}

// Ids 43 to 58: the format applied to 0 to 15; a format that is not one int conversion is loaded
// as it is into all sixteen.
void LoadFlareMasks() {
  const RefString format = ConfigValue("CfgCoreData", nullptr, "maskTextureFlare");
  const char *text = format.Data() != nullptr ? format.Data() : "";
  const bool valid = IsSingleIntFormat(text);
  for (int32_t i = 0; i <= CoreTextureFlareLast - CoreTextureFlare0; ++i) {
    if (!valid) {
      SetTexture(CoreTextureFlare0 + i, LoadTextureValue(format, false));
      continue;
    }
    char name[1024];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const int length = std::snprintf(name, sizeof(name), text, int(i));
#pragma GCC diagnostic pop
    if (length < 0 || size_t(length) >= sizeof(name))
      name[0] = 0;
    SetTexture(CoreTextureFlare0 + i, LoadTextureByName(name));
  }
}

int32_t NameValue(const EnumName *table, const char *name) { return GetEnumValue(table, name); }

// A new anonymous material with the defaults and the given shaders, main light and fog mode
// (names of the material tables; a null main light keeps the default).
Ref<TexMaterial> NewCoreMaterial(const char *pixelShader, const char *vertexShader,
                                 const char *mainLight, const char *fogMode) {
  Ref<TexMaterial> material(new TexMaterial());
  material->pixelShader = NameValue(PixelShaderIDNames, pixelShader);
  material->vertexShader = NameValue(VertexShaderIDNames, vertexShader);
  if (mainLight != nullptr)
    material->mainLight = NameValue(MainLightModeNames, mainLight);
  material->fogMode = NameValue(FogModeNames, fogMode);
  return material;
}

void AddBlend(TexMaterial &material) {
  material.renderFlags |= 1u << NameValue(RenderFlagNames, "AddBlend");
}

void SpriteColours(TexMaterial &material) {
  material.diffuse = Color(0.15f, 0.15f, 0.15f, 1);
  material.forcedDiffuse = Color(0.45f, 0.45f, 0.45f, 1);
}

// Deletes every material that waits in the bank's cache.
void EmptyMaterialCache() {
  if (TexMaterialBank *bank = GetMaterialBank())
    bank->ClearCache();
}

} // namespace

void CoreTextureArray::Load(bool full) {
  AutoArray<Ref<Texture>> &textures = Textures();
  if (textures.Size() > CoreTextureFlareLast)
    return;
  textures.Resize(CoreTextureCount);

  SetTexture(CoreTextureDefault,
             LoadTextureValue(ConfigValue("CfgCoreData", nullptr, "textureDefault"), false));
  if (DefaultTextureLink == nullptr)
    DefaultTextureLink = new LLink<Texture>();
  *DefaultTextureLink = textures[CoreTextureDefault].GetRef();
  textures[0] = Ref<Texture>();
  const CoreTextureRow basics[] = {
      {CoreTextureHalf, "CfgCoreData", nullptr, "textureHalf", false},
      {CoreTextureBlack, "CfgCoreData", nullptr, "textureBlack", false},
      {CoreTextureZero, "CfgCoreData", nullptr, "textureZero", false},
      {CoreTextureLine, "CfgCoreData", nullptr, "textureLine", false},
      {CoreTextureLine3D, "CfgCoreData", nullptr, "textureLine3D", false},
  };
  for (const CoreTextureRow &row : basics)
    LoadRow(row);
  // The line texture is handed to the engine's bank at once (a drawing engine keeps it ready).
  if (Texture *line = textures[CoreTextureLine].GetRef(); line != nullptr && GEngine != nullptr)
    GEngine->TextBank()->PreloadTexture(line);
  if (!full)
    return;

  for (const CoreTextureRow &row : FullRows) {
    LoadRow(row);
    if (row.id == CoreTextureCompass270) {
      for (int32_t id = CoreTextureCompass0; id <= CoreTextureCompass270; ++id)
        if (Texture *compass = textures[id].GetRef())
          compass->SetUsageHint(3);
    }
  }
  LoadFlareMasks();
  LoadRow({CoreTextureEyeFlare, "CfgCoreData", nullptr, "eyeFlare", false});
}

Texture *CoreTextureArray::Get(int32_t id) {
  if (CoreTextures == nullptr || id < 0 || id >= CoreTextures->Size())
    return nullptr;
  return (*CoreTextures)[id].GetRef();
}

Texture *CoreTextureArray::FindOrAdd(const SharedString &name) {
  AutoArray<Ref<Texture>> &textures = Textures();
  for (const Ref<Texture> &texture : textures)
    if (texture.NotNull() && texture->GetName() == name)
      return texture.GetRef();
  Ref<Texture> texture = LoadTextureByName(name);
  if (texture.IsNull())
    return nullptr;
  textures.Add(texture);
  return texture.GetRef();
}

int32_t CoreTextureArray::Size() { return CoreTextures != nullptr ? CoreTextures->Size() : 0; }

void CoreTextureArray::Clear() {
  delete CoreTextures;
  CoreTextures = nullptr;
  delete DefaultTextureLink;
  DefaultTextureLink = nullptr;
}

void CoreMaterialArray::Init() {
  AutoArray<Ref<TexMaterial>> &materials = Materials();
  materials.Resize(CoreMaterialCount);

  materials[CoreMaterialShadowVolume] = NewCoreMaterial("White", "ShadowVolume", nullptr, "None");

  Ref<TexMaterial> sprite = NewCoreMaterial("Sprite", "Sprite", nullptr, "Alpha");
  SpriteColours(*sprite);
  materials[CoreMaterialSprite] = sprite;

  Ref<TexMaterial> spriteAdd = NewCoreMaterial("Sprite", "Sprite", nullptr, "Alpha");
  SpriteColours(*spriteAdd);
  spriteAdd->emissive = Color(0.5f, 0.5f, 0.5f, 0);
  AddBlend(*spriteAdd);
  materials[CoreMaterialSpriteAdd] = spriteAdd;

  materials[CoreMaterialNonTL] = NewCoreMaterial("NonTL", "Basic", "None", "None");

  Ref<TexMaterial> flare = NewCoreMaterial("NonTLFlare", "Basic", nullptr, "None");
  AddBlend(*flare);
  materials[CoreMaterialFlare] = flare;

  materials[CoreMaterialWhite] = NewCoreMaterial("White", "Basic", "None", "None");
}

TexMaterial *CoreMaterialArray::Get(uint32_t id) {
  if (CoreMaterials == nullptr || id >= uint32_t(CoreMaterials->Size()))
    return nullptr;
  return (*CoreMaterials)[int32_t(id)].GetRef();
}

int32_t CoreMaterialArray::Size() { return CoreMaterials != nullptr ? CoreMaterials->Size() : 0; }

void CoreMaterialArray::Clear() {
  delete CoreMaterials;
  CoreMaterials = nullptr;
}

bool IsSingleIntFormat(const char *format) { return FormatTakesExactly(format, "i"); }

Texture *GetCoreTexture(const char *name) {
  return CoreTextureArray::FindOrAdd(SharedString(name != nullptr ? name : ""));
}

Texture *DefaultTexture() {
  return DefaultTextureLink != nullptr ? DefaultTextureLink->GetLink() : nullptr;
}

void LoadCoreData(bool full) {
  CoreMaterialArray::Init();
  CoreTextureArray::Load(full);
}

void ReleaseCoreData() {
  CoreMaterialArray::Clear();
  CoreTextureArray::Clear();
  EmptyMaterialCache();
}

// The scene's quality presets are constants: nothing to release.
void ReleaseSceneQualityTable() {}
