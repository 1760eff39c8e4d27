#include "mission/locations/location_index.h"

#include <algorithm>
#include <cmath>

#include "core/log/frame_functions.h"
#include "core/math/vector3.h"
#include "mission/locations/location.h"
#include "mission/locations/location_type.h"

namespace {

// The cell coordinate of v (halves round up); false outside [0, CellLimit) and for NaN.
bool CellOf(float v, int32_t &cell) {
  const float rounded = std::floor(v + 0.5f);
  if (!(rounded >= 0.0f) || rounded >= float(LocationIndex::CellLimit))
    return false;
  cell = int32_t(rounded);
  return true;
}

// The child slot (0 to 3) of a node with corner (x0, z0) whose children have side h.
int32_t ChildOf(int32_t x, int32_t z, int32_t x0, int32_t z0, int32_t h) {
  return 2 * int32_t(x >= x0 + h) + int32_t(z >= z0 + h);
}

int32_t ChildX(int32_t child, int32_t x0, int32_t h) { return (child & 2) != 0 ? x0 + h : x0; }
int32_t ChildZ(int32_t child, int32_t z0, int32_t h) { return (child & 1) != 0 ? z0 + h : z0; }

// The bits of v at the even positions of a 64-bit word.
uint64_t SpreadBits(uint32_t v) {
  uint64_t bits = v;
  bits = (bits | bits << 16) & 0x0000FFFF0000FFFFull;
  bits = (bits | bits << 8) & 0x00FF00FF00FF00FFull;
  bits = (bits | bits << 4) & 0x0F0F0F0F0F0F0F0Full;
  bits = (bits | bits << 2) & 0x3333333333333333ull;
  bits = (bits | bits << 1) & 0x5555555555555555ull;
  return bits;
}

// Where a depth-first walk in slot order meets the cell: at every level the slot is
// 2 * (x bit) + (z bit), so the walk visits cells in the order of their interleaved bits, x
// before z.
uint64_t WalkKey(int32_t x, int32_t z) {
  return SpreadBits(uint32_t(x)) << 1 | SpreadBits(uint32_t(z));
}

float SquareDistance(const Location &location, float px, float pz) {
  const float dx = location.position.x - px;
  const float dz = location.position.z - pz;
  return dx * dx + dz * dz;
}

// A child is skipped only when its square lies this much beyond the distance squared, more than
// the rounding of any squared distance in float.
constexpr float SkipMargin = 1.0000025f;

} // namespace

struct LocationIndex::Query {
  enum Kind { Nearest, Speech, Range };
  Kind kind;
  float px;
  float pz;
  float limit2;
  // The limit, then for the nearest searches the best squared distance so far.
  float best;
  // Nearest: the type asked for, or null for any.
  const LocationType *type = nullptr;
  // Range: the types asked for (null entries stand for none).
  const LocationType *const *types = nullptr;
  int32_t typeCount = 0;
  // The nearest searches: the best location so far and where the walk in slot order meets it
  // (its cell's walk key and its index in the cell).
  Location *result = nullptr;
  uint64_t resultKey = 0;
  int32_t resultIndex = 0;
  // Range: the locations found.
  AutoArray<Ref<Location>> *found = nullptr;
};

LocationsItem::LocationsItem(int32_t cellX, int32_t cellZ) : x(cellX), z(cellZ) {}

LocationsItem::~LocationsItem() = default;

LocationIndex::LocationIndex() { Clear(); }

LocationIndex::~LocationIndex() = default;

void LocationIndex::Clear() {
  _leaves.Clear();
  _leaves.Add(Ref<LocationsItem>());
  _leafCells.Clear();
  _leafCells.Add(LeafCell{-1, -1});
  _slots.Clear();
  _slots.Add(-1);
  _freeNodes.Clear();
  _sizeExponent = 0;
}

int32_t LocationIndex::NewNode() {
  int32_t node;
  if (_freeNodes.Size() > 0) {
    node = _freeNodes[_freeNodes.Size() - 1];
    _freeNodes.Delete(_freeNodes.Size() - 1);
  } else {
    node = _slots.Size();
    _slots.Resize(node + 4);
  }
  for (int32_t k = 0; k < 4; ++k)
    _slots[node + k] = -1;
  return node;
}

int32_t LocationIndex::FindLeafSlot(int32_t x, int32_t z) const {
  if (((x | z) >> _sizeExponent) != 0)
    return -1;
  int32_t slot = 0;
  int32_t x0 = 0;
  int32_t z0 = 0;
  int32_t side = int32_t(1) << _sizeExponent;
  for (;;) {
    const int32_t value = _slots[slot];
    if (value == -1)
      return -1;
    if (value < -1) {
      const LocationsItem &leaf = *_leaves[~value];
      return leaf.x == x && leaf.z == z ? slot : -1;
    }
    if (side < 2)
      return -1;
    side /= 2;
    const int32_t child = ChildOf(x, z, x0, z0, side);
    x0 = ChildX(child, x0, side);
    z0 = ChildZ(child, z0, side);
    slot = value + child;
  }
}

bool LocationIndex::Add(Location *location) {
  if (location == nullptr)
    return false;
  int32_t x = 0;
  int32_t z = 0;
  if (!CellOf(location->position.x, x) || !CellOf(location->position.z, z)) {
    ReportLog("Location %s at %.1f,%.1f lies outside the location index", location->text.Data(),
              double(location->position.x), double(location->position.z));
    return false;
  }
  const int32_t existing = FindLeafSlot(x, z);
  if (existing >= 0) {
    AutoArray<Ref<Location>> &list = _leaves[~_slots[existing]]->locations;
    for (int32_t i = 0; i < list.Size(); ++i) {
      if (list[i].GetRef() == location) {
        location->id = i;
        return true;
      }
    }
    location->id = list.Add(Ref<Location>(location));
    list.Realloc(list.Size());
    return true;
  }

  Ref<LocationsItem> leaf(new LocationsItem(x, z));
  leaf->locations.Realloc(1);
  leaf->locations.Add(Ref<Location>(location));
  location->id = 0;

  // The old tree becomes the lower-left quarter of a square twice as large until the cell fits.
  while (((x | z) >> _sizeExponent) != 0) {
    const int32_t node = NewNode();
    _slots[node] = _slots[0];
    _slots[0] = node;
    ++_sizeExponent;
  }
  int32_t slot = 0;
  int32_t x0 = 0;
  int32_t z0 = 0;
  int32_t side = int32_t(1) << _sizeExponent;
  while (_slots[slot] >= 0) {
    side /= 2;
    const int32_t child = ChildOf(x, z, x0, z0, side);
    x0 = ChildX(child, x0, side);
    z0 = ChildZ(child, z0, side);
    slot = _slots[slot] + child;
  }
  const int32_t index = _leaves.Add(leaf);
  _leafCells.Add(LeafCell{x, z});
  const int32_t old = _slots[slot];
  if (old == -1) {
    _slots[slot] = ~index;
    return true;
  }
  // Another cell's leaf holds the square: split until the two cells part.
  const int32_t oldX = _leaves[~old]->x;
  const int32_t oldZ = _leaves[~old]->z;
  while (side >= 2) {
    const int32_t node = NewNode();
    _slots[slot] = node;
    side /= 2;
    const int32_t newChild = ChildOf(x, z, x0, z0, side);
    const int32_t oldChild = ChildOf(oldX, oldZ, x0, z0, side);
    if (newChild != oldChild) {
      _slots[node + oldChild] = old;
      _slots[node + newChild] = ~index;
      return true;
    }
    x0 = ChildX(newChild, x0, side);
    z0 = ChildZ(newChild, z0, side);
    slot = node + newChild;
  }
  _slots[slot] = -1;
  DebugLog("Not reached");
  return false;
}

bool LocationIndex::Remove(Location *location) {
  if (location == nullptr)
    return false;
  int32_t x = 0;
  int32_t z = 0;
  if (!CellOf(location->position.x, x) || !CellOf(location->position.z, z))
    return false;
  const int32_t slot = FindLeafSlot(x, z);
  if (slot < 0)
    return false;
  AutoArray<Ref<Location>> &list = _leaves[~_slots[slot]]->locations;
  for (int32_t i = 0; i < list.Size(); ++i) {
    if (list[i].GetRef() == location) {
      list.Delete(i);
      break;
    }
  }
  for (int32_t i = 0; i < list.Size(); ++i)
    list[i]->id = i;
  return true;
}

Location *LocationIndex::Find(float x, float z, int32_t id) const {
  int32_t cellX = 0;
  int32_t cellZ = 0;
  if (!CellOf(x, cellX) || !CellOf(z, cellZ))
    return nullptr;
  const int32_t slot = FindLeafSlot(cellX, cellZ);
  if (slot < 0)
    return nullptr;
  const AutoArray<Ref<Location>> &list = _leaves[~_slots[slot]]->locations;
  if (id < 0 || id >= list.Size())
    return nullptr;
  return list[id].GetRef();
}

void LocationIndex::WalkLeaf(Query &query, const LocationsItem &leaf) const {
  const AutoArray<Ref<Location>> &list = leaf.locations;
  if (query.kind == Query::Range) {
    if (list.Size() == 0)
      return;
    Location *first = list[0].GetRef();
    bool listed = false;
    for (int32_t i = 0; i < query.typeCount && !listed; ++i)
      listed = query.types[i] != nullptr && query.types[i] == first->type.GetRef();
    if (listed && SquareDistance(*first, query.px, query.pz) < query.limit2)
      query.found->Add(Ref<Location>(first));
    return;
  }
  // The cell's own square first: its locations lie within half a metre of its centre.
  const float dx = std::max(std::fabs(query.px - float(leaf.x)) - 1.0f, 0.0f);
  const float dz = std::max(std::fabs(query.pz - float(leaf.z)) - 1.0f, 0.0f);
  if (dx * dx + dz * dz > query.best * SkipMargin)
    return;
  uint64_t leafKey = 0;
  bool keyKnown = false;
  for (int32_t i = 0; i < list.Size(); ++i) {
    Location *location = list[i].GetRef();
    if (query.kind == Query::Speech) {
      if (location->speech.Size() == 0)
        continue;
    } else if (query.type != nullptr && location->type.GetRef() != query.type) {
      continue;
    }
    const float distance2 = SquareDistance(*location, query.px, query.pz);
    if (!(distance2 <= query.best) || (distance2 == query.best && query.result == nullptr))
      continue;
    if (!keyKnown) {
      leafKey = WalkKey(leaf.x, leaf.z);
      keyKnown = true;
    }
    // Of equal distances the one the walk in slot order meets first.
    if (distance2 == query.best &&
        (leafKey > query.resultKey || (leafKey == query.resultKey && i > query.resultIndex)))
      continue;
    query.best = distance2;
    query.result = location;
    query.resultKey = leafKey;
    query.resultIndex = i;
  }
}

void LocationIndex::WalkNode(Query &query, int32_t node, int32_t x0, int32_t z0,
                             int32_t side) const {
  const int32_t h = side / 2;
  // The nearest searches enter the point's own quarter first, so that the radius narrows
  // early; the range search keeps slot order, which is the order of its result.
  int32_t first = 0;
  if (query.kind != Query::Range)
    first =
        2 * int32_t(query.px >= float(x0 + h) - 0.5f) + int32_t(query.pz >= float(z0 + h) - 0.5f);
  for (int32_t k = 0; k < 4; ++k) {
    const int32_t child = first ^ k;
    const int32_t value = _slots[node + child];
    if (value == -1)
      continue;
    const int32_t cx = ChildX(child, x0, h);
    const int32_t cz = ChildZ(child, z0, h);
    // The child's cells hold positions in [cx - 0.5, cx + h - 0.5) on x (so on z); half a metre
    // more on each side and the relative margin absorb rounding. A child whose square lies farther
    // than the best distance so far (or the limit) holds nothing that could be taken, so skipping
    // it leaves the answer of a walk over every child.
    const float dx =
        std::max(std::max(float(cx) - 1.0f - query.px, query.px - float(cx + h)), 0.0f);
    const float dz =
        std::max(std::max(float(cz) - 1.0f - query.pz, query.pz - float(cz + h)), 0.0f);
    if (dx * dx + dz * dz > query.best * SkipMargin)
      continue;
    if (value >= 0) {
      WalkNode(query, value, cx, cz, h);
      continue;
    }
    if (query.kind != Query::Range) {
      const LeafCell &cell = _leafCells[~value];
      const float cellX = std::max(std::fabs(query.px - float(cell.x)) - 1.0f, 0.0f);
      const float cellZ = std::max(std::fabs(query.pz - float(cell.z)) - 1.0f, 0.0f);
      if (cellX * cellX + cellZ * cellZ > query.best * SkipMargin)
        continue;
    }
    WalkLeaf(query, *_leaves[~value]);
  }
}

void LocationIndex::Search(Query &query) const {
  const int32_t root = _slots[0];
  if (root == -1)
    return;
  if (root < -1)
    WalkLeaf(query, *_leaves[~root]);
  else
    WalkNode(query, root, 0, 0, int32_t(1) << _sizeExponent);
}

Location *LocationIndex::FindNearest(const Vector3 &point, const LocationType *type,
                                     float limit2) const {
  Query query{Query::Nearest, point.x, point.z, limit2, limit2};
  query.type = type;
  Search(query);
  return query.result;
}

Location *LocationIndex::FindNearestWithSpeech(const Vector3 &point, float limit2) const {
  Query query{Query::Speech, point.x, point.z, limit2, limit2};
  Search(query);
  return query.result;
}

AutoArray<Ref<Location>> LocationIndex::FindInRange(const Vector3 &point,
                                                    const LocationType *const *types,
                                                    int32_t typeCount, float limit2) const {
  AutoArray<Ref<Location>> found;
  Query query{Query::Range, point.x, point.z, limit2, limit2};
  query.types = types;
  query.typeCount = typeCount;
  query.found = &found;
  Search(query);
  return found;
}

void LocationIndex::ForEachCore(TestFunction test, void *testContext, VisitFunction visit,
                                void *visitContext) const {
  const int32_t root = _slots[0];
  if (root == -1)
    return;
  if (root < -1) {
    const AutoArray<Ref<Location>> &list = _leaves[~root]->locations;
    for (int32_t i = 0; i < list.Size(); ++i)
      visit(visitContext, list[i].GetRef());
    return;
  }
  WalkEach(test, testContext, visit, visitContext, root, 0, 0, int32_t(1) << _sizeExponent);
}

void LocationIndex::WalkEach(TestFunction test, void *testContext, VisitFunction visit,
                             void *visitContext, int32_t node, int32_t x0, int32_t z0,
                             int32_t side) const {
  const int32_t h = side / 2;
  for (int32_t child = 0; child < 4; ++child) {
    const int32_t value = _slots[node + child];
    if (value == -1)
      continue;
    const int32_t cx = ChildX(child, x0, h);
    const int32_t cz = ChildZ(child, z0, h);
    if (!test(testContext, cx, cz, h))
      continue;
    if (value >= 0) {
      WalkEach(test, testContext, visit, visitContext, value, cx, cz, h);
      continue;
    }
    const AutoArray<Ref<Location>> &list = _leaves[~value]->locations;
    for (int32_t i = 0; i < list.Size(); ++i)
      visit(visitContext, list[i].GetRef());
  }
}
