#include "engine/shape/face_array.h"

#include <cstdlib>
#include <cstring>

#include "core/containers/qsort.h"
#include "core/log/frame_functions.h"
#include "engine/material/material_texture_seams.h"
#include "engine/material/tex_material.h"
#include "engine/texture.h"

namespace {

// The two scratch blocks of temporary face arrays, one pair per thread, made on first use and
// freed when the thread ends.
struct FaceScratch {
  static constexpr int32_t FaceBytes = 65536;
  static constexpr int32_t SectionBytes = 1024;

  FaceScratch()
      : faceBlock(std::malloc(FaceBytes)), sectionBlock(std::malloc(SectionBytes)),
        faces(faceBlock, faceBlock ? FaceBytes : 0),
        sections(sectionBlock, sectionBlock ? SectionBytes : 0) {}
  ~FaceScratch() {
    std::free(faceBlock);
    std::free(sectionBlock);
  }
  FaceScratch(const FaceScratch &) = delete;
  FaceScratch &operator=(const FaceScratch &) = delete;

  void *faceBlock;
  void *sectionBlock;
  StaticStorage faces;
  StaticStorage sections;
};

FaceScratch &ThreadScratch() {
  thread_local FaceScratch scratch;
  return scratch;
}

template <class Type> void Hold(Type *&slot, Type *object) {
  if (object)
    object->AddRef();
  Type *old = slot;
  slot = object;
  if (old)
    old->Release();
}

} // namespace

ShapeSection::ShapeSection() = default;

ShapeSection::ShapeSection(const ShapeSection &other)
    : flags(other.flags), areaFactor{other.areaFactor[0], other.areaFactor[1]}, beg(other.beg),
      end(other.end), engineWords{other.engineWords[0], other.engineWords[1]} {
  Hold(_texture, other._texture);
  Hold(_material, other._material);
}

ShapeSection &ShapeSection::operator=(const ShapeSection &other) {
  if (this == &other)
    return *this;
  SetProperties(other);
  beg = other.beg;
  end = other.end;
  engineWords[0] = other.engineWords[0];
  engineWords[1] = other.engineWords[1];
  return *this;
}

ShapeSection::~ShapeSection() {
  Hold(_texture, static_cast<Texture *>(nullptr));
  Hold(_material, static_cast<TexMaterial *>(nullptr));
}

void ShapeSection::SetProperties(const ShapeSection &other) {
  Hold(_texture, other._texture);
  Hold(_material, other._material);
  flags = other.flags;
  areaFactor[0] = other.areaFactor[0];
  areaFactor[1] = other.areaFactor[1];
}

void ShapeSection::SetTexture(Texture *texture) { Hold(_texture, texture); }

void ShapeSection::SetMaterial(TexMaterial *material) { Hold(_material, material); }

SurfaceInfo *ShapeSection::GetSurface() const {
  if (_material) {
    _material->EnsureLoaded();
    if (_material->surfaceInfo)
      return _material->surfaceInfo;
  }
  return MaterialTextureSurface(_texture);
}

RefString ShapeSection::GetDebugName() const {
  const char *texture =
      _texture && _texture->GetName().Data() ? _texture->GetName().Data() : "<null>";
  const char *material =
      _material && _material->GetName().Data() ? _material->GetName().Data() : "";
  const char *comma = _material ? "," : "";
  if (flags != 0)
    return FormatString("%s%s%s - %x", texture, comma, material, flags);
  return FormatString("%s%s%s", texture, comma, material);
}

FaceArray::FaceArray(const FaceArray &other) { *this = other; }

FaceArray &FaceArray::operator=(const FaceArray &other) {
  if (this == &other)
    return *this;
  _durable = true;
  if (other._data) {
    Ref<FaceData> copy(new FaceData);
    copy->flag = other._data->flag;
    copy->faces.Copy(other._data->faces.Data(), other._data->faces.Size());
    copy->faceCount = other._data->faceCount;
    _data = copy;
  } else {
    _data = nullptr;
  }
  SetSections(other);
  return *this;
}

FaceArray::~FaceArray() = default;

void FaceArray::AttachScratch() {
  FaceScratch &scratch = ThreadScratch();
  if (_data)
    _data->faces.SetStorage(&scratch.faces);
  _sections.SetStorage(&scratch.sections);
}

void FaceArray::Init(int32_t faceEstimate, bool durable) {
  _durable = durable;
  if (faceEstimate <= 0)
    return;
  _data = new FaceData;
  if (!durable)
    AttachScratch();
  _data->faces.Realloc(faceEstimate * BytesPerFace);
}

void FaceArray::Reset(int32_t faceEstimate, bool durable) {
  const int32_t held = _data ? _data->faces.Capacity() : 0;
  _sections.Clear();
  _data = nullptr;
  _durable = durable;
  if (faceEstimate <= 0)
    return;
  _data = new FaceData;
  if (!durable)
    AttachScratch();
  const int32_t wanted = faceEstimate * BytesPerFace;
  _data->faces.Realloc(wanted > held ? wanted : held);
}

void FaceArray::AddFace(const uint16_t *vertices, int32_t count) {
  if (!_data) {
    _data = new FaceData;
    if (!_durable)
      AttachScratch();
  }
  BufferStatic &faces = _data->faces;
  const int32_t at = faces.Size();
  faces.Resize(at + 2 * count + 2);
  uint8_t *record = faces.Data() + at;
  record[0] = uint8_t(count & 0xFF);
  record[1] = uint8_t((count >> 8) & 0xFF);
  for (int32_t i = 0; i < count; ++i) {
    record[2 + 2 * i] = uint8_t(vertices[i] & 0xFF);
    record[3 + 2 * i] = uint8_t(vertices[i] >> 8);
  }
  ++_data->faceCount;
}

int32_t FaceArray::NextFace(int32_t offset) const {
  const uint8_t *record = Bytes() + offset;
  return offset + 2 * int32_t(record[0] | (record[1] << 8)) + 2;
}

void FaceArray::AddSection(const ShapeSection &properties) {
  const int32_t begin = _sections.Size() > 0 ? _sections[_sections.Size() - 1].end : 0;
  const int32_t end = ByteSize();
  if (end <= begin)
    return;
  ShapeSection section;
  section.SetProperties(properties);
  section.engineWords[0] = properties.engineWords[0];
  section.engineWords[1] = properties.engineWords[1];
  section.beg = begin;
  section.end = end;
  _sections.Add(section);
}

void FaceArray::AddSectionMerged(const ShapeSection &properties, bool keepApart) {
  const int32_t count = _sections.Size();
  if (!keepApart && count > 0 && _sections[count - 1].SameProperties(properties)) {
    _sections[count - 1].end = ByteSize();
    return;
  }
  AddSection(properties);
}

void FaceArray::MergeSections(int32_t first) {
  if (first < 0)
    first = 0;
  int32_t kept = first;
  for (int32_t i = first; i < _sections.Size(); ++i) {
    if (kept > first && _sections[kept - 1].SameProperties(_sections[i])) {
      _sections[kept - 1].end = _sections[i].end;
      continue;
    }
    if (kept != i)
      _sections[kept] = _sections[i];
    ++kept;
  }
  if (kept < _sections.Size())
    _sections.Resize(kept);
}

bool FaceArray::CheckSections() const {
  int32_t expected = 0;
  for (int32_t i = 0; i < _sections.Size(); ++i) {
    if (_sections[i].beg != expected) {
      ReportLog("sec.beg!=lastOffset : %d!=%d", _sections[i].beg, expected);
      return false;
    }
    expected = _sections[i].end;
  }
  return true;
}

void FaceArray::SetSections(const FaceArray &other) {
  _sections.Clear();
  _sections.Realloc(other._sections.Size());
  for (int32_t i = 0; i < other._sections.Size(); ++i)
    _sections.Add(other._sections[i]);
}

void FaceArray::Compact() {
  if (_data)
    _data->faces.Realloc(_data->faces.Size());
  _sections.Realloc(_sections.Size());
}

int32_t FaceArray::GetMemoryUsed() const {
  return ByteSize() + BytesPerSection * _sections.Capacity();
}

void FaceArray::SortSectionsBy(SectionCompare compare, void *context) {
  if (!_data)
    return;
  const int32_t count = _sections.Size();
  AutoArray<const ShapeSection *, MemAllocLocal<const ShapeSection *, 256>> order;
  order.Realloc(count);
  for (int32_t i = 0; i < count; ++i)
    order.Add(&_sections[i]);
  QSort(order.Data(), order.Size(),
        [&](const ShapeSection *const *a, const ShapeSection *const *b) {
          return compare(a, b, context);
        });
  AutoArray<uint8_t, MemAllocLocal<uint8_t, 32768>> bytes;
  bytes.Copy(_data->faces.Data(), _data->faces.Size());
  AutoArray<ShapeSection, MemAllocLocal<ShapeSection, 256>> sorted;
  sorted.Realloc(count);
  for (int32_t i = 0; i < count; ++i)
    sorted.Add(*order[i]);
  _data->faces.Resize(0);
  _data->faceCount = 0;
  _sections.Resize(0);
  for (const ShapeSection &section : sorted) {
    int32_t offset = section.beg;
    while (offset < section.end) {
      const int32_t n = bytes[offset] | (bytes[offset + 1] << 8);
      const int32_t size = 2 * n + 2;
      const int32_t at = _data->faces.Size();
      _data->faces.Resize(at + size);
      std::memcpy(_data->faces.Data() + at, bytes.Data() + offset, size_t(size));
      ++_data->faceCount;
      offset += size;
    }
    AddSectionMerged(section, false);
  }
  _sections.Realloc(_sections.Size());
}
