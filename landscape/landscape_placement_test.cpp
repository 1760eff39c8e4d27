#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/containers/locked_object_link.h"
#include "engine/objects/object.h"
#include "engine/shape/level_resolution.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/shape.h"
#include "engine/shape_bank.h"
#include "landscape/landscape.h"
#include "landscape/landscape_test_support.h"
#include "landscape/object_list.h"
#include "script/game_value.h"

namespace {

using testkit::LogChannel;

// A model of the given radius and box, with a roadway level when asked.
Ref<LODShapeWithShadow> MakeShape(float radius, bool roadway = false, const char *name = "") {
  Ref<LODShapeWithShadow> shape = new LODShapeWithShadow();
  shape->AddShape(new Shape(), 1.0f);
  if (roadway)
    shape->AddShape(new Shape(), ResolutionRoadway);
  shape->SetName(name);
  shape->SetBoundingSphere(radius);
  shape->SetMinMax(Vector3(-radius / 2, -radius / 2, -radius / 2),
                   Vector3(radius / 2, radius / 2, radius / 2));
  return shape;
}

Ref<Object> MakeObject(LODShapeWithShadow *shape, const Vector3 &position, bool isStatic,
                       ObjectId id = ObjectId()) {
  Ref<Object> object = new ObjectPlain(shape, ObjectIds{-1, id});
  object->SetStaticObject(isStatic);
  object->SetPosition(position);
  return object;
}

class PlacementTest : public landscapetest::LandscapeFixture {
protected:
  PlacementTest() {
    GLandscape = &landscape;
    _log.Clear();
  }
  ~PlacementTest() override { GLandscape = nullptr; }

  ObjectListFull *List(int32_t x, int32_t z) const { return landscape.objectGrid.Get(x, z); }

  Landscape landscape;
};

TEST_F(PlacementTest, AFirstStaticObjectSetsTheBoxOnlyWhenAddedNormallyOrAfterUpdateBounds) {
  Ref<LODShapeWithShadow> shape = MakeShape(2.0f);
  Ref<Object> quiet = MakeObject(shape, Vector3(110, 0, 120), true, ObjectId::Static(2, 2, 1));
  landscape.AddObjectToSquare(quiet, 2, 2, true);
  ObjectListFull *list = List(2, 2);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->_bMin.x, FLT_MAX);
  EXPECT_EQ(list->_bMax.x, -FLT_MAX);
  EXPECT_EQ(list->_radius, 50.0f);
  list->UpdateBounds();
  EXPECT_FLOAT_EQ(list->_bMin.x, 109.0f);
  EXPECT_FLOAT_EQ(list->_bMax.z, 121.0f);
  EXPECT_FLOAT_EQ(list->_maxMeasure, 2.0f);
  ASSERT_EQ(list->_groups.Size(), 1);
  EXPECT_EQ(list->_groups[0].end, 1);

  Ref<Object> loud = MakeObject(shape, Vector3(160, 0, 170), true);
  landscape.AddObjectToSquare(loud, 3, 3, false);
  ObjectListFull *other = List(3, 3);
  ASSERT_NE(other, nullptr);
  EXPECT_FLOAT_EQ(other->_bMin.x, 159.0f);
  EXPECT_FLOAT_EQ(other->_bMin.y, -1.0f);
  EXPECT_FLOAT_EQ(other->_bMax.z, 171.0f);
  EXPECT_EQ(other->_nNonStatic, 0);
  // The centre (175, ground, 175): the sphere at distance |(-15, 5, -5)| plus 2 lies inside
  // one square's radius.
  EXPECT_FLOAT_EQ(other->_radius, 50.0f);
}

TEST_F(PlacementTest, RoadwayObjectsCountAboveTwoTenthsOfAMetre) {
  struct Case {
    float radius;
    float scale;
    bool roadway;
    int expected;
  };
  const Case cases[] = {{0.2f, 1.0f, true, 0},
                        {0.4f, 0.5f, true, 0},
                        {0.25f, 1.0f, true, 1},
                        {0.1f, 3.0f, true, 1},
                        {5.0f, 1.0f, false, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.radius) + " x " + std::to_string(c.scale));
    Ref<LODShapeWithShadow> shape = MakeShape(c.radius, c.roadway);
    Ref<Object> object = MakeObject(shape, Vector3(10, 0, 10), false);
    object->SetScale(c.scale);
    landscape.AddObjectToSquare(object, 0, 0, false);
    ASSERT_NE(List(0, 0), nullptr);
    EXPECT_EQ(List(0, 0)->_nRoadways, c.expected);
    EXPECT_EQ(List(0, 0)->_nNonStatic, 1);
    landscape.RemoveObject(object);
    EXPECT_EQ(List(0, 0), nullptr);
  }
  EXPECT_TRUE(_log.Entries().empty());
}

TEST_F(PlacementTest, RemovingANonStaticObjectKeepsTheBoxAndAStaticOneRecomputesIt) {
  Ref<LODShapeWithShadow> shape = MakeShape(2.0f);
  Ref<Object> a = MakeObject(shape, Vector3(105, 0, 105), true);
  Ref<Object> b = MakeObject(shape, Vector3(140, 0, 140), true);
  Ref<Object> moving = MakeObject(shape, Vector3(120, 0, 120), false);
  landscape.AddObjectToSquare(a, 2, 2, false);
  landscape.AddObjectToSquare(b, 2, 2, false);
  landscape.AddObjectToSquare(moving, 2, 2, false);
  ObjectListFull *list = List(2, 2);
  const Vector3 minBefore = list->_bMin, maxBefore = list->_bMax;
  EXPECT_FLOAT_EQ(maxBefore.x, 141.0f);
  EXPECT_EQ(list->_nNonStatic, 1);
  // Drift the box: a non-static removal must not recompute it.
  list->_bMax.x = 500.0f;
  landscape.RemoveObject(moving);
  EXPECT_EQ(list->_nNonStatic, 0);
  EXPECT_EQ(list->_bMax.x, 500.0f);
  EXPECT_EQ(list->_bMin.x, minBefore.x);
  landscape.RemoveObject(b);
  EXPECT_FLOAT_EQ(list->_bMax.x, 106.0f);
  EXPECT_FLOAT_EQ(list->_bMin.x, 104.0f);
  EXPECT_EQ(list->Size(), 1);
}

TEST_F(PlacementTest, AnObjectMovedAwayFromTheSquareItsIdNamesIsFoundAndRemoved) {
  Ref<Object> object = MakeObject(nullptr, Vector3(525, 0, 525), true, ObjectId::Static(3, 4, 9));
  int32_t x = -1, z = -1;
  landscape.AddObjectAtPosition(object, &x, &z, false);
  EXPECT_EQ(x, 10);
  EXPECT_EQ(z, 10);
  ASSERT_NE(List(10, 10), nullptr);
  landscape.RemoveObject(object);
  EXPECT_EQ(_log.Lines(LogChannel::Debug), std::vector<std::string>{"ObjId object was moved"});
  EXPECT_EQ(List(10, 10), nullptr);
  // Found nowhere: left alone, nothing more reported besides the moved line.
  _log.Clear();
  landscape.RemoveObject(object);
  EXPECT_EQ(_log.Lines(LogChannel::Debug), std::vector<std::string>{"ObjId object was moved"});
}

TEST_F(PlacementTest, AnEmptiedListStaysWhileHeld) {
  Ref<Object> object = MakeObject(nullptr, Vector3(60, 0, 60), false);
  landscape.AddObjectAtPosition(object);
  ObjectListFull *list = List(1, 1);
  ASSERT_NE(list, nullptr);
  list->_lockCount = 1;
  landscape.RemoveObject(object);
  EXPECT_EQ(List(1, 1), list);
  EXPECT_EQ(list->Size(), 0);
  list->_lockCount = 0;
}

TEST_F(PlacementTest, RegroupPutsStaticObjectsFirstAndKeepsRunsOfOneShape) {
  Ref<LODShapeWithShadow> big = MakeShape(8.0f);
  Ref<LODShapeWithShadow> small = MakeShape(2.0f);
  Ref<LODShapeWithShadow> middle = MakeShape(4.0f);
  std::vector<Ref<Object>> objects;
  // The small shape at two scales: 2 x 3 = 6 lies between the middle shape (4) and the big
  // one (8); the runs must still come out whole.
  const struct {
    LODShapeWithShadow *shape;
    float scale;
    bool isStatic;
  } items[] = {{small, 1, true}, {nullptr, 1, false}, {big, 1, true},
               {small, 3, true}, {middle, 1, true},   {small, 1, false},
               {small, 1, true}, {big, 0.5f, true},   {middle, 2, true}};
  int32_t index = 0;
  for (const auto &item : items) {
    const ObjectId id = item.isStatic ? ObjectId::Static(0, 0, index) : ObjectId(index + 1);
    Ref<Object> object = MakeObject(item.shape, Vector3(10, 0, 10), item.isStatic, id);
    object->SetScale(item.scale);
    landscape.AddObjectToSquare(object, 0, 0, true);
    objects.push_back(object);
    ++index;
  }
  ObjectListFull *list = List(0, 0);
  list->RegroupStatic();
  // 7 static objects first, then the two others.
  for (int32_t i = 0; i < 7; ++i)
    EXPECT_TRUE(list->Get(i)->GetStoredObjectId().IsStatic()) << i;
  for (int32_t i = 7; i < 9; ++i)
    EXPECT_FALSE(list->Get(i)->GetStoredObjectId().IsStatic()) << i;
  // Larger shapes first, each shape once as a run, larger objects first inside it.
  const LODShapeWithShadow *order[] = {big, big, middle, middle, small, small, small};
  for (int32_t i = 0; i < 7; ++i)
    EXPECT_EQ(list->Get(i)->GetShape(), order[i]) << i;
  EXPECT_FLOAT_EQ(ObjectListFull::SizeMeasure(*list->Get(4)), 6.0f);
  ASSERT_EQ(list->_groups.Size(), 3);
  EXPECT_EQ(list->_groups[0].end, 2);
  EXPECT_FLOAT_EQ(list->_groups[0].measure, 8.0f);
  EXPECT_EQ(list->_groups[1].end, 4);
  EXPECT_FLOAT_EQ(list->_groups[1].measure, 8.0f);
  EXPECT_EQ(list->_groups[2].end, 7);
  EXPECT_FLOAT_EQ(list->_groups[2].measure, 6.0f);

  // Without static objects: no groups.
  Ref<Object> lone = MakeObject(small, Vector3(60, 0, 10), false);
  landscape.AddObjectToSquare(lone, 1, 0, true);
  List(1, 0)->RegroupStatic();
  EXPECT_EQ(List(1, 0)->_groups.Size(), 0);
}

TEST_F(PlacementTest, ClearReportsDriftedCounters) {
  Ref<LODShapeWithShadow> road = MakeShape(3.0f, true);
  Ref<Object> object = MakeObject(road, Vector3(10, 0, 10), false);
  landscape.AddObjectToSquare(object, 0, 0, true);
  ObjectListFull *list = List(0, 0);
  list->Clear();
  EXPECT_TRUE(_log.Entries().empty());
  landscape.AddObjectToSquare(object, 0, 0, true);
  list->_nNonStatic = 3;
  list->_nRoadways = 0;
  list->Clear();
  EXPECT_EQ(
      _log.Lines(LogChannel::Debug),
      (std::vector<std::string>{"Clear: _nNonStatic not valid.", "Clear: _nRoadways not valid."}));
  EXPECT_EQ(list->Size(), 0);
  EXPECT_EQ(list->_nNonStatic, 0);
  EXPECT_EQ(list->_nRoadways, 0);
}

TEST_F(PlacementTest, ReleasePrimaryRemovesTheWorldFileObjectsAndNamesTheirSquare) {
  Ref<Object> primary = MakeObject(nullptr, Vector3(10, 0, 10), true, ObjectId::Static(5, 6, 1));
  primary->SetObjectType(TypePrimary);
  Ref<Object> road = MakeObject(nullptr, Vector3(10, 0, 10), true, ObjectId::Static(5, 6, 2));
  road->SetObjectType(TypeRoadPart);
  Ref<Object> vehicle = MakeObject(nullptr, Vector3(10, 0, 10), false, ObjectId(8));
  vehicle->SetObjectType(TypeVehicle);
  landscape.AddObjectToSquare(primary, 0, 0, false);
  landscape.AddObjectToSquare(vehicle, 0, 0, false);
  landscape.AddObjectToSquare(road, 0, 0, false);
  ObjectListFull *list = List(0, 0);
  int32_t x = 0, z = 0;
  list->ReleasePrimary(x, z);
  EXPECT_EQ(x, 5);
  EXPECT_EQ(z, 6);
  ASSERT_EQ(list->Size(), 1);
  EXPECT_EQ(list->Get(0), vehicle.GetRef());
  EXPECT_EQ(list->_lockCount, 0);
  list->ReleasePrimary(x, z);
  EXPECT_EQ(x, -1);
  EXPECT_EQ(z, -1);
}

TEST_F(PlacementTest, ReleasePrimaryRemovesEveryWorldFileObjectOfAListNotRegrouped) {
  // Added normally since the last regrouping: kept static object (small), a vehicle, then two
  // world-file objects, the second larger than the kept one. Regrouping after the first removal
  // would move the second in front of the scan.
  Ref<LODShapeWithShadow> small = MakeShape(1.0f), middle = MakeShape(2.0f),
                          large = MakeShape(4.0f);
  Ref<Object> kept = MakeObject(small, Vector3(10, 0, 10), true, ObjectId::Static(0, 0, 1));
  kept->SetObjectType(TypeTemporary);
  Ref<Object> vehicle = MakeObject(nullptr, Vector3(10, 0, 10), false, ObjectId(3));
  vehicle->SetObjectType(TypeVehicle);
  Ref<Object> first = MakeObject(middle, Vector3(10, 0, 10), true, ObjectId::Static(0, 0, 2));
  Ref<Object> second = MakeObject(large, Vector3(10, 0, 10), true, ObjectId::Static(0, 0, 3));
  first->SetObjectType(TypePrimary);
  second->SetObjectType(TypePrimary);
  for (Object *object : {kept.GetRef(), vehicle.GetRef(), first.GetRef(), second.GetRef()})
    landscape.AddObjectToSquare(object, 0, 0, false);
  ObjectListFull *list = List(0, 0);
  int32_t x = 0, z = 0;
  list->ReleasePrimary(x, z);
  ASSERT_EQ(list->Size(), 2);
  EXPECT_EQ(list->Get(0), kept.GetRef());
  EXPECT_EQ(list->Get(1), vehicle.GetRef());
  EXPECT_EQ(list->_nNonStatic, 1);
  // The bounds describe the kept object alone.
  EXPECT_FLOAT_EQ(list->_maxMeasure, 1.0f);
  EXPECT_FLOAT_EQ(list->_bMax.x, 10.5f);
  ASSERT_EQ(list->_groups.Size(), 1);
  EXPECT_EQ(list->_groups[0].end, 1);
}

// The square the test expects for a coordinate: the nearest integer to g - 0.5 (ties to even)
// of the safe grid coordinate, clamped to the grid.
int32_t ExpectedSquare(float c, float invGrid, int32_t mask) {
  double g = double(c) * double(invGrid);
  if (!std::isfinite(g))
    g = 0;
  g = std::fmax(-4194304.0, std::fmin(4194304.0, g));
  const long square = std::lrint(g - 0.5);
  return int32_t(std::min<long>(std::max<long>(square, 0), mask));
}

TEST_F(PlacementTest, EverySquareHoldsExactlyTheObjectsUnderItAgainstABruteForceReference) {
  const uint32_t seed = 94052;
  SCOPED_TRACE("seed " + std::to_string(seed));
  std::mt19937 rng{seed};
  std::uniform_real_distribution<float> inside(-200.0f, 1800.0f);
  std::uniform_int_distribution<int> kind(0, 19);
  Ref<LODShapeWithShadow> road = MakeShape(1.0f, true);
  const float nan = std::nanf("");
  std::vector<Ref<Object>> objects;
  for (int32_t i = 0; i < 10000; ++i) {
    float x = inside(rng), z = inside(rng);
    const int k = kind(rng);
    if (k == 0)
      x = nan;
    else if (k == 1)
      z = -1e30f;
    else if (k == 2)
      x = 1e30f;
    const bool isStatic = k % 3 == 0;
    // Static ids name the square under the object, as the world file's do.
    const ObjectId id = isStatic ? ObjectId::Static(ExpectedSquare(x, 1.0f / 50, 31),
                                                    ExpectedSquare(z, 1.0f / 50, 31), i & 2047)
                                 : ObjectId(i + 1);
    Ref<Object> object =
        MakeObject(k % 4 == 0 ? road.GetRef() : nullptr, Vector3(x, 0, z), isStatic, id);
    landscape.AddObjectAtPosition(object);
    objects.push_back(object);
  }
  auto check = [&](const std::vector<bool> &present) {
    std::map<std::pair<int32_t, int32_t>, std::vector<const Object *>> expected;
    for (size_t i = 0; i < objects.size(); ++i) {
      if (!present[i])
        continue;
      const Vector3 &p = objects[i]->GetPosition();
      expected[{ExpectedSquare(p.x, landscape.invLandGrid, landscape.landRangeMask),
                ExpectedSquare(p.z, landscape.invLandGrid, landscape.landRangeMask)}]
          .push_back(objects[i]);
    }
    for (int32_t z = 0; z <= landscape.landRangeMask; ++z) {
      for (int32_t x = 0; x <= landscape.landRangeMask; ++x) {
        SCOPED_TRACE(std::to_string(x) + "," + std::to_string(z));
        const ObjectListFull *list = List(x, z);
        const auto found = expected.find({x, z});
        if (found == expected.end()) {
          EXPECT_EQ(list, nullptr);
          continue;
        }
        ASSERT_NE(list, nullptr);
        std::vector<const Object *> held;
        int32_t nonStatic = 0, roadways = 0;
        for (int32_t i = 0; i < list->Size(); ++i) {
          held.push_back(list->Get(i));
          nonStatic += list->Get(i)->IsStaticObject() ? 0 : 1;
          roadways += ObjectListFull::IsRoadwayObject(*list->Get(i)) ? 1 : 0;
        }
        // Removing a static object regroups the list: compare the sets.
        std::vector<const Object *> wanted = found->second;
        std::sort(held.begin(), held.end());
        std::sort(wanted.begin(), wanted.end());
        EXPECT_EQ(held, wanted);
        EXPECT_EQ(list->_nNonStatic, nonStatic);
        EXPECT_EQ(list->_nRoadways, roadways);
      }
    }
  };
  std::vector<bool> present(objects.size(), true);
  check(present);
  for (size_t i = 0; i < objects.size(); i += 2) {
    landscape.RemoveObject(objects[i]);
    present[i] = false;
  }
  check(present);
  EXPECT_EQ(_log.Transcript(), std::vector<std::string>{});
}

TEST_F(PlacementTest, AModelThatCannotLoadGivesAShapelessObjectWithItsStaticId) {
  Matrix4P frame;
  frame.SetIdentity();
  frame.SetPosition(Vector3(160, 3, 370));
  Ref<Object> object = landscape.AddMapObject(5, "data3d\\missing.p3d", frame, false);
  ASSERT_NE(object, nullptr);
  EXPECT_EQ(object->GetShape(), nullptr);
  EXPECT_EQ(object->GetStoredObjectId(), ObjectId::Static(3, 7, 5));
  EXPECT_EQ(object->GetObjectType(), TypePrimary);
  EXPECT_FLOAT_EQ(object->GetPosition().z, 370.0f);
  ASSERT_NE(List(3, 7), nullptr);
  EXPECT_EQ(List(3, 7)->Get(0), object.GetRef());
  // The next one asking for the same index gets the next free one.
  Ref<Object> second = landscape.CreateMapObject(5, "x.p3d", 2, frame, 3, 7, true);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->GetStoredObjectId(), ObjectId::Static(3, 7, 216));
}

// A bank that records what is asked and hands out one model for every name.
class RecordingShapeBank : public ShapeBank {
public:
  LODShapeWithShadow *LoadShape(const char *name, uint32_t flags) override {
    asked.push_back(std::string(name) + "/" + std::to_string(flags));
    return model;
  }
  std::vector<std::string> asked;
  Ref<LODShapeWithShadow> model;
};

TEST_F(PlacementTest, KeepHeightModelsAreLoadedWithTheNotAnimatedFlag) {
  RecordingShapeBank bank;
  ShapeBank *previous = SetShapeBank(&bank);
  struct Case {
    int32_t animation;
    uint32_t orHints, andHints;
    const char *cls;
    uint32_t flags;
  };
  const Case cases[] = {{AnimTypeSoftware, 0x800, 0x800, "", 18},
                        {AnimTypeSoftware, 0x800, 0x800, "forest", 2},
                        {AnimTypeSoftware, 0x800, 0x400, "", 2},
                        {AnimTypeNone, 0x800, 0x800, "", 2},
                        {AnimTypeSoftware, 0x1800, 0x2800, "house", 18}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.cls);
    bank.asked.clear();
    bank.model = MakeShape(1.0f, false, "data3d\\keep.p3d");
    bank.model->SetAnimationKind(c.animation);
    bank.model->orHints = c.orHints;
    bank.model->andHints = c.andHints;
    bank.model->className = c.cls;
    Matrix4P frame;
    frame.SetIdentity();
    Ref<Object> object = landscape.AddMapObject(1, "Data3D\\Keep.p3d", frame, true);
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(object->GetShape(), bank.model.GetRef());
    EXPECT_EQ(bank.asked,
              (std::vector<std::string>{"data3d\\keep.p3d/2",
                                        "data3d\\keep.p3d/" + std::to_string(c.flags)}));
    landscape.RemoveObject(object);
  }
  SetShapeBank(previous);
}

TEST_F(PlacementTest, CreateObjectAtNumbersTurnsAndCentresTheObject) {
  Ref<LODShapeWithShadow> shape = MakeShape(1.0f);
  shape->SetBoundingCenter(Vector3(1, 2, 0));
  landscape.lastObjectID = 41;
  Ref<Object> object = landscape.CreateObjectAt(Vector3(110, 5, 200), 90.0f, shape);
  EXPECT_EQ(landscape.lastObjectID, 42);
  EXPECT_EQ(object->GetWorldId(), 42);
  EXPECT_EQ(object->GetStoredObjectId(), ObjectId(43));
  // Turned a quarter about y: the aside axis becomes (0, 0, 1), the offset (1, 2, 0) (0, 2, 1).
  EXPECT_NEAR(object->GetPosition().x, 110.0f, 1e-4f);
  EXPECT_NEAR(object->GetPosition().y, 7.0f, 1e-4f);
  EXPECT_NEAR(object->GetPosition().z, 201.0f, 1e-4f);
  int32_t x = -1, z = -1;
  for (int32_t j = 0; j < 32; ++j)
    for (int32_t i = 0; i < 32; ++i)
      if (List(i, j) != nullptr)
        x = i, z = j;
  EXPECT_EQ(x, 2);
  EXPECT_EQ(z, 4);
  ASSERT_NE(List(2, 4), nullptr);
  EXPECT_EQ(List(2, 4)->Get(0), object.GetRef());
}

// Created objects by id for the selection.
class SelectionRegistry : public IObjectRegistry {
public:
  SelectionRegistry() : _previous(SetObjectRegistry(this)) {}
  ~SelectionRegistry() { SetObjectRegistry(_previous); }
  RemoveSoftLinks *GetObjectById(ObjectId id) override { return (void)id, nullptr; }
  RemoveSoftLinks *FindObject(ObjectId id) override {
    for (Object *object : objects)
      if (object->GetStoredObjectId() == id)
        return object;
    return nullptr;
  }
  ObjectId GetCreatedObjectId(const RemoveSoftLinks &object) override {
    return (void)object, ObjectId();
  }
  std::vector<Object *> objects;

private:
  IObjectRegistry *_previous;
};

std::vector<std::string> PublishedNames;
std::vector<int32_t> PublishedSizes;

void RecordVariable(const char *name, const GameValue &value) {
  PublishedNames.emplace_back(name);
  PublishedSizes.push_back(value.GetArray().Size());
}

TEST_F(PlacementTest, TheSelectionPublishesTheObjectsThatExist) {
  SelectionRegistry registry;
  Ref<Object> a = MakeObject(nullptr, Vector3(10, 0, 10), false, ObjectId(5));
  Ref<Object> b = MakeObject(nullptr, Vector3(20, 0, 10), false, ObjectId(6));
  registry.objects = {a, b};
  AutoArray<Landscape::SelectionItem> items;
  for (int32_t id : {5, 9, 6}) {
    Landscape::SelectionItem item;
    item.id = ObjectId(id);
    items.Add(item);
  }
  PublishedNames.clear();
  PublishedSizes.clear();
  // Without a setter nothing is stored.
  landscape.PublishSelection(items);
  EXPECT_TRUE(PublishedNames.empty());
  const LandscapeVariableSetter previous = SetLandscapeVariableSetter(&RecordVariable);
  landscape.PublishSelection(items);
  EXPECT_EQ(PublishedNames, std::vector<std::string>{"zvk_prospel_selection"});
  EXPECT_EQ(PublishedSizes, std::vector<int32_t>{2});
  EXPECT_EQ(SetLandscapeVariableSetter(previous), &RecordVariable);
}

} // namespace
