#include "engine/shape/named_selection.h"

#include <algorithm>
#include <cassert>
#include <cstring>

#include "core/containers/ref_string.h"
#include "engine/shape/shape.h"
#include "files/streams/serialize_bin_stream.h"

SharedString LowerCaseShared(const char *text) {
  if (text == nullptr || *text == 0)
    return SharedString();
  bool lower = true;
  for (const char *c = text; *c; c++)
    if (*c >= 'A' && *c <= 'Z') {
      lower = false;
      break;
    }
  if (lower)
    return SharedString(text);
  RefString copy(text);
  StrLwr(const_cast<char *>(copy.Data()));
  return SharedString(copy);
}

NamedSelection::NamedSelection(const char *name, const WeightedPoint *vertices, int32_t vertexCount,
                               const int16_t *faces, int32_t faceCount)
    : _vertices(vertices, vertexCount), _name(LowerCaseShared(name)), _faces(faces, faceCount) {}

NamedSelection &NamedSelection::operator=(const NamedSelection &other) {
  if (this == &other)
    return *this;
  _vertices = other._vertices;
  _name = other._name;
  _faces = other._faces;
  _sections = other._sections;
  _sectionsFlag = other._sectionsFlag;
  return *this;
}

void NamedSelection::Clear() {
  _vertices.Clear();
  _faces.Clear();
}

void NamedSelection::AddVertex(int16_t vertex, uint8_t weight) {
  const int32_t count = _vertices.Size();
  int32_t at = 0;
  while (at < count && _vertices[at] <= vertex)
    at++;
  IndexSelection grown;
  grown.Init(count + 1);
  for (int32_t i = 0; i < at; i++)
    grown[i] = _vertices[i];
  grown[at] = vertex;
  for (int32_t i = at; i < count; i++)
    grown[i + 1] = _vertices[i];
  if (_vertices.HasWeights()) {
    const Buffer<uint8_t> &old = _vertices.Weights();
    Buffer<uint8_t> &weights = grown.Weights();
    weights.Init(count + 1);
    for (int32_t i = 0; i < at; i++)
      weights[i] = old[i];
    weights[at] = weight;
    for (int32_t i = at; i < count; i++)
      weights[i + 1] = old[i];
  }
  _vertices = std::move(grown);
}

namespace {

// The byte offset of every face of the level; the walk stops at the end of the face data.
void AllFaceOffsets(const FaceArray &faces, AutoArray<int32_t> &offsets) {
  offsets.Clear();
  offsets.Realloc(faces.FaceCount());
  const int32_t size = faces.ByteSize();
  int32_t offset = 0;
  while (offsets.Size() < faces.FaceCount() && offset + 2 <= size) {
    offsets.Add(offset);
    offset = faces.NextFace(offset);
  }
  assert(offsets.Size() == faces.FaceCount() && offset <= size);
}

} // namespace

void NamedSelection::GetFaceOffsets(const Shape &level, AutoArray<int32_t> &offsets) const {
  AutoArray<int32_t> all;
  AllFaceOffsets(level.Faces(), all);
  offsets.Resize(_faces.Size());
  for (int32_t i = 0; i < _faces.Size(); i++) {
    const int16_t face = _faces[i];
    assert(face >= 0 && face < all.Size());
    // A face outside the level reads as the end of the face data, where no face starts.
    offsets[i] = face >= 0 && face < all.Size() ? all[face] : level.Faces().ByteSize();
  }
}

void NamedSelection::ComputeSections(const Shape &level, const IndexSelection &faces) {
  AutoArray<int32_t> offsets;
  AllFaceOffsets(level.Faces(), offsets);
  AutoArray<uint8_t> selected;
  selected.Resize(offsets.Size());
  std::fill(selected.begin(), selected.end(), uint8_t(0));
  for (int16_t face : faces) {
    assert(face >= 0 && face < offsets.Size());
    if (face >= 0 && face < offsets.Size())
      selected[face] = 1;
  }
  AutoArray<int32_t> covered;
  for (int32_t s = 0; s < level.NSections(); s++) {
    const ShapeSection &section = level.GetSection(s);
    int32_t face =
        int32_t(std::lower_bound(offsets.begin(), offsets.end(), section.beg) - offsets.begin());
    bool all = true;
    for (; face < offsets.Size() && offsets[face] < section.end; face++)
      if (!selected[face]) {
        all = false;
        break;
      }
    if (all)
      covered.Add(s);
  }
  _sections.Copy(covered.Data(), covered.Size());
}

namespace {

// Indices, then weights; a weight list of another count than the indices is a damaged record.
void TransferSelection(SerializeBinStream &f, IndexSelection &selection) {
  f.TransferArray(static_cast<Buffer<int16_t> &>(selection));
  f.TransferArray(selection.Weights());
  if (f.IsLoading() && selection.Weights().Size() != 0 &&
      selection.Weights().Size() != selection.Size())
    f.SetError(LSUnsupportedFormat);
}

} // namespace

void NamedSelection::SerializeBin(SerializeBinStream &f) {
  f.Transfer(_name);
  TransferSelection(f, _faces);
  if (f.IsLoading() && f.GetVersion() <= 12) {
    Buffer<int32_t> dropped;
    f.TransferArray(dropped);
  }
  uint8_t flag = _sectionsFlag ? 1 : 0;
  f.TransferValue(flag);
  _sectionsFlag = flag != 0;
  f.TransferArray(_sections);
  TransferSelection(f, _vertices);
  if (f.IsLoading() && f.GetError() != LSOK)
    *this = NamedSelection();
}

void ShapePropertyList::SetProperty(const char *name, const char *value) {
  ShapeProperty pair;
  pair.name = LowerCaseShared(name);
  pair.value = LowerCaseShared(value);
  const int32_t found = FindProperty(pair.name.Data());
  if (found >= 0)
    _items[found] = pair;
  else
    _items.Add(pair);
}

void ShapePropertyList::AddProperty(const char *name, const char *value) {
  ShapeProperty &item = _items[_items.Append()];
  item.name = LowerCaseShared(name);
  item.value = LowerCaseShared(value);
}

int32_t ShapePropertyList::FindProperty(const char *name) const {
  const char *text = name ? name : "";
  for (int32_t i = 0; i < _items.Size(); i++)
    if (std::strcmp(_items[i].name.Data(), text) == 0)
      return i;
  return -1;
}

int32_t ShapePropertyList::FindProperty(const SharedString &name) const {
  for (int32_t i = 0; i < _items.Size(); i++)
    if (_items[i].name == name)
      return i;
  return -1;
}

namespace {
const SharedString &EmptyValue() {
  static const SharedString empty;
  return empty;
}
} // namespace

const SharedString &ShapePropertyList::GetPropertyValue(const char *name) const {
  const int32_t i = FindProperty(name);
  return i >= 0 ? _items[i].value : EmptyValue();
}

const SharedString &ShapePropertyList::GetPropertyValue(const SharedString &name) const {
  const int32_t i = FindProperty(name);
  return i >= 0 ? _items[i].value : EmptyValue();
}

int32_t FindNamedSelection(const AutoArray<NamedSelection> &selections, const char *name) {
  if (name == nullptr || *name == 0)
    return -1;
  for (int32_t i = 0; i < selections.Size(); i++)
    if (StrICmp(selections[i].Name().Data(), name) == 0)
      return i;
  return -1;
}
