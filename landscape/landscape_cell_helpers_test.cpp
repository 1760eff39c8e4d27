#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/containers/object_id.h"
#include "engine/objects/object.h"
#include "engine/shape/level_resolution.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/testing/model_builder.h"
#include "landscape/cell_helpers.h"
#include "landscape/landscape.h"
#include "landscape/object_list.h"
#include "landscape/object_list_test_support.h"
#include "testing/recording_log.h"
#include "testing/temp_dir.h"

namespace {

using listtest::StreamingLandscape;
using testkit::LogChannel;
using testkit::RecordingLog;

Ref<Object> WithId(ObjectId id, int32_t worldId = 0, LODShapeWithShadow *shape = nullptr) {
  Ref<Object> object = new ObjectPlain(shape, ObjectIds{worldId, id});
  object->SetObjectType(id.IsStatic() ? TypePrimary : TypeVehicle);
  object->SetStaticObject(id.IsStatic());
  return object;
}

// The wanted index, then steps of 211, restarting the scan of the list from its first object
// after every collision; 0 at the 2047th collision.
ObjectId RescanningLoop(const ObjectListFull *list, int32_t wanted, int32_t x, int32_t z) {
  int32_t i = wanted & 2047;
  int32_t budget = 2046;
restart:
  if (list != nullptr)
    for (int32_t k = 0; k < list->_objects.Size(); ++k) {
      const int32_t id = list->_objects[k]->GetStoredObjectId().Encode();
      if (id < 0 && (id & 2047) == i) {
        if (--budget < 0)
          return ObjectId();
        i = (i + 211) & 2047;
        goto restart;
      }
    }
  return ObjectId::Static(x, z, i);
}

// A model with a roadway level of a 4 m square.
Ref<LODShapeWithShadow> RoadModel() {
  ModelBuilder builder("road");
  builder.Level(1).Point(Vector3(-2, 0, -2)).Point(Vector3(2, 0, 2));
  builder.Level(ResolutionRoadway)
      .Point(Vector3(-2, 0, -2))
      .Point(Vector3(2, 0, -2))
      .Point(Vector3(2, 0, 2))
      .Face({0, 1, 2});
  return builder.Build();
}

TEST(StaticObjectIdTest, KnownIds) {
  RecordingLog log;
  Landscape landscape;
  EXPECT_EQ(landscape.NewStaticObjectId(5, 3, 7).Encode(), int32_t(0x80E01805));
  EXPECT_EQ(landscape.NewStaticObjectId(5, 3, 7).Encode(), -2132797435);
  EXPECT_EQ(landscape.NewStaticObjectId(2053, 3, 7).Encode(), int32_t(0x80E01805));
  Ref<Object> first = WithId(landscape.NewStaticObjectId(5, 3, 7));
  landscape.AddObjectToSquare(first, 3, 7, true);
  EXPECT_EQ(landscape.NewStaticObjectId(5, 3, 7).Encode(), int32_t(0x80E018D8));
  EXPECT_EQ(landscape.NewStaticObjectId(2053, 3, 7).Encode(), int32_t(0x80E018D8));
  Ref<Object> second = WithId(landscape.NewStaticObjectId(5, 3, 7));
  landscape.AddObjectToSquare(second, 3, 7, true);
  EXPECT_EQ(landscape.NewStaticObjectId(5, 3, 7).Encode(), int32_t(0x80E019AB));
  // Created objects in the square take no index.
  Ref<Object> created = WithId(ObjectId(6), 5);
  landscape.AddObjectToSquare(created, 3, 7, true);
  EXPECT_EQ(landscape.NewStaticObjectId(6, 3, 7), ObjectId::Static(3, 7, 6));
  EXPECT_EQ(log.Count(LogChannel::Report), 0u);
}

TEST(StaticObjectIdTest, SquaresThatCannotBeNamedAndFullSquares) {
  RecordingLog log;
  Landscape landscape;
  struct Case {
    int32_t x, z;
    const char *line;
  };
  const Case cases[] = {
      {1024, 7, "{error} LandGrid reference exceeded the range [1023, 1023], it is [1024, 7]"},
      {3, 5000, "{error} LandGrid reference exceeded the range [1023, 1023], it is [3, 5000]"},
      {-1, 0, "{error} LandGrid reference exceeded the range [1023, 1023], it is [-1, 0]"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.line);
    log.Clear();
    EXPECT_EQ(landscape.NewStaticObjectId(5, c.x, c.z), ObjectId());
    EXPECT_EQ(log.Lines(LogChannel::Report), std::vector<std::string>{c.line});
  }

  // Every index but one taken: the free one is reached on the 2047th step, which the collision
  // budget does not allow; then every index taken.
  std::vector<Ref<Object>> keep;
  for (int32_t i = 0; i < 2048; ++i) {
    if (i == ((5 + 211 * 2047) & 2047))
      continue;
    keep.push_back(WithId(ObjectId::Static(3, 7, i)));
    landscape.AddObjectToSquare(keep.back(), 3, 7, true);
  }
  const ObjectListFull *list = landscape.objectGrid.Get(3, 7);
  ASSERT_EQ(list->_objects.Size(), 2047);
  log.Clear();
  EXPECT_EQ(landscape.NewStaticObjectId(5, 3, 7), RescanningLoop(list, 5, 3, 7));
  EXPECT_EQ(landscape.NewStaticObjectId(5, 3, 7), ObjectId());
  EXPECT_EQ(landscape.NewStaticObjectId(6 + 211, 3, 7), RescanningLoop(list, 6 + 211, 3, 7));
  EXPECT_NE(landscape.NewStaticObjectId(6 + 211, 3, 7), ObjectId()) << "reached in time";
  keep.push_back(WithId(ObjectId::Static(3, 7, (5 + 211 * 2047) & 2047)));
  landscape.AddObjectToSquare(keep.back(), 3, 7, true);
  log.Clear();
  EXPECT_EQ(landscape.NewStaticObjectId(100, 3, 7), ObjectId());
  EXPECT_EQ(log.Lines(LogChannel::Report),
            std::vector<std::string>{"Too many objects in grid rectangle 3,7"});
}

TEST(StaticObjectIdTest, AgreesWithTheRescanningLoop) {
  const uint32_t seed = 94110;
  SCOPED_TRACE(testing::Message() << "seed " << seed);
  Landscape landscape;
  // 300 objects all asking for index 5.
  for (int32_t k = 0; k < 300; ++k) {
    const ObjectId expected = RescanningLoop(landscape.objectGrid.Get(2, 9), 5, 2, 9);
    const ObjectId id = landscape.NewStaticObjectId(5, 2, 9);
    ASSERT_EQ(id, expected) << "object " << k;
    landscape.AddObjectToSquare(WithId(id), 2, 9, true);
  }
  // Mixed wishes in a square that also holds created objects.
  uint32_t state = seed;
  auto next = [&state] { return state = state * 1664525u + 1013904223u; };
  for (int32_t k = 0; k < 400; ++k) {
    const int32_t wanted = int32_t(next() >> 16) % 64;
    const ObjectId expected = RescanningLoop(landscape.objectGrid.Get(4, 4), wanted, 4, 4);
    const ObjectId id = landscape.NewStaticObjectId(wanted, 4, 4);
    ASSERT_EQ(id, expected) << "object " << k;
    landscape.AddObjectToSquare(WithId(id), 4, 4, true);
    if (k % 7 == 0)
      landscape.AddObjectToSquare(WithId(ObjectId(k + 1), k), 4, 4, true);
  }
}

TEST(CellHelpersTest, SlotsAndFirstStaticSquares) {
  Landscape landscape;
  Ref<Object> placed = WithId(ObjectId::Static(4, 5, 1));
  landscape.AddObjectToSquare(placed, 4, 5, true);
  EXPECT_EQ(landscape.ObjectListSlotOf(*placed), landscape.objectGrid.Get(4, 5));
  Ref<Object> dynamic = WithId(ObjectId(3), 2);
  dynamic->SetPosition(Vector3(-70, 0, 260));
  landscape.AddObjectToSquare(dynamic, 0, 5, true);
  EXPECT_EQ(landscape.ObjectListSlotOf(*dynamic), landscape.objectGrid.Get(0, 5));
  EXPECT_NE(landscape.objectGrid.Get(0, 5), nullptr);

  int32_t x = 9, z = 9;
  Landscape::FirstStaticSquare(*landscape.objectGrid.Get(0, 5), x, z);
  EXPECT_EQ(x, -1);
  EXPECT_EQ(z, -1);
  Ref<Object> moved = WithId(ObjectId::Static(6, 7, 2));
  landscape.AddObjectToSquare(moved, 0, 5, true);
  Landscape::FirstStaticSquare(*landscape.objectGrid.Get(0, 5), x, z);
  EXPECT_EQ(x, 6);
  EXPECT_EQ(z, 7);
  EXPECT_EQ(landscape.objectGrid.Get(0, 5)->CountStaticIds(), 1);

  ObjectListFull *list = landscape.objectGrid.Get(0, 5);
  list->SetBounds(Vector3(1, 2, 3), 40, -1, -2, -3, 4, 5, 6);
  EXPECT_EQ(list->_cellCenter.y, 2);
  EXPECT_EQ(list->_radius, 40);
  EXPECT_EQ(list->_bMin.z, -3);
  EXPECT_EQ(list->_bMax.x, 4);
}

// Squares with roadway objects; the loader reads one road piece into every square.
class RoadLandscape : public StreamingLandscape {
public:
  void ReadObjectRecords(ObjectListFull &list, int32_t start, int32_t end) override {
    (void)start, (void)end;
    read.emplace_back(list._x, list._z);
    Ref<Object> road = WithId(ObjectId::Static(list._x, list._z, 0), 0, model);
    road->SetObjectType(TypeRoadPart);
    list.Add(road, list._x, list._z, true);
  }
  Ref<LODShapeWithShadow> model = RoadModel();
  std::vector<std::pair<int32_t, int32_t>> read;
};

TEST(CellHelpersTest, RoadwayObjectsAround) {
  RoadLandscape landscape;
  ASSERT_GE(landscape.model->RoadwayLevel(), 0);
  // File data for the squares not in memory; the lists in memory hold run-time placements.
  landscape.SetRanges({{0, 0}, {1, 1}, {2, 2}});
  // Squares given back wait in the cache, so the pointers collected stay valid.
  listtest::FreeOnDemandIsolation isolation;
  landscape.CreateCaches();
  // In memory: (0, 1) with a road piece, (1, 0) without. Not in memory: (1, 1) and (2, 2) with
  // the square word's roadway bit, (0, 0) without.
  Ref<Object> road = WithId(ObjectId::Static(0, 1, 7), 0, landscape.model);
  Ref<Object> house = WithId(ObjectId::Static(1, 0, 7));
  landscape.AddObjectToSquare(road, 0, 1, true);
  landscape.AddObjectToSquare(house, 1, 0, true);
  landscape.squareFlags.Set(1, 0, 1 << 14);
  landscape.squareFlags.Set(1, 1, 1 << 14);
  landscape.squareFlags.Set(2, 2, 1 << 14);
  AutoArray<Object *> out;
  landscape.CollectRoadwayObjectsAround(0, 0, out);
  using Cell = std::pair<int32_t, int32_t>;
  EXPECT_EQ(landscape.read, std::vector<Cell>{Cell(1, 1)}) << "only (0..1, 0..1) looked at";
  ASSERT_EQ(out.Size(), 2);
  EXPECT_EQ(out[0], road.GetRef());
  EXPECT_EQ(out[1]->GetStoredObjectId(), ObjectId::Static(1, 1, 0));

  // At the far corner the 3 x 3 squares are clamped too.
  AutoArray<Object *> corner;
  landscape.CollectRoadwayObjectsAround(listtest::Cells - 1, listtest::Cells - 1, corner);
  EXPECT_EQ(corner.Size(), 0);
}

TEST(CellHelpersTest, SmallIntSet) {
  SmallIntSet set;
  EXPECT_EQ(set.Find(3), -1);
  for (int32_t i = 0; i < 7; ++i)
    EXPECT_EQ(set.FindOrAdd(10 * i), i);
  EXPECT_EQ(set.FindOrAdd(30), 3);
  EXPECT_EQ(set.FindOrAdd(70), -1) << "an eighth value";
  EXPECT_EQ(set.Find(70), -1);
  EXPECT_EQ(set.Find(60), 6);
  EXPECT_EQ(set.Size(), 7);
}

TEST(CellHelpersTest, ObjectFilter) {
  Ref<LODShapeWithShadow> model = RoadModel();
  const float radius = model->BoundingSphere();
  ASSERT_GT(radius, 0);
  Ref<Object> shaped = WithId(ObjectId::Static(0, 0, 1), 0, model);
  shaped->SetScale(2);
  Ref<Object> bare = WithId(ObjectId(5), 4);
  const float size2 = (2 * radius) * (2 * radius);
  struct Case {
    const char *what;
    const Object *object;
    ObjectFilter filter;
    float size2;
    bool accepted;
  };
  const Case cases[] = {
      {"no object", nullptr, ObjectFilter{}, 0, false},
      {"any", bare.GetRef(), ObjectFilter{}, 0, true},
      {"kind outside the mask", bare.GetRef(), ObjectFilter{nullptr, false, TypePrimary}, 0, false},
      {"kind in the mask", shaped.GetRef(), ObjectFilter{nullptr, false, TypePrimary}, 0, true},
      {"excluded", bare.GetRef(), ObjectFilter{bare.GetRef(), false, 0xFF}, 0, false},
      {"size reached", shaped.GetRef(), ObjectFilter{nullptr, true, 0xFF}, size2 * 0.999f, true},
      {"size missed", shaped.GetRef(), ObjectFilter{nullptr, true, 0xFF}, size2 * 1.001f, false},
      {"size of no shape", bare.GetRef(), ObjectFilter{nullptr, true, 0xFF}, 0.01f, false},
      {"size 0 of no shape", bare.GetRef(), ObjectFilter{nullptr, true, 0xFF}, 0, true},
      {"size not asked", bare.GetRef(), ObjectFilter{nullptr, false, 0xFF}, 1e9f, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.filter.Accept(c.object, c.size2), c.accepted);
  }
}

TEST(CellHelpersTest, FileDataReadyAndAiCaches) {
  EXPECT_TRUE(Landscape::FileDataReady("worlds\\noextension"));
  EXPECT_TRUE(Landscape::FileDataReady(""));
  testkit::TempDir dir;
  ASSERT_TRUE(dir.Write("island.wrp", std::string(100, 'x')));
  EXPECT_TRUE(Landscape::FileDataReady(dir.File("island.wrp").c_str()));

  static int32_t made = 0;
  made = 0;
  const LandscapeCacheFactory before = SetOperCacheFactory([](Landscape &) -> Ref<RefCount> {
    ++made;
    return new RefCount;
  });
  Landscape landscape;
  landscape.RecreateAiCaches();
  EXPECT_EQ(made, 1);
  const RefCount *first = landscape.operCache.GetRef();
  EXPECT_NE(first, nullptr);
  EXPECT_EQ(landscape.lockCache.GetRef(), nullptr) << "no factory, no cache";
  landscape.RecreateAiCaches();
  EXPECT_EQ(made, 2);
  EXPECT_NE(landscape.operCache.GetRef(), nullptr);
  landscape.ClearOperCache();
  SetOperCacheFactory(before);
  landscape.RecreateAiCaches();
  EXPECT_EQ(landscape.operCache.GetRef(), nullptr);
}

} // namespace
