#include "landscape/location_isolation.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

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

// A key that sorts ascending as the float sorts descending, NaN after every number and -0
// equal to +0.
uint32_t DescendingKey(float value) {
  if (std::isnan(value))
    return UINT32_MAX;
  if (value == 0)
    value = 0; // -0 ranks as +0
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  const uint32_t ascending = (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
  return ~ascending;
}

// Importance, then the position's random value, both descending, in one integer.
uint64_t RankKey(float importance, float random) {
  return uint64_t(DescendingKey(importance)) << 32 | DescendingKey(random);
}

int32_t CompareAscending(int32_t a, int32_t b) { return a < b ? -1 : a > b ? 1 : 0; }

// A uniform grid over the finite positions of one list, filled in list order. Each cell keeps
// its points as a chain through `_next`. The cells are sized for the points added so far: the
// grid starts small and is made anew with four times the cells whenever it is full, so that a
// search finds a point within a few rings from the first point to the last.
class SeparationGrid {
public:
  explicit SeparationGrid(const AutoArray<IsolationEntry> &list);

  // The smallest squared separation from the point to the points added so far; FLT_MAX when
  // none gives a value below it.
  float Nearest(float x, float z) const;
  // Adds the point of list entry `index` (finite positions only, in list order).
  void Add(int32_t index);

private:
  int32_t CellX(double x) const { return Clamp(int32_t(std::floor((x - _minX) * _invCell)), _nx); }
  int32_t CellZ(double z) const { return Clamp(int32_t(std::floor((z - _minZ) * _invCell)), _nz); }
  static int32_t Clamp(int32_t value, int32_t count) {
    return value < 0 ? 0 : value >= count ? count - 1 : value;
  }
  // Cells for about `capacity` points, the points added so far put in again.
  void Configure(int32_t capacity);
  void Insert(int32_t index);
  // Folds the points of cell (cx, cz) into best.
  void ScanCell(int32_t cx, int32_t cz, float x, float z, float &best) const;

  double _minX = 0, _minZ = 0;
  double _extentX = 0, _extentZ = 0;
  int32_t _finite = 0;
  double _cell = 1;
  double _invCell = 1;
  int32_t _nx = 1;
  int32_t _nz = 1;
  int32_t _capacity = 0;
  // The positions of the list's entries side by side (the entries themselves are larger).
  struct Point {
    float x, z;
  };
  AutoArray<Point> _points;
  // The entries added, in order.
  AutoArray<int32_t> _added;
  AutoArray<int32_t> _heads;
  AutoArray<int32_t> _next;
};

SeparationGrid::SeparationGrid(const AutoArray<IsolationEntry> &list) {
  double minX = 0, maxX = 0, minZ = 0, maxZ = 0;
  for (const IsolationEntry &entry : list) {
    if (!std::isfinite(entry.x) || !std::isfinite(entry.z))
      continue;
    if (_finite == 0) {
      minX = maxX = entry.x;
      minZ = maxZ = entry.z;
    } else {
      minX = std::fmin(minX, double(entry.x));
      maxX = std::fmax(maxX, double(entry.x));
      minZ = std::fmin(minZ, double(entry.z));
      maxZ = std::fmax(maxZ, double(entry.z));
    }
    ++_finite;
  }
  _minX = minX;
  _minZ = minZ;
  _extentX = maxX - minX;
  _extentZ = maxZ - minZ;
  _next.Resize(list.Size());
  _points.Resize(list.Size());
  for (int32_t i = 0; i < list.Size(); ++i)
    _points[i] = Point{list[i].x, list[i].z};
  _added.Reserve(_finite, _finite);
  Configure(std::min(_finite, 16));
}

void SeparationGrid::Configure(int32_t capacity) {
  _capacity = capacity;
  const double count = capacity > 0 ? double(capacity) : 1.0;
  // About one point per cell; points along a line still get one cell each along it.
  double cell = std::sqrt(_extentX * _extentZ / count);
  cell = std::fmax(cell, std::fmax(_extentX, _extentZ) / count);
  if (!(cell > 0) || !std::isfinite(cell))
    cell = 1;
  // At most 4096 cells, and four per point, on each axis.
  const double limit = std::fmin(4096.0, 4 * count);
  _nx = int32_t(std::fmin(std::floor(_extentX / cell) + 1, limit));
  _nz = int32_t(std::fmin(std::floor(_extentZ / cell) + 1, limit));
  // Cells grow again where the cap cut their number.
  cell = std::fmax(cell, std::fmax(_extentX / _nx, _extentZ / _nz));
  _cell = cell;
  _invCell = 1.0 / cell;
  _heads.Resize(_nx * _nz);
  for (int32_t &head : _heads)
    head = -1;
  for (int32_t index : _added)
    Insert(index);
}

void SeparationGrid::Insert(int32_t index) {
  const Point &point = _points[index];
  const int32_t cell = CellZ(point.z) * _nx + CellX(point.x);
  _next[index] = _heads[cell];
  _heads[cell] = index;
}

void SeparationGrid::Add(int32_t index) {
  _added.Add(index);
  if (_added.Size() > _capacity && _capacity < _finite)
    Configure(std::min(_finite, std::max(4 * _capacity, 16)));
  else
    Insert(index);
}

void SeparationGrid::ScanCell(int32_t cx, int32_t cz, float x, float z, float &best) const {
  for (int32_t i = _heads[cz * _nx + cx]; i >= 0; i = _next[i]) {
    const float d2 = SquaredSeparation(x, z, _points[i].x, _points[i].z);
    if (d2 < best)
      best = d2;
  }
}

float SeparationGrid::Nearest(float x, float z) const {
  float best = FLT_MAX;
  const int32_t cx = CellX(x);
  const int32_t cz = CellZ(z);
  const double fx = double(x) - _minX;
  const double fz = double(z) - _minZ;
  for (int32_t ring = 0;; ++ring) {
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
    // The points not scanned lie beyond the edges of the square of cells scanned so far, at
    // least as far as the nearest such edge with cells beyond it.
    double reach = INFINITY;
    if (x0 > 0)
      reach = std::fmin(reach, fx - x0 * _cell);
    if (x1 < _nx - 1)
      reach = std::fmin(reach, (x1 + 1) * _cell - fx);
    if (z0 > 0)
      reach = std::fmin(reach, fz - z0 * _cell);
    if (z1 < _nz - 1)
      reach = std::fmin(reach, (z1 + 1) * _cell - fz);
    if (reach == INFINITY)
      break;
    // Margins for the rounding of the cell of a point (far below a billionth of a cell) and of
    // the float distances (far below one part in a hundred thousand).
    reach -= 1e-9 * _cell;
    if (reach > 0 && double(best) < reach * reach * (1 - 1e-5))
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
  // The leaves in the order of their making (slot 0 is the empty placeholder): a plain pass
  // over the cells, which visits the locations in the order they were added cell by cell.
  int32_t order = 0;
  for (int32_t leaf = 0; leaf < index.LeafCount(); ++leaf) {
    const LocationsItem *item = index.Leaf(leaf);
    if (item == nullptr)
      continue;
    for (const Ref<Location> &held : item->locations) {
      Location *location = held.GetRef();
      const int32_t style = location->type.NotNull() ? location->type->drawStyle : -1;
      const int32_t position = order++;
      if (style < 0 || style > 3)
        continue;
      IsolationEntry entry;
      entry.location = location;
      entry.importance = location->importance;
      entry.x = location->position.x;
      entry.z = location->position.z;
      entry.roundedX = RoundedMetres(entry.x);
      entry.roundedZ = RoundedMetres(entry.z);
      entry.random = PositionRandom(entry.roundedX, entry.roundedZ);
      entry.rank = RankKey(entry.importance, entry.random);
      entry.order = position;
      lists[style].Add(entry);
    }
  }
}

void SortIsolationList(AutoArray<IsolationEntry> &list) {
  list.QSort([](const IsolationEntry *a, const IsolationEntry *b) -> int32_t {
    if (a->rank != b->rank)
      return a->rank < b->rank ? -1 : 1;
    if (int32_t c = CompareAscending(a->roundedX, b->roundedX))
      return c;
    if (int32_t c = CompareAscending(a->roundedZ, b->roundedZ))
      return c;
    return CompareAscending(a->order, b->order);
  });
}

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
