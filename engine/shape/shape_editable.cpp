// One level block of an editable model file ("P3DM", "SP3X" or the oldest "SP3D"): points,
// normals and faces merged into the vertex table with one face-properties record per face, the
// textures and materials (with the extra passes of multi-pass materials), then the tagged
// section and the level's resolution. Every count is checked against the bytes the stream still
// holds before anything is reserved; bad items are reported (five per level) and repaired.
#include <cmath>
#include <cstring>

#include "core/log/frame_functions.h"
#include "engine/core_data.h"
#include "engine/material/material_bank.h"
#include "engine/material/material_names.h"
#include "engine/material/tex_material.h"
#include "engine/material/texture_extension.h"
#include "engine/shape/animated_texture_slot.h"
#include "engine/shape/level_resolution.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/shape.h"
#include "engine/shape/shape_editable_reader.h"
#include "engine/shape/shape_properties.h"
#include "engine/texture.h"
#include "files/streams/input_stream.h"

namespace {

constexpr float PositionTolerance = 0.0001f;
constexpr float NormalTolerance = 0.01f;
constexpr int32_t MaxMaterialPasses = 8;

enum class BlockForm { P3DM, SP3X, SP3D };

struct FileSlot {
  int32_t point = 0;
  int32_t normal = 0;
  float u = 0;
  float v = 0;
};

struct FileFace {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
  int32_t n = 0;
  FileSlot slots[4];
  uint32_t flags = 0;
  RefString texture;
  RefString material;
};

bool ReadInt(QIStream &in, int32_t &value) {
  uint8_t b[4];
  if (in.Read(b, 4) != 4)
    return false;
  value =
      int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
  return true;
}

bool ReadFloat(QIStream &in, float &value) {
  int32_t bits = 0;
  const bool ok = ReadInt(in, bits);
  std::memcpy(&value, &bits, 4);
  return ok;
}

int32_t GetInt(const uint8_t *b) {
  return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 |
                 uint32_t(b[3]) << 24);
}

float GetFloat(const uint8_t *b) {
  const int32_t bits = GetInt(b);
  float value;
  std::memcpy(&value, &bits, 4);
  return value;
}

RefString Lowered(const char *text) {
  char buffer[4096];
  size_t n = 0;
  for (; text[n] != 0 && n + 1 < sizeof(buffer); n++) {
    const char c = text[n];
    buffer[n] = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
  }
  buffer[n] = 0;
  return RefString(buffer);
}

// A zero-terminated name in a fixed field.
RefString FieldName(const uint8_t *field, int32_t size) {
  char buffer[65];
  const int32_t n = size < 64 ? size : 64;
  int32_t i = 0;
  for (; i < n && field[i] != 0; i++)
    buffer[i] = char(field[i]);
  buffer[i] = 0;
  return Lowered(buffer);
}

void ParseBody(const uint8_t *body, FileFace &face) {
  face.n = GetInt(body);
  for (int32_t k = 0; k < 4; k++) {
    const uint8_t *s = body + 4 + 16 * k;
    face.slots[k].point = GetInt(s);
    face.slots[k].normal = GetInt(s + 4);
    face.slots[k].u = GetFloat(s + 8);
    face.slots[k].v = GetFloat(s + 12);
  }
}

int32_t PointClipFlags(uint32_t f, bool &invalid, bool &hidden) {
  invalid = false;
  hidden = false;
  if ((f & 0xF000CC00u) != 0) {
    invalid = true;
    return 0x3F;
  }
  if ((f & 0x0FFF33FFu) == 0)
    return 0x3F;
  int32_t c = 0x3F;
  if (f & 0x1)
    c = 0x13F;
  else if (f & 0x2)
    c = 0x23F;
  else if (f & 0x4)
    c = 0x43F;
  else if (f & 0x8)
    c = 0x83F;
  if (f & 0x100)
    c |= 0x1000;
  else if (f & 0x200)
    c |= 0x2000;
  if (f & 0x10)
    c |= 0xC800000;
  else if (f & 0x40)
    c |= 0xCB00000;
  else if (f & 0x80)
    c |= 0xCA00000;
  else if (f & 0x20)
    c |= 0xC900000;
  if (f & 0x1000)
    c |= 0x4000;
  else if (f & 0x2000)
    c |= 0x8000;
  c |= int32_t((f & 0xFF0000u) << 4);
  hidden = (f & 0x1000000u) != 0;
  return c;
}

bool TranslucentShader(int32_t ps) {
  switch (ps) {
  case PSNormalDXTA:
  case PSNormalMapThrough:
  case PSNormalMapSpecularThrough:
  case PSNormalMapThroughSimple:
  case PSNormalMapSpecularThroughSimple:
  case PSTree:
  case PSTree + 1: // TreePRT
  case PSTreeSimple:
  case PSTreeAdv:
  case PSTreeAdv + 1: // TreeAdvSimple
  case PSTreeAdv + 2: // TreeAdvTrunk
  case PSTreeAdvTrunkSimple:
  case PSTreeSN:
    return true;
  default:
    return false;
  }
}

// ".paa" textures that are not colour maps ("_co") and not procedural ("\000") ask for 0x20000.
bool NonColourPaa(const char *name) {
  const char *file = name;
  for (const char *p = name; *p; p++)
    if (*p == '\\' || *p == '/')
      file = p + 1;
  const size_t n = std::strlen(file);
  auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
  if (n < 4 || lower(file[n - 4]) != '.' || lower(file[n - 3]) != 'p' ||
      lower(file[n - 2]) != 'a' || lower(file[n - 1]) != 'a')
    return false;
  const bool co =
      n >= 7 && file[n - 7] == '_' && lower(file[n - 6]) == 'c' && lower(file[n - 5]) == 'o';
  return !co && std::strstr(name, "\\000") == nullptr;
}

// The core data's "textureDefault"; until they load, faces without texture and material stay
// untextured.
Texture *DefaultModelTexture() { return DefaultTexture(); }

Ref<TexMaterial> MaterialOfName(const RefString &name) {
  TexMaterialBank *bank = GetMaterialBank();
  if (bank == nullptr || name.Data() == nullptr || name.Data()[0] == 0)
    return nullptr;
  const TexMaterialKey key(SharedString(name.Data()), nullptr);
  Ref<TexMaterial> material = bank->Find(key);
  if (!material)
    material = bank->New(key);
  return material;
}

} // namespace

EditableLevelReader::EditableLevelReader(Shape &shape, QIStream &in, bool reversed,
                                         int32_t fileVersion, int32_t levelClass,
                                         AutoArray<float> &masses, LODShape *model,
                                         int32_t levelIndex)
    : _shape(shape), _in(in), _reversed(reversed), _fileVersion(fileVersion),
      _levelClass(levelClass), _masses(masses), _model(model), _levelIndex(levelIndex) {}

const char *EditableLevelReader::ModelName() const {
  return _model && _model->GetName().Data() ? _model->GetName().Data() : "";
}

bool EditableLevelReader::TakeBudget() {
  if (_budget <= 0)
    return false;
  _budget--;
  return true;
}

void EditableLevelReader::Warn() { _shape.SetReaderWarnings(true); }

float EditableLevelReader::Fail() {
  WarningMessage("Bad object.");
  _shape.Clear();
  return -1.0f;
}

float EditableLevelReader::Read() {
  _shape.SetReaderWarnings(false);
  const int32_t start = _in.TellG();
  const int64_t dataSize = _in.GetDataSize();
  uint8_t header[28];
  std::memset(header, 0, sizeof(header));
  const int32_t got = _in.Read(header, 28);
  BlockForm form;
  int32_t headerSize = 28;
  int32_t nPoints = 0, nNormals = 0, nFaces = 0;
  if (got == 28 && (std::memcmp(header, "SP3X", 4) == 0 || std::memcmp(header, "P3DM", 4) == 0)) {
    form = header[0] == 'S' ? BlockForm::SP3X : BlockForm::P3DM;
    headerSize = GetInt(header + 4);
    const int32_t version = GetInt(header + 8);
    nPoints = GetInt(header + 12);
    nNormals = GetInt(header + 16);
    nFaces = GetInt(header + 20);
    if (form == BlockForm::P3DM && version != 0x100) {
      ReportLog("Unsupported version %x", version);
      Warn();
    }
    if (headerSize < 28 || int64_t(start) + headerSize > dataSize)
      return Fail();
    _in.SeekG(start + headerSize);
  } else {
    _in.ClearFlags();
    _in.SeekG(start);
    std::memset(header, 0, sizeof(header));
    const int32_t got16 = _in.Read(header, 16);
    if (got16 != 16 || std::memcmp(header, "SP3D", 4) != 0) {
      char magic[5] = {char(header[0]), char(header[1]), char(header[2]), char(header[3]), 0};
      WarningMessage("Bad file format (%s).", magic);
      return -1.0f;
    }
    form = BlockForm::SP3D;
    headerSize = 16;
    nPoints = GetInt(header + 4);
    nNormals = GetInt(header + 8);
    nFaces = GetInt(header + 12);
  }
  // Counts must fit the bytes left at their smallest record size before anything is reserved.
  const int64_t left = dataSize - (int64_t(start) + headerSize);
  const int64_t pointSize = form == BlockForm::SP3D ? 12 : 16;
  const int64_t faceSize = form == BlockForm::P3DM ? 74 : form == BlockForm::SP3X ? 104 : 100;
  if (nPoints < 0 || nNormals < 0 || nFaces < 0 || nPoints * pointSize > left ||
      int64_t(nNormals) * 12 > left || nFaces * faceSize > left)
    return Fail();
  _nPoints = nPoints;
  _nFaces = nFaces;

  // Level set-up.
  _shape.Faces() = FaceArray();
  _shape.FaceProps().Clear();
  _shape.Textures().Clear();
  _shape.EnsureData();
  _shape.Resize(0);
  _shape.Reserve(nPoints);
  _shape.PointToVertex().Resize(nPoints);
  for (int32_t i = 0; i < nPoints; i++)
    _shape.PointToVertex()[i] = -1;
  _shape.VertexToPoint().Clear();
  _budget = 5;

  // Points.
  AutoArray<Vector3> positions;
  AutoArray<int32_t> pointClip;
  AutoArray<uint8_t> hidden;
  positions.Resize(nPoints);
  pointClip.Resize(nPoints);
  hidden.Resize(nPoints);
  for (int32_t i = 0; i < nPoints; i++) {
    positions[i] = Vector3(0, 0, 0);
    pointClip[i] = 0x3F;
    hidden[i] = 0;
  }
  for (int32_t i = 0; i < nPoints; i++) {
    uint8_t record[16];
    const int32_t size = form == BlockForm::SP3D ? 12 : 16;
    if (_in.Read(record, size) != size || _in.fail())
      break;
    Vector3 p(GetFloat(record), GetFloat(record + 4), GetFloat(record + 8));
    if (_reversed)
      p = Vector3(-p.x, p.y, -p.z);
    positions[i] = p;
    if (form != BlockForm::SP3D) {
      const uint32_t f = uint32_t(GetInt(record + 12));
      bool invalid = false, hide = false;
      pointClip[i] = PointClipFlags(f, invalid, hide);
      hidden[i] = hide ? 1 : 0;
      if (invalid) {
        if (TakeBudget())
          ReportLog("Point %d: Invalid point flags %x.", i, f);
        Warn();
      }
    }
  }

  // Normals.
  AutoArray<Vector3> normals;
  normals.Resize(nNormals);
  for (int32_t j = 0; j < nNormals; j++)
    normals[j] = Vector3(0, 1, 0);
  for (int32_t j = 0; j < nNormals; j++) {
    uint8_t record[12];
    if (_in.Read(record, 12) != 12 || _in.fail())
      break;
    Vector3 n(GetFloat(record), GetFloat(record + 4), GetFloat(record + 8));
    if (_reversed)
      n = Vector3(-n.x, n.y, -n.z);
    if (_levelClass & 1)
      n = Vector3(0, 1, 0);
    normals[j] = n;
  }

  // Faces as read.
  AutoArray<FileFace> faces;
  faces.Realloc(nFaces);
  for (int32_t i = 0; i < nFaces; i++) {
    FileFace face;
    uint8_t body[68 + 4];
    uint8_t name[32];
    if (form == BlockForm::P3DM) {
      if (_in.Read(body, 72) != 72 || _in.fail())
        break;
      ParseBody(body, face);
      face.flags = uint32_t(GetInt(body + 68));
      RefString texture, material;
      ReadZeroTerminatedText(_in, texture);
      ReadZeroTerminatedText(_in, material);
      if (_in.fail())
        break;
      face.texture = Lowered(texture.Data() ? texture.Data() : "");
      face.material = Lowered(material.Data() ? material.Data() : "");
    } else {
      const int32_t bodySize = form == BlockForm::SP3X ? 72 : 68;
      if (_in.Read(name, 32) != 32 || _in.Read(body, bodySize) != bodySize || _in.fail())
        break;
      ParseBody(body, face);
      face.flags = form == BlockForm::SP3X ? uint32_t(GetInt(body + 68)) : 0;
      face.texture = FieldName(name, 32);
      face.material = RefString("");
    }
    // A face that cannot be used stays as an empty face, so that file-face indices hold.
    if (face.n < 0 || face.n > 4) {
      if (TakeBudget())
        ReportLog("Face %d, invalid vertex count %d", i, face.n);
      Warn();
      face.n = 0;
    }
    for (int32_t k = 0; k < face.n; k++) {
      const FileSlot &s = face.slots[k];
      if (s.point < 0 || s.point >= nPoints || s.normal < 0 || s.normal >= nNormals) {
        if (TakeBudget())
          ReportLog("Face %d, point %d or normal %d out of range", i, s.point, s.normal);
        Warn();
        face.n = 0;
        break;
      }
    }
    if ((face.flags & 0xC00C40u) != 0) {
      if (TakeBudget())
        ReportLog("Face %d, Invalid face flags %x", i, face.flags);
      Warn();
      face.flags = 0;
    }
    bool uvReported = false;
    for (int32_t k = 0; k < face.n; k++) {
      FileSlot &s = face.slots[k];
      if (_levelClass & 2)
        s.u = s.v = 0;
      if (std::fabs(s.u) >= 100000 || std::fabs(s.v) >= 100000 || !std::isfinite(s.u) ||
          !std::isfinite(s.v)) {
        if (!uvReported && TakeBudget())
          ReportLog("Face %d, point %d, face points %d,%d,%d - invalid uv %g,%g", i, s.point,
                    face.slots[0].point, face.slots[1].point, face.slots[2].point, double(s.u),
                    double(s.v));
        uvReported = true;
        Warn();
        s.u = s.v = 0;
      }
      if (std::fabs(s.u) > 100 || std::fabs(s.v) > 100) {
        ReportLog("Warning: UV coordinate on point %d is too big UV(%f, %f) - the UV compression "
                  "may produce inaccurate results",
                  s.point, double(s.u), double(s.v));
        Warn();
      }
    }
    faces.Add(face);
  }

  // The range of the first texture set, before any vertex is added.
  float minU = 3.4028235e38f, minV = 3.4028235e38f;
  float maxU = -3.4028235e38f, maxV = -3.4028235e38f;
  for (const FileFace &face : faces)
    for (int32_t k = 0; k < face.n; k++) {
      minU = std::fmin(minU, face.slots[k].u);
      maxU = std::fmax(maxU, face.slots[k].u);
      minV = std::fmin(minV, face.slots[k].v);
      maxV = std::fmax(maxV, face.slots[k].v);
    }
  if (minU > maxU)
    minU = 0, maxU = 1;
  if (minV > maxV)
    minV = 0, maxV = 1;
  const UVPairF uvInverse = _shape.GetData()->uv.SetRange({minU, minV}, {maxU, maxV});
  _uvInverse = uvInverse;

  // Building the faces.
  FaceArray list;
  list.Init(faces.Size() > 0 ? faces.Size() : 1, true);
  AutoArray<NamedTextureRecord> textureCache;
  _faceSource.Clear();
  _storedCount.Clear();
  _stored.Clear();
  uint32_t orFlags = 0, andFlags = 0xFFFFFFFFu;
  for (int32_t i = 0; i < faces.Size(); i++) {
    const FileFace &face = faces[i];
    Ref<Texture> texture;
    const bool noTexture = face.texture.Data() == nullptr || face.texture.Data()[0] == 0;
    const bool noMaterial = face.material.Data() == nullptr || face.material.Data()[0] == 0;
    if (!noTexture) {
      int32_t found = -1;
      for (int32_t t = 0; t < textureCache.Size(); t++)
        if (std::strcmp(textureCache[t].name.Data(), face.texture.Data()) == 0) {
          found = t;
          break;
        }
      if (found < 0) {
        NamedTextureRecord record;
        record.name = face.texture;
        record.Load();
        found = textureCache.Add(record);
        if (textureCache[found].texture)
          _shape.Textures().Add(textureCache[found].texture);
      }
      texture = textureCache[found].texture;
    } else if (noMaterial) {
      texture = DefaultModelTexture();
      if (texture && _shape.TextureIndex(texture) < 0)
        _shape.Textures().Add(texture);
    }
    FaceProperties props;
    props.Reset();
    props.texture = texture;

    int32_t faceClip = 0;
    uint32_t faceFlags = 0;
    const uint32_t g = face.flags;
    if ((g & 0xFF3FF3BFu) != 0) {
      faceClip = (g & 0x1) ? 0xC800000 : (g & 0x2) ? 0xC900000 : (g & 0x4) ? 0xCB00000 : 0;
      if (g & 0xFE000000u)
        faceClip = int32_t((g & 0xFE000000u) >> 5);
      if (g & 0x8)
        faceFlags |= 0x40;
      if (g & 0x10)
        faceFlags |= 0x20;
      faceFlags |= (g & 0x300u) << 18;
    }

    uint16_t vertices[4] = {0, 0, 0, 0};
    bool allHidden = face.n > 0;
    bool normalReported = false;
    int32_t minMaterial = 255;
    bool onSurface = false;
    for (int32_t k = 0; k < face.n; k++) {
      const FileSlot &s = face.slots[k];
      const int32_t p = pointClip[s.point];
      int32_t c = p;
      if (faceClip != 0) {
        if (p & 0xFF00000) {
          const int32_t a = (p & 0xFF00000) == 0xC800000   ? 0x1400000
                            : (p & 0xFF00000) == 0xC900000 ? 0x2800000
                                                           : 0;
          c = (p & int32_t(0xF00FFFFF)) | (faceClip + a);
        } else {
          c = faceClip | p;
        }
      }
      if ((c & 0xC000) == 0x4000 || (c & 0xC000) == 0x8000)
        c &= ~0x2;
      if (!hidden[s.point])
        allHidden = false;
      if ((p & 0xF00) == 0x100)
        onSurface = true;
      Vector3 &n = normals[s.normal];
      const bool valid = std::isfinite(n.x) && std::isfinite(n.y) && std::isfinite(n.z) &&
                         std::fabs(n.x) < 1.5f && std::fabs(n.y) < 1.5f && std::fabs(n.z) < 1.5f;
      if (valid && n.x * n.x + n.y * n.y + n.z * n.z < 0.01f) {
        if (!normalReported && TakeBudget()) {
          const float resolution = _model && _levelIndex >= 0 && _levelIndex < _model->NLevels()
                                       ? _model->Resolution(_levelIndex)
                                       : 0.0f;
          ReportLog("Warning: %s:%s Face %d, point %d, face points %d,%d,%d - very small normal "
                    "%g,%g,%g",
                    ModelName(), LevelResolutionName(resolution).Text(), i, s.point,
                    face.slots[0].point, face.slots[1].point, face.slots[2].point, double(n.x),
                    double(n.y), double(n.z));
        }
        normalReported = true;
        Warn();
      } else if (!valid) {
        if (!normalReported && TakeBudget())
          ReportLog("Face %d, point %d, face points %d,%d,%d - invalid normal %g,%g,%g", i, s.point,
                    face.slots[0].point, face.slots[1].point, face.slots[2].point, double(n.x),
                    double(n.y), double(n.z));
        normalReported = true;
        Warn();
        n = Vector3(0, 1, 0);
      }
      const int32_t vertex = _shape.FindOrAddVertex(positions[s.point], n, c, uvInverse, s.u, s.v,
                                                    &_shape.VertexToPoint(), s.point,
                                                    PositionTolerance, NormalTolerance);
      if (vertex < 0 || vertex > 32766) {
        WarningMessage("Error: %s: Too many vertices", ModelName());
        Warn();
        _shape.Clear();
        return -1.0f;
      }
      vertices[k] = uint16_t(vertex);
      SetPointOfVertex(vertex, s.point);
      const int32_t m = (c >> 20) & 0xFF;
      if (m < minMaterial)
        minMaterial = m;
    }
    if (face.n == 0)
      minMaterial = 0;
    Ref<TexMaterial> material;
    if (!noMaterial) {
      material = MaterialOfName(face.material);
      props.SetMaterial(material);
    }
    if (minMaterial != 0) {
      ReportLog("Old style material flags used - %d (with texture %s)", minMaterial,
                texture ? texture->GetName().Data() : "<null>");
      Warn();
    }
    // The file winds the other way.
    uint16_t stored[4];
    if (face.n == 3) {
      stored[0] = vertices[1], stored[1] = vertices[0], stored[2] = vertices[2];
    } else if (face.n == 4) {
      stored[0] = vertices[1], stored[1] = vertices[0], stored[2] = vertices[3];
      stored[3] = vertices[2];
    } else {
      for (int32_t k = 0; k < face.n; k++)
        stored[k] = vertices[face.n - 1 - k];
    }
    if (onSurface)
      faceFlags |= 0x12;
    if (material) {
      material->EnsureLoaded();
    }
    if (material && TranslucentShader(material->pixelShader)) {
      faceFlags |= 0x200;
    } else if (texture) {
      if (texture->IsAlpha())
        faceFlags |= 0x20100;
      if (texture->IsTransparent())
        faceFlags |= 0x200;
      if (AnimatedTextureFrameCount(texture) > 0)
        faceFlags |= 0x10000;
      if (texture->GetName().Data() && NonColourPaa(texture->GetName().Data()))
        faceFlags |= 0x20000;
    }
    if (allHidden)
      faceFlags |= 0x400000;
    if (_levelClass & 2)
      faceFlags = (faceFlags & ~0xC000u) | 0x2000u;
    props.flags = faceFlags;
    orFlags |= faceFlags;
    andFlags &= faceFlags;
    _shape.FaceProps().Add(props);
    list.AddFace(stored, face.n);
    _faceSource.Add(i);
    _storedCount.Add(face.n);
    for (int32_t k = 0; k < 4; k++)
      _stored.Add(k < face.n ? stored[k] : 0);
  }

  // Extra passes of multi-pass materials follow all file faces, grouped by source face.
  const int32_t fileFaceCount = faces.Size();
  for (int32_t i = 0; i < fileFaceCount; i++) {
    TexMaterial *material = _shape.FaceProps()[i].GetMaterial();
    int32_t passes = 1;
    while (material != nullptr && passes < MaxMaterialPasses) {
      material->EnsureLoaded();
      TexMaterial *next = material->nextPass;
      if (next == nullptr)
        break;
      FaceProperties copy = _shape.FaceProps()[i];
      copy.SetMaterial(next);
      _shape.FaceProps().Add(copy);
      list.AddFace(&_stored[4 * i], _storedCount[i]);
      _faceSource.Add(i);
      material = next;
      passes++;
    }
    if (passes > 2) {
      ReportLog("More than 2-pass material used - %s (%d passes)",
                material && material->GetName().Data() ? material->GetName().Data() : "", passes);
      Warn();
    }
  }

  // Points that no face uses still get a vertex.
  for (int32_t i = 0; i < nPoints; i++) {
    if (_shape.PointToVertex()[i] >= 0)
      continue;
    const int32_t vertex =
        _shape.FindOrAddVertex(positions[i], Vector3(0, 0, 0), pointClip[i], uvInverse, 0, 0,
                               &_shape.VertexToPoint(), i, PositionTolerance, NormalTolerance);
    if (vertex < 0 || vertex > 32766) {
      WarningMessage("Error: %s: Too many vertices", ModelName());
      Warn();
      _shape.Clear();
      return -1.0f;
    }
    SetPointOfVertex(vertex, i);
  }
  _shape.SetFaces(list);

  // Finishing the geometry.
  VertexTableData &data = *_shape.GetData();
  data.clipFlags.Compress();
  data.normals.Compress();
  data.uv.Pairs().Compress();
  uint32_t special = orFlags & 0x10302u;
  if (_shape.NFaces() > 0)
    special |= andFlags & 0xC000020u;
  _shape.SetSpecialFlags(special);
  _shape.CalculateHints();
  if (_in.fail() || _in.eof())
    return Fail();
  _shape.UpdateTextureAddressing();
  _shape.Planes().Resize(_shape.NFaces());
  _shape.CalculatePlanes(true);
  _shape.RecalculateBounds();
  _shape.CalculateColors();

  if (!ReadTags())
    return -1.0f;
  if (_levelClass == 0)
    _shape.SortVertices();
  _shape.Compact();
  float resolution = 0;
  if (!ReadFloat(_in, resolution) || _in.fail())
    resolution = 0;
  return resolution;
}

void EditableLevelReader::SetPointOfVertex(int32_t vertex, int32_t point) {
  AutoArray<int16_t> &toPoint = _shape.VertexToPoint();
  while (toPoint.Size() <= vertex)
    toPoint.Add(-1);
  toPoint[vertex] = int16_t(point);
  _shape.PointToVertex()[point] = int16_t(vertex);
}

float Shape::LoadEditableLevel(QIStream &in, bool reversed, int32_t fileVersion, int32_t levelClass,
                               AutoArray<float> &masses, bool newFormat, LODShape *model,
                               int32_t levelIndex) {
  (void)newFormat;
  EditableLevelReader reader(*this, in, reversed, fileVersion, levelClass, masses, model,
                             levelIndex);
  return reader.Read();
}
