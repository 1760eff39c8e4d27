#include "engine/shape/named_selection.h"

#include <cstring>

#include "core/containers/ref_string.h"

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
