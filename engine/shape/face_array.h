// The packed face list of a model level and its sections. A face record is a 16-bit vertex
// count n and n 16-bit vertex indices (2n + 2 bytes, little-endian), addressed by byte offset;
// sections are runs of consecutive records sharing texture, material and flags, and tile the
// buffer in order. Temporary face arrays borrow two per-thread scratch blocks while they fit.
// A face array is used by one thread at a time.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/buffer_static.h"
#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"

class SurfaceInfo;
class TexMaterial;
class Texture;

// A run of faces with one texture, material and flag set. Also the "properties" handed to the
// section operations (begin and end are then ignored).
class ShapeSection {
public:
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  ShapeSection();
  ShapeSection(const ShapeSection &other);
  ShapeSection &operator=(const ShapeSection &other);
  ~ShapeSection();

  // Texture, flags and material the same (references by identity).
  bool SameProperties(const ShapeSection &other) const {
    return _texture == other._texture && flags == other.flags && _material == other._material;
  }
  // Takes texture, material, flags and area factors from another section.
  void SetProperties(const ShapeSection &other);

  Texture *GetTexture() const { return _texture; }
  void SetTexture(Texture *texture);
  TexMaterial *GetMaterial() const { return _material; }
  // The new reference is taken before the old one is released.
  void SetMaterial(TexMaterial *material);
  // The material's surface (loading it first), else the texture's, else the empty surface.
  SurfaceInfo *GetSurface() const;
  // "<texture name or <null>>[,<material name>][ - <flags in hex>]".
  RefString GetDebugName() const;

  uint32_t flags = 0;
  float areaFactor[2] = {1.0f, 1.0f};
  int32_t beg = 0;
  int32_t end = 0;
  uint32_t engineWords[2] = {0, 0};

private:
  Texture *_texture = nullptr;
  TexMaterial *_material = nullptr;
};

class FaceData : public RefCount {
public:
  uint8_t flag = 0;
  BufferStatic faces;
  int32_t faceCount = 0;
};

class SectionArray : public AutoArray<ShapeSection, MemAllocStaticStorage> {
public:
  void SetStorage(StaticStorage *storage) { _storage = storage; }
};

class FaceArray {
public:
  // Bytes per face that reservations assume (a four-vertex record).
  static constexpr int32_t BytesPerFace = 10;
  // Memory charged per section slot.
  static constexpr int32_t BytesPerSection = 36;

  FaceArray() = default;
  FaceArray(const FaceArray &other);
  FaceArray &operator=(const FaceArray &other);
  ~FaceArray();

  // A new empty face list when the estimate is positive, reserved for 10 bytes per face; a
  // temporary array borrows this thread's scratch blocks.
  void Init(int32_t faceEstimate, bool durable);
  // Drops faces and sections first; keeps at least the reservation the buffer had.
  void Reset(int32_t faceEstimate, bool durable);
  // Appends one face record.
  void AddFace(const uint16_t *vertices, int32_t count);
  // Closes the faces added since the last section into a section with these properties.
  void AddSection(const ShapeSection &properties);
  // Appends a copy of the section as it is (range included).
  void AppendSection(const ShapeSection &section) { _sections.Add(section); }
  // The same, but extends the last section when it has the same properties (unless kept
  // apart).
  void AddSectionMerged(const ShapeSection &properties, bool keepApart);
  // Reorders the faces so that the sections follow the comparison's order, merging equal
  // neighbours.
  template <class Compare> void SortSections(Compare compare) {
    SortSectionsBy([](const ShapeSection *const *a, const ShapeSection *const *b,
                      void *context) { return (*static_cast<Compare *>(context))(*a, *b); },
                   &compare);
  }
  // Joins each section from first on with the one before it when they are equal.
  void MergeSections(int32_t first);
  // For the binarized reader (shape_binarized.cpp): a durable face list of exactly byteSize
  // bytes holding faceCount faces, sections dropped; answers the bytes to fill.
  uint8_t *ResetRaw(int32_t byteSize, int32_t faceCount);
  // Each section begins where the one before ended; else reports and answers false.
  bool CheckSections() const;
  // Replaces the sections by copies of another array's.
  void SetSections(const FaceArray &other);
  int32_t GetMemoryUsed() const;

  FaceData *Data() const { return _data; }
  int32_t FaceCount() const { return _data ? _data->faceCount : 0; }
  int32_t ByteSize() const { return _data ? _data->faces.Size() : 0; }
  const uint8_t *Bytes() const { return _data ? _data->faces.Data() : nullptr; }
  int32_t SectionCount() const { return _sections.Size(); }
  int32_t SectionCapacity() const { return _sections.Capacity(); }
  // Shrinks the face buffer and the sections to their sizes.
  void Compact();
  const ShapeSection &Section(int32_t i) const { return _sections[i]; }
  ShapeSection &Section(int32_t i) { return _sections[i]; }
  // The byte offset of the record after the one at offset.
  int32_t NextFace(int32_t offset) const;

private:
  using SectionCompare = int (*)(const ShapeSection *const *, const ShapeSection *const *, void *);
  void SortSectionsBy(SectionCompare compare, void *context);
  void AttachScratch();

  Ref<FaceData> _data;
  SectionArray _sections;
  bool _durable = true;
};
