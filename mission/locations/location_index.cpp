#include "mission/locations/location_index.h"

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

float SquareDistance(const Location &location, float px, float pz) {
  const float dx = location.position.x - px;
  const float dz = location.position.z - pz;
  return dx * dx + dz * dz;
}

} // namespace

struct LocationIndex::Query {
  enum Kind { Nearest, Speech, Range };
  Kind kind;
  float px;
  float pz;
  float r;
  float limit2;
  // Nearest: the type asked for, or null for any.
  const LocationType *type = nullptr;
  // Range: the types asked for (null entries stand for none).
  const LocationType *const *types = nullptr;
  int32_t typeCount = 0;
  // Nearest and Speech: the best squared distance so far and its location.
  float best = 0;
  Location *result = nullptr;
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
  for (int32_t i = 0; i < list.Size(); ++i) {
    Location *location = list[i].GetRef();
    if (query.kind == Query::Speech) {
      if (location->speech.Size() == 0)
        continue;
    } else if (query.type != nullptr && location->type.GetRef() != query.type) {
      continue;
    }
    const float distance2 = SquareDistance(*location, query.px, query.pz);
    if (distance2 < query.best) {
      query.best = distance2;
      query.result = location;
    }
  }
}

void LocationIndex::WalkNode(Query &query, int32_t node, int32_t x0, int32_t z0,
                             int32_t side) const {
  const int32_t h = side / 2;
  for (int32_t child = 0; child < 4; ++child) {
    const int32_t value = _slots[node + child];
    if (value == -1)
      continue;
    const int32_t cx = ChildX(child, x0, h);
    const int32_t cz = ChildZ(child, z0, h);
    if (float(cx - h - 1) > query.px + query.r || query.px - query.r > float(cx + h + 1) ||
        float(cz - h - 1) > query.pz + query.r || query.pz - query.r > float(cz + h + 1))
      continue;
    if (value >= 0)
      WalkNode(query, value, cx, cz, h);
    else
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
  Query query{Query::Nearest, point.x, point.z, std::sqrt(limit2), limit2};
  query.type = type;
  query.best = limit2;
  Search(query);
  return query.result;
}

Location *LocationIndex::FindNearestWithSpeech(const Vector3 &point, float limit2) const {
  Query query{Query::Speech, point.x, point.z, std::sqrt(limit2), limit2};
  query.best = limit2;
  Search(query);
  return query.result;
}

AutoArray<Ref<Location>> LocationIndex::FindInRange(const Vector3 &point,
                                                    const LocationType *const *types,
                                                    int32_t typeCount, float limit2) const {
  AutoArray<Ref<Location>> found;
  Query query{Query::Range, point.x, point.z, std::sqrt(limit2), limit2};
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
