#include <algorithm>
#include <bit>
#include <cstring>

#include "core/log/frame_functions.h"
#include "engine/objects/object.h"
#include "engine/shape/lod_shape.h"
#include "files/banks/bank_pointer.h"
#include "landscape/cell_helpers.h"
#include "landscape/landscape.h"

namespace {

// Static ids keep 10 bits of each square index and 11 bits of the index in the square.
constexpr int32_t StaticCellLimit = 1023;
constexpr int32_t IndexesPerSquare = 2048;
// The step from a taken index to the next one tried (odd: every index is reached).
constexpr int32_t IndexStep = 211;
// 211 x 1883 = 1 (mod 2048): the number of steps from one index to another.
constexpr uint32_t InverseStep = 1883;
static_assert((IndexStep * InverseStep) % 2048 == 1);
// Square word bit: the square has roadway objects (kept while its list is not in memory).
constexpr uint32_t SquareHasRoadways = 1u << 14;

// The factory a setter holds now (the setters answer the previous factory).
LandscapeCacheFactory CurrentFactory(LandscapeCacheFactory (*setter)(LandscapeCacheFactory)) {
  const LandscapeCacheFactory factory = setter(nullptr);
  setter(factory);
  return factory;
}

void Recreate(Ref<RefCount> &cache, LandscapeCacheFactory factory, Landscape &landscape) {
  cache = nullptr;
  if (factory != nullptr)
    cache = factory(landscape);
}

} // namespace

ObjectId Landscape::NewStaticObjectId(int32_t index, int32_t x, int32_t z) {
  if (x < 0 || z < 0 || x > StaticCellLimit || z > StaticCellLimit) {
    ReportLog("{error} LandGrid reference exceeded the range [%d, %d], it is [%d, %d]",
              int(StaticCellLimit), int(StaticCellLimit), int(x), int(z));
    return ObjectId();
  }
  // Index i is tried after s collisions when i = start + 211 s (mod 2048). One pass marks, for
  // every index taken in the square, the collision count s at which it would be met; the first
  // count not marked is the number of collisions, and its index the answer.
  const int32_t start = index & (IndexesPerSquare - 1);
  uint64_t taken[IndexesPerSquare / 64] = {};
  if (const ObjectListFull *list = objectGrid.Get(x, z)) {
    const Ref<Object> *objects = list->_objects.Data();
    const int32_t count = list->_objects.Size();
    for (int32_t k = 0; k < count; ++k) {
      const int32_t id = objects[k]->GetStoredObjectId().Encode();
      if (id < 0) {
        const uint32_t step = (uint32_t((id & 0x7FF) - start) * InverseStep) & 0x7FF;
        taken[step >> 6] |= uint64_t(1) << (step & 63);
      }
    }
  }
  int32_t collisions = IndexesPerSquare;
  for (int32_t w = 0; w < IndexesPerSquare / 64; ++w)
    if (taken[w] != ~uint64_t(0)) {
      collisions = w * 64 + std::countr_one(taken[w]);
      break;
    }
  // The budget allows 2046 collisions; the 2047th ends the search.
  if (collisions > IndexesPerSquare - 2) {
    ReportLog("Too many objects in grid rectangle %d,%d", int(x), int(z));
    return ObjectId();
  }
  return ObjectId::Static(x, z, (start + IndexStep * collisions) & (IndexesPerSquare - 1));
}

ObjectListFull *Landscape::ObjectListSlotOf(const Object &object) const {
  const ObjectId id = object.GetStoredObjectId();
  if (id.IsStatic())
    return objectGrid.Get(id.GetCellX(), id.GetCellZ());
  const Vector3 &position = object.GetPosition();
  return objectGrid.Get(LandSquareOf(position.x), LandSquareOf(position.z));
}

void Landscape::CollectRoadwayObjectsAround(int32_t x, int32_t z, AutoArray<Object *> &out) {
  if (landRangeMask < 0)
    return;
  const int32_t x0 = std::clamp(x - 1, 0, landRangeMask);
  const int32_t x1 = std::clamp(x + 1, 0, landRangeMask);
  const int32_t z0 = std::clamp(z - 1, 0, landRangeMask);
  const int32_t z1 = std::clamp(z + 1, 0, landRangeMask);
  for (int32_t cz = z0; cz <= z1; ++cz)
    for (int32_t cx = x0; cx <= x1; ++cx) {
      const ObjectListFull *present = objectGrid.Get(cx, cz);
      const bool take = present != nullptr ? present->_nRoadways > 0
                                           : (GetSquareFlags(cx, cz) & SquareHasRoadways) != 0;
      if (!take)
        continue;
      ObjectListHandle cell = UseObjectList(cx, cz, 0);
      const ObjectListFull *list = cell.GetList();
      if (list == nullptr)
        continue;
      for (int32_t i = 0; i < list->_objects.Size(); ++i)
        if (ObjectListFull::IsRoadwayObject(*list->_objects[i]))
          out.Add(list->_objects[i]);
    }
}

void Landscape::FirstStaticSquare(const ObjectListFull &list, int32_t &x, int32_t &z) {
  for (int32_t i = 0; i < list._objects.Size(); ++i) {
    const ObjectId id = list._objects[i]->GetStoredObjectId();
    if (id.IsStatic()) {
      x = id.GetCellX();
      z = id.GetCellZ();
      return;
    }
  }
  x = -1;
  z = -1;
}

void Landscape::RecreateAiCaches() {
  Recreate(operCache, CurrentFactory(&SetOperCacheFactory), *this);
  Recreate(lockCache, CurrentFactory(&SetLockCacheFactory), *this);
  Recreate(suppressCache, CurrentFactory(&SetSuppressCacheFactory), *this);
}

void Landscape::ClearOperCache() {}

bool Landscape::FileDataReady(const char *name) {
  if (name == nullptr || std::strchr(name, '.') == nullptr)
    return true;
  QIFStreamB in;
  in.Open(name);
  return in.PreloadBuffer(nullptr, nullptr, 1000, 0, -2);
}

int32_t ObjectListFull::CountStaticIds() const {
  int32_t count = 0;
  for (int32_t i = 0; i < _objects.Size(); ++i)
    if (_objects[i]->GetStoredObjectId().IsStatic())
      ++count;
  return count;
}

void ObjectListFull::SetBounds(const Vector3 &centre, float radius, float minX, float minY,
                               float minZ, float maxX, float maxY, float maxZ) {
  _cellCenter = centre;
  _radius = radius;
  _bMin = Vector3(minX, minY, minZ);
  _bMax = Vector3(maxX, maxY, maxZ);
}

int32_t SmallIntSet::Find(int32_t value) const {
  for (int32_t i = 0; i < _count; ++i)
    if (_values[i] == value)
      return i;
  return -1;
}

int32_t SmallIntSet::FindOrAdd(int32_t value) {
  const int32_t found = Find(value);
  if (found >= 0)
    return found;
  if (_count >= Capacity)
    return -1;
  _values[_count] = value;
  return _count++;
}

bool ObjectFilter::Accept(const Object *object, float size2) const {
  if (object == nullptr || (object->GetObjectType() & kindMask) == 0 || object == excluded)
    return false;
  if (!bySize)
    return true;
  const float size = ObjectListFull::SizeMeasure(*object);
  return size * size >= size2;
}
