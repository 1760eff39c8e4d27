// The binary material record that binarized models carry. Layout (little-endian; v = version):
//   int32 version (0..10 except 8; a negative one reads like 0 and 1)
//   6 x 4 float32 colours: emissive, ambient, diffuse, forced diffuse, specular, specular again
//   float32 specular power; int32 pixel shader, vertex shader, main light, fog mode
//   [v = 3] 1 padding byte
//   [v > 5] zero-terminated surface name
//   [v > 3] int32 flag word count n, n x 4 bytes of flag words
//   [v > 6] int32 stage count s (else 4); [v > 7] int32 generator count g (else s for v = 7,
//           4 below)
//   v > 7: stage records first..s-1, then generator records first..g-1 (first = 1 when v < 2)
//   v <= 7: for each i in first..s-1 the generator record i, then the stage record i
//   [v > 9] the "TI" stage record
// Stage record: [v > 4] int32 filter, zero-terminated texture name, [v > 7] int32 generator.
// Generator record: int32 source, 12 float32 (aside, up, direction, position).
#include <cstring>

#include "core/log/frame_functions.h"
#include "engine/material/material_names.h"
#include "engine/material/material_texture_seams.h"
#include "engine/material/tex_material.h"
#include "engine/texture.h"
#include "files/streams/input_stream.h"
#include "files/streams/ls_error.h"
#include "files/streams/serialize_bin_stream.h"

namespace {

constexpr int32_t BinVersion = 10;
constexpr int64_t GeneratorRecordBytes = 52;

int64_t RemainingBytes(SerializeBinStream &stream) {
  QIStream *in = stream.GetInput();
  const int64_t left = int64_t(in->GetDataSize()) - int64_t(in->TellG());
  return left > 0 ? left : 0;
}

float LoadFloat(SerializeBinStream &stream) {
  float value = 0;
  stream.TransferValue(value);
  return value;
}

void LoadColor(SerializeBinStream &stream, Color &color) {
  color.r = LoadFloat(stream);
  color.g = LoadFloat(stream);
  color.b = LoadFloat(stream);
  color.a = LoadFloat(stream);
}

void SaveInt(SerializeBinStream &stream, int32_t value) { stream.TransferValue(value); }
void SaveFloat(SerializeBinStream &stream, float value) { stream.TransferValue(value); }

void SaveColor(SerializeBinStream &stream, const Color &color) {
  SaveFloat(stream, color.r);
  SaveFloat(stream, color.g);
  SaveFloat(stream, color.b);
  SaveFloat(stream, color.a);
}

void SaveText(SerializeBinStream &stream, const char *text) {
  RefString value(text ? text : "");
  stream.Transfer(value);
}

// Reads one stage record; the texture is loaded only when keep is set.
void LoadStage(SerializeBinStream &stream, int32_t version, TexStageInfo *stage) {
  int32_t filter = TFAnizotropic;
  if (version > 4)
    filter = stream.LoadInt();
  RefString name;
  stream.Transfer(name);
  int32_t generator = 0;
  if (version > 7)
    generator = stream.LoadInt();
  if (stage == nullptr)
    return;
  stage->filter = filter >= 0 && filter < TexFilterCount ? filter : TFAnizotropic;
  stage->texture = nullptr;
  if (name.Data() && name.Data()[0]) {
    char lower[1024];
    const int32_t length = name.GetLength();
    if (length < int32_t(sizeof(lower))) {
      for (int32_t i = 0; i <= length; ++i) {
        const char c = name.Data()[i];
        lower[i] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
      }
      stage->texture = LoadTextureByName(lower);
    }
  }
  if (version > 7)
    stage->texGen = generator;
}

void LoadGenerator(SerializeBinStream &stream, TexGenInfo *generator) {
  const int32_t source = stream.LoadInt();
  float values[12];
  for (float &value : values)
    value = LoadFloat(stream);
  if (generator == nullptr)
    return;
  generator->uvSource = source;
  Matrix3 orientation;
  orientation.SetAside(Vector3(values[0], values[1], values[2]));
  orientation.SetUp(Vector3(values[3], values[4], values[5]));
  orientation.SetDirection(Vector3(values[6], values[7], values[8]));
  generator->uvTransform = Matrix4P(orientation, Vector3(values[9], values[10], values[11]));
}

void SaveStage(SerializeBinStream &stream, const TexStageInfo &stage) {
  SaveInt(stream, stage.filter);
  SaveText(stream, stage.texture ? stage.texture->GetName().Data() : "");
  SaveInt(stream, stage.texGen);
}

void SaveGenerator(SerializeBinStream &stream, const TexGenInfo &generator) {
  SaveInt(stream, generator.uvSource);
  const Matrix3 &m = generator.uvTransform.Orientation();
  const Vector3 columns[4] = {m.Aside(), m.Up(), m.Direction(), generator.uvTransform.Position()};
  for (const Vector3 &v : columns) {
    SaveFloat(stream, v.x);
    SaveFloat(stream, v.y);
    SaveFloat(stream, v.z);
  }
}

} // namespace

TexMaterial::TexMaterial(const TexMaterialKey &key, SerializeBinStream &stream) {
  InitDefaults();
  _name = key.name;
  SetType(key.type);
  SetLoadState(1);
  if (!SerializeBin(stream))
    Init(key);
}

bool TexMaterial::SerializeBin(SerializeBinStream &stream) {
  if (stream.IsLoading())
    return ReadBin(stream);
  WriteBin(stream);
  return true;
}

void TexMaterial::SkipBin(const TexMaterial *material, SerializeBinStream &stream) {
  TexMaterial *scratch = new TexMaterial();
  scratch->_transient = true;
  scratch->_name = material->_name;
  scratch->SetType(material->_type);
  scratch->SetLoadState(1);
  scratch->SerializeBin(stream);
  Ref<TexMaterial> release(scratch);
}

bool TexMaterial::ReadBin(SerializeBinStream &stream) {
  const char *name = _name.Data() ? _name.Data() : "";
  const int32_t version = stream.LoadInt();
  if (version > BinVersion || version == 8) {
    ReportLog("Cannot load material %s - bad version %d (%d expected)", name, version, BinVersion);
    stream.SetError(LSUnsupportedFormat);
    return false;
  }
  Color colors[6];
  for (Color &color : colors)
    LoadColor(stream, color);
  const float power = LoadFloat(stream);
  const int32_t ps = stream.LoadInt();
  const int32_t vs = stream.LoadInt();
  const int32_t light = stream.LoadInt();
  const int32_t fog = stream.LoadInt();
  if (version == 3) {
    uint8_t padding = 0;
    stream.TransferValue(padding);
  }
  RefString surfaceName;
  if (version > 5)
    stream.Transfer(surfaceName);
  int32_t flagWords = 0;
  uint32_t flags = 0;
  bool bad = false;
  if (version > 3) {
    flagWords = stream.LoadInt();
    if (flagWords < 0 || int64_t(flagWords) * 4 > RemainingBytes(stream)) {
      bad = true;
    } else {
      for (int32_t i = 0; i < flagWords; ++i) {
        uint32_t word = 0;
        stream.TransferValue(word);
        if (i == 0)
          flags = word;
      }
    }
  }
  int32_t stageCount = 4;
  int32_t genCount = 4;
  if (!bad && version > 6)
    stageCount = genCount = stream.LoadInt();
  if (!bad && version > 7)
    genCount = stream.LoadInt();
  const int32_t first = version < 2 ? 1 : 0;
  if (!bad) {
    // Every record must fit in what is left before anything is read or allocated.
    const int64_t stageBytes = 1 + (version > 4 ? 4 : 0) + (version > 7 ? 4 : 0);
    const int64_t stages = stageCount > first ? stageCount - first : 0;
    const int64_t gens = version > 7 ? (genCount > first ? genCount - first : 0) : stages;
    const int64_t needed =
        stages * stageBytes + gens * GeneratorRecordBytes + (version > 9 ? stageBytes : 0);
    bad = stageCount < 0 || genCount < 0 || needed > RemainingBytes(stream);
  }
  if (bad) {
    ReportLog("Cannot load material %s - bad record", name);
    stream.SetError(LSUnsupportedFormat);
    return false;
  }

  emissive = colors[0];
  ambient = colors[1];
  diffuse = colors[2];
  forcedDiffuse = colors[3];
  specular = colors[5];
  specularPower = power;
  pixelShader = ps;
  vertexShader = vs;
  mainLight = light;
  fogMode = fog;
  shaderCount = 1;
  terrainLayerMask = 0;
  surfaceInfo = nullptr;
  if (surfaceName.Data() && surfaceName.Data()[0])
    surfaceInfo = MaterialFindSurface(surfaceName.Data());
  renderFlags = flags;

  if (stageCount > MaxMaterialStages || genCount > MaxMaterialTexGens)
    ReportLog("Material %s: %d stages, %d generators, keeping %d and %d", name, stageCount,
              genCount, MaxMaterialStages, MaxMaterialTexGens);
  const int32_t keptStages = stageCount < MaxMaterialStages ? stageCount : MaxMaterialStages;
  const int32_t keptGens = genCount < MaxMaterialTexGens ? genCount : MaxMaterialTexGens;
  if (version < 2) {
    stages[0].SetEmpty(0);
    texGens[0].uvSource = UVTex;
    texGens[0].uvTransform = Matrix4PIdentity;
  }
  for (int32_t i = keptStages; i < MaxMaterialStages; ++i)
    stages[i].SetEmpty(i < 7 ? i : 7);
  for (int32_t i = keptGens; i < MaxMaterialTexGens; ++i) {
    texGens[i].uvSource = UVTex;
    texGens[i].uvTransform = Matrix4PIdentity;
  }
  if (version > 7) {
    for (int32_t i = first; i < stageCount; ++i)
      LoadStage(stream, version, i < keptStages ? &stages[i] : nullptr);
    for (int32_t i = first; i < genCount; ++i)
      LoadGenerator(stream, i < keptGens ? &texGens[i] : nullptr);
  } else {
    for (int32_t i = first; i < stageCount; ++i) {
      LoadGenerator(stream, i < keptGens ? &texGens[i] : nullptr);
      LoadStage(stream, version, i < keptStages ? &stages[i] : nullptr);
      if (i < keptStages)
        stages[i].texGen = i;
    }
  }
  if (version > 9)
    LoadStage(stream, version, &stageTI);

  RepairNumbers(true);
  if (version > 6) {
    lastStage = keptStages > 0 ? keptStages - 1 : 0;
  } else {
    lastStage = 0;
    for (int32_t i = MaxMaterialStages - 1; i >= 1; --i)
      if (stages[i].texture) {
        lastStage = i;
        break;
      }
  }
  texGenCount = keptGens;
  filtersResolved = false;
  CheckStageSources();
  CompactTerrainLayers();
  SetLoadState(2);
  return true;
}

void TexMaterial::WriteBin(SerializeBinStream &stream) {
  EnsureLoaded();
  SaveInt(stream, BinVersion);
  SaveColor(stream, emissive);
  SaveColor(stream, ambient);
  SaveColor(stream, diffuse);
  SaveColor(stream, forcedDiffuse);
  SaveColor(stream, specular);
  SaveColor(stream, specular);
  SaveFloat(stream, specularPower);
  SaveInt(stream, pixelShader);
  SaveInt(stream, vertexShader);
  SaveInt(stream, mainLight);
  SaveInt(stream, fogMode);
  SaveText(stream, MaterialSurfaceName(surfaceInfo));
  SaveInt(stream, 1);
  SaveInt(stream, int32_t(renderFlags));
  const int32_t stageCount = lastStage + 1;
  SaveInt(stream, stageCount);
  SaveInt(stream, texGenCount);
  for (int32_t i = 0; i < stageCount; ++i)
    SaveStage(stream, stages[i]);
  for (int32_t i = 0; i < texGenCount; ++i)
    SaveGenerator(stream, texGens[i]);
  SaveStage(stream, stageTI);
}
