// The isolation of the world's static locations: for each location, the horizontal distance to
// the nearest location of the same draw style that ranks before it (`Location::separation`).
// The landscape runs it whenever its set of locations changes; the map reads the result.
// Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"

class Location;
class LocationIndex;

// The separation of the first location of a draw style: the square root of the largest float,
// rounded to float (2^64 (1 - 2^-24), about 1.8446743e19).
inline constexpr float FirstLocationSeparation = 18446742974197923840.0f;

// Negative when a ranks before b: the higher importance first, then the higher
// `Landscape::Random3` of the position rounded to whole metres. 0 when both are equal. A NaN
// importance ranks after every number.
int32_t CompareLocationsByImportance(const Location *a, const Location *b);

// One location of a draw style's list with the keys of its rank.
struct IsolationEntry {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
  Location *location;
  float importance;
  float random;
  // Importance, then random, both descending, as one ascending key.
  uint64_t rank;
  int32_t roundedX;
  int32_t roundedZ;
  float x;
  float z;
  // Place in the collection, the last key of the rank.
  int32_t order;
};

// The locations of the index by the draw style of their type (0 to 3), cell by cell in the
// order the index made its cells and in each cell in the order of addition; a location without
// a type or of another style is in no list. The lists are emptied first.
void CollectIsolationLists(const LocationIndex &index, AutoArray<IsolationEntry> (&lists)[4]);
// Sorts a list into rank order: `CompareLocationsByImportance`, then the rounded position (x,
// then z, ascending), then the collection order, so the order is the same on every run.
void SortIsolationList(AutoArray<IsolationEntry> &list);
// Writes the separation of every location of a sorted list: FirstLocationSeparation for the
// first, then the horizontal distance to the nearest location before it. The nearest one is
// found in a uniform grid of the locations already passed (made anew, finer, as they grow),
// searched ring by ring; the result
// equals the distance of the pairwise pass exactly (the same float formula; positions that are
// not finite are never nearest, and a location with no finite distance to an earlier one keeps
// FirstLocationSeparation).
void WriteSeparations(const AutoArray<IsolationEntry> &list);
// The whole pass over an index: collect, sort and write every list.
void UpdateLocationSeparations(const LocationIndex &index);

// The squared horizontal distance of the pass, the one formula both passes use.
inline float SquaredSeparation(float ax, float az, float bx, float bz) {
  const float dx = ax - bx;
  const float dz = az - bz;
  return dx * dx + dz * dz;
}
