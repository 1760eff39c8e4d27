// Texture coordinates of a level's vertices: 16-bit fixed point within the set's range, one
// 32-bit pair per vertex (u first). A stored s stands for min + (s + 32767) / 65534 * (max - min).
#pragma once

#include <cstdint>

#include "engine/shape/compact_array.h"

struct UVPair {
  int16_t u = 0;
  int16_t v = 0;
  bool operator==(const UVPair &) const = default;
};
static_assert(sizeof(UVPair) == 4);

// A (u, v) couple of floats: coordinates, ranges and inverse ranges.
struct UVPairF {
  float u = 0;
  float v = 0;
  bool operator==(const UVPairF &) const = default;
};

class UVSet {
public:
  // Stores the range, widening a span below 1e-6 to 1e-6, and returns its inverse.
  UVPairF SetRange(UVPairF minimum, UVPairF maximum);
  UVPairF GetMin() const { return {_minU, _minV}; }
  UVPairF GetMax() const { return {_maxU, _maxV}; }

  // The fixed-point pair of (u, v) under the set's minimum and the given inverse range; values
  // outside the range are limited to the range's ends.
  UVPair Encode(UVPairF inverse, float u, float v) const;
  void Set(int32_t i, UVPairF inverse, float u, float v) { _pairs.Set(i) = Encode(inverse, u, v); }
  int32_t Append(UVPairF inverse, float u, float v) { return _pairs.Add(Encode(inverse, u, v)); }

  // Decoded coordinates; an index beyond the stored items reads the run's value.
  UVPairF Get(int32_t i) const { return Decode(_pairs.Get(i)); }
  float GetU(int32_t i) const { return Get(i).u; }
  float GetV(int32_t i) const { return Get(i).v; }
  UVPairF Decode(UVPair pair) const;

  // New range; every stored pair (and a run's value) is re-encoded. Returns the new inverse.
  UVPairF Rescale(UVPairF minimum, UVPairF maximum);
  // A run of count pairs decoding to uv.
  void SetUniform(UVPairF uv, int32_t count);

  CompactArray<UVPair> &Pairs() { return _pairs; }
  const CompactArray<UVPair> &Pairs() const { return _pairs; }
  int32_t Size() const { return _pairs.Size(); }

  // Minimum u, minimum v, maximum u, maximum v, then the pairs (compressed when large).
  void SerializeBin(SerializeBinStream &f);
  bool operator==(const UVSet &o) const {
    return _maxU == o._maxU && _maxV == o._maxV && _minU == o._minU && _minV == o._minV &&
           _pairs == o._pairs;
  }

private:
  float _maxU = 0, _maxV = 0, _minU = 0, _minV = 0;
  CompactArray<UVPair> _pairs;
};
