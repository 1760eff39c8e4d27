#include <algorithm>
#include <cstring>

#include "core/log/frame_functions.h"
#include "engine/material/material_bank.h"
#include "engine/material/tex_material.h"
#include "engine/shape/animation_context.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/section_builder.h"
#include "engine/shape/section_order.h"
#include "engine/shape/shape.h"
#include "engine/texture.h"

// Face flags the grouping reads: a face that keeps its place in the order as read, and one
// that is also a fixed point between which the others may be regrouped.
static constexpr uint32_t FaceKeepsOrder = 0x20000;
static constexpr uint32_t FaceFixedPoint = 0x100;

void FaceRunList::Add(int32_t begin, int32_t end) {
  if (begin > _maxEnd) {
    _runs.Add(Run{begin, end});
    _maxEnd = end;
    return;
  }
  _maxEnd = std::max(_maxEnd, end);
  for (Run &run : _runs)
    if (run.end >= begin && end >= run.begin) {
      run.begin = std::min(run.begin, begin);
      run.end = std::max(run.end, end);
      return;
    }
  _runs.Add(Run{begin, end});
}

void FaceRunList::Remove(int32_t face) {
  for (int32_t i = 0; i < _runs.Size(); i++) {
    Run &run = _runs[i];
    if (face < run.begin || face >= run.end)
      continue;
    if (run.begin < face && face + 1 < run.end) {
      const Run tail{face + 1, run.end};
      run.end = face;
      _runs.Add(tail);
      return;
    }
    if (face == run.begin)
      run.begin = face + 1;
    else
      run.end = face;
    if (run.begin >= run.end)
      _runs.Delete(i);
    return;
  }
}

bool FaceRunList::Contains(int32_t face) const {
  for (const Run &run : _runs)
    if (run.begin <= face && face < run.end)
      return true;
  return false;
}

int32_t FaceRunList::FaceCount() const {
  int32_t count = 0;
  for (const Run &run : _runs)
    count += run.end - run.begin;
  return count;
}

namespace {

bool Alike(const SectionGroup &group, const FaceProperties &face) {
  return group.texture == face.texture.GetRef() && group.material == face.GetMaterial() &&
         group.flags == face.flags;
}

// The identity order of materials and textures that the material order cannot tell apart:
// name, then the position of first use among the groups.
struct GroupOrder {
  const SectionGroup *groups;
  const AutoArray<TexMaterial *> *materialUse;
  const AutoArray<Texture *> *textureUse;

  static int32_t UseRank(const void *const *items, int32_t count, const void *item) {
    for (int32_t i = 0; i < count; i++)
      if (items[i] == item)
        return i;
    return count;
  }

  int32_t MaterialIdentity(TexMaterial *a, TexMaterial *b) const {
    if (a == nullptr || b == nullptr)
      return a == nullptr ? -1 : 1;
    if (int32_t c = CompareSectionNames(a->GetName().Data(), b->GetName().Data()))
      return c;
    const int32_t ra =
        UseRank(reinterpret_cast<void *const *>(materialUse->Data()), materialUse->Size(), a);
    const int32_t rb =
        UseRank(reinterpret_cast<void *const *>(materialUse->Data()), materialUse->Size(), b);
    return ra < rb ? -1 : ra > rb ? 1 : 0;
  }

  int32_t TextureIdentity(Texture *a, Texture *b) const {
    if (a == b)
      return 0;
    if (int32_t c = CompareTextureNames(a, b))
      return c;
    const int32_t ra =
        UseRank(reinterpret_cast<void *const *>(textureUse->Data()), textureUse->Size(), a);
    const int32_t rb =
        UseRank(reinterpret_cast<void *const *>(textureUse->Data()), textureUse->Size(), b);
    return ra < rb ? -1 : ra > rb ? 1 : 0;
  }

  // The section order of two groups by their positions in the group list.
  bool operator()(int32_t ia, int32_t ib) const {
    const SectionGroup &a = groups[ia], &b = groups[ib];
    if (a.material != b.material) {
      if (a.material && b.material)
        if (int32_t c = CompareMaterialContent(a.material, b.material))
          return c < 0;
      return MaterialIdentity(a.material, b.material) < 0;
    }
    if (a.flags != b.flags)
      return a.flags < b.flags;
    if (int32_t c = TextureIdentity(a.texture, b.texture))
      return c < 0;
    return ia < ib;
  }
};

} // namespace

SectionBuilder::SectionBuilder(Shape &level) : _level(level) {}

SectionBuilder::~SectionBuilder() = default;

namespace {

// Hash of the alike properties; only for finding groups, never for ordering them.
uint32_t PropertyHash(const Texture *texture, const TexMaterial *material, uint32_t flags) {
  uint64_t h = reinterpret_cast<uintptr_t>(texture) * 0x9E3779B97F4A7C15ull;
  h ^= reinterpret_cast<uintptr_t>(material) * 0xC2B2AE3D27D4EB4Full;
  h ^= uint64_t(flags) * 0x165667B19E3779F9ull;
  return uint32_t(h ^ (h >> 29));
}

} // namespace

int32_t SectionBuilder::FindGroup(const FaceProperties &p) const {
  if (_table.Size() == 0)
    return -1;
  const uint32_t mask = uint32_t(_table.Size() - 1);
  for (uint32_t slot = PropertyHash(p.texture, p.GetMaterial(), p.flags) & mask;;
       slot = (slot + 1) & mask) {
    const int32_t g = _table[int32_t(slot)];
    if (g < 0)
      return -1;
    if (Alike(_groups[g], p))
      return g;
  }
}

void SectionBuilder::IndexGroup(int32_t group) {
  if (4 * _groups.Size() > _table.Size()) {
    const int32_t size = std::max(64, 2 * _table.Size());
    _table.Resize(size);
    for (int32_t &slot : _table)
      slot = -1;
    for (int32_t g = 0; g < _groups.Size(); g++)
      if (g != group)
        IndexGroup(g);
  }
  const SectionGroup &entry = _groups[group];
  const uint32_t mask = uint32_t(_table.Size() - 1);
  uint32_t slot = PropertyHash(entry.texture, entry.material, entry.flags) & mask;
  while (_table[int32_t(slot)] >= 0)
    slot = (slot + 1) & mask;
  _table[int32_t(slot)] = group;
}

void SectionBuilder::GroupFaces() {
  const AutoArray<FaceProperties> &props = _level.FaceProps();
  const int32_t faceCount = _level.NFaces();
  const FaceProperties none;
  int32_t current = -1;
  int32_t runStart = 0;
  for (int32_t face = 0; face < faceCount; face++) {
    const FaceProperties &p = face < props.Size() ? props[face] : none;
    if (current >= 0 && Alike(_groups[current], p))
      continue;
    if (current >= 0)
      _groups[current].runs.Add(runStart, face);
    current = FindGroup(p);
    if (current < 0) {
      current = _groups.Append();
      SectionGroup &group = _groups[current];
      group.texture = p.texture;
      group.material = p.GetMaterial();
      group.flags = p.flags;
      group.ratios[0] = p.values[0];
      group.ratios[1] = p.values[1];
      IndexGroup(current);
    }
    runStart = face;
  }
  if (current >= 0)
    _groups[current].runs.Add(runStart, faceCount);
}

void SectionBuilder::SplitForSelections() {
  for (int32_t s = 0; s < _level.NNamedSel(); s++) {
    const NamedSelection &selection = _level.NamedSel(s);
    if (!selection.SectionsFlag() || selection.Faces().Size() == 0)
      continue;
    const int32_t existing = _groups.Size();
    for (int32_t g = 0; g < existing; g++) {
      SectionGroup split;
      split.texture = _groups[g].texture;
      split.material = _groups[g].material;
      split.flags = _groups[g].flags;
      split.ratios[0] = _groups[g].ratios[0];
      split.ratios[1] = _groups[g].ratios[1];
      bool moved = false;
      for (int16_t face : selection.Faces()) {
        if (!_groups[g].runs.Contains(face))
          continue;
        _groups[g].runs.Remove(face);
        split.runs.Add(face, face + 1);
        moved = true;
      }
      if (!moved)
        continue;
      if (_groups[g].runs.Size() > 0)
        _groups.Add(split);
      else
        _groups[g].runs = split.runs;
    }
  }
}

void SectionBuilder::RankGroups(AutoArray<int32_t> &rank) {
  // First uses, in group order, of the materials and textures the order cannot tell apart.
  AutoArray<TexMaterial *> materialUse;
  AutoArray<Texture *> textureUse;
  for (const SectionGroup &group : _groups) {
    if (group.material &&
        std::find(materialUse.begin(), materialUse.end(), group.material) == materialUse.end())
      materialUse.Add(group.material);
    if (group.texture &&
        std::find(textureUse.begin(), textureUse.end(), group.texture) == textureUse.end())
      textureUse.Add(group.texture);
  }
  AutoArray<int32_t, MemAllocLocal<int32_t, 256>> order;
  order.Realloc(_groups.Size());
  for (int32_t g = 0; g < _groups.Size(); g++)
    order.Add(g);
  std::sort(order.begin(), order.end(), GroupOrder{_groups.Data(), &materialUse, &textureUse});
  rank.Resize(_groups.Size());
  for (int32_t i = 0; i < order.Size(); i++)
    rank[order[i]] = i;
}

void SectionBuilder::SortRanges(AutoArray<FaceRange> &ranges, bool anyFixedPoint) {
  AutoArray<int32_t> rank;
  RankGroups(rank);
  const SectionGroup *groups = _groups.Data();
  auto keepsOrder = [groups](const FaceRange &r) {
    return (groups[r.group].flags & FaceKeepsOrder) != 0;
  };
  std::stable_sort(ranges.begin(), ranges.end(), [&](const FaceRange &a, const FaceRange &b) {
    const bool la = keepsOrder(a), lb = keepsOrder(b);
    if (la != lb)
      return lb;
    if (la)
      return a.begin < b.begin;
    return rank[a.group] < rank[b.group];
  });
  if (!anyFixedPoint)
    return;
  // Between the fixed points, faces that only keep their order are grouped like the others.
  auto loose = [groups](const FaceRange &r) {
    const uint32_t flags = groups[r.group].flags;
    return (flags & FaceKeepsOrder) != 0 && (flags & FaceFixedPoint) == 0;
  };
  for (int32_t i = 0; i < ranges.Size();) {
    if (!loose(ranges[i])) {
      i++;
      continue;
    }
    int32_t end = i + 1;
    while (end < ranges.Size() && loose(ranges[end]))
      end++;
    std::stable_sort(
        ranges.begin() + i, ranges.begin() + end,
        [&](const FaceRange &a, const FaceRange &b) { return rank[a.group] < rank[b.group]; });
    i = end;
  }
}

void SectionBuilder::Rewrite(const AutoArray<FaceRange> &ranges) {
  const int32_t faceCount = _level.NFaces();
  AutoArray<int32_t> newIndex;
  newIndex.Resize(faceCount);
  int32_t next = 0;
  for (const FaceRange &range : ranges)
    for (int32_t face = range.beginFace; face < range.endFace; face++)
      newIndex[face] = next++;
  for (int32_t s = 0; s < _level.NNamedSel(); s++) {
    IndexSelection &faces = _level.NamedSel(s).Faces();
    for (int32_t i = 0; i < faces.Size(); i++)
      if (faces[i] >= 0 && faces[i] < faceCount)
        faces[i] = int16_t(newIndex[faces[i]]);
  }

  // The face list keeps its size: the records are copied aside and written back in order.
  FaceArray &faces = _level.Faces();
  FaceData *data = faces.Data();
  AutoArray<uint8_t> old;
  old.Copy(data->faces.Data(), data->faces.Size());
  data->faces.Resize(0);
  data->faceCount = 0;
  faces.SetSections(FaceArray());
  int32_t sectionGroup = -1;
  auto close = [&]() {
    if (sectionGroup < 0)
      return;
    const SectionGroup &group = _groups[sectionGroup];
    ShapeSection section;
    section.SetTexture(group.texture);
    section.SetMaterial(group.material);
    section.flags = group.flags;
    section.areaFactor[0] = group.ratios[0];
    section.areaFactor[1] = group.ratios[1];
    faces.AddSection(section);
  };
  for (const FaceRange &range : ranges) {
    if (range.group != sectionGroup) {
      close();
      sectionGroup = range.group;
    }
    const int32_t size = range.end - range.begin;
    const int32_t at = data->faces.Size();
    data->faces.Resize(at + size);
    std::memcpy(data->faces.Data() + at, old.Data() + range.begin, size_t(size));
    data->faceCount += range.endFace - range.beginFace;
  }
  close();
}

void SectionBuilder::Build() {
  const int32_t faceCount = _level.NFaces();
  AutoArray<FaceProperties> &props = _level.FaceProps();
  bool needOwnSection = false;
  for (int32_t s = 0; s < _level.NNamedSel(); s++)
    if (_level.NamedSel(s).SectionsFlag())
      needOwnSection = true;
  bool anyFixedPoint = false;
  for (const FaceProperties &p : props)
    if (p.flags & FaceFixedPoint)
      anyFixedPoint = true;
  if (!anyFixedPoint)
    for (FaceProperties &p : props)
      p.flags &= ~FaceKeepsOrder;

  FaceArray &faces = _level.Faces();
  if (faceCount == 0) {
    faces.SetSections(FaceArray());
    return;
  }
  bool allAlike = props.Size() >= faceCount && (props[0].flags & FaceKeepsOrder) == 0;
  for (int32_t i = 1; allAlike && i < faceCount; i++)
    allAlike = props[i].texture == props[0].texture &&
               props[i].GetMaterial() == props[0].GetMaterial() && props[i].flags == props[0].flags;
  if (!needOwnSection && allAlike) {
    ShapeSection section;
    section.SetTexture(props[0].texture);
    section.SetMaterial(props[0].GetMaterial());
    section.flags = props[0].flags;
    section.areaFactor[0] = props[0].values[0];
    section.areaFactor[1] = props[0].values[1];
    faces.SetSections(FaceArray());
    faces.AddSection(section);
    return;
  }

  _level.FaceOffsetsWithEnd(_offsets);
  GroupFaces();
  SplitForSelections();
  AutoArray<FaceRange> ranges;
  int32_t runCount = 0;
  for (const SectionGroup &group : _groups)
    runCount += group.runs.Size();
  ranges.Realloc(runCount);
  for (int32_t g = 0; g < _groups.Size(); g++) {
    const FaceRunList &runs = _groups[g].runs;
    for (int32_t r = 0; r < runs.Size(); r++) {
      FaceRange range;
      range.group = g;
      range.beginFace = runs[r].begin;
      range.endFace = runs[r].end;
      range.begin = _offsets[runs[r].begin];
      range.end = _offsets[runs[r].end];
      ranges.Add(range);
    }
  }
  SortRanges(ranges, anyFixedPoint);
  Rewrite(ranges);
}

void Shape::BuildSections() {
  {
    SectionBuilder builder(*this);
    builder.Build();
  }
  _faceOffsets.Clear();
  TexMaterialBank *bank = GetMaterialBank();
  for (int32_t s = 0; s < NSections(); s++) {
    ShapeSection &section = GetSection(s);
    if (section.GetMaterial() != nullptr || section.GetTexture() == nullptr || bank == nullptr)
      continue;
    Ref<TexMaterial> material = bank->MaterialForTexture(section.GetTexture());
    section.SetMaterial(material);
  }
  _kindComputed = false;
}

void Shape::SetSingleSection(const FaceProperties &properties) {
  ShapeSection section;
  section.SetTexture(properties.texture);
  section.SetMaterial(properties.GetMaterial());
  section.flags = properties.flags;
  section.areaFactor[0] = properties.values[0];
  section.areaFactor[1] = properties.values[1];
  // The face array adds no empty section by itself: the section is made over a stand-in face
  // and then given the level's range.
  FaceArray holder;
  const uint16_t none = 0;
  holder.AddFace(&none, 0);
  holder.AddSection(section);
  _faces.SetSections(holder);
  GetSection(0).beg = 0;
  GetSection(0).end = _faces.ByteSize();
  _kindComputed = false;
}

void Shape::Merge(const Shape &other, const Matrix4P &transform) {
  const VertexTableData *otherData = other.GetData();
  const int32_t oldBytes = _faces.ByteSize();
  AutoArray<int32_t> remap;
  if (otherData != nullptr && other.NVertex() > 0) {
    EnsureData();
    VertexTableData &data = *GetData();
    UVPairF minimum = otherData->uv.GetMin(), maximum = otherData->uv.GetMax();
    if (NVertex() > 0) {
      const UVPairF ownMin = data.uv.GetMin(), ownMax = data.uv.GetMax();
      minimum = UVPairF{std::min(minimum.u, ownMin.u), std::min(minimum.v, ownMin.v)};
      maximum = UVPairF{std::max(maximum.u, ownMax.u), std::max(maximum.v, ownMax.v)};
    }
    const UVPairF inverse = data.uv.Rescale(minimum, maximum);
    data.normals.Expand();
    data.clipFlags.Expand();
    data.uv.Pairs().Expand();
    Reserve(NVertex() + other.NVertex());
    const Matrix3 &orientation = transform.Orientation();
    remap.Resize(other.NVertex());
    for (int32_t i = 0; i < other.NVertex(); i++) {
      const Vector3 position = transform.FastTransform(other.Pos(i));
      const Vector3 normal = orientation * other.Normal(i);
      const UVPairF uv = otherData->uv.Get(i);
      remap[i] = FindOrAddVertex(position, normal, other.Clip(i), inverse, uv.u, uv.v, nullptr, -1,
                                 0.0001f, 0.01f);
    }
    if (_vertexToPoint.Size() > 0)
      while (_vertexToPoint.Size() < NVertex())
        _vertexToPoint.Add(int16_t(-1));
  }
  const bool selections = _namedSel.Size() > 0 || other._namedSel.Size() > 0;
  AutoArray<uint16_t, MemAllocLocal<uint16_t, 32>> vertices;
  for (int32_t s = 0; s < other.NSections(); s++) {
    const ShapeSection &section = other.GetSection(s);
    for (int32_t offset = section.beg; offset < section.end;
         offset = other._faces.NextFace(offset)) {
      const Poly poly = other.FaceAt(offset);
      vertices.Resize(0);
      for (int32_t k = 0; k < poly.N(); k++) {
        const int32_t v = poly.Vertex(k);
        vertices.Add(uint16_t(v >= 0 && v < remap.Size() && remap[v] >= 0 ? remap[v] : 0));
      }
      _faces.AddFace(vertices.Data(), vertices.Size());
    }
    if (selections) {
      ShapeSection moved(section);
      moved.beg += oldBytes;
      moved.end += oldBytes;
      AddSection(moved);
    } else {
      _faces.AddSectionMerged(section, false);
      _kindComputed = false;
    }
  }
  _faceOffsets.Clear();
  VertexTable::Compact();
  _kindComputed = false;
  for (const Ref<Texture> &texture : other._textures)
    if (TextureIndex(texture) < 0)
      _textures.Add(texture);
  _specialFlags |= other._specialFlags;
}

void AnimationContext::LoadSections(const Shape &level) {
  if (sectionsLoaded)
    return;
  sectionsLoaded = true;
  _sections.Resize(level.NSections());
  for (int32_t i = 0; i < level.NSections(); i++) {
    const ShapeSection &source = level.GetSection(i);
    ShapeSection &target = _sections[i].section;
    target.SetTexture(source.GetTexture());
    target.SetMaterial(source.GetMaterial());
    target.flags = source.flags;
    target.areaFactor[0] = source.areaFactor[0];
    target.areaFactor[1] = source.areaFactor[1];
    _sections[i].present = true;
  }
}
