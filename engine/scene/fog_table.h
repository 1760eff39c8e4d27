// The fog of the scene: the fog parameters for a view distance and the 256-entry table of fog
// amounts indexed by squared distance, so that drawing looks fog up per object without a square
// root or an exponential.
#pragma once

#include <cstdint>

// The fog of a view distance: the exponential coefficient, where the fog starts and where it is
// full (the view distance).
struct FogParameters {
  float coefficient = 0;
  float start = 0;
  float end = 0;
};

// The fog for the view distance `distance`.
FogParameters ComputeFogParameters(float distance);

// The fog amount at distance `d` for fog from `start` to `end` with coefficient `k`: 0 none,
// 1 full; full at and beyond the end.
float FogCurve(float d, float start, float end, float k);

class FogTable {
public:
  static constexpr int32_t Size = 256;

  // Fills the table with the fog curve's amounts (0 none, 255 full) at squared distances from 0
  // to end² in 256 steps; the last entry is always full.
  void Build(float start, float end, float coefficient);
  // The amount at the squared distance `distance2`; beyond end² the last entry.
  uint8_t Lookup(float distance2) const;

  uint8_t Entry(int32_t index) const { return _table[index]; }
  float Start2() const { return _start2; }
  float End2() const { return _end2; }
  float InvEnd2() const { return _invEnd2; }

private:
  uint8_t _table[Size] = {};
  float _start2 = 0;
  float _end2 = 1.0f;
  float _invEnd2 = 255.0f;
};
