// The level body of a binarized model file: proxies, bones, bounds, textures, materials, point
// maps, the face block, sections, named selections, properties, animation phases, colours and
// the vertex block. One routine reads and writes by the stream's direction. Every count, offset
// and index read is checked before use; a body that fails a check is refused whole (error 4).

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <strings.h>

#include "core/log/frame_functions.h"
#include "engine/material/material_bank.h"
#include "engine/material/tex_material.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/shape.h"
#include "engine/shape/skeleton.h"
#include "engine/texture.h"
#include "files/streams/input_stream.h"
#include "files/streams/serialize_bin_stream.h"

namespace {

constexpr uint32_t UnknownAreaBits = 0x7F887F88;
// At most this many UV sets in a level's vertex block.
constexpr int32_t MaxUVSets = 8;

float UnknownArea() {
  float value;
  std::memcpy(&value, &UnknownAreaBits, sizeof(value));
  return value;
}

bool Refuse(SerializeBinStream &f) {
  f.SetError(LSUnsupportedFormat);
  return false;
}

// A plain list count: not negative and within the rest of the input at minItem bytes each.
bool ReadCount(SerializeBinStream &f, int32_t minItem, int32_t &count) {
  count = f.LoadInt();
  if (f.GetError() != LSOK || count < 0 || count > INT32_MAX / minItem ||
      !f.CanHold(count * minItem, false))
    return Refuse(f);
  return true;
}

void TransferVector(SerializeBinStream &f, Vector3 &v) {
  f.TransferValue(v.x);
  f.TransferValue(v.y);
  f.TransferValue(v.z);
}

void TransferMatrix(SerializeBinStream &f, Matrix4P &m) {
  float e[12];
  const Matrix3 &o = m.Orientation();
  for (int32_t c = 0; c < 3; c++)
    for (int32_t r = 0; r < 3; r++)
      e[3 * c + r] = o.Get(r, c);
  e[9] = m.Position().x;
  e[10] = m.Position().y;
  e[11] = m.Position().z;
  for (float &value : e)
    f.TransferValue(value);
  if (f.IsLoading()) {
    m = Matrix4P(
        Matrix3(Vector3(e[0], e[1], e[2]), Vector3(e[3], e[4], e[5]), Vector3(e[6], e[7], e[8])),
        Vector3(e[9], e[10], e[11]));
  }
}

// A compact array of 8-, 12- or 24-byte items of an old file: the run value repeated, or the
// items. False for a damaged array.
template <class Item> bool ReadOldCompact(SerializeBinStream &f, AutoArray<Item> &out) {
  const int32_t count = f.LoadInt();
  uint8_t run = 0;
  f.TransferValue(run);
  if (f.GetError() != LSOK || count < 0 || count > VertexTable::MaxVertices)
    return Refuse(f);
  out.Clear();
  if (run != 0) {
    Item value{};
    f.TransferValue(value);
    out.Realloc(count);
    for (int32_t i = 0; i < count; i++)
      out.Add(value);
    return f.GetError() == LSOK;
  }
  const int32_t size = count * int32_t(sizeof(Item));
  if (!f.CanHold(size, true))
    return Refuse(f);
  out.Realloc(count);
  out.Resize(count);
  if (count > 0)
    f.TransferBinary(out.Data(), size, true);
  return f.GetError() == LSOK;
}

struct FloatPair {
  float u, v;
};
struct OldTangents {
  Vector3 s, t;
};

// An old-form UV set (float pairs) encoded into the packed form.
bool ReadOldUVSet(SerializeBinStream &f, UVSet &set) {
  AutoArray<FloatPair> pairs;
  if (!ReadOldCompact(f, pairs))
    return false;
  UVPairF lo{0, 0}, hi{0, 0};
  for (int32_t i = 0; i < pairs.Size(); i++) {
    const FloatPair &p = pairs[i];
    if (i == 0 || p.u < lo.u)
      lo.u = p.u;
    if (i == 0 || p.v < lo.v)
      lo.v = p.v;
    if (i == 0 || p.u > hi.u)
      hi.u = p.u;
    if (i == 0 || p.v > hi.v)
      hi.v = p.v;
  }
  const UVPairF inverse = set.SetRange(lo, hi);
  set.Pairs().Clear();
  set.Pairs().Realloc(pairs.Size());
  for (int32_t i = 0; i < pairs.Size(); i++)
    set.Append(inverse, pairs[i].u, pairs[i].v);
  return true;
}

bool ReadUVSet(SerializeBinStream &f, UVSet &set) {
  if (f.GetVersion() >= 45) {
    set.SerializeBin(f);
    return f.GetError() == LSOK;
  }
  return ReadOldUVSet(f, set);
}

uint32_t NegatePacked(uint32_t packed) {
  Vector3 v = UnpackNormal(packed);
  v = Vector3(-v.x, -v.y, -v.z);
  return PackNormal(&v);
}

uint32_t ReversePacked(uint32_t packed) {
  Vector3 v = UnpackNormal(packed);
  v = Vector3(-v.x, v.y, -v.z);
  return PackNormal(&v);
}

bool KeyframeOff(const Shape &shape) {
  return std::atoi(shape.GetPropertyValue("keyframe").Data()) == 0;
}

// Faces of the memory form (int16 n, n int16 indices) from the file form (byte n, n int16),
// with the start offset of every face. out null: the faces are passed over (they are checked
// when the face block itself is read).
bool ReadFaces(SerializeBinStream &f, int32_t nVertex, FaceArray *out, AutoArray<int32_t> &offsets,
               int32_t &faceCount, int32_t &dataSize) {
  faceCount = f.LoadInt();
  dataSize = f.LoadInt();
  int16_t reserved = 0;
  f.TransferValue(reserved);
  // Every face takes at least 2 bytes in memory, so the count fits the size.
  if (f.GetError() != LSOK || faceCount < 0 || dataSize < 0 || int64_t(faceCount) * 2 > dataSize ||
      !f.CanHold(dataSize - faceCount, false))
    return Refuse(f);
  // The file's bytes go to the end of the list and are spread out in place from the front: the
  // record of face i ends no later than the file form of face i + 1 begins.
  const int32_t fileSize = dataSize - faceCount;
  offsets.Clear();
  if (out == nullptr) {
    f.SeekG(f.GetPos() + fileSize);
    return f.GetError() == LSOK;
  }
  uint8_t *bytes = out->ResetRaw(dataSize, faceCount);
  if (fileSize > 0)
    f.TransferBinary(bytes + faceCount, fileSize, false);
  if (f.GetError() != LSOK)
    return Refuse(f);
  offsets.Realloc(faceCount);
  int32_t in = faceCount;
  int32_t at = 0;
  for (int32_t i = 0; i < faceCount; i++) {
    if (in >= dataSize)
      return Refuse(f);
    const int32_t n = bytes[in];
    if (in + 1 + 2 * n > dataSize)
      return Refuse(f);
    // Forward copy: the record never reaches past the bytes still to be read.
    const uint8_t *indices = bytes + in + 1;
    uint8_t *record = bytes + at;
    int32_t largest = 0;
    for (int32_t k = 0; k < n; k++) {
      uint16_t index;
      std::memcpy(&index, indices + 2 * k, 2);
      largest = index > largest ? index : largest;
      std::memcpy(record + 2 + 2 * k, &index, 2);
    }
    if (n > 0 && largest >= nVertex)
      return Refuse(f);
    record[0] = uint8_t(n);
    record[1] = 0;
    offsets.Add(at);
    at += 2 + 2 * n;
    in += 1 + 2 * n;
  }
  if (at != dataSize || in != dataSize)
    return Refuse(f);
  return true;
}

void WriteFaces(SerializeBinStream &f, const FaceArray &faces) {
  int32_t faceCount = faces.FaceCount();
  int32_t dataSize = faces.ByteSize();
  int16_t reserved = 0;
  f.TransferValue(faceCount);
  f.TransferValue(dataSize);
  f.TransferValue(reserved);
  const uint8_t *bytes = faces.Bytes();
  for (int32_t at = 0; at < dataSize;) {
    const int32_t n = bytes[at] | (bytes[at + 1] << 8);
    uint8_t count = uint8_t(n);
    f.TransferValue(count);
    f.TransferBinary(const_cast<uint8_t *>(bytes + at + 2), 2 * n, false);
    at += 2 + 2 * n;
  }
}

int32_t FindOffset(const AutoArray<int32_t> &offsets, int32_t end, int32_t value) {
  if (value == end)
    return offsets.Size();
  int32_t lo = 0, hi = offsets.Size() - 1;
  while (lo <= hi) {
    const int32_t mid = (lo + hi) / 2;
    if (offsets[mid] == value)
      return mid;
    if (offsets[mid] < value)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return -1;
}

Ref<TexMaterial> MaterialByName(const char *name) {
  if (name == nullptr || *name == 0 || GetMaterialBank() == nullptr)
    return nullptr;
  TexMaterialKey key(LowerCaseShared(name), nullptr);
  Ref<TexMaterial> material = GetMaterialBank()->Find(key);
  if (material.IsNull())
    material = GetMaterialBank()->New(key);
  return material;
}

} // namespace

// Access to the level's and the vertex table's own fields for the reader and writer.
class ShapeBinarized {
public:
  static bool Read(Shape &s, SerializeBinStream &f, LODShape *model, bool withGeometry,
                   int32_t &faceStart, int32_t &faceEnd, int32_t &vertexStart, int32_t &vertexEnd);
  static void Write(Shape &s, SerializeBinStream &f, int32_t &faceStart, int32_t &faceEnd,
                    int32_t &vertexStart, int32_t &vertexEnd);
  static bool ReadVertexBlock(Shape &s, SerializeBinStream &f, LODShape *model, int32_t nVertex,
                              bool alone);
  static void WriteVertexBlock(Shape &s, SerializeBinStream &f);
  static void AfterVertices(Shape &s);
  static void SetCount(Shape &s, int32_t n) {
    s._nVertex = n;
    s._searchCount = 0;
  }
};

bool ShapeBinarized::Read(Shape &s, SerializeBinStream &f, LODShape *model, bool withGeometry,
                          int32_t &faceStart, int32_t &faceEnd, int32_t &vertexStart,
                          int32_t &vertexEnd) {
  const int32_t version = f.GetVersion();
  int32_t count = 0;
  if (!Shape::ReadBinarizedProxies(f, s._proxies))
    return false;
  // Bones.
  f.TransferArray(s._usedBones);
  if (!ReadCount(f, 4, count))
    return false;
  s._boneSubSkeletons.Clear();
  s._boneSubSkeletons.Realloc(count);
  for (int32_t i = 0; i < count; i++) {
    AutoArray<int32_t> list;
    f.TransferArray(list);
    s._boneSubSkeletons.Add(static_cast<AutoArray<int32_t> &&>(list));
  }
  if (f.GetError() != LSOK)
    return false;
  const int32_t boneCount = s._usedBones.Size();
  const int32_t skeletonBones =
      model && model->BinarizedSkeleton() ? model->BinarizedSkeleton()->NBones() : -1;
  for (int32_t i = 0; i < boneCount; i++)
    if (s._usedBones[i] < 0 || (skeletonBones >= 0 && s._usedBones[i] >= skeletonBones))
      return Refuse(f);
  if (skeletonBones >= 0 && s._boneSubSkeletons.Size() > 0 &&
      s._boneSubSkeletons.Size() != skeletonBones)
    return Refuse(f);
  for (int32_t i = 0; i < s._boneSubSkeletons.Size(); i++)
    for (int32_t k = 0; k < s._boneSubSkeletons[i].Size(); k++)
      if (s._boneSubSkeletons[i][k] < 0 || s._boneSubSkeletons[i][k] >= boneCount)
        return Refuse(f);

  // Vertex count, area, hints and bounds.
  s._keyframeDisabled = false;
  int32_t nVertex = 0;
  s._bodyClipFlags.Clear();
  if (version >= 50) {
    nVertex = f.LoadInt();
  } else {
    s._bodyClipFlags.SerializeBin(f, true);
    nVertex = s._bodyClipFlags.Size();
  }
  if (f.GetError() != LSOK || nVertex < 0 || nVertex > VertexTable::MaxVertices)
    return Refuse(f);
  float area = UnknownArea();
  if (version >= 51)
    f.TransferValue(area);
  s._totalArea = area;
  int32_t orHints = 0, andHints = 0;
  f.TransferValue(orHints);
  f.TransferValue(andHints);
  s._orHints = orHints;
  s._andHints = andHints;
  Vector3 minimum, maximum, centre;
  float radius = 0;
  TransferVector(f, minimum);
  TransferVector(f, maximum);
  TransferVector(f, centre);
  f.TransferValue(radius);
  s.SetBounds(minimum, maximum);
  s.SetBoundingSphere(centre, radius);

  // Textures and materials.
  if (!ReadCount(f, 1, count))
    return false;
  s._textures.Clear();
  s._textures.Realloc(count);
  for (int32_t i = 0; i < count; i++) {
    SharedString name;
    f.Transfer(name);
    if (f.GetError() != LSOK)
      return false;
    Ref<Texture> texture;
    if (name.GetLength() > 0)
      texture = LoadTextureByName(LowerCaseShared(name));
    s._textures.Add(texture);
  }
  AutoArray<Ref<TexMaterial>> materials;
  if (!ReadCount(f, 2, count))
    return false;
  materials.Realloc(count);
  if (count > 0 && GetMaterialBank() == nullptr)
    return Refuse(f);
  for (int32_t i = 0; i < count; i++) {
    SharedString name;
    f.Transfer(name);
    if (f.GetError() != LSOK)
      return false;
    Ref<TexMaterial> material =
        GetMaterialBank()->FindOrLoadBinary(LowerCaseShared(name).Data(), f);
    if (f.GetError() != LSOK)
      return false;
    materials.Add(material);
  }

  // Point maps.
  f.TransferArray(s._pointToVertex);
  f.TransferArray(s._vertexToPoint);
  if (f.GetError() != LSOK)
    return false;
  for (int32_t i = 0; i < s._pointToVertex.Size(); i++)
    if (s._pointToVertex[i] < -1 || s._pointToVertex[i] >= nVertex)
      return Refuse(f);
  for (int32_t i = 0; i < s._vertexToPoint.Size(); i++)
    if (s._vertexToPoint[i] < -1 || s._vertexToPoint[i] >= s._pointToVertex.Size())
      return Refuse(f);

  // Faces.
  faceStart = f.GetPos();
  AutoArray<int32_t> offsets;
  int32_t faceCount = 0, dataSize = 0;
  if (!ReadFaces(f, nVertex, withGeometry ? &s._faces : nullptr, offsets, faceCount, dataSize))
    return false;
  if (!withGeometry)
    s._faces.Reset(0, true);
  faceEnd = f.GetPos();

  // Sections.
  if (!ReadCount(f, 34, count))
    return false;
  int32_t expected = 0;
  int32_t sectionCount = 0;
  for (int32_t i = 0; i < count; i++) {
    ShapeSection section;
    int32_t oldMaterial = 0;
    int16_t texture = -1;
    int32_t material = -1;
    f.TransferValue(section.beg);
    f.TransferValue(section.end);
    int32_t firstBone = 0, boneCountSection = 0;
    f.TransferValue(firstBone);
    f.TransferValue(boneCountSection);
    f.TransferValue(oldMaterial);
    f.TransferValue(texture);
    f.TransferValue(section.flags);
    f.TransferValue(material);
    if (oldMaterial != 0)
      ReportLog("Old style material %d used in %s", oldMaterial, "ReportStack not available");
    if (texture < -1 || texture >= s._textures.Size())
      return Refuse(f);
    section.SetTexture(texture >= 0 ? s._textures[texture].GetRef() : nullptr);
    if (material >= 0 && material < materials.Size()) {
      section.SetMaterial(materials[material]);
    } else {
      SharedString name;
      f.Transfer(name);
      Ref<TexMaterial> byName = MaterialByName(name);
      section.SetMaterial(byName);
    }
    if (version >= 36) {
      int32_t ratios = 0;
      if (!ReadCount(f, 4, ratios))
        return false;
      for (int32_t k = 0; k < ratios; k++) {
        float value = 0;
        f.TransferValue(value);
        if (k < 2)
          section.areaFactor[k] = value;
      }
    } else {
      f.TransferValue(section.areaFactor[0]);
    }
    if (f.GetError() != LSOK)
      return false;
    // Sections tile the faces in order, each from a face start to a face start.
    if (section.beg != expected || section.beg >= section.end || section.end > dataSize ||
        (withGeometry && FindOffset(offsets, dataSize, section.end) < 0))
      return Refuse(f);
    expected = section.end;
    section.engineWords[0] = uint32_t(firstBone);
    section.engineWords[1] = uint32_t(boneCountSection);
    s._faces.AppendSection(section);
    sectionCount++;
  }
  if (sectionCount > 0 && expected != dataSize)
    return Refuse(f);
  s._faceOffsets.Clear();
  s._planes.Clear();
  s._planesValid = false;

  // Named selections.
  if (!ReadCount(f, 22, count))
    return false;
  s._namedSel.Clear();
  s._namedSel.Realloc(count);
  for (int32_t i = 0; i < count; i++) {
    NamedSelection selection;
    selection.SerializeBin(f);
    if (f.GetError() != LSOK)
      return false;
    const IndexSelection &vertices = selection.Vertices();
    for (int32_t k = 0; k < vertices.Size(); k++)
      if (vertices[k] < 0 || vertices[k] >= nVertex)
        return Refuse(f);
    const IndexSelection &faceList = selection.Faces();
    for (int32_t k = 0; k < faceList.Size(); k++)
      if (faceList[k] < 0 || faceList[k] >= faceCount)
        return Refuse(f);
    for (int32_t k = 0; k < selection.Sections().Size(); k++)
      if (selection.Sections()[k] < 0 || selection.Sections()[k] >= sectionCount)
        return Refuse(f);
    s._namedSel.Add(static_cast<NamedSelection &&>(selection));
  }
  for (int32_t i = 0; i < s._proxies.Size(); i++) {
    const ProxyObject &proxy = *s._proxies[i];
    if (proxy.selection < -1 || proxy.selection >= s._namedSel.Size() || proxy.section < -1 ||
        proxy.section >= sectionCount || proxy.bone < -1 || proxy.bone >= boneCount)
      return Refuse(f);
  }
  // Properties.
  if (!ReadCount(f, 2, count))
    return false;
  s._properties.Clear();
  for (int32_t i = 0; i < count; i++) {
    SharedString name, value;
    f.Transfer(name);
    f.Transfer(value);
    if (f.GetError() != LSOK)
      return false;
    s._properties.AddProperty(name, value);
  }
  // Animation phases.
  if (!ReadCount(f, 8, count))
    return false;
  s._phases.Clear();
  s._phases.Realloc(count);
  for (int32_t i = 0; i < count; i++) {
    AnimationPhase phase;
    f.TransferValue(phase.time);
    f.TransferArray(phase.positions);
    if (f.GetError() != LSOK)
      return false;
    if (phase.positions.Size() != nVertex)
      return Refuse(f);
    s._phases.Add(static_cast<AnimationPhase &&>(phase));
  }
  if (s._phases.Size() > 0 && KeyframeOff(s)) {
    ReportLog("Keyframe animation, no keyframe property");
    s._phases.Clear();
    s._keyframeDisabled = true;
  }
  // Colours, flags.
  f.TransferValue(s._topColor);
  f.TransferValue(s._color);
  f.TransferValue(s._specialFlags);
  f.TransferValue(s.byteFlag);
  if (f.GetError() != LSOK)
    return false;

  // Vertex block.
  vertexStart = f.GetPos();
  const int32_t size = f.LoadInt();
  if (f.GetError() != LSOK || size < 4 || !f.CanHold(size - 4, false))
    return Refuse(f);
  vertexEnd = vertexStart + size;
  s.ReleaseData();
  if (withGeometry) {
    if (!ReadVertexBlock(s, f, model, nVertex, false))
      return false;
    if (f.GetPos() != vertexEnd)
      return Refuse(f);
  } else {
    s._nVertex = nVertex;
    f.SeekG(vertexEnd);
  }
  return f.GetError() == LSOK;
}

bool ShapeBinarized::ReadVertexBlock(Shape &s, SerializeBinStream &f, LODShape *model,
                                     int32_t nVertex, bool alone) {
  const int32_t version = f.GetVersion();
  Ref<VertexTableData> data = new VertexTableData;
  if (version >= 50) {
    data->clipFlags.SerializeBin(f, true);
  } else {
    data->clipFlags = s._bodyClipFlags;
  }
  if (f.GetError() != LSOK)
    return false;
  if (alone)
    nVertex = data->clipFlags.Size();
  if (data->clipFlags.Size() != nVertex)
    return Refuse(f);
  if (!ReadUVSet(f, data->uv))
    return false;
  int32_t sets = 1;
  if (version >= 35)
    f.TransferValue(sets);
  if (f.GetError() != LSOK || sets < 1 || sets > MaxUVSets)
    return Refuse(f);
  if (data->uv.Size() != nVertex)
    return Refuse(f);
  for (int32_t k = 1; k < sets; k++) {
    UVSet further;
    if (!ReadUVSet(f, further))
      return false;
    if (further.Size() != nVertex)
      return Refuse(f);
    if (k == 1)
      data->uv2 = further;
  }
  f.TransferArray(data->positions);
  if (f.GetError() != LSOK || data->positions.Size() != nVertex)
    return Refuse(f);
  if (version >= 45) {
    data->normals.SerializeBin(f, true);
  } else {
    AutoArray<Vector3> old;
    if (!ReadOldCompact(f, old))
      return false;
    data->normals.Clear();
    data->normals.Realloc(old.Size());
    for (int32_t i = 0; i < old.Size(); i++)
      data->normals.Add(PackNormal(&old[i]));
    data->normals.Compress();
  }
  if (f.GetError() != LSOK || data->normals.Size() != nVertex)
    return Refuse(f);
  if (version >= 45) {
    f.TransferArray(data->tangents);
  } else if (version >= 29) {
    AutoArray<OldTangents> old;
    f.TransferArray(old);
    data->tangents.Clear();
    data->tangents.Realloc(old.Size());
    for (int32_t i = 0; i < old.Size(); i++) {
      TangentPair pair;
      pair.s = PackNormal(&old[i].s);
      pair.t = PackNormal(&old[i].t);
      data->tangents.Add(pair);
    }
  }
  if (f.GetError() != LSOK || (data->tangents.Size() != 0 && data->tangents.Size() != nVertex))
    return Refuse(f);
  f.TransferArray(data->boneRefs);
  if (f.GetError() != LSOK || (data->boneRefs.Size() != 0 && data->boneRefs.Size() != nVertex))
    return Refuse(f);
  const int32_t boneListSize = s._usedBones.Size();
  for (int32_t i = 0; i < data->boneRefs.Size(); i++) {
    const VertexBoneRef &ref = data->boneRefs[i];
    if (ref.count < 0 || ref.count > 4)
      return Refuse(f);
    for (int32_t k = 0; k < 4; k++)
      if (ref.bones[k][0] != 255 && ref.bones[k][0] >= boneListSize)
        return Refuse(f);
  }
  f.TransferArray(data->shadowNeighbours);
  if (f.GetError() != LSOK ||
      (data->shadowNeighbours.Size() != 0 && data->shadowNeighbours.Size() != nVertex))
    return Refuse(f);
  for (int32_t i = 0; i < data->shadowNeighbours.Size(); i++) {
    const ShadowNeighbours &n = data->shadowNeighbours[i];
    if (n.vertexA < -1 || n.vertexA >= nVertex || n.vertexB < -1 || n.vertexB >= nVertex ||
        n.bonesA.count < 0 || n.bonesA.count > 4 || n.bonesB.count < 0 || n.bonesB.count > 4)
      return Refuse(f);
  }

  if (version == 45) {
    // These files hold the vectors the wrong way round.
    if (data->normals.IsCompressed())
      data->normals.SetValue(NegatePacked(data->normals.Value()));
    else
      for (int32_t i = 0; i < data->normals.Size(); i++)
        data->normals.Set(i) = NegatePacked(data->normals.Get(i));
    for (int32_t i = 0; i < data->tangents.Size(); i++) {
      data->tangents[i].s = NegatePacked(data->tangents[i].s);
      data->tangents[i].t = NegatePacked(data->tangents[i].t);
    }
  }
  s._data = data;
  s._nVertex = nVertex;
  s._searchCount = 0;
  AfterVertices(s);
  if (alone && model != nullptr && nVertex > 0) {
    if ((model->modelFlags & 1) != 0) {
      for (int32_t i = 0; i < nVertex; i++) {
        Vector3 &p = data->positions[i];
        p = Vector3(-p.x, p.y, -p.z);
      }
      if (data->normals.IsCompressed())
        data->normals.SetValue(ReversePacked(data->normals.Value()));
      else
        for (int32_t i = 0; i < data->normals.Size(); i++)
          data->normals.Set(i) = ReversePacked(data->normals.Get(i));
      if (data->tangents.Size() == nVertex)
        for (int32_t i = 0; i < nVertex; i++) {
          data->tangents[i].s = ReversePacked(data->tangents[i].s);
          data->tangents[i].t = ReversePacked(data->tangents[i].t);
        }
    }
    const Vector3 shift = model->BoundingCenter() - model->LoadBoundingCenter();
    if (shift.SquareSize() > 0)
      for (int32_t i = 0; i < nVertex; i++)
        data->positions[i] = data->positions[i] - shift;
  }
  return true;
}

void ShapeBinarized::AfterVertices(Shape &s) {
  VertexTableData *data = s._data;
  if (s._nVertex > 0 && (s._andHints & 0x80000) == 0 &&
      !((s._specialFlags & 2) != 0 && (s._andHints & 0xF00) != 0x100)) {
    if (s.NFaces() > 0 && (s._orHints & 0x0FF00000) != 0) {
      s.AndClipFlags(int32_t(0xF00FFFFF));
      data->clipFlags.Compress();
    }
  }
  if (s._nVertex == 0)
    s.ReleaseData();
}

void ShapeBinarized::WriteVertexBlock(Shape &s, SerializeBinStream &f) {
  VertexTableData empty;
  VertexTableData &d = s._data ? *s._data : empty;
  d.clipFlags.SerializeBin(f, true);
  d.uv.SerializeBin(f);
  int32_t sets = s.NUVSets();
  f.TransferValue(sets);
  if (sets > 1)
    d.uv2.SerializeBin(f);
  f.TransferArray(d.positions);
  d.normals.SerializeBin(f, true);
  f.TransferArray(d.tangents);
  f.TransferArray(d.boneRefs);
  f.TransferArray(d.shadowNeighbours);
}

void ShapeBinarized::Write(Shape &s, SerializeBinStream &f, int32_t &faceStart, int32_t &faceEnd,
                           int32_t &vertexStart, int32_t &vertexEnd) {
  if (s._data) {
    VertexTableData &d = *s._data;
    d.clipFlags.Compress();
    d.uv.Pairs().Compress();
    if (s.NUVSets() > 1)
      d.uv2.Pairs().Compress();
    d.normals.Compress();
  }
  int32_t count = s._proxies.Size();
  f.TransferValue(count);
  for (int32_t i = 0; i < count; i++) {
    ProxyObject &proxy = *s._proxies[i];
    f.Transfer(proxy.name);
    Matrix4P transform = proxy.transform;
    TransferMatrix(f, transform);
    f.TransferValue(proxy.id);
    f.TransferValue(proxy.selection);
    f.TransferValue(proxy.bone);
    f.TransferValue(proxy.section);
  }
  f.TransferArray(s._usedBones);
  count = s._boneSubSkeletons.Size();
  f.TransferValue(count);
  for (int32_t i = 0; i < count; i++)
    f.TransferArray(s._boneSubSkeletons[i]);
  int32_t nVertex = s._nVertex;
  f.TransferValue(nVertex);
  float area = s._totalArea;
  f.TransferValue(area);
  int32_t orHints = s._orHints, andHints = s._andHints;
  f.TransferValue(orHints);
  f.TransferValue(andHints);
  Vector3 minimum = s.Min(), maximum = s.Max(), centre = s.BoundingCenter();
  float radius = s.BoundingRadius();
  TransferVector(f, minimum);
  TransferVector(f, maximum);
  TransferVector(f, centre);
  f.TransferValue(radius);
  count = s._textures.Size();
  f.TransferValue(count);
  for (int32_t i = 0; i < count; i++) {
    SharedString name = s._textures[i].NotNull() ? s._textures[i]->GetName() : SharedString();
    f.Transfer(name);
  }
  // The materials the sections use, each once.
  AutoArray<TexMaterial *> materials;
  for (int32_t i = 0; i < s.NSections(); i++) {
    TexMaterial *material = s.GetSection(i).GetMaterial();
    if (material == nullptr)
      continue;
    bool known = false;
    for (int32_t k = 0; k < materials.Size() && !known; k++)
      known = strcasecmp(materials[k]->GetName().Data(), material->GetName().Data()) == 0;
    if (!known)
      materials.Add(material);
  }
  count = materials.Size();
  f.TransferValue(count);
  for (int32_t i = 0; i < count; i++) {
    SharedString name = materials[i]->GetName();
    f.Transfer(name);
    materials[i]->SerializeBin(f);
  }
  f.TransferArray(s._pointToVertex);
  f.TransferArray(s._vertexToPoint);
  faceStart = f.TellP();
  WriteFaces(f, s._faces);
  faceEnd = f.TellP();
  count = s.NSections();
  f.TransferValue(count);
  for (int32_t i = 0; i < count; i++) {
    const ShapeSection &section = s.GetSection(i);
    int32_t beg = section.beg, end = section.end;
    int32_t firstBone = int32_t(section.engineWords[0]);
    int32_t boneCount = int32_t(section.engineWords[1]);
    int32_t oldMaterial = 0;
    int16_t texture = int16_t(s.TextureIndex(section.GetTexture()));
    uint32_t flags = section.flags;
    int32_t material = -1;
    for (int32_t k = 0; k < materials.Size(); k++)
      if (section.GetMaterial() != nullptr &&
          strcasecmp(materials[k]->GetName().Data(), section.GetMaterial()->GetName().Data()) == 0)
        material = k;
    f.TransferValue(beg);
    f.TransferValue(end);
    f.TransferValue(firstBone);
    f.TransferValue(boneCount);
    f.TransferValue(oldMaterial);
    f.TransferValue(texture);
    f.TransferValue(flags);
    f.TransferValue(material);
    if (material < 0) {
      SharedString name = section.GetMaterial() ? section.GetMaterial()->GetName() : SharedString();
      f.Transfer(name);
    }
    int32_t ratios = 2;
    float a0 = section.areaFactor[0], a1 = section.areaFactor[1];
    f.TransferValue(ratios);
    f.TransferValue(a0);
    f.TransferValue(a1);
  }
  count = s._namedSel.Size();
  f.TransferValue(count);
  for (int32_t i = 0; i < count; i++)
    s._namedSel[i].SerializeBin(f);
  count = s._properties.Size();
  f.TransferValue(count);
  for (int32_t i = 0; i < count; i++) {
    SharedString name = s._properties[i].name, value = s._properties[i].value;
    f.Transfer(name);
    f.Transfer(value);
  }
  if (KeyframeOff(s))
    s._phases.Clear();
  count = s._phases.Size();
  f.TransferValue(count);
  for (int32_t i = 0; i < count; i++) {
    f.TransferValue(s._phases[i].time);
    f.TransferArray(s._phases[i].positions);
  }
  f.TransferValue(s._topColor);
  f.TransferValue(s._color);
  f.TransferValue(s._specialFlags);
  f.TransferValue(s.byteFlag);
  vertexStart = f.TellP();
  const int32_t sizeAt = f.SavePlaceholder();
  WriteVertexBlock(s, f);
  vertexEnd = f.TellP();
  f.SaveIntAt(sizeAt, vertexEnd - vertexStart);
}

bool Shape::SerializeBinarized(SerializeBinStream &f, LODShape *model, bool withGeometry,
                               int32_t &faceStart, int32_t &faceEnd, int32_t &vertexStart,
                               int32_t &vertexEnd) {
  if (f.IsSaving()) {
    ShapeBinarized::Write(*this, f, faceStart, faceEnd, vertexStart, vertexEnd);
    return true;
  }
  return ShapeBinarized::Read(*this, f, model, withGeometry, faceStart, faceEnd, vertexStart,
                              vertexEnd);
}

bool Shape::ReadBinarizedProxies(SerializeBinStream &f, AutoArray<Ref<ProxyObject>> &out) {
  const int32_t version = f.GetVersion();
  int32_t count = 0;
  if (!ReadCount(f, version >= 40 ? 65 : 61, count))
    return false;
  out.Clear();
  out.Realloc(count);
  for (int32_t i = 0; i < count; i++) {
    Ref<ProxyObject> proxy = new ProxyObject;
    proxy->bone = -1;
    proxy->section = -1;
    f.Transfer(proxy->name);
    Matrix4P transform;
    TransferMatrix(f, transform);
    proxy->SetTransform(transform);
    f.TransferValue(proxy->id);
    f.TransferValue(proxy->selection);
    f.TransferValue(proxy->bone);
    if (version >= 40)
      f.TransferValue(proxy->section);
    out.Add(proxy);
  }
  return f.GetError() == LSOK;
}

void Shape::KeepVertexCount(int32_t n) { ShapeBinarized::SetCount(*this, n); }

bool Shape::LoadFaceBlock(SerializeBinStream &f) {
  if (_faces.Data() != nullptr)
    return true;
  FaceArray sections;
  sections.SetSections(_faces);
  AutoArray<int32_t> offsets;
  int32_t faceCount = 0, dataSize = 0;
  if (!ReadFaces(f, NVertex(), &_faces, offsets, faceCount, dataSize))
    return false;
  // The sections kept from the body must still tile the faces read.
  const int32_t size = _faces.ByteSize();
  int32_t expected = 0;
  for (int32_t i = 0; i < sections.SectionCount(); i++) {
    const ShapeSection &section = sections.Section(i);
    if (section.beg != expected || FindOffset(offsets, size, section.end) < 0)
      return Refuse(f);
    expected = section.end;
  }
  if (sections.SectionCount() > 0 && expected != size)
    return Refuse(f);
  _faces.SetSections(sections);
  _faceOffsets.Clear();
  return true;
}

uint8_t *FaceArray::ResetRaw(int32_t byteSize, int32_t faceCount) {
  _sections.Clear();
  _durable = true;
  _data = new FaceData;
  _data->faces.Realloc(byteSize);
  _data->faces.Resize(byteSize);
  _data->faceCount = faceCount;
  return _data->faces.Data();
}

bool Shape::LoadVertexBlock(SerializeBinStream &f, LODShape *model) {
  if (GetData() != nullptr)
    return true;
  const int32_t size = f.LoadInt();
  if (f.GetError() != LSOK || size < 4 || !f.CanHold(size - 4, false))
    return Refuse(f);
  const int32_t expected = NVertex();
  if (!ShapeBinarized::ReadVertexBlock(*this, f, model, expected, true))
    return false;
  if (NVertex() != expected)
    return Refuse(f);
  return true;
}
