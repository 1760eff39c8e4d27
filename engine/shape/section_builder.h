// Grouping the faces of a level read from an editable file into sections: faces with alike
// properties (texture, material, flags) are gathered, selections that need their own section
// split the groups they touch, and the face list is rewritten in section order. The builder
// lives for one call on the loading thread; the level is not shared yet, nothing is locked.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_count.h"

class Shape;
struct FaceProperties;
class TexMaterial;
class Texture;

// Half-open runs [begin, end) of face indices.
class FaceRunList {
public:
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  struct Run {
    static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
    int32_t begin = 0;
    int32_t end = 0;
  };

  // Widens the first run that overlaps or touches [begin, end); else appends it. Runs that
  // then overlap each other stay apart.
  void Add(int32_t begin, int32_t end);
  // Takes the face out of its run; a run split in two keeps its first half in place and gets
  // the second appended. A face in no run changes nothing.
  void Remove(int32_t face);
  bool Contains(int32_t face) const;
  // Faces in all runs.
  int32_t FaceCount() const;

  int32_t Size() const { return _runs.Size(); }
  const Run &operator[](int32_t i) const { return _runs[i]; }

private:
  AutoArray<Run> _runs;
  // No run ends after this (an upper bound once runs shrink): a run added beyond it touches
  // none, which spares the search while faces are grouped in order.
  int32_t _maxEnd = -1;
};

// Faces of alike properties (or of one selection's share of them).
struct SectionGroup {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
  Texture *texture = nullptr;
  TexMaterial *material = nullptr;
  uint32_t flags = 0;
  float ratios[2] = {-1000.0f, -1000.0f};
  FaceRunList runs;
};

// One run of a group with its byte and face bounds.
struct FaceRange {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
  int32_t group = 0;
  int32_t begin = 0;
  int32_t end = 0;
  int32_t beginFace = 0;
  int32_t endFace = 0;
  // The sort key the builder gives the range.
  int64_t key = 0;
};

class SectionBuilder {
public:
  explicit SectionBuilder(Shape &level);
  SectionBuilder(const SectionBuilder &) = delete;
  SectionBuilder &operator=(const SectionBuilder &) = delete;
  ~SectionBuilder();

  // Groups, sorts and rewrites the level's faces and sections from its face properties.
  void Build();

private:
  // The group alike to the properties, -1 when none.
  int32_t FindGroup(const FaceProperties &properties) const;
  void IndexGroup(int32_t group);
  void GroupFaces();
  void SplitForSelections();
  // Per group its rank in the section order (material, flags, texture, group position),
  // independent of addresses.
  void RankGroups(AutoArray<int32_t> &rank);
  void SortRanges(AutoArray<FaceRange> &ranges, bool anyFixedPoint);
  void Rewrite(const AutoArray<FaceRange> &ranges);

  Shape &_level;
  AutoArray<SectionGroup, MemAllocLocal<SectionGroup, 64>> _groups;
  // Open-addressed index of the groups made while grouping (-1 = empty slot).
  AutoArray<int32_t> _table;
  // Byte offset of every face, then the byte size of the face list.
  AutoArray<int32_t> _offsets;
};
