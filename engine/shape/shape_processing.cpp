// Level geometry processing: vertex splitting and ordering, degenerate corners, tangents, texel
// density, skinning and animation phases of a `Shape`.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/log/frame_functions.h"
#include "engine/material/tex_material.h"
#include "engine/shape/animation_context.h"
#include "engine/shape/level_resolution.h"
#include "engine/shape/shape.h"
#include "engine/shape/skeleton.h"
#include "engine/shape/vertex_tangents.h"
#include "engine/texture.h"

namespace {

// Merge tolerances of interpolated vertices.
constexpr float InterpolatedPositionTolerance = 0.0001f;
constexpr float InterpolatedSecondTolerance = 0.01f;

UVPairF InverseRange(const UVSet &set) {
  const UVPairF minimum = set.GetMin(), maximum = set.GetMax();
  const float du = maximum.u - minimum.u, dv = maximum.v - minimum.v;
  return {du != 0 ? 1.0f / du : 1.0f, dv != 0 ? 1.0f / dv : 1.0f};
}

// The vertex index of corner i of the face record at offset (writable copy of the faces).
void SetFaceVertex(uint8_t *faces, int32_t offset, int32_t corner, int32_t vertex) {
  const uint16_t value = uint16_t(vertex);
  faces[offset + 2 + 2 * corner] = uint8_t(value & 0xff);
  faces[offset + 3 + 2 * corner] = uint8_t(value >> 8);
}

float Lerp(float a, float b, float t) { return a + (b - a) * t; }

Vector3 Lerp(const Vector3 &a, const Vector3 &b, float t) { return a + (b - a) * t; }

uint32_t LerpPacked(uint32_t a, uint32_t b, float t) {
  const Vector3 v = Lerp(UnpackNormal(a), UnpackNormal(b), t);
  return PackNormal(&v);
}

// Triangle area in texture space.
float UVArea(UVPairF a, UVPairF b, UVPairF c) {
  return 0.5f * std::fabs((b.u - a.u) * (c.v - a.v) - (c.u - a.u) * (b.v - a.v));
}

struct RatioArea {
  float ratio;
  float area;
};

// The 2-D determinant of the texture transform's upper-left corner.
float Determinant2(const Matrix4P &m) {
  const Matrix3 &o = m.Orientation();
  return std::fabs(o.Get(0, 0) * o.Get(1, 1) - o.Get(0, 1) * o.Get(1, 0));
}

void AddTextureArea(AutoArray<TextureArea> &out, Texture *texture, float factor, bool flag) {
  for (TextureArea &entry : out)
    if (entry.texture.GetRef() == texture) {
      entry.areaFactor = std::max(entry.areaFactor, factor);
      entry.flag = entry.flag || flag;
      return;
    }
  TextureArea entry;
  entry.texture = texture;
  entry.areaFactor = factor;
  entry.flag = flag;
  out.Add(entry);
}

} // namespace

void NormalMapBitDepths(int32_t format, int32_t &bitsS, int32_t &bitsT) {
  switch (format) {
  case 2:
  case 6:
  case 7:
  case 8:
    bitsS = 5, bitsT = 6;
    break;
  case 3:
    bitsS = 5, bitsT = 5;
    break;
  case 4:
    bitsS = 4, bitsT = 4;
    break;
  case 9:
  case 10:
    bitsS = 8, bitsT = 6;
    break;
  default:
    bitsS = 8, bitsT = 8;
    break;
  }
}

// ---- Vertices ----

int32_t Shape::AddInterpolatedVertex(int32_t a, int32_t b, float t, bool alwaysAdd) {
  VertexTableData *data = GetData();
  if (data == nullptr || a < 0 || b < 0 || a >= NVertex() || b >= NVertex())
    return -1;
  const int32_t n = NVertex();
  const Vector3 position = Lerp(Pos(a), Pos(b), t);
  Vector3 normal = Lerp(Normal(a), Normal(b), t);
  normal.Normalize();
  const UVPairF uvA = data->uv.Get(a), uvB = data->uv.Get(b);
  const int32_t clip = (Clip(a) & Clip(b) & ClipHintMask) | 0x3f;
  const bool second = NUVSets() > 1;
  UVPairF uv2{};
  if (second) {
    const UVPairF p = data->uv2.Get(a), q = data->uv2.Get(b);
    uv2 = {Lerp(p.u, q.u, t), Lerp(p.v, q.v, t)};
  }
  const bool tangents = data->tangents.Size() == n;
  const bool bytes = data->bytes.Size() == n;
  TangentPair pair;
  if (tangents) {
    pair.s = LerpPacked(data->tangents[a].s, data->tangents[b].s, t);
    pair.t = LerpPacked(data->tangents[a].t, data->tangents[b].t, t);
  }
  uint8_t extra = 0;
  if (bytes) {
    const float value = (1 - t) * float(data->bytes[a]) + t * float(data->bytes[b]);
    extra = uint8_t(std::clamp(int32_t(std::lrint(value)), 0, 255));
  }
  const float positionTolerance = alwaysAdd ? -1.0f : InterpolatedPositionTolerance;
  const float secondTolerance = alwaysAdd ? -1.0f : InterpolatedSecondTolerance;
  const int32_t index =
      FindOrAddVertex(position, normal, clip, InverseRange(data->uv), Lerp(uvA.u, uvB.u, t),
                      Lerp(uvA.v, uvB.v, t), nullptr, -1, positionTolerance, secondTolerance,
                      second ? &uv2 : nullptr, second ? InverseRange(data->uv2) : UVPairF{});
  data = GetData();
  if (index == n) {
    if (tangents)
      data->tangents.Add(pair);
    if (bytes)
      data->bytes.Add(extra);
  }
  return index;
}

int32_t Shape::DuplicateVertex(int32_t vertex) {
  VertexTableData *data = GetData();
  if (data == nullptr || vertex < 0 || vertex >= NVertex())
    return -1;
  const int32_t n = NVertex();
  const bool second = NUVSets() > 1;
  const UVPairF uv = data->uv.Get(vertex);
  const UVPairF uv2 = second ? data->uv2.Get(vertex) : UVPairF{};
  // A copy: the add may move the positions.
  const Vector3 position = Pos(vertex);
  const int32_t index = FindOrAddVertex(
      position, Normal(vertex), Clip(vertex), InverseRange(data->uv), uv.u, uv.v, nullptr, -1, -1,
      -1, second ? &uv2 : nullptr, second ? InverseRange(data->uv2) : UVPairF{});
  if (index < 0)
    return -1;
  data = GetData();
  // The packed normal is copied as it is, not through a round trip.
  const uint32_t packed = data->normals[vertex];
  data->normals.Set(index) = packed;
  if (data->tangents.Size() == n)
    data->tangents.Add(TangentPair(data->tangents[vertex]));
  if (data->bytes.Size() == n)
    data->bytes.Add(uint8_t(data->bytes[vertex]));
  if (data->extraVectors.Size() == n)
    data->extraVectors.Add(Vector3(data->extraVectors[vertex]));
  if (data->boneRefs.Size() == n)
    data->boneRefs.Add(VertexBoneRef(data->boneRefs[vertex]));
  if (data->shadowNeighbours.Size() == n)
    data->shadowNeighbours.Add(ShadowNeighbours(data->shadowNeighbours[vertex]));
  for (NamedSelection &selection : NamedSelections()) {
    const int32_t at = selection.Vertices().Find(int16_t(vertex));
    if (at >= 0)
      selection.AddVertex(int16_t(index), selection.Weight(at));
  }
  AutoArray<int16_t> &map = VertexToPoint();
  if (vertex < map.Size()) {
    const int16_t point = map[vertex];
    if (map.Size() < index + 1) {
      const int32_t old = map.Size();
      map.Resize(index + 1);
      for (int32_t i = old; i < map.Size(); i++)
        map[i] = -1;
    }
    map[index] = point;
  }
  for (AnimationPhase &phase : _phases)
    if (vertex < phase.positions.Size()) {
      if (phase.positions.Size() < index)
        phase.positions.Resize(index);
      phase.positions.Add(Vector3(phase.positions[vertex]));
    }
  return index;
}

void Shape::SplitSharedVertices() {
  if (NFaces() == 0 || GetData() == nullptr)
    return;
  AutoArray<uint8_t> used;
  used.Resize(NVertex());
  for (uint8_t &u : used)
    u = 0;
  uint8_t *bytes = _faces.Data()->faces.Data();
  for (int32_t offset = 0; offset < _faces.ByteSize(); offset = _faces.NextFace(offset)) {
    const Poly face = FaceAt(offset);
    for (int32_t i = 0; i < face.N(); i++) {
      const int32_t v = face.Vertex(i);
      if (v < 0 || v >= used.Size())
        continue;
      if (!used[v]) {
        used[v] = 1;
        continue;
      }
      const int32_t copy = DuplicateVertex(v);
      if (copy < 0)
        continue;
      SetFaceVertex(bytes, offset, i, copy);
      used.Add(1);
    }
  }
}

namespace {

// Reorders a per-vertex array: item i becomes old item order[i].
template <class Type> void Permute(AutoArray<Type> &items, const AutoArray<int32_t> &order) {
  if (items.Size() != order.Size())
    return;
  AutoArray<Type> sorted;
  sorted.Realloc(items.Size());
  for (int32_t i = 0; i < order.Size(); i++)
    sorted.Add(items[order[i]]);
  items = sorted;
}

template <class Type> void Permute(CompactArray<Type> &items, const AutoArray<int32_t> &order) {
  if (items.IsCompressed() || items.Size() != order.Size())
    return;
  AutoArray<Type> old = items.Items();
  for (int32_t i = 0; i < order.Size(); i++)
    items.Set(i) = old[order[i]];
  items.Compress();
}

} // namespace

void Shape::SortVertices() {
  VertexTableData *data = GetData();
  const int32_t n = NVertex();
  if (data == nullptr || n < 2)
    return;
  AutoArray<int32_t> order;
  order.Resize(n);
  for (int32_t i = 0; i < n; i++)
    order[i] = i;
  auto point = [&](int32_t v) { return v < _vertexToPoint.Size() ? _vertexToPoint[v] : v; };
  std::stable_sort(order.Data(), order.Data() + n, [&](int32_t a, int32_t b) {
    const uint32_t ka = uint32_t(Clip(a)) & 0x0FFF0000u, kb = uint32_t(Clip(b)) & 0x0FFF0000u;
    if (ka != kb)
      return ka < kb;
    return point(a) < point(b);
  });
  AutoArray<int32_t> newIndex;
  newIndex.Resize(n);
  for (int32_t i = 0; i < n; i++)
    newIndex[order[i]] = i;

  Permute(data->positions, order);
  Permute(data->normals, order);
  Permute(data->clipFlags, order);
  Permute(data->uv.Pairs(), order);
  Permute(data->uv2.Pairs(), order);
  Permute(data->tangents, order);
  Permute(data->bytes, order);
  Permute(data->extraVectors, order);
  Permute(data->boneRefs, order);
  Permute(data->shadowNeighbours, order);
  Permute(_vertexToPoint, order);
  for (AnimationPhase &phase : _phases)
    Permute(phase.positions, order);
  for (int16_t &v : _pointToVertex)
    if (v >= 0 && v < n)
      v = int16_t(newIndex[v]);
  if (_faces.Data() != nullptr) {
    uint8_t *bytes = _faces.Data()->faces.Data();
    for (int32_t offset = 0; offset < _faces.ByteSize(); offset = _faces.NextFace(offset)) {
      const Poly face = FaceAt(offset);
      for (int32_t i = 0; i < face.N(); i++)
        if (face.Vertex(i) < n)
          SetFaceVertex(bytes, offset, i, newIndex[face.Vertex(i)]);
    }
  }
  for (NamedSelection &selection : _namedSel) {
    IndexSelection &vertices = selection.Vertices();
    for (int32_t i = 0; i < vertices.Size(); i++)
      if (vertices[i] >= 0 && vertices[i] < n)
        vertices[i] = int16_t(newIndex[vertices[i]]);
  }
  SetPos(0, Pos(0)); // the merging search starts again
}

// ---- Faces, degenerate corners and tangents ----

void Shape::FindVertexNeighbours(const AutoArray<VertexBoneRef> &bones,
                                 AutoArray<VertexNeighbourInfo> &out, const char *modelName,
                                 float resolution) const {
  const int32_t n = NVertex();
  out.Resize(0);
  out.Realloc(n);
  out.Resize(n);
  for (VertexNeighbourInfo &entry : out)
    entry = VertexNeighbourInfo();
  const VertexBoneRef none;
  auto bonesOf = [&](int32_t v) -> const VertexBoneRef & {
    return v >= 0 && v < bones.Size() ? bones[v] : none;
  };
  if (GetData() != nullptr)
    for (int32_t s = 0; s < NSections(); s++) {
      const ShapeSection &section = GetSection(s);
      if (section.flags & SectionNotDrawn)
        continue;
      for (int32_t offset = section.beg; offset < section.end; offset = _faces.NextFace(offset)) {
        const Poly face = FaceAt(offset);
        const int32_t count = face.N();
        for (int32_t i = 0; i < count; i++) {
          const int32_t corner = face.Vertex(i);
          const int32_t next = face.Vertex((i + 1) % count);
          const int32_t previous = face.Vertex((i + count - 1) % count);
          if (corner >= n || next >= n || previous >= n)
            continue;
          if (Pos(corner) == Pos(next) || Pos(next) == Pos(previous) ||
              Pos(previous) == Pos(corner))
            continue;
          VertexNeighbourInfo &entry = out[corner];
          entry.next = next;
          entry.nextBones = bonesOf(next);
          entry.previous = previous;
          entry.previousBones = bonesOf(previous);
        }
      }
    }
  bool degenerate = false;
  for (VertexNeighbourInfo &entry : out) {
    if (entry.next < 0) {
      entry.next = 0;
      entry.nextBones = bonesOf(0);
      degenerate = true;
    }
    if (entry.previous < 0) {
      entry.previous = 0;
      entry.previousBones = bonesOf(0);
      degenerate = true;
    }
  }
  if (degenerate)
    ReportLog("Warning: Degenerated faces found in model %s:%s ", modelName ? modelName : "",
              LevelResolutionName(resolution).Text());
}

void Shape::GenerateST(const char *modelName, const char *levelName) {
  VertexTableData *data = GetData();
  const int32_t n = NVertex();
  if (data == nullptr)
    return;
  const Vector3 s(0, 0, 1), t(1, 0, 0);
  const TangentPair initial{PackNormal(&s), PackNormal(&t)};
  data->tangents.Realloc(n);
  data->tangents.Resize(n);
  for (TangentPair &pair : data->tangents)
    pair = initial;
  const Vector3 *positions = data->positions.Data();
  for (int32_t sec = 0; sec < NSections(); sec++) {
    const ShapeSection &section = GetSection(sec);
    if (section.flags & SectionNotDrawn)
      continue;
    int32_t bitsS = 8, bitsT = 8;
    if (TexMaterial *material = section.GetMaterial()) {
      material->EnsureLoaded();
      Texture *normalMap = material->stages[1].texture;
      NormalMapBitDepths(normalMap ? normalMap->GetFormat() : 11, bitsS, bitsT);
    }
    for (int32_t offset = section.beg; offset < section.end; offset = _faces.NextFace(offset)) {
      const Poly face = FaceAt(offset);
      const int32_t count = face.N();
      if (count < 3 || face.Vertex(0) == face.Vertex(count - 1))
        continue;
      bool usable = true;
      for (int32_t i = 0; i < count && usable; i++)
        usable = face.Vertex(i) < n && face.Vertex(i) != face.Vertex((i + 1) % count);
      if (!usable)
        continue;
      const int32_t j = face.Vertex(0);
      for (int32_t k = 1; k + 1 < count; k++) {
        const int32_t corners[3] = {j, face.Vertex(k), face.Vertex(k + 1)};
        bool failed = false;
        for (int32_t c = 0; c < 3; c++) {
          const int32_t p0 = corners[c], p1 = corners[(c + 1) % 3], p2 = corners[(c + 2) % 3];
          const UVPairF a = data->uv.Get(p0), b = data->uv.Get(p1), d = data->uv.Get(p2);
          const float uv0[2] = {a.u, a.v}, uv1[2] = {b.u, b.v}, uv2[2] = {d.u, d.v};
          const uint32_t normal = data->normals[p0];
          TangentPair &pair = data->tangents[p0];
          if (!ComputeVertexST(&normal, &positions[p0], &positions[p1], &positions[p2], uv0, uv1,
                               uv2, &pair.s, &pair.t, bitsS, bitsT))
            failed = true;
        }
        if (!failed)
          continue;
        const char *model = modelName ? modelName : "";
        const char *level = levelName ? levelName : "";
        if (_vertexToPoint.Size() == 0) {
          ReportLog("Warning: %s:%s Error while trying to generate ST for vertices: %d, %d, %d",
                    model, level, corners[0], corners[1], corners[2]);
        } else {
          auto point = [&](int32_t v) {
            return v < _vertexToPoint.Size() ? int32_t(_vertexToPoint[v]) : -1;
          };
          ReportLog("Warning: %s:%s Error while trying to generate ST for points: %d, %d, %d",
                    model, level, point(corners[0]), point(corners[1]), point(corners[2]));
        }
      }
    }
  }
}

// ---- Texel density ----

void Shape::CalculateAreaFactors() {
  _totalArea = 0;
  const VertexTableData *data = GetData();
  if (data == nullptr)
    return;
  const Vector3 *positions = data->positions.Data();
  const int32_t sets = NUVSets();
  AutoArray<RatioArea> pairs;
  for (int32_t s = 0; s < NSections(); s++) {
    ShapeSection &section = GetSection(s);
    for (int32_t set = 0; set < sets; set++) {
      const UVSet &uv = set == 0 ? data->uv : data->uv2;
      pairs.Resize(0);
      float sectionArea = 0;
      for (int32_t offset = section.beg; offset < section.end; offset = _faces.NextFace(offset)) {
        const Poly face = FaceAt(offset);
        if (face.N() < 3) {
          if (set == 0)
            DebugLog("Degenerate face - %d vertices", face.N());
          continue;
        }
        const float area = face.GetArea(positions);
        float uvArea = 0;
        for (int32_t k = 1; k + 1 < face.N(); k++)
          uvArea +=
              UVArea(uv.Get(face.Vertex(0)), uv.Get(face.Vertex(k)), uv.Get(face.Vertex(k + 1)));
        const float ratio = uvArea > 0 ? area / uvArea : 1.0f;
        sectionArea += area;
        bool merged = false;
        for (RatioArea &pair : pairs)
          if (pair.ratio == ratio) {
            pair.area += area;
            merged = true;
            break;
          }
        if (!merged)
          pairs.Add(RatioArea{ratio, area});
      }
      if (set == 0 && (section.flags & SectionNotDrawn) == 0)
        _totalArea += sectionArea;
      if (pairs.Size() == 0)
        continue;
      std::stable_sort(pairs.Data(), pairs.Data() + pairs.Size(),
                       [](const RatioArea &a, const RatioArea &b) { return a.ratio > b.ratio; });
      float factor = pairs[0].ratio, sum = 0;
      for (const RatioArea &pair : pairs) {
        sum += pair.area;
        if (sum >= 0.3f * sectionArea) {
          factor = pair.ratio;
          break;
        }
      }
      section.areaFactor[set] = factor;
    }
  }
}

void Shape::CalculateTextureAreas(AutoArray<TextureArea> &out) const {
  out.Resize(0);
  for (int32_t s = 0; s < NSections(); s++) {
    const ShapeSection &section = GetSection(s);
    if (Texture *texture = section.GetTexture())
      AddTextureArea(out, texture, section.areaFactor[0], false);
    TexMaterial *material = section.GetMaterial();
    if (material == nullptr)
      continue;
    material->EnsureLoaded();
    for (int32_t i = 0; i < MaxMaterialStages; i++) {
      Texture *texture = material->stages[i].texture;
      if (texture == nullptr)
        continue;
      const int32_t gen = material->stages[i].texGen;
      if (gen < 0 || gen >= MaxMaterialTexGens)
        continue;
      const TexGenInfo &texGen = material->texGens[gen];
      float factor = 0;
      switch (texGen.uvSource) {
      case 0:
        factor = 3.4028235e38f;
        break;
      case 1:
      case 2:
      case 8:
        factor = section.areaFactor[0] / Determinant2(texGen.uvTransform);
        break;
      case 3:
      case 6:
        factor =
            1.0f / std::pow(std::fabs(texGen.uvTransform.Orientation().Determinant()), 2.0f / 3.0f);
        break;
      case 5:
        factor = section.areaFactor[1] / Determinant2(texGen.uvTransform);
        break;
      default:
        DebugLog("UVSource not implemented");
        factor = 0;
        break;
      }
      AddTextureArea(out, texture, factor, i > 0 && !texture->IsAlpha());
    }
  }
  std::stable_sort(
      out.Data(), out.Data() + out.Size(), [](const TextureArea &a, const TextureArea &b) {
        const char *na = a.texture->GetName().Data(), *nb = b.texture->GetName().Data();
        const int c = std::strcmp(na ? na : "", nb ? nb : "");
        return c != 0 ? c < 0 : a.texture.GetRef() < b.texture.GetRef();
      });
}

void Shape::UpdateTextureAreas() {
  CalculateTextureAreas(_textureAreas);
  _textureAreasValid = true;
}

bool Shape::TextureAreasUpToDate() const {
  AutoArray<TextureArea> fresh;
  CalculateTextureAreas(fresh);
  if (fresh.Size() != _textureAreas.Size())
    return false;
  for (int32_t i = 0; i < fresh.Size(); i++) {
    if (fresh[i].texture.GetRef() != _textureAreas[i].texture.GetRef())
      return false;
    if (std::fabs(fresh[i].areaFactor - _textureAreas[i].areaFactor) > 1e-10f)
      return false;
  }
  return true;
}

// ---- Skinning ----

void Shape::AssignBones(const Skeleton &skeleton, AutoArray<VertexBoneRef> &out) {
  const int32_t n = NVertex();
  out.Resize(0);
  out.Realloc(n);
  out.Resize(n);
  for (VertexBoneRef &ref : out)
    ref = VertexBoneRef();
  for (int32_t b = skeleton.NBones() - 1; b >= 0; b--) {
    const int32_t index = FindNamedSelection(skeleton.GetBoneName(b).Data());
    if (index < 0)
      continue;
    // A bone byte holds no index of 255 or more: such a bone never becomes a weight.
    if (b >= 255) {
      ReportLog("SubSkeletonIndex: %d", b);
      DebugLog("Error: SubSkeletonIndex out of bounds");
      continue;
    }
    const NamedSelection &selection = NamedSel(index);
    for (int32_t i = 0; i < selection.Size(); i++) {
      const int32_t v = selection[i];
      if (v < 0 || v >= n)
        continue;
      VertexBoneRef &ref = out[v];
      if (skeleton.IsDiscrete() && ref.count > 0)
        continue;
      const uint8_t weight = selection.Weight(i);
      if (ref.count < 4) {
        ref.bones[ref.count][0] = uint8_t(b);
        ref.bones[ref.count][1] = weight;
        ref.count++;
        continue;
      }
      int32_t lightest = 0;
      for (int32_t k = 1; k < 4; k++)
        if (ref.bones[k][1] < ref.bones[lightest][1])
          lightest = k;
      if (ref.bones[lightest][1] < weight) {
        ref.bones[lightest][0] = uint8_t(b);
        ref.bones[lightest][1] = weight;
      }
    }
  }
  _oneBonePerVertex = true;
  for (VertexBoneRef &ref : out) {
    ref.Normalize();
    if (ref.count > 1)
      _oneBonePerVertex = false;
  }
}

VertexBoneRef Shape::RemapBonesToSubSkeleton(const VertexBoneRef &bones, int32_t first,
                                             int32_t last) const {
  VertexBoneRef result = bones;
  for (int32_t i = 0; i < bones.count && i < 4; i++) {
    const int32_t bone = bones.bones[i][0];
    int32_t found = -1;
    if (bone != 255 && bone < _boneSubSkeletons.Size())
      for (int32_t sub : _boneSubSkeletons[bone])
        if (sub >= first && sub <= last) {
          found = sub;
          break;
        }
    if (found >= 255) {
      ReportLog("SubSkeletonIndex: %d", found);
      DebugLog("Error: SubSkeletonIndex out of bounds");
      found = -1;
    }
    if (found < 0) {
      result.bones[i][0] = 255;
      result.bones[i][1] = 0;
    } else {
      result.bones[i][0] = uint8_t(found);
    }
  }
  return result;
}

void Shape::CollectVertexBones(const VertexBoneRef &bones, const AutoArray<int32_t> &known,
                               AutoArray<int32_t> &newBones, AutoArray<int32_t> &allBones) {
  for (int32_t i = 0; i < bones.count && i < 4; i++) {
    const int32_t bone = bones.bones[i][0] == 255 ? -1 : bones.bones[i][0];
    allBones.Add(bone);
    bool listed = false;
    for (int32_t k : known)
      listed = listed || k == bone;
    if (!listed)
      newBones.Add(bone);
  }
}

void Shape::MarkUsedBones(const Skeleton &skeleton) {
  const int32_t count = skeleton.NBones();
  AutoArray<uint8_t> marked;
  marked.Resize(count);
  for (uint8_t &m : marked)
    m = 0;
  const VertexTableData *data = GetData();
  if (data != nullptr)
    for (const VertexBoneRef &ref : data->boneRefs)
      for (int32_t i = 0; i < ref.count && i < 4; i++) {
        // Ancestors are bounded by the bone count, so a damaged parent chain cannot loop.
        int32_t bone = ref.bones[i][0];
        for (int32_t steps = 0; bone >= 0 && bone < count && steps < count; steps++) {
          marked[bone] = 1;
          bone = skeleton.GetParent(bone);
        }
      }
  _usedBones.Resize(0);
  _boneSubSkeletons.Resize(0);
  _boneSubSkeletons.Resize(count);
  for (int32_t b = 0; b < count; b++)
    if (marked[b]) {
      _boneSubSkeletons[b].Add(_usedBones.Size());
      _usedBones.Add(b);
    }
}

// ---- Animation phases ----

void Shape::FindPhases(float time, float cycleStart, int32_t &earlier, int32_t &later,
                       float &factor) const {
  const int32_t n = _phases.Size();
  if (n < 2) {
    earlier = later = 0;
    return;
  }
  const bool cycle = cycleStart >= 0;
  int32_t start = 0;
  if (cycle) {
    start = -1;
    for (int32_t i = 0; i < n; i++)
      if (_phases[i].time > cycleStart - 0.1f) {
        start = i;
        break;
      }
    if (start < 0) {
      earlier = later = 0;
      factor = 1;
      return;
    }
    later = start;
    earlier = n - 1;
  } else {
    earlier = 0;
    later = n - 1;
  }
  float bestBefore = -FLT_MAX, bestAfter = FLT_MAX;
  for (int32_t i = start; i < n; i++) {
    const float phaseTime = _phases[i].time;
    if (cycle && phaseTime >= cycleStart + 1)
      break;
    if (phaseTime <= time) {
      if (phaseTime > bestBefore) {
        bestBefore = phaseTime;
        earlier = i;
      }
    } else if (phaseTime < bestAfter) {
      bestAfter = phaseTime;
      later = i;
    }
  }
  if (earlier == later) {
    factor = 1;
    return;
  }
  const float d = time - _phases[earlier].time;
  const float s = _phases[later].time - _phases[earlier].time;
  if (cycle)
    factor = (d < 0 ? d + 1 : d) / (s <= 0 ? s + 1 : s);
  else
    factor = d / s;
}

Vector3 Shape::PhasePosition(int32_t vertex, float time, float cycleStart) const {
  if (_phases.Size() <= 1)
    return Pos(vertex);
  int32_t earlier = 0, later = 0;
  float factor = 1;
  FindPhases(time, cycleStart, earlier, later, factor);
  const AutoArray<Vector3> &a = _phases[earlier].positions;
  const AutoArray<Vector3> &b = _phases[later].positions;
  if (vertex >= a.Size() || vertex >= b.Size())
    return Pos(vertex);
  return Lerp(a[vertex], b[vertex], factor);
}

void Shape::SetPhase(int32_t phase) {
  if (phase < 0 || phase >= _phases.Size() || GetData() == nullptr)
    return;
  const AutoArray<Vector3> &positions = _phases[phase].positions;
  for (int32_t i = 0; i < positions.Size() && i < NVertex(); i++)
    SetPos(i, positions[i]);
}

int32_t Shape::PhaseAtOrBefore(float time) const {
  const int32_t n = _phases.Size();
  if (n == 0)
    return -1;
  int32_t best = -1;
  for (int32_t i = 0; i < n; i++)
    if (_phases[i].time <= time && (best < 0 || _phases[i].time >= _phases[best].time))
      best = i;
  return best >= 0 ? best : n - 1;
}

int32_t Shape::PhaseAfter(float time) const {
  const int32_t n = _phases.Size();
  if (n == 0)
    return -1;
  int32_t best = -1;
  for (int32_t i = 0; i < n; i++)
    if (_phases[i].time > time && (best < 0 || _phases[i].time < _phases[best].time))
      best = i;
  return best >= 0 ? best : 0;
}

void Shape::AnimatePhaseSelection(AnimationContext &context, int32_t selection, float time,
                                  float cycleStart) const {
  if (_phases.Size() <= 1 || selection < 0 || selection >= _namedSel.Size())
    return;
  context.InitVertices(*this);
  AutoArray<Vector3> &positions = context.Positions();
  const NamedSelection &named = _namedSel[selection];
  for (int32_t i = 0; i < named.Size(); i++) {
    const int32_t v = named[i];
    if (v >= 0 && v < positions.Size())
      positions[v] = PhasePosition(v, time, cycleStart);
  }
  context.Invalidate(*this);
}

void Shape::AnimatePhaseAll(AnimationContext &context, float time, float cycleStart) const {
  if (_phases.Size() <= 1)
    return;
  context.InitVertices(*this);
  AutoArray<Vector3> &positions = context.Positions();
  for (int32_t v = 0; v < positions.Size(); v++)
    positions[v] = PhasePosition(v, time, cycleStart);
  context.Invalidate(*this);
}
