// Finishing a level read from an editable file (the fixed build sequence and the back-face
// merge), and the copies of models. Loading thread; the model is not published yet.
#include <algorithm>
#include <cfloat>

#include "core/log/frame_functions.h"
#include "engine/core_data.h"
#include "engine/material/tex_material.h"
#include "engine/shape/level_resolution.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/model_config.h"
#include "engine/shape/shape.h"
#include "engine/shape/shape_load_limits.h"
#include "engine/shape/skeleton.h"
#include "engine/texture.h"

namespace {

// The needs each material class covers, by class.
constexpr int32_t MaterialClassNeeds[Shape::VertexDataKindCount] = {
    0x4, 0x105, 0x7, 0x27, 0xF, 0x2F, 0x427, 0x17, 0x37, 0x1F, 0x3F, 0x40, 0x80};
constexpr int32_t NeedsTangents = 0x20;
constexpr int32_t NeedsSecondUV = 0x8;

// Face flags kept by shadow levels: not drawn and the shadow bit.
constexpr uint32_t ShadowKeptFlags = 0x10000020;
constexpr uint32_t FaceAlphaShadow = 0x200;

// Level classes.
constexpr int32_t ClassShadowBuffer = 1;
constexpr int32_t ClassShadowVolume = 2;
constexpr int32_t ClassSpecial = 3;

bool IsCollisionLevelResolution(float resolution) {
  if (resolution <= ResolutionLastVisual)
    return false;
  const float codes[] = {ResolutionGeometry,          ResolutionPaths,
                         ResolutionViewGeometry,      ResolutionFireGeometry,
                         ResolutionViewPilotGeometry, ResolutionViewGunnerGeometry,
                         ResolutionViewCargoGeometry};
  for (float code : codes)
    if (ResolutionMatchesCode(resolution, code))
      return true;
  return false;
}

// Texture use hints of the shaders whose textures are seen through: trees and through
// materials, and grass.
int32_t TextureUseHint(TexMaterial *material) {
  if (material == nullptr)
    return 0;
  material->EnsureLoaded();
  switch (material->pixelShader) {
  case 3:
  case 58:
  case 60:
  case 61:
  case 107:
  case 108:
  case 114:
  case 115:
  case 116:
  case 117:
  case 120:
    return 100;
  case 59:
    return 200;
  default:
    return 0;
  }
}

float SquareDistance(const Vector3 &a, const Vector3 &b) { return (a - b).SquareSize(); }

bool SameUV(const EditableVertex &a, const EditableVertex &b) {
  return a.uv[0] == b.uv[0] && a.uv[1] == b.uv[1] && a.uv2[0] == b.uv2[0] && a.uv2[1] == b.uv2[1];
}

bool AlikeProperties(const FaceProperties &a, const FaceProperties &b) {
  return a.texture == b.texture && a.GetMaterial() == b.GetMaterial() && a.flags == b.flags;
}

// l is k's back face: the same corners in reverse order under some rotation, with equal
// texture coordinates.
bool IsReversed(const EditableFace &k, const EditableFace &l) {
  const int32_t n = k.vertices.Size();
  if (n == 0 || n != l.vertices.Size())
    return false;
  for (int32_t m = 0; m < n; m++) {
    bool all = true;
    for (int32_t h = 0; h < n && all; h++) {
      const EditableVertex &a = k.vertices[(m + h) % n];
      const EditableVertex &b = l.vertices[n - 1 - h];
      all = SquareDistance(a.position, b.position) < 0.0001f && SameUV(a, b);
    }
    if (all)
      return true;
  }
  return false;
}

// l lies on k with every corner in the same place of its list, opposite normals, equal
// texture coordinates and alike properties.
bool IsOpposite(const EditableFace &k, const EditableFace &l) {
  const int32_t n = k.vertices.Size();
  if (n == 0 || n != l.vertices.Size() || !AlikeProperties(k.properties, l.properties))
    return false;
  for (int32_t i = 0; i < n; i++) {
    const EditableVertex &a = k.vertices[i];
    const EditableVertex &b = l.vertices[i];
    if (SquareDistance(a.position, b.position) >= 0.0001f ||
        (a.normal + b.normal).SquareSize() >= 0.0001f || !SameUV(a, b))
      return false;
  }
  return true;
}

} // namespace

void Shape::ToEditableFaces(AutoArray<EditableFace> &out, bool withUV2) const {
  out.Resize(0);
  out.Realloc(NFaces());
  const VertexTableData *data = GetData();
  int32_t face = 0;
  for (int32_t offset = 0; offset < _faces.ByteSize(); offset = _faces.NextFace(offset), face++) {
    EditableFace &record = out[out.Append()];
    if (face < _faceProperties.Size())
      record.properties = _faceProperties[face];
    const Poly poly = FaceAt(offset);
    const int32_t n = std::min(poly.N(), EditableFace::MaxVertices);
    record.vertices.Realloc(n);
    for (int32_t k = 0; k < n; k++) {
      const int32_t v = poly.Vertex(k);
      EditableVertex corner;
      corner.vertex = int16_t(v);
      corner.point = int16_t(v < _vertexToPoint.Size() ? _vertexToPoint[v] : v);
      if (data != nullptr && v >= 0 && v < NVertex()) {
        corner.position = Pos(v);
        corner.normal = Normal(v);
        corner.clipFlags = Clip(v);
        const UVPairF uv = data->uv.Get(v);
        corner.uv[0] = uv.u;
        corner.uv[1] = uv.v;
        if (withUV2) {
          const UVPairF uv2 = data->uv2.Get(v);
          corner.uv2[0] = uv2.u;
          corner.uv2[1] = uv2.v;
        }
      }
      record.vertices.Add(corner);
    }
  }
}

void Shape::FromEditableFaces(const AutoArray<EditableFace> &faces, bool withUV2, bool exact) {
  int32_t cornerCount = 0;
  UVPairF minimum{FLT_MAX, FLT_MAX}, maximum{-FLT_MAX, -FLT_MAX};
  UVPairF minimum2{FLT_MAX, FLT_MAX}, maximum2{-FLT_MAX, -FLT_MAX};
  for (const EditableFace &face : faces)
    for (const EditableVertex &v : face.vertices) {
      cornerCount++;
      minimum = UVPairF{std::min(minimum.u, v.uv[0]), std::min(minimum.v, v.uv[1])};
      maximum = UVPairF{std::max(maximum.u, v.uv[0]), std::max(maximum.v, v.uv[1])};
      minimum2 = UVPairF{std::min(minimum2.u, v.uv2[0]), std::min(minimum2.v, v.uv2[1])};
      maximum2 = UVPairF{std::max(maximum2.u, v.uv2[0]), std::max(maximum2.v, v.uv2[1])};
    }
  if (cornerCount == 0)
    minimum = maximum = minimum2 = maximum2 = UVPairF{0, 0};

  _faces.Reset(faces.Size(), true);
  _faceOffsets.Clear();
  _faceProperties.Resize(0);
  _faceProperties.Realloc(faces.Size());
  _vertexToPoint.Resize(0);
  Init(0);
  EnsureData();
  Reserve(5 * faces.Size());
  VertexTableData &data = *GetData();
  const UVPairF inverse = data.uv.SetRange(minimum, maximum);
  const UVPairF inverse2 = withUV2 ? data.uv2.SetRange(minimum2, maximum2) : UVPairF{};
  const float positionTolerance = exact ? -1.0f : 0.0001f;
  const float normalTolerance = exact ? -1.0f : 0.01f;
  uint16_t indices[EditableFace::MaxVertices];
  for (const EditableFace &face : faces) {
    int32_t n = 0;
    for (const EditableVertex &v : face.vertices) {
      const UVPairF uv2{v.uv2[0], v.uv2[1]};
      int32_t index =
          FindOrAddVertex(v.position, v.normal, v.clipFlags, inverse, v.uv[0], v.uv[1], nullptr, -1,
                          positionTolerance, normalTolerance, withUV2 ? &uv2 : nullptr, inverse2);
      if (index < 0)
        index = 0; // the table is full
      while (_vertexToPoint.Size() <= index)
        _vertexToPoint.Add(int16_t(-1));
      _vertexToPoint[index] = v.point;
      indices[n++] = uint16_t(index);
    }
    _faces.AddFace(indices, n);
    _faceProperties.Add(face.properties);
  }
  VertexTable::Compact();
}

void Shape::MergeBackFaces() {
  if (_namedSel.Size() > 0 || _faceProperties.Size() != NFaces() || NFaces() == 0)
    return;
  bool anyThrough = false;
  for (const FaceProperties &p : _faceProperties)
    if (ShapeMaterialKindTest(p.GetMaterial())) {
      anyThrough = true;
      break;
    }
  if (!anyThrough)
    return;
  const bool withUV2 = NUVSets() == 2;
  AutoArray<EditableFace> faces;
  ToEditableFaces(faces, withUV2);
  AutoArray<uint8_t> marked;
  marked.Resize(faces.Size());
  std::fill(marked.begin(), marked.end(), uint8_t(0));
  bool anyMarked = false;
  for (int32_t k = 0; k < faces.Size(); k++) {
    if (marked[k] || !ShapeMaterialKindTest(faces[k].properties.GetMaterial()))
      continue;
    bool backFound = false;
    for (int32_t l = k + 1; l < faces.Size(); l++)
      if (IsReversed(faces[k], faces[l]) || IsOpposite(faces[k], faces[l])) {
        marked[l] = 1;
        backFound = true;
      }
    if (backFound) {
      faces[k].properties.flags |= SectionTwoSided;
      anyMarked = true;
    }
  }
  if (!anyMarked)
    return;
  AutoArray<EditableFace> kept;
  kept.Realloc(faces.Size());
  for (int32_t i = 0; i < faces.Size(); i++)
    if (!marked[i])
      kept.Add(faces[i]);
  const int32_t points = _pointToVertex.Size();
  FromEditableFaces(kept, withUV2, false);
  // The point-to-vertex map is the inverse of the vertex-to-point map.
  int32_t pointCount = points;
  for (int16_t point : _vertexToPoint)
    pointCount = std::max(pointCount, point + 1);
  _pointToVertex.Resize(pointCount);
  std::fill(_pointToVertex.begin(), _pointToVertex.end(), int16_t(-1));
  for (int32_t v = 0; v < _vertexToPoint.Size(); v++)
    if (_vertexToPoint[v] >= 0)
      _pointToVertex[_vertexToPoint[v]] = int16_t(v);
}

void LODShape::BuildLevel(Shape *level, int32_t index, float resolution, const ModelConfig *config,
                          const ShapeLoadLimits &limits, int32_t levelClass) {
  (void)index;
  if (level == nullptr)
    return;
  const char *modelName = _name.Data() ? _name.Data() : "";
  const LevelResolutionText levelName = LevelResolutionName(resolution);
  const bool shadowVolume = levelClass == ClassShadowVolume;

  level->MergeBackFaces();
  if (config != nullptr && config->cfgModels.NotNull() && config->modelClass.NotNull())
    level->MarkSectionSelections(*config->cfgModels, *config->modelClass);
  level->MarkProxyFaces(modelName, levelName.Text());

  if (shadowVolume) {
    level->BuildShadowVolume(this, true, modelName);
    for (FaceProperties &p : level->FaceProps()) {
      p.texture = nullptr;
      p.SetMaterial(nullptr);
      p.flags &= ShadowKeptFlags;
    }
  } else if (levelClass == ClassShadowBuffer) {
    for (FaceProperties &p : level->FaceProps()) {
      if (p.texture.NotNull() && !p.texture->IsAlpha() && !p.texture->IsAlphaNonOpaque())
        p.texture = nullptr;
      p.SetMaterial(nullptr);
      const bool alpha = (p.flags & FaceAlphaShadow) != 0 || p.texture.NotNull();
      p.flags = (alpha ? FaceAlphaShadow : 0) | (p.flags & ShadowKeptFlags);
    }
  }

  level->BuildSections();
  if (_skeleton.NotNull())
    level->BindSkeleton(*_skeleton, shadowVolume, limits.maxBonesPerSection, this, resolution);
  level->UpdateSelectionSections();

  if (shadowVolume)
    // The core material 0 (null until the scene loads the core data).
    level->SetTextureAndMaterial(CoreMaterialArray::Get(0), nullptr);
  level->VertexDataKind();
  const int32_t needs = MaterialClassNeeds[level->GetVertexDataKind()];
  if (needs & NeedsTangents)
    level->GenerateST(modelName, levelName.Text());
  if ((needs & NeedsSecondUV) && level->NUVSets() < 2)
    ReportLog("Warning: %s:%s: 2nd UV set needed, but not defined", modelName, levelName.Text());

  // The index maps stay only for collision levels whose map is not the identity.
  AutoArray<int16_t> &pointToVertex = level->PointToVertex();
  bool keepMaps = false;
  if (pointToVertex.Size() > 0 && IsCollisionLevelResolution(resolution))
    for (int32_t i = 0; i < pointToVertex.Size() && !keepMaps; i++)
      keepMaps = pointToVertex[i] != i;
  if (!keepMaps) {
    pointToVertex.Clear();
    level->VertexToPoint().Clear();
  }

  if (level->NNamedSel() > 0)
    level->CreateProxies(modelName, levelName.Text(), _skeleton.NotNull());
  else
    level->SortSections();

  if (levelClass == ClassShadowVolume || levelClass == ClassSpecial) {
    const bool second = level->NUVSets() == 2;
    for (int32_t s = 0; s < level->NSections(); s++) {
      level->GetSection(s).areaFactor[0] = 1.0f;
      if (second)
        level->GetSection(s).areaFactor[1] = 1.0f;
    }
  } else {
    level->CalculateAreaFactors();
  }

  if (level->ReaderWarnings())
    ReportLog("Warnings in %s:%s", modelName, levelName.Text());

  for (int32_t s = 0; s < level->NSections(); s++) {
    const ShapeSection &section = level->GetSection(s);
    TexMaterial *material = section.GetMaterial();
    const int32_t hint = TextureUseHint(material);
    if (hint == 0)
      continue;
    if (Texture *texture = section.GetTexture())
      texture->SetUsageHint(hint);
    for (int32_t i = 0; i < MaxMaterialStages; i++)
      if (Texture *texture = material->stages[i].texture)
        texture->SetUsageHint(hint);
  }
}

LODShape::LODShape(const LODShapeWithShadow &source, bool deep, bool levels, bool selections,
                   bool vertexData)
    : LODShape() {
  CopyFrom(source, deep, levels, selections, vertexData);
  CopyArmor(source);
}

LODShapeWithShadow::LODShapeWithShadow(const LODShapeWithShadow &other, bool deep)
    : LODShape(other, deep, true, true, true), _shadowData(other._shadowData) {}
