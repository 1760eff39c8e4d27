#include "engine/shape/animation_context.h"

#include <cmath>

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
