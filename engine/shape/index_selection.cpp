#include "engine/shape/index_selection.h"

IndexSelection::IndexSelection(const int16_t *indices, int32_t count)
    : Buffer<int16_t>(indices, count) {}

IndexSelection::IndexSelection(const WeightedPoint *points, int32_t count) {
  if (count <= 0 || points == nullptr)
    return;
  bool keepWeights = false;
  for (int32_t i = 0; i < count; i++)
    if (points[i].weight < FullWeight) {
      keepWeights = true;
      break;
    }
  Init(count);
  for (int32_t i = 0; i < count; i++)
    (*this)[i] = points[i].point;
  if (keepWeights) {
    _weights.Init(count);
    for (int32_t i = 0; i < count; i++)
      _weights[i] = points[i].weight;
  }
}

IndexSelection::IndexSelection(const IndexSelection &other)
    : Buffer<int16_t>(other), _weights(other._weights) {}

IndexSelection &IndexSelection::operator=(const IndexSelection &other) {
  if (this == &other)
    return *this;
  Buffer<int16_t>::operator=(other);
  _weights = other._weights;
  return *this;
}

void IndexSelection::Clear() {
  Buffer<int16_t>::Clear();
  _weights.Clear();
}

int32_t IndexSelection::Find(int16_t index) const {
  for (int32_t i = 0; i < Size(); i++)
    if ((*this)[i] == index)
      return i;
  return -1;
}

bool IndexSelection::ContainsAll(const IndexSelection &other) const {
  int32_t j = 0;
  for (int32_t i = 0; i < other.Size(); i++) {
    const int16_t wanted = other[i];
    for (;;) {
      if (j >= Size() || (*this)[j] > wanted)
        return false;
      if ((*this)[j++] == wanted)
        break;
    }
  }
  return true;
}
