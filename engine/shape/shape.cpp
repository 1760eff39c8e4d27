#include "engine/shape/shape.h"

#include <cmath>
#include <cstring>

#include "core/containers/ref_string.h"
#include "core/log/frame_functions.h"
#include "engine/engine.h"
#include "engine/material/tex_material.h"
#include "engine/material/texture_extension.h"
#include "engine/shape/section_order.h"
#include "engine/shape_bank.h"

FaceProperties::FaceProperties() = default;

FaceProperties::FaceProperties(const FaceProperties &other)
    : texture(other.texture), flags(other.flags), values{other.values[0], other.values[1]} {
  SetMaterial(other._material);
}

FaceProperties &FaceProperties::operator=(const FaceProperties &other) {
  texture = other.texture;
  SetMaterial(other._material);
  flags = other.flags;
  values[0] = other.values[0];
  values[1] = other.values[1];
  return *this;
}

FaceProperties::~FaceProperties() { SetMaterial(nullptr); }

void FaceProperties::SetMaterial(TexMaterial *material) {
  if (material)
    material->AddRef();
  TexMaterial *old = _material;
  _material = material;
  if (old)
    old->Release();
}

void FaceProperties::Reset() {
  texture = nullptr;
  SetMaterial(nullptr);
  flags = 0;
  values[0] = -1000.0f;
  values[1] = -1000.0f;
}

void NamedTextureRecord::Load() {
  const RefString file = MapTextureExtension(name.Data());
  texture = LoadTextureByName(file.Data());
}

bool ShapeMaterialKindTest(TexMaterial *material) {
  return material != nullptr && material->HasThroughOrTreeShader();
}

Shape::Shape() = default;

Shape::Shape(const Shape &other, bool withPhases, bool withSelections, bool withVertexExtras)
    : VertexTable(other, withVertexExtras, withVertexExtras), _usedBones(other._usedBones),
      _faces(other._faces), _totalArea(other._totalArea), _vertexDataKind(other._vertexDataKind),
      _textureFlags(other._textureFlags), _kindComputed(other._kindComputed),
      _drawable(other._drawable), _mergeable(other._mergeable), _spare(other._spare),
      _faceProperties(other._faceProperties), _planes(other._planes), _textures(other._textures),
      _pointToVertex(other._pointToVertex), _vertexToPoint(other._vertexToPoint),
      _properties(other._properties), _further(other._further), _topColor(other._topColor),
      _color(other._color), _specialFlags(other._specialFlags), _planesValid(other._planesValid) {
  SetBounds(other.Min(), other.Max());
  _boneSubSkeletons = other._boneSubSkeletons;
  _usedBoneTree = other._usedBoneTree;
  _usedBoneTreeBones = other._usedBoneTreeBones;
  _oneBonePerVertex = other._oneBonePerVertex;
  _readerWarnings = other._readerWarnings;
  if (withPhases)
    _phases = other._phases;
  if (withSelections)
    _namedSel = other._namedSel;
  _proxies.Realloc(other._proxies.Size());
  for (const Ref<ProxyObject> &proxy : other._proxies)
    _proxies.Add(Ref<ProxyObject>(proxy ? new ProxyObject(*proxy) : nullptr));
}

Shape::~Shape() {
  if (IsInFrameStore())
    GetShapeBank()->ForgetGeometry(this);
  Clear();
}

double Shape::GetMemoryUsed() const {
  double sum = VertexTable::GetMemoryUsed() + _faces.GetMemoryUsed();
  sum += double(_faceProperties.Size()) * sizeof(FaceProperties);
  sum += double(_planes.Size()) * sizeof(Plane);
  sum += double(_textures.Size()) * sizeof(Ref<Texture>);
  sum += double(_pointToVertex.Size() + _vertexToPoint.Size()) * 2;
  sum += 4.0 * _faceOffsets.Size();
  for (const NamedSelection &selection : _namedSel)
    sum += sizeof(NamedSelection) + selection.GetMemoryUsed();
  sum += double(_further.Size()) * 8;
  for (const AnimationPhase &phase : _phases)
    sum += sizeof(AnimationPhase) + double(phase.positions.Size()) * sizeof(Vector3);
  sum += double(_proxies.Size()) * (sizeof(Ref<ProxyObject>) + sizeof(ProxyObject));
  return sum;
}

double Shape::MemoryEstimate(bool withVertexData) const {
  double sum = VertexTable::GetMemoryUsed() - 80;
  if (withVertexData)
    sum += double(FaceArray::BytesPerSection) * _faces.SectionCapacity() + _faces.ByteSize();
  sum += 16.0 * _planes.Capacity();
  sum += 20.0 * _faceProperties.Capacity();
  sum += 4.0 * _textures.Capacity();
  sum += 2.0 * _pointToVertex.Capacity() + 2.0 * _vertexToPoint.Capacity();
  sum += 88.0 * _namedSel.Capacity();
  sum += 16.0 * _phases.Capacity();
  sum += 8.0 * _further.Capacity();
  sum += 4.0 * _proxies.Capacity();
  for (const NamedSelection &selection : _namedSel)
    sum += selection.GetMemoryUsed();
  sum += 4.0 * _faceOffsets.Size();
  return sum + 348;
}

double Shape::VertexDataMemory() const {
  const VertexTableData *data = GetData();
  return data ? data->MemoryEstimate() : 0.0;
}

void Shape::Clear() {
  ReleaseData();
  _planes.Clear();
  _planesValid = false;
  _textures.Clear();
  _namedSel.Clear();
  _phases.Clear();
  _faces.Reset(0, true);
  _faceOffsets.Clear();
  _textureAreas.Clear();
  _textureAreasValid = false;
}

void Shape::Compact() {
  VertexTable::Compact();
  _faces.Compact();
  _usedBones.Realloc(_usedBones.Size());
  _faceProperties.Realloc(_faceProperties.Size());
  _planes.Realloc(_planes.Size());
  _textures.Realloc(_textures.Size());
  _pointToVertex.Realloc(_pointToVertex.Size());
  _vertexToPoint.Realloc(_vertexToPoint.Size());
  _namedSel.Realloc(_namedSel.Size());
  _properties.Compact();
  _further.Realloc(_further.Size());
  _phases.Realloc(_phases.Size());
  _proxies.Realloc(_proxies.Size());
  _textureAreas.Realloc(_textureAreas.Size());
}

void Shape::SetSpecialFlags(uint32_t flags) {
  _specialFlags = flags;
  for (int32_t i = 0; i < NSections(); i++)
    GetSection(i).flags = flags;
}

void Shape::OrSpecialFlags(uint32_t flags) {
  _specialFlags |= flags;
  for (int32_t i = 0; i < NSections(); i++)
    GetSection(i).flags |= flags;
}

void Shape::AndSpecialFlags(uint32_t mask) {
  _specialFlags &= mask;
  for (int32_t i = 0; i < NSections(); i++)
    GetSection(i).flags &= mask;
}

void Shape::SetFaces(const FaceArray &faces) {
  _faces = faces;
  _faceOffsets.Clear();
}

bool Shape::AddSection(const ShapeSection &section) {
  if (_namedSel.Size() > 0) {
    DebugLog("AddSection no longer supports selections");
    return false;
  }
  _faces.AddSection(section);
  return true;
}

void Shape::MergeSections(int32_t first) { _faces.MergeSections(first); }

void Shape::CalculateTotalArea() {
  float total = 0;
  const Vector3 *positions = GetData() ? GetData()->positions.Data() : nullptr;
  for (int32_t s = 0; s < NSections(); s++) {
    const ShapeSection &section = GetSection(s);
    if (section.flags & SectionNotDrawn)
      continue;
    float area = 0;
    if (positions)
      for (int32_t offset = section.beg; offset < section.end; offset = _faces.NextFace(offset))
        area += FaceAt(offset).GetArea(positions);
    total += (section.flags & SectionTwoSided) ? 2 * area : area;
  }
  _totalArea = total;
}

void Shape::CalculatePlanes(bool all) {
  // Distances alone are worth updating only under normals that are still right.
  if (!all && !_planesValid)
    return;
  const Vector3 *positions = GetData() ? GetData()->positions.Data() : nullptr;
  if (_planes.Size() > 0 && positions) {
    int32_t face = 0;
    for (int32_t offset = 0; offset < _faces.ByteSize() && face < _planes.Size();
         offset = _faces.NextFace(offset), face++) {
      const Poly poly = FaceAt(offset);
      Plane &plane = _planes[face];
      if (all) {
        if (poly.N() > 2)
          plane = poly.GetPlane(positions);
        else
          plane = Plane();
      } else {
        poly.SetPlaneDistance(plane, positions);
      }
    }
  }
  _planesValid = true;
}

void Shape::InitPlanes() {
  if (_planes.Size() > 0)
    return;
  _planes.Realloc(NFaces());
  _planes.Resize(NFaces());
  CalculatePlanes(true);
}

bool Shape::PlanesUpToDate() const {
  const Vector3 *positions = GetData() ? GetData()->positions.Data() : nullptr;
  if (_planes.Size() == 0 || NFaces() == 0 || positions == nullptr)
    return true;
  int32_t face = 0;
  for (int32_t offset = 0; offset < _faces.ByteSize() && face < _planes.Size();
       offset = _faces.NextFace(offset), face++) {
    const Poly poly = FaceAt(offset);
    const Plane fresh = poly.N() > 2 ? poly.GetPlane(positions) : Plane();
    const Plane &stored = _planes[face];
    if (std::fabs(fresh.d - stored.d) > 0.01f)
      return false;
    if ((fresh.normal - stored.normal).Size() > 0.01f)
      return false;
  }
  return true;
}

void Shape::UpdateFaceOffsets() {
  if (_faceOffsets.Size() == NFaces())
    return;
  _faceOffsets.Init(NFaces());
  int32_t face = 0;
  for (int32_t offset = 0; offset < _faces.ByteSize() && face < NFaces();
       offset = _faces.NextFace(offset))
    _faceOffsets[face++] = offset;
}

void Shape::FaceOffsetsWithEnd(AutoArray<int32_t> &out) const {
  out.Resize(0);
  out.Realloc(NFaces() + 1);
  for (int32_t offset = 0; offset < _faces.ByteSize(); offset = _faces.NextFace(offset))
    out.Add(offset);
  out.Add(_faces.ByteSize());
}

int32_t Shape::FaceIndexFromOffset(int32_t offset) const {
  if (_faces.ByteSize() == 0 || offset < 0)
    return -1;
  int32_t face = 0;
  for (int32_t at = 0; at < _faces.ByteSize(); at = _faces.NextFace(at), face++) {
    if (at == offset)
      return face;
    if (at > offset)
      return -1;
  }
  return -1;
}

bool Shape::IsValid() const {
  const int32_t size = _faces.ByteSize();
  for (int32_t i = 0; i < _faceOffsets.Size(); i++)
    if (_faceOffsets[i] < 0 || _faceOffsets[i] >= size)
      return false;
  for (int32_t s = 0; s < NSections(); s++) {
    const ShapeSection &section = GetSection(s);
    if (section.beg < 0 || section.beg >= size)
      return false;
    if (section.end < 0 || section.end > size)
      return false;
  }
  if (NSections() > 0 && GetSection(NSections() - 1).end != size)
    return false;
  for (const NamedSelection &selection : _namedSel)
    for (int32_t i = 0; i < selection.Sections().Size(); i++) {
      const int32_t s = selection.Sections()[i];
      if (s < 0 || s >= NSections())
        return false;
      const ShapeSection &section = GetSection(s);
      if (section.beg < 0 || section.end > size || section.beg > section.end)
        return false;
    }
  return IsConsistent();
}

bool Shape::CheckSectionRanges(const AutoArray<SectionRange> &ranges) {
  for (int32_t i = 0; i < ranges.Size(); i++) {
    const SectionRange &ii = ranges[i];
    if (ii.beg >= ii.end) {
      DebugLog("ii.beg>=ii.end: %d,%d", ii.beg, ii.end);
      return false;
    }
    for (int32_t j = 0; j < i; j++) {
      const SectionRange &jj = ranges[j];
      if (ii.beg < jj.end && jj.beg < ii.end) {
        DebugLog("Overlapping %d and %d (%d..%d, %d..%d)", i, j, ii.beg, ii.end, jj.beg, jj.end);
        return false;
      }
    }
  }
  return true;
}

Texture *Shape::FindTexture(const char *name) const {
  const char *text = name ? name : "";
  for (const Ref<Texture> &texture : _textures)
    if (texture && std::strcmp(texture->GetName().Data(), text) == 0)
      return texture;
  return nullptr;
}

int32_t Shape::TextureIndex(const Texture *texture) const {
  for (int32_t i = 0; i < _textures.Size(); i++)
    if (_textures[i].GetRef() == texture)
      return i;
  return -1;
}

void Shape::UpdateTextureFlags() {
  uint32_t flags = 0;
  for (int32_t s = 0; s < NSections(); s++) {
    const ShapeSection &section = GetSection(s);
    if (section.GetTexture() && GEngine)
      flags |= uint32_t(GEngine->GetMaterialDrawFlags(section.GetMaterial()));
  }
  _textureFlags = flags;
}

void Shape::SetTextureAndMaterial(TexMaterial *material, Texture *texture) {
  for (int32_t s = 0; s < NSections(); s++) {
    GetSection(s).SetMaterial(material);
    GetSection(s).SetTexture(texture);
  }
}

void Shape::SetMaterial(TexMaterial *material) {
  for (int32_t s = 0; s < NSections(); s++)
    GetSection(s).SetMaterial(material);
}

void Shape::SetEmissive(float r, float g, float b, float a) {
  for (int32_t s = 0; s < NSections(); s++)
    if (TexMaterial *material = GetSection(s).GetMaterial())
      material->emissive = Color{r, g, b, a};
}

void Shape::SetAmbient(float r, float g, float b, float a) {
  for (int32_t s = 0; s < NSections(); s++)
    if (TexMaterial *material = GetSection(s).GetMaterial())
      material->ambient = Color{r, g, b, a};
}

void Shape::SetDiffuse(float r, float g, float b, float a) {
  for (int32_t s = 0; s < NSections(); s++)
    if (TexMaterial *material = GetSection(s).GetMaterial())
      material->diffuse = Color{r, g, b, a};
}

void Shape::SetForcedDiffuse(float r, float g, float b, float a) {
  for (int32_t s = 0; s < NSections(); s++)
    if (TexMaterial *material = GetSection(s).GetMaterial())
      material->forcedDiffuse = Color{r, g, b, a};
}

void Shape::UpdateTextureAddressing() {
  const int32_t textureCount = _textures.Size();
  AutoArray<uint8_t> wraps;
  wraps.Resize(textureCount);
  for (int32_t i = 0; i < textureCount; i++)
    wraps[i] = 0;
  const VertexTableData *data = GetData();
  const int32_t faceCount = NFaces() < _faceProperties.Size() ? NFaces() : _faceProperties.Size();
  // Marks: bit 0 the first coordinate wraps, bit 1 the second.
  int32_t face = 0;
  for (int32_t offset = 0; offset < _faces.ByteSize() && face < faceCount;
       offset = _faces.NextFace(offset), face++) {
    const FaceProperties &props = _faceProperties[face];
    if ((props.flags & FaceAddressingMask) != 0 || !props.texture)
      continue;
    const int32_t t = TextureIndex(props.texture);
    if (t < 0) {
      DebugLog("Texture?");
      continue;
    }
    const Poly poly = FaceAt(offset);
    if (poly.N() <= 0 || data == nullptr)
      continue;
    float minU = 3.4028235e38f, maxU = -3.4028235e38f;
    float minV = 3.4028235e38f, maxV = -3.4028235e38f;
    for (int32_t i = 0; i < poly.N(); i++) {
      const UVPairF uv = data->uv.Get(poly.Vertex(i));
      const float u = uv.u, v = uv.v;
      minU = std::fmin(minU, u);
      maxU = std::fmax(maxU, u);
      minV = std::fmin(minV, v);
      maxV = std::fmax(maxV, v);
    }
    if (minU < -0.0078125f || maxU > 1.0078125f)
      wraps[t] |= 1;
    if (minV < -0.0078125f || maxV > 1.0078125f)
      wraps[t] |= 2;
  }
  for (face = 0; face < faceCount; face++) {
    FaceProperties &props = _faceProperties[face];
    if ((props.flags & FaceAddressingMask) != 0)
      continue;
    if (!props.texture) {
      props.flags |= FaceAddressWrap;
      continue;
    }
    const int32_t t = TextureIndex(props.texture);
    if (t < 0) {
      DebugLog("Texture?");
      continue;
    }
    switch (wraps[t]) {
    case 3:
      props.flags |= FaceAddressWrap;
      break;
    case 2: // only v wraps: u is clamped
      props.flags |= FaceClampU;
      break;
    case 1: // only u wraps: v is clamped
      props.flags |= FaceClampV;
      break;
    default:
      props.flags |= FaceClampU | FaceClampV;
      break;
    }
  }
}

void Shape::UnifyTextureAddressing() {
  for (int32_t i = 0; i < NSections(); i++)
    for (int32_t j = i + 1; j < NSections(); j++) {
      ShapeSection &a = GetSection(i);
      ShapeSection &b = GetSection(j);
      if (a.GetTexture() != b.GetTexture())
        continue;
      uint32_t common = a.flags & b.flags & FaceAddressingMask;
      if (common == 0)
        common = FaceAddressWrap;
      a.flags = (a.flags & ~FaceAddressingMask) | common;
      b.flags = (b.flags & ~FaceAddressingMask) | common;
    }
}

void Shape::UpdateDrawable() {
  _drawable = true;
  if (GEngine == nullptr)
    return;
  for (int32_t s = 0; s < NSections(); s++) {
    TexMaterial *material = GetSection(s).GetMaterial();
    int32_t kind = 0;
    if (material) {
      material->EnsureLoaded();
      kind = material->vertexShader;
    }
    if (!GEngine->IsVertexShaderInstanceable(&kind)) {
      _drawable = false;
      return;
    }
  }
}

void Shape::UpdateMergeable() {
  if (NSections() > 16)
    for (int32_t s = 0; s < NSections(); s++) {
      TexMaterial *material = GetSection(s).GetMaterial();
      if (material == nullptr)
        continue;
      material->EnsureLoaded();
      if (material->lastStage > 0) {
        _mergeable = false;
        return;
      }
    }
  for (const NamedSelection &selection : _namedSel)
    if (selection.SectionsFlag()) {
      _mergeable = false;
      return;
    }
}

int32_t Shape::VertexDataKindFor(int32_t needs) {
  static const int32_t Masks[VertexDataKindCount] = {4,  261, 7,  39, 15, 47, 1063,
                                                     23, 55,  31, 63, 64, 128};
  if (needs == 0)
    return 2;
  for (int32_t j = 0; j < VertexDataKindCount; j++)
    if ((needs & ~Masks[j]) == 0)
      return j;
  return 2;
}

void Shape::VertexDataKind() {
  _kindComputed = true;
  int32_t needs = 0;
  for (int32_t s = 0; s < NSections(); s++) {
    TexMaterial *material = GetSection(s).GetMaterial();
    needs |= material ? material->VertexNeeds() : 7;
  }
  _vertexDataKind = VertexDataKindFor(needs);
}

int32_t Shape::FindNamedSelection(const char *name) const {
  return ::FindNamedSelection(_namedSel, name);
}

int32_t Shape::FindNamedSelection(const char *name, const char *altName) const {
  const int32_t found = FindNamedSelection(name);
  return found >= 0 ? found : FindNamedSelection(altName);
}

int32_t Shape::AddNamedSelection(const NamedSelection &selection) {
  const int32_t index = _namedSel.Append();
  _namedSel[index] = selection;
  return index;
}

void Shape::UpdateSelectionSections() {
  for (NamedSelection &selection : _namedSel)
    if (selection.SectionsFlag() && selection.Faces().Size() > 0)
      selection.ComputeSections(*this, selection.Faces());
}

void Shape::ClearSelections() {
  _namedSel.Clear();
  _pointToVertex.Clear();
  _vertexToPoint.Clear();
}

namespace {
bool NameListed(const RefString *names, int32_t count, const char *name) {
  if (name == nullptr || *name == 0)
    return false;
  for (int32_t i = 0; i < count; i++)
    if (StrICmp(names[i].Data(), name) == 0)
      return true;
  return false;
}
} // namespace

int32_t Shape::RemoveSelections(const RefString *names, int32_t count) {
  int32_t removed = 0;
  for (int32_t i = _namedSel.Size() - 1; i >= 0; i--)
    if (NameListed(names, count, _namedSel[i].Name().Data())) {
      _namedSel.Delete(i);
      removed++;
    }
  return removed;
}

int32_t Shape::KeepSelections(const RefString *names, int32_t count) {
  int32_t removed = 0;
  for (int32_t i = _namedSel.Size() - 1; i >= 0; i--)
    if (!NameListed(names, count, _namedSel[i].Name().Data())) {
      _namedSel.Delete(i);
      removed++;
    }
  return removed;
}

int32_t Shape::InsertPhase(const AnimationPhase &phase) {
  int32_t at = _phases.Size();
  for (int32_t i = 0; i < _phases.Size(); i++)
    if (_phases[i].time > phase.time) {
      at = i;
      break;
    }
  const int32_t last = _phases.Append();
  for (int32_t i = last; i > at; i--)
    _phases[i] = std::move(_phases[i - 1]);
  _phases[at] = phase;
  return at;
}

int32_t CompareSectionNames(const char *a, const char *b) {
  const int32_t c = std::strcmp(a ? a : "", b ? b : "");
  return c < 0 ? -1 : c > 0 ? 1 : 0;
}

int32_t CompareTextureNames(const Texture *a, const Texture *b) {
  if (a == b)
    return 0;
  if (a == nullptr)
    return -1;
  if (b == nullptr)
    return 1;
  return CompareSectionNames(a->GetName().Data(), b->GetName().Data());
}

int32_t CompareMaterialContent(TexMaterial *a, TexMaterial *b) {
  a->EnsureLoaded();
  b->EnsureLoaded();
  if (a->vertexShader != b->vertexShader)
    return a->vertexShader < b->vertexShader ? -1 : 1;
  if (a->pixelShader != b->pixelShader)
    return a->pixelShader < b->pixelShader ? -1 : 1;
  for (int32_t i = 0; i < MaxMaterialStages; i++)
    if (int32_t c = CompareTextureNames(a->stages[i].texture, b->stages[i].texture))
      return c;
  return 0;
}

namespace {

// 0 for 0x100000, 1 for none of the class flags, then 0x80, 0x40000 and 0x10.
int32_t SectionClass(uint32_t flags) {
  if (flags & 0x100000)
    return 0;
  if (flags & 0x80)
    return 2;
  if (flags & 0x40000)
    return 3;
  if (flags & 0x10)
    return 4;
  return 1;
}

struct SectionOrder {
  const ShapeSection *first;
  // Materials in the order of their first use in the level.
  AutoArray<const TexMaterial *> firstUse;

  int32_t MaterialRank(const TexMaterial *material) const {
    for (int32_t i = 0; i < firstUse.Size(); i++)
      if (firstUse[i] == material)
        return i;
    return firstUse.Size();
  }

  int32_t CompareMaterials(TexMaterial *a, TexMaterial *b) const {
    if (a == b)
      return 0;
    if (a == nullptr)
      return -1;
    if (b == nullptr)
      return 1;
    if (int32_t c = CompareMaterialContent(a, b))
      return c;
    if (int32_t c = CompareSectionNames(a->GetName().Data(), b->GetName().Data()))
      return c;
    const int32_t ra = MaterialRank(a), rb = MaterialRank(b);
    return ra < rb ? -1 : ra > rb ? 1 : 0;
  }

  int operator()(const ShapeSection *pa, const ShapeSection *pb) const {
    const ShapeSection &a = *pa, &b = *pb;
    const int32_t ia = int32_t(pa - first), ib = int32_t(pb - first);
    const bool lastA = (a.flags & 0x20000) != 0, lastB = (b.flags & 0x20000) != 0;
    if (lastA != lastB)
      return lastA ? 1 : -1;
    if (!lastA) {
      const int32_t ca = SectionClass(a.flags), cb = SectionClass(b.flags);
      if (ca != cb)
        return ca < cb ? -1 : 1;
      if (int32_t c = CompareMaterials(a.GetMaterial(), b.GetMaterial()))
        return c;
      if (a.flags != b.flags)
        return a.flags < b.flags ? -1 : 1;
      if (int32_t c = CompareTextureNames(a.GetTexture(), b.GetTexture()))
        return c;
    }
    return ia < ib ? -1 : ia > ib ? 1 : 0;
  }
};

Vector3 MirrorXZ(const Vector3 &v) { return Vector3(-v.x, v.y, -v.z); }

Matrix4P MirrorXZ(const Matrix4P &m) {
  const Matrix3 &o = m.Orientation();
  return Matrix4P(Matrix3(MirrorXZ(o.Aside()), MirrorXZ(o.Up()), MirrorXZ(o.Direction())),
                  MirrorXZ(m.Position()));
}

} // namespace

void Shape::SortSections() {
  if (NSections() < 2)
    return;
  SectionOrder order;
  order.first = &GetSection(0);
  for (int32_t s = 0; s < NSections(); s++) {
    const TexMaterial *material = GetSection(s).GetMaterial();
    if (material && order.MaterialRank(material) == order.firstUse.Size())
      order.firstUse.Add(material);
  }
  _faces.SortSections(order);
  _faceOffsets.Clear();
}

void Shape::Reverse() {
  VertexTableData *data = GetData();
  if (data && NVertex() > 0) {
    for (int32_t i = 0; i < data->positions.Size(); i++)
      SetPos(i, MirrorXZ(Pos(i)));
    auto mirrorPacked = [](uint32_t packed) {
      const Vector3 n = MirrorXZ(UnpackNormal(packed));
      return PackNormal(&n);
    };
    if (data->normals.IsCompressed())
      data->normals.SetValue(mirrorPacked(data->normals.Value()));
    else
      for (int32_t i = 0; i < data->normals.Size(); i++)
        data->normals.Set(i) = mirrorPacked(data->normals[i]);
    if (data->tangents.Size() == NVertex())
      for (TangentPair &pair : data->tangents) {
        pair.s = mirrorPacked(pair.s);
        pair.t = mirrorPacked(pair.t);
      }
  }
  const Vector3 oldMin = Min(), oldMax = Max();
  SetBounds(Vector3(-oldMax.x, oldMin.y, -oldMax.z), Vector3(-oldMin.x, oldMax.y, -oldMin.z));
  SetBoundingSphere(MirrorXZ(BoundingCenter()), BoundingRadius());
  for (Ref<ProxyObject> &proxy : _proxies)
    if (proxy) {
      proxy->transform = MirrorXZ(proxy->transform);
      proxy->invTransform = MirrorXZ(proxy->invTransform);
    }
  for (AnimationPhase &phase : _phases)
    for (Vector3 &p : phase.positions)
      p = MirrorXZ(p);
  for (Plane &plane : _planes)
    plane.normal = MirrorXZ(plane.normal);
}
