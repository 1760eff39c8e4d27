// Index lists of model levels: 16-bit point or face indices with an optional 8-bit weight per
// index, and the record a named selection is built from. Held by value by their level; main
// thread or the loader thread that builds the level.
#pragma once

#include <cstdint>

#include "core/containers/buffer.h"

// One selected point with its weight (4 bytes; the last byte is padding and never read).
struct WeightedPoint {
  int16_t point = 0;
  uint8_t weight = 255;
  uint8_t unused = 0;
};
static_assert(sizeof(WeightedPoint) == 4);

class IndexSelection : public Buffer<int16_t> {
public:
  // Weights of 254 or more count as full.
  static constexpr uint8_t FullWeight = 254;

  IndexSelection() = default;
  // A copy of count indices without weights (empty for count <= 0).
  IndexSelection(const int16_t *indices, int32_t count);
  // The indices of count weighted points; weights are kept only when one is below FullWeight.
  IndexSelection(const WeightedPoint *points, int32_t count);
  IndexSelection(const IndexSelection &other);
  IndexSelection &operator=(const IndexSelection &other);
  IndexSelection(IndexSelection &&other) noexcept = default;
  IndexSelection &operator=(IndexSelection &&other) noexcept = default;

  // Frees indices and weights.
  void Clear();
  // Whether the index occurs (linear search).
  bool Contains(int16_t index) const { return Find(index) >= 0; }
  // The position of the first occurrence, -1 when absent.
  int32_t Find(int16_t index) const;
  // Whether every index of other occurs here, each entry here matching at most one of other's;
  // both lists sorted ascending. An empty other gives true.
  bool ContainsAll(const IndexSelection &other) const;
  // Bytes of both arrays: 2 per index plus 1 per weight.
  int32_t GetMemoryUsedInt() const { return 2 * Size() + _weights.Size(); }
  double GetMemoryUsed() const override { return GetMemoryUsedInt(); }

  bool HasWeights() const { return _weights.Size() > 0; }
  // The weight of entry i: 255 when the selection has no weights.
  uint8_t Weight(int32_t i) const { return HasWeights() ? _weights[i] : uint8_t(255); }
  const Buffer<uint8_t> &Weights() const { return _weights; }
  Buffer<uint8_t> &Weights() { return _weights; }

private:
  Buffer<uint8_t> _weights;
};
