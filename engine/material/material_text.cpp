// The text form of materials: material files and "CfgMaterials" classes, read through a load
// archive over one configuration class.
#include <cstdio>
#include <cstring>

#include "config/archive/param_class_entry.h"
#include "config/param_class.h"
#include "config/param_file.h"
#include "config/param_parser.h"
#include "core/log/frame_functions.h"
#include "core/platform/class_entry.h"
#include "core/platform/paths.h"
#include "engine/material/material_bank.h"
#include "engine/material/material_names.h"
#include "engine/material/material_texture_seams.h"
#include "engine/material/material_types.h"
#include "engine/material/tex_material.h"
#include "engine/material/texture_extension.h"
#include "engine/texture.h"
#include "files/banks/bank_pointer.h"
#include "settings/global_config.h"

namespace {

// An enumeration read only from version 0 on; a missing key (or an older archive) gives the
// default, an unknown name the archive's undefined value.
int32_t ReadEnum(ParamArchive &archive, const char *name, int32_t &value, const EnumName *table,
                 int32_t defaultValue) {
  if (archive.GetVersion() < 0) {
    value = defaultValue;
    return 0;
  }
  const int32_t error = archive.SerializeEnum(name, value, 0, table);
  if (error == ParamArchive::NoEntryCode()) {
    value = defaultValue;
    ParamArchive::CancelError();
    return 0;
  }
  return error;
}

// A colour of one to four numbers: the given components, the default's for the rest; an
// empty or missing array gives the default.
void ReadColor(ParamArchive &archive, const char *name, Color &value, const Color &defaultValue) {
  value = defaultValue;
  if (archive.GetPass() != 1 || archive.GetEntryObject() == nullptr)
    return;
  ClassEntry *entry = archive.GetEntryObject()->FindEntry(name);
  if (entry == nullptr)
    return;
  float items[4] = {defaultValue.r, defaultValue.g, defaultValue.b, defaultValue.a};
  const int32_t size = entry->GetSize();
  for (int32_t i = 0; i < size && i < 4; ++i) {
    ClassArrayItem *item = entry->GetItem(i);
    items[i] = item->GetFloat();
    delete item;
  }
  delete entry;
  value = Color(items[0], items[1], items[2], items[3]);
}

// The texture of a stage name: lower case, ".tga" and ".png" read as ".paa".
Ref<Texture> LoadStageTexture(const char *name) {
  if (name == nullptr || name[0] == 0)
    return nullptr;
  RefString lower(name);
  RefString mapped;
  {
    const int32_t length = lower.GetLength();
    char buffer[1024];
    if (length >= int32_t(sizeof(buffer)))
      return nullptr;
    for (int32_t i = 0; i <= length; ++i) {
      const char c = name[i];
      buffer[i] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    }
    mapped = MapTextureExtension(buffer);
  }
  return LoadTextureByName(mapped.Data());
}

// Sub-class serialization with the stage or generator number as the archive's parameter.
int32_t SerializeIndexed(ParamArchive &archive, const char *name, SerializeClass &value,
                         int32_t index) {
  void *saved = archive.GetParams();
  archive.SetParams(reinterpret_cast<void *>(intptr_t(index)));
  const int32_t error = archive.SerializeDef(name, value, 0);
  archive.SetParams(saved);
  return error;
}

} // namespace

int32_t TexStageInfo::Serialize(ParamArchive &archive) {
  if (archive.IsSaving()) {
    DebugLog("%s", "TexMaterial save not implemented");
    return 0;
  }
  const int32_t index = int32_t(reinterpret_cast<intptr_t>(archive.GetParams()));
  if (int32_t error = ReadEnum(archive, "filter", filter, TexFilterNames, TFAnizotropic))
    return error;
  if (filter < 0 || filter >= TexFilterCount)
    filter = TFAnizotropic;
  RefString name;
  if (int32_t error = archive.Serialize("texture", name, 0, ""))
    return error;
  texture = LoadStageTexture(name.Data());
  if (int32_t error = archive.Serialize("texGen", texGen, 0, index))
    return error;
  return 0;
}

int32_t TexGenInfo::Serialize(ParamArchive &archive) {
  if (archive.IsSaving())
    return 0;
  if (int32_t error = ReadEnum(archive, "uvSource", uvSource, UVSourceNames, UVTex))
    return error;
  uvTransform = Matrix4PIdentity;
  const int32_t error = archive.Serialize("uvTransform", uvTransform, 0);
  if (error == ParamArchive::NoEntryCode()) {
    ParamArchive::CancelError();
    return 0;
  }
  return error;
}

void TexMaterial::Init(const TexMaterialKey &key) {
  _name = key.name;
  SetType(key.type);
  const char *name = _name.Data() ? _name.Data() : "";
  if (name[0] != '#') {
    SetLoadState(0);
    RequestLoad();
    return;
  }
  ParamEntryRef materials = GlobalConfig() >> "CfgMaterials";
  ParamEntryRef found;
  if (materials.NotNull() && materials->IsClass())
    found = materials->FindEntry(name + 1);
  ParamClass *cls = found.NotNull() ? found->GetClassInterface() : nullptr;
  if (cls) {
    LoadFromEntry(cls);
  } else {
    ReportLog("Material %s not found in CfgMaterials", name);
    Reset();
  }
  SetLoadState(2);
}

void TexMaterial::RequestLoad() {
  if (GetLoadState() != 0)
    return;
  const char *name = _name.Data() ? _name.Data() : "";
  // The name comes from content (models, terrain): it must stay inside the data folders.
  QIFStreamB stream;
  const bool confined = name[0] != 0 && IsConfinedName(name);
  if (confined)
    stream.Open(name);
  if (!confined || stream.fail()) {
    WarningMessageLevel(1, "Cannot load material file %s.", name);
    ReportLog("Cannot load material file %s", name);
    Reset();
    SetLoadState(2);
    return;
  }
  stream.PreloadBuffer(this, nullptr, 100, 0, -2);
}

void TexMaterial::LoadFile() {
  const char *name = _name.Data() ? _name.Data() : "";
  ParamFile file;
  bool loaded = false;
  if (name[0] != 0 && IsConfinedName(name)) {
    ParamParseOptions options;
    loaded = ParamFileParse(file, name, options) == ParamParseOk && file.GetEntryCount() > 0;
  }
  if (loaded) {
    LoadFromEntry(&file);
    if (_type)
      _type->Convert(this);
  } else {
    ReportLog("Material %s load failed", name);
    Reset();
  }
}

void TexMaterial::LoadFromEntry(ParamClass *cls) {
  SetLoadState(1);
  ParamArchiveLoadEntry archive(new ParamClassEntry(cls, cls));
  if (Serialize(archive) != 0) {
    ReportLog("Error while loading material %s", cls->GetName().Data());
    Reset();
  }
}

int32_t TexMaterial::Serialize(ParamArchive &archive) {
  if (archive.IsSaving()) {
    DebugLog("%s", "TexMaterial save not implemented");
    return 0;
  }
  ReadColor(archive, "emmisive", emissive, Color(0, 0, 0, 1));
  ReadColor(archive, "ambient", ambient, Color(1, 1, 1, 1));
  ReadColor(archive, "diffuse", diffuse, Color(1, 1, 1, 1));
  ReadColor(archive, "forcedDiffuse", forcedDiffuse, Color(0, 0, 0, 0));
  ReadColor(archive, "specular", specular, Color(0, 0, 0, 1));
  if (int32_t error = archive.Serialize("specularPower", specularPower, 0, 0.0f))
    return error;
  if (int32_t error = ReadEnum(archive, "pixelShaderID", pixelShader, PixelShaderIDNames, 0))
    return error;
  if (int32_t error = ReadEnum(archive, "vertexShaderID", vertexShader, VertexShaderIDNames, 0))
    return error;
  shaderCount = 1;
  terrainLayerMask = 0;
  if (int32_t error = ReadEnum(archive, "mainLight", mainLight, MainLightModeNames, 1))
    return error;
  if (int32_t error = ReadEnum(archive, "fogMode", fogMode, FogModeNames, 1))
    return error;

  if (archive.GetVersion() >= 0) {
    if (archive.GetPass() == 1) {
      if (ClassEntry *flags = archive.OpenArray("renderFlags")) {
        renderFlags = 0;
        const int32_t size = flags->GetSize();
        for (int32_t i = 0; i < size; ++i) {
          ClassArrayItem *item = flags->GetItem(i);
          const RefString text = item->GetText();
          delete item;
          const int32_t bit = GetEnumValue(RenderFlagNames, text);
          if (bit < 0 || bit >= RenderFlagCount) {
            ReportLog("Unknown flag %s", text.Data() ? text.Data() : "");
            continue;
          }
          renderFlags |= 1u << bit;
        }
        delete flags;
      }
    }
    char key[32];
    if (archive.EntryExists("texGen0")) {
      for (int32_t i = 0; i < MaxMaterialTexGens; ++i) {
        std::snprintf(key, sizeof(key), "texGen%d", i);
        if (int32_t error = SerializeIndexed(archive, key, texGens[i], i))
          return error;
      }
      for (int32_t i = 0; i < MaxMaterialStages; ++i) {
        std::snprintf(key, sizeof(key), "stage%d", i);
        if (int32_t error = SerializeIndexed(archive, key, stages[i], i))
          return error;
      }
    } else {
      // The older layout: "stage0" to "stage7" hold generator and stage together.
      for (int32_t i = 0; i < MaxMaterialTexGens; ++i) {
        std::snprintf(key, sizeof(key), "stage%d", i);
        void *saved = archive.GetParams();
        archive.SetParams(reinterpret_cast<void *>(intptr_t(i)));
        ParamArchive child;
        if (archive.OpenSubclass(key, child)) {
          int32_t error = texGens[i].Serialize(child);
          if (error == 0)
            error = stages[i].Serialize(child);
          archive.CloseSubclass(child);
          archive.SetParams(saved);
          if (error)
            return error;
        } else {
          texGens[i].LoadDefaultValues(archive);
          stages[i].LoadDefaultValues(archive);
          archive.SetParams(saved);
        }
      }
      for (int32_t i = MaxMaterialTexGens; i < MaxMaterialStages; ++i)
        stages[i].SetEmpty(7);
    }
  }

  RepairNumbers(true);
  lastStage = 0;
  for (int32_t i = MaxMaterialStages - 1; i >= 1; --i)
    if (stages[i].texture) {
      lastStage = i;
      break;
    }
  int32_t largest = 0;
  for (int32_t i = 0; i <= lastStage; ++i)
    if (stages[i].texGen > largest)
      largest = stages[i].texGen;
  texGenCount = largest + 1;
  filtersResolved = false;

  RefString nextName;
  if (int32_t error = archive.Serialize("nextPass", nextName, 0, ""))
    return error;
  if (nextName.Data() && nextName.Data()[0]) {
    char lower[1024];
    std::snprintf(lower, sizeof(lower), "%s", nextName.Data());
    for (char *c = lower; *c; ++c)
      if (*c >= 'A' && *c <= 'Z')
        *c = char(*c - 'A' + 'a');
    if (TexMaterialBank *bank = GetMaterialBank()) {
      const TexMaterialKey key(SharedString(lower), nullptr);
      Ref<TexMaterial> found = bank->Find(key);
      nextPass = found ? found : bank->New(key);
    }
  }
  CheckStageSources();
  CompactTerrainLayers();

  void *saved = archive.GetParams();
  archive.SetParams(nullptr);
  const int32_t tiError = archive.SerializeDef("stageTI", stageTI, 0);
  archive.SetParams(saved);
  if (tiError)
    return tiError;
  if (stageTI.texGen < 0 || stageTI.texGen >= MaxMaterialTexGens)
    stageTI.texGen = 0;
  RefString surfaceName;
  if (int32_t error = archive.Serialize("surfaceInfo", surfaceName, 0, ""))
    return error;
  surfaceInfo = surfaceName.Data() && surfaceName.Data()[0]
                    ? MaterialFindSurface(surfaceName.Data())
                    : nullptr;
  return 0;
}
