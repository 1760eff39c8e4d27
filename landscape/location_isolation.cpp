#include "landscape/location_isolation.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "mission/locations/location.h"
#include "mission/locations/location_index.h"
#include "mission/locations/location_type.h"
#include "script/base/random_generator.h"

namespace {

// Whole metres, nearest with ties to even; a coordinate that is not finite counts as 0 and one
// beyond a billion metres is clamped there, so the conversion is always defined.
int32_t RoundedMetres(float value) {
  if (!std::isfinite(value))
    return 0;
  constexpr float Limit = 1.0e9f;
  if (value > Limit)
    value = Limit;
  else if (value < -Limit)
    value = -Limit;
  return int32_t(std::rint(value));
}

float PositionRandom(int32_t x, int32_t z) {
  return RandomGenerator::RandomValueSeed(RandomGenerator::Mix(x, z, 0));
}

// Negative when a comes first in descending order; a NaN comes after every number.
int32_t CompareDescending(float a, float b) {
  const bool aNan = std::isnan(a);
  const bool bNan = std::isnan(b);
  if (aNan || bNan)
    return int32_t(aNan) - int32_t(bNan);
  return a > b ? -1 : a < b ? 1 : 0;
}

int32_t CompareAscending(int32_t a, int32_t b) { return a < b ? -1 : a > b ? 1 : 0; }

int32_t CompareEntries(const IsolationEntry *a, const IsolationEntry *b) {
  if (int32_t c = CompareDescending(a->importance, b->importance))
    return c;
  if (int32_t c = CompareDescending(a->random, b->random))
    return c;
  if (int32_t c = CompareAscending(a->roundedX, b->roundedX))
    return c;
  if (int32_t c = CompareAscending(a->roundedZ, b->roundedZ))
    return c;
  return CompareAscending(a->order, b->order);
}

// A uniform grid over the finite positions of one list, filled in list order. Each cell keeps
// its points as a chain through `_next`; the cells are sized so that a cell holds about one
// point of the whole list.
class SeparationGrid {
public:
  explicit SeparationGrid(const AutoArray<IsolationEntry> &list);

  // The smallest squared separation from the point to the points added so far; FLT_MAX when
  // none gives a value below it.
  float Nearest(float x, float z) const;
  // Adds the point of list entry `index` (finite positions only).
  void Add(int32_t index);

private:
  int32_t CellX(double x) const { return Clamp(int32_t(std::floor((x - _minX) * _invCell)), _nx); }
  int32_t CellZ(double z) const { return Clamp(int32_t(std::floor((z - _minZ) * _invCell)), _nz); }
  static int32_t Clamp(int32_t value, int32_t count) {
    return value < 0 ? 0 : value >= count ? count - 1 : value;
  }
  // Folds the points of cell (cx, cz) into best.
  void ScanCell(int32_t cx, int32_t cz, float x, float z, float &best) const;

  const AutoArray<IsolationEntry> &_list;
  double _minX = 0;
  double _minZ = 0;
  double _cell = 1;
  double _invCell = 1;
  int32_t _nx = 1;
  int32_t _nz = 1;
  AutoArray<int32_t> _heads;
  AutoArray<int32_t> _next;
};

SeparationGrid::SeparationGrid(const AutoArray<IsolationEntry> &list) : _list(list) {
  double minX = 0, maxX = 0, minZ = 0, maxZ = 0;
  int32_t finite = 0;
  for (const IsolationEntry &entry : list) {
    if (!std::isfinite(entry.x) || !std::isfinite(entry.z))
      continue;
    if (finite == 0) {
      minX = maxX = entry.x;
      minZ = maxZ = entry.z;
    } else {
      minX = std::fmin(minX, double(entry.x));
      maxX = std::fmax(maxX, double(entry.x));
      minZ = std::fmin(minZ, double(entry.z));
      maxZ = std::fmax(maxZ, double(entry.z));
    }
    ++finite;
  }
  _minX = minX;
  _minZ = minZ;
  const double extentX = maxX - minX;
  const double extentZ = maxZ - minZ;
  const double count = finite > 0 ? double(finite) : 1.0;
  // About one point per cell; a list along a line still gets one cell per point along it.
  double cell = std::sqrt(extentX * extentZ / count);
  cell = std::fmax(cell, std::fmax(extentX, extentZ) / count);
  if (!(cell > 0) || !std::isfinite(cell))
    cell = 1;
  // At most about four cells per point on each axis.
  constexpr double MaxCellsPerAxis = 4096;
  const double limit = std::fmin(MaxCellsPerAxis, 4 * count);
  _nx = int32_t(std::fmin(std::floor(extentX / cell) + 1, limit));
  _nz = int32_t(std::fmin(std::floor(extentZ / cell) + 1, limit));
  // Cells grow again where the cap cut their number.
  cell = std::fmax(cell, std::fmax(extentX / _nx, extentZ / _nz));
  _cell = cell;
  _invCell = 1.0 / cell;
  _heads.Resize(_nx * _nz);
  for (int32_t &head : _heads)
    head = -1;
  _next.Resize(list.Size());
}

void SeparationGrid::Add(int32_t index) {
  const IsolationEntry &entry = _list[index];
  const int32_t cell = CellZ(entry.z) * _nx + CellX(entry.x);
  _next[index] = _heads[cell];
  _heads[cell] = index;
}

void SeparationGrid::ScanCell(int32_t cx, int32_t cz, float x, float z, float &best) const {
  for (int32_t i = _heads[cz * _nx + cx]; i >= 0; i = _next[i]) {
    const float d2 = SquaredSeparation(x, z, _list[i].x, _list[i].z);
    if (d2 < best)
      best = d2;
  }
}

float SeparationGrid::Nearest(float x, float z) const {
  float best = FLT_MAX;
  const int32_t cx = CellX(x);
  const int32_t cz = CellZ(z);
  const int32_t maxRing = std::max(std::max(cx, _nx - 1 - cx), std::max(cz, _nz - 1 - cz));
  for (int32_t ring = 0; ring <= maxRing; ++ring) {
    // Every point of this ring and beyond lies at least ring - 1 whole cells away; the margin
    // covers the float rounding of the distances (far below one part in a hundred thousand).
    const double reach = (ring - 1) * _cell;
    if (ring > 1 && double(best) < reach * reach * (1 - 1e-5))
      break;
    const int32_t x0 = cx - ring, x1 = cx + ring, z0 = cz - ring, z1 = cz + ring;
    for (int32_t gx = std::max(x0, 0); gx <= std::min(x1, _nx - 1); ++gx) {
      if (z0 >= 0)
        ScanCell(gx, z0, x, z, best);
      if (ring > 0 && z1 < _nz)
        ScanCell(gx, z1, x, z, best);
    }
    for (int32_t gz = std::max(z0 + 1, 0); gz <= std::min(z1 - 1, _nz - 1); ++gz) {
      if (x0 >= 0)
        ScanCell(x0, gz, x, z, best);
      if (ring > 0 && x1 < _nx)
        ScanCell(x1, gz, x, z, best);
    }
    if (best == 0)
      break;
  }
  return best;
}

} // namespace

int32_t CompareLocationsByImportance(const Location *a, const Location *b) {
  if (int32_t c = CompareDescending(a->importance, b->importance))
    return c;
  const float randomA = PositionRandom(RoundedMetres(a->position.x), RoundedMetres(a->position.z));
  const float randomB = PositionRandom(RoundedMetres(b->position.x), RoundedMetres(b->position.z));
  return CompareDescending(randomA, randomB);
}

void CollectIsolationLists(const LocationIndex &index, AutoArray<IsolationEntry> (&lists)[4]) {
  for (AutoArray<IsolationEntry> &list : lists)
    list.Resize(0);
  int32_t order = 0;
  index.ForEach([](int32_t, int32_t, int32_t) { return true; },
                [&](Location *location) {
                  const int32_t style = location->type.NotNull() ? location->type->drawStyle : -1;
                  const int32_t position = order++;
                  if (style < 0 || style > 3)
                    return;
                  IsolationEntry entry;
                  entry.location = location;
                  entry.importance = location->importance;
                  entry.x = location->position.x;
                  entry.z = location->position.z;
                  entry.roundedX = RoundedMetres(entry.x);
                  entry.roundedZ = RoundedMetres(entry.z);
                  entry.random = PositionRandom(entry.roundedX, entry.roundedZ);
                  entry.order = position;
                  lists[style].Add(entry);
                });
}

void SortIsolationList(AutoArray<IsolationEntry> &list) { list.QSort(CompareEntries); }

void WriteSeparations(const AutoArray<IsolationEntry> &list) {
  if (list.Size() == 0)
    return;
  SeparationGrid grid(list);
  for (int32_t i = 0; i < list.Size(); ++i) {
    const IsolationEntry &entry = list[i];
    const bool finite = std::isfinite(entry.x) && std::isfinite(entry.z);
    const float best = finite && i > 0 ? grid.Nearest(entry.x, entry.z) : FLT_MAX;
    entry.location->separation = std::sqrt(best);
    if (finite)
      grid.Add(i);
  }
}

void UpdateLocationSeparations(const LocationIndex &index) {
  AutoArray<IsolationEntry> lists[4];
  CollectIsolationLists(index, lists);
  for (AutoArray<IsolationEntry> &list : lists) {
    SortIsolationList(list);
    WriteSeparations(list);
  }
}
