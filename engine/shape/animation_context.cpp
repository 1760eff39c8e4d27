#include "engine/shape/animation_context.h"

#include <algorithm>
#include <cmath>

#include "engine/shape/named_selection.h"
#include "engine/shape/shape.h"
#include "engine/shape/vertex_table.h"

AnimationContext::~AnimationContext() = default;

void AnimationContext::InitVertices(const VertexTable &table) {
  if (_verticesInitialised)
    return;
  _verticesInitialised = true;
  const VertexTableData *data = table.GetData();
  if (data == nullptr)
    return;
  _positions = data->positions;
  const int32_t n = data->normals.Size();
  _normals.Realloc(n);
  _normals.Resize(n);
  for (int32_t i = 0; i < n; i++)
    _normals[i] = data->normals.Get(i);
  _positionsPresent = true;
}

void AnimationContext::CopyBounds(const VertexTable &table) {
  _min = table.Min();
  _max = table.Max();
  _boundingCenter = table.BoundingCenter();
  _boundingRadius = table.BoundingRadius();
  _boundsFromTable = true;
  _boundsValid = true;
}

void AnimationContext::SetBounds(const Vector3 &minimum, const Vector3 &maximum,
                                 const Vector3 &centre, float radius) {
  _min = minimum;
  _max = maximum;
  _boundingCenter = centre;
  _boundingRadius = radius;
  _boundsValid = true;
}

void AnimationContext::GetPositionBox(const VertexTable &table, Vector3 &minimum,
                                      Vector3 &maximum) const {
  if (!_positionsPresent) {
    table.GetPositionBox(minimum, maximum);
    return;
  }
  if (_positions.Size() == 0) {
    minimum = maximum = Vector3(0, 0, 0);
    return;
  }
  minimum = maximum = _positions[0];
  for (int32_t i = 1; i < _positions.Size(); i++) {
    minimum.SetMin(_positions[i]);
    maximum.SetMax(_positions[i]);
  }
}

void AnimationContext::CalculateBoundingSphere(const VertexTable &table) {
  _boundingCenter = (_min + _max) * 0.5f;
  const VertexTableData *data = table.GetData();
  const AutoArray<Vector3> *positions = _positionsPresent ? &_positions
                                        : data            ? &data->positions
                                                          : nullptr;
  float largest = 0;
  if (positions)
    for (const Vector3 &p : *positions) {
      const float d = (p - _boundingCenter).SquareSize();
      if (d > largest)
        largest = d;
    }
  _boundingRadius = std::sqrt(largest);
}

void SelectionBounds::Calculate(const NamedSelection &selection,
                                const AutoArray<Vector3> &positions) {
  minPoint = maxPoint = center = Vector3(0, 0, 0);
  radius = 0;
  int32_t count = 0;
  Vector3 sum(0, 0, 0);
  for (int32_t i = 0; i < selection.Size(); i++) {
    const int32_t v = selection[i];
    if (v < 0 || v >= positions.Size())
      continue;
    const Vector3 &p = positions[v];
    if (count == 0) {
      minPoint = maxPoint = p;
    } else {
      minPoint.SetMin(p);
      maxPoint.SetMax(p);
    }
    sum += p;
    count++;
  }
  if (count == 0)
    return;
  center = sum * (1.0f / float(count));
  float largest = 0;
  for (int32_t i = 0; i < selection.Size(); i++) {
    const int32_t v = selection[i];
    if (v >= 0 && v < positions.Size())
      largest = std::max(largest, (positions[v] - center).SquareSize());
  }
  radius = std::sqrt(largest);
}

const AutoArray<Vector3> *AnimationContext::CurrentPositions(const Shape &level) const {
  if (_positionsPresent)
    return &_positions;
  return level.GetData() ? &level.GetData()->positions : nullptr;
}

void AnimationContext::Bind(const Shape &level, const FaceArray *source, bool copyPositions) {
  if (bound)
    return;
  bound = true;
  sectionSource = source;
  if (copyPositions)
    InitVertices(level);
}

void AnimationContext::CopySections(const Shape &level) {
  if (sectionsCopied || !_positionsPresent)
    return;
  sectionsCopied = true;
  _sections.Resize(0);
  if (sectionSource != nullptr) {
    for (int32_t i = 0; i < sectionSource->SectionCount(); i++) {
      AnimationContextSection entry;
      entry.section = sectionSource->Section(i);
      entry.present = true;
      _sections.Add(entry);
    }
    ownSections = sectionSource->Data() != nullptr && sectionSource->Data()->flag != 0;
    return;
  }
  for (int32_t i = 0; i < level.NSections(); i++) {
    AnimationContextSection entry;
    entry.section = level.GetSection(i);
    entry.present = true;
    _sections.Add(entry);
  }
}

void AnimationContext::Prepare(const Shape &level, const FaceArray *source, bool copyPositions) {
  Bind(level, source, copyPositions);
  CopySections(level);
}

void AnimationContext::EnsurePlanes(const Shape &level) {
  if (planesPresent || !_positionsPresent)
    return;
  planesPresent = true;
  if (level.Planes().Size() == 0) {
    _planes.Resize(0);
    _planes.Resize(level.NFaces());
    planesValid = false;
    return;
  }
  _planes = level.Planes();
  planesValid = level.ArePlanesValid();
}

void AnimationContext::Invalidate(const Shape &level) {
  EnsurePlanes(level);
  planesValid = false;
  _boundsValid = false;
  _componentsValid = false;
}

void AnimationContext::RecalculatePlanes(const Shape &level) {
  EnsurePlanes(level);
  const AutoArray<Vector3> *positions = CurrentPositions(level);
  if (positions == nullptr)
    return;
  const FaceArray &faces = level.Faces();
  int32_t face = 0;
  for (int32_t offset = 0; offset < faces.ByteSize() && face < _planes.Size();
       offset = faces.NextFace(offset), face++) {
    const Poly poly = level.FaceAt(offset);
    bool inside = poly.N() >= 3;
    for (int32_t i = 0; i < poly.N() && inside; i++)
      inside = poly.Vertex(i) < positions->Size();
    _planes[face] = inside ? poly.GetPlane(positions->Data()) : Plane();
  }
  planesValid = true;
}

void AnimationContext::UpdatePlanesAndSelections(const Shape &level,
                                                 const AutoArray<int32_t> &selections) {
  RecalculatePlanes(level);
  if (_boundsValid)
    return;
  CalculateSelectionBounds(level, selections);
  UpdateSelectionBounds(level);
}

void AnimationContext::UpdatePlanesAndBounds(const Shape &level) {
  RecalculatePlanes(level);
  if (_boundsValid)
    return;
  const AutoArray<Vector3> *positions = CurrentPositions(level);
  if (positions == nullptr || positions->Size() == 0) {
    SetBounds(Vector3(0, 0, 0), Vector3(0, 0, 0), Vector3(0, 0, 0), 0);
    _boundsFromTable = false;
    return;
  }
  GetPositionBox(level, _min, _max);
  CalculateBoundingSphere(level);
  _boundsFromTable = false;
  _boundsValid = true;
}

void AnimationContext::CalculateSelectionBounds(const Shape &level,
                                                const AutoArray<int32_t> &selections) {
  if (_selections.Size() < level.NNamedSel())
    _selections.Resize(level.NNamedSel());
  for (int32_t i : selections)
    if (i >= 0 && i < _selections.Size())
      _selections[i].used = true;
  const AutoArray<Vector3> *positions = CurrentPositions(level);
  const AutoArray<Vector3> none;
  for (int32_t i = 0; i < _selections.Size() && i < level.NNamedSel(); i++)
    if (_selections[i].used)
      _selections[i].Calculate(level.NamedSel(i), positions ? *positions : none);
}

void AnimationContext::UpdateSelectionBounds(const Shape &level) {
  const AutoArray<Vector3> *positions = CurrentPositions(level);
  bool any = false;
  Vector3 minimum(0, 0, 0), maximum(0, 0, 0);
  auto each = [&](auto &&visit) {
    if (positions == nullptr)
      return;
    for (int32_t s = 0; s < _selections.Size() && s < level.NNamedSel(); s++) {
      if (!_selections[s].used)
        continue;
      const NamedSelection &selection = level.NamedSel(s);
      for (int32_t i = 0; i < selection.Size(); i++)
        if (selection[i] >= 0 && selection[i] < positions->Size())
          visit((*positions)[selection[i]]);
    }
  };
  each([&](const Vector3 &p) {
    if (!any) {
      minimum = maximum = p;
      any = true;
    } else {
      minimum.SetMin(p);
      maximum.SetMax(p);
    }
  });
  const Vector3 centre = (minimum + maximum) * 0.5f;
  float largest = 0;
  each([&](const Vector3 &p) { largest = std::max(largest, (p - centre).SquareSize()); });
  SetBounds(minimum, maximum, any ? centre : Vector3(0, 0, 0), std::sqrt(largest));
  _boundsFromTable = false;
}

SelectionBounds AnimationContext::LevelSelectionBounds(const Shape &level, int32_t i) const {
  if (i >= 0 && i < _selections.Size() && _selections[i].used)
    return _selections[i];
  SelectionBounds bounds;
  if (i >= 0 && i < level.NNamedSel() && level.GetData() != nullptr)
    bounds.Calculate(level.NamedSel(i), level.GetData()->positions);
  return bounds;
}

Vector3 AnimationContext::SelectionMin(const Shape &level, int32_t i) const {
  return LevelSelectionBounds(level, i).minPoint;
}

Vector3 AnimationContext::SelectionMax(const Shape &level, int32_t i) const {
  return LevelSelectionBounds(level, i).maxPoint;
}

Vector3 AnimationContext::SelectionCenter(const Shape &level, int32_t i) const {
  return LevelSelectionBounds(level, i).center;
}

float AnimationContext::SelectionRadius(const Shape &level, int32_t i) const {
  return LevelSelectionBounds(level, i).radius;
}
