// Named selections of a model level (named sets of vertices with optional weights, faces and
// the sections those faces cover) and the level's named properties. Held by value by their
// level; main thread or the loader thread that builds the level.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/buffer.h"
#include "core/containers/shared_string.h"
#include "engine/shape/index_selection.h"

class SerializeBinStream;
class Shape;

// The interned text lowered in ASCII (A to Z only); a null or empty text gives the empty
// string.
SharedString LowerCaseShared(const char *text);

class NamedSelection {
public:
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  NamedSelection() = default;
  // Vertices with weights as IndexSelection keeps them, faces without; the name is lowered.
  NamedSelection(const char *name, const WeightedPoint *vertices, int32_t vertexCount,
                 const int16_t *faces, int32_t faceCount);
  NamedSelection(const NamedSelection &other) = default;
  NamedSelection &operator=(const NamedSelection &other);
  NamedSelection(NamedSelection &&other) noexcept = default;
  NamedSelection &operator=(NamedSelection &&other) noexcept = default;

  // Frees vertices and faces; the name and the section list stay.
  void Clear();
  // Inserts the vertex after every entry not above it (an ascending list stays ascending); the
  // weight goes to the same place when the selection keeps weights, none are made otherwise.
  void AddVertex(int16_t vertex, uint8_t weight);
  // The byte offset in the level's face data of each of the selection's faces, in order. The
  // faces must be the level's (the model readers check them).
  void GetFaceOffsets(const Shape &level, AutoArray<int32_t> &offsets) const;
  // Replaces the section list by the level's sections whose every face is among the given
  // ones; a section without faces counts as covered.
  void ComputeSections(const Shape &level, const IndexSelection &faces);
  // An empty section list and a cleared flag.
  void ClearSections() {
    _sections.Clear();
    _sectionsFlag = false;
  }
  // The binary form: name, faces, the section flag and list, vertices. Streams of version 12
  // and lower hold one more array before the flag, read and dropped. A damaged record (error 4,
  // or a weight list whose count is neither 0 nor its index count) leaves the selection empty
  // and the stream's error at 4.
  void SerializeBin(SerializeBinStream &f);
  // Bytes of the vertex and face lists.
  int32_t GetMemoryUsed() const { return _vertices.GetMemoryUsedInt() + _faces.GetMemoryUsedInt(); }

  const SharedString &Name() const { return _name; }
  void SetName(const char *name) { _name = LowerCaseShared(name); }
  const IndexSelection &Vertices() const { return _vertices; }
  IndexSelection &Vertices() { return _vertices; }
  const IndexSelection &Faces() const { return _faces; }
  IndexSelection &Faces() { return _faces; }
  const Buffer<int32_t> &Sections() const { return _sections; }
  Buffer<int32_t> &Sections() { return _sections; }
  // Set from the model configuration: the selection works out the sections it covers.
  bool SectionsFlag() const { return _sectionsFlag; }
  void SetSectionsFlag(bool flag) { _sectionsFlag = flag; }

  int32_t Size() const { return _vertices.Size(); }
  int16_t operator[](int32_t i) const { return _vertices[i]; }
  uint8_t Weight(int32_t i) const { return _vertices.Weight(i); }

private:
  IndexSelection _vertices;
  SharedString _name;
  IndexSelection _faces;
  Buffer<int32_t> _sections;
  bool _sectionsFlag = false;
};

// One named property of a level; both texts lower-case.
struct ShapeProperty {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
  SharedString name;
  SharedString value;
};

// The level's properties in the order they were set.
class ShapePropertyList {
public:
  // Appends the pair (both texts lowered); a duplicate name is kept as a second pair.
  void AddProperty(const char *name, const char *value);
  // The pair (both texts lowered) replaces the one whose name equals the lowered name, else it
  // is appended.
  void SetProperty(const char *name, const char *value);
  // The first pair whose name equals the text exactly (case-sensitive), -1 when none.
  int32_t FindProperty(const char *name) const;
  // The same by identity of the interned name.
  int32_t FindProperty(const SharedString &name) const;
  // The value of FindProperty's pair, or a static empty string.
  const SharedString &GetPropertyValue(const char *name) const;
  const SharedString &GetPropertyValue(const SharedString &name) const;

  int32_t Size() const { return _items.Size(); }
  const ShapeProperty &operator[](int32_t i) const { return _items[i]; }
  ShapeProperty &operator[](int32_t i) { return _items[i]; }
  void Clear() { _items.Clear(); }
  void Compact() { _items.Realloc(_items.Size()); }
  int32_t Capacity() const { return _items.Capacity(); }
  AutoArray<ShapeProperty> &Items() { return _items; }

private:
  AutoArray<ShapeProperty> _items;
};

// The first selection whose name equals the text without regard to ASCII case; -1 for a null
// or empty name and when none matches.
int32_t FindNamedSelection(const AutoArray<NamedSelection> &selections, const char *name);
