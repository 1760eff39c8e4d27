#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/containers/locked_object_link.h"
#include "core/containers/object_id.h"
#include "engine/objects/object.h"
#include "engine/objects/object_services.h"
#include "landscape/landscape.h"
#include "landscape/object_ids.h"
#include "landscape/object_list.h"
#include "landscape/object_list_test_support.h"
#include "testing/fake_world.h"
#include "testing/recording_log.h"

namespace {

using listtest::StreamingLandscape;
using testkit::LogChannel;
using testkit::RecordingLog;

// The landscape answers static ids for the length of a scope.
class RegistryScope {
public:
  explicit RegistryScope(Landscape &landscape) { InstallLandscapeObjectRegistry(landscape); }
  ~RegistryScope() { RemoveLandscapeObjectRegistry(); }
  RegistryScope(const RegistryScope &) = delete;
  RegistryScope &operator=(const RegistryScope &) = delete;
};

Ref<Object> StaticObject(int32_t worldId, ObjectId id) {
  Ref<Object> object = new ObjectPlain(nullptr, ObjectIds{worldId, id});
  object->SetObjectType(TypePrimary);
  object->SetStaticObject(true);
  return object;
}

// A created object: `ID` n, `ObjectId` n + 1.
Ref<Object> CreatedObject(int32_t worldId, uint8_t kind = TypeVehicle) {
  Ref<Object> object = new ObjectPlain(nullptr, ObjectIds{worldId, ObjectId(worldId + 1)});
  object->SetObjectType(kind);
  object->SetStaticObject(false);
  return object;
}

// A forest object: its kind-of test answers the forest marker.
class ForestObject : public ObjectPlain {
public:
  ForestObject(int32_t worldId, ObjectId id) : ObjectPlain(nullptr, ObjectIds{worldId, id}) {
    SetObjectType(TypePrimary);
  }
  bool IsKindOf(const ClassToken *token) const override {
    return token == &ForestPlainClassToken || ObjectPlain::IsKindOf(token);
  }
};

int32_t Holds(const StreamingLandscape &landscape, int32_t x, int32_t z) {
  const ObjectListFull *list = landscape.ListAt(x, z);
  return list != nullptr ? list->_lockCount : -1;
}

std::string Hex(ObjectId id) {
  char text[16];
  snprintf(text, sizeof(text), "%x", unsigned(id.Encode()));
  return text;
}

TEST(ObjectIdTextTest, StaticAndCreatedIds) {
  EXPECT_STREQ(ObjectIdText(ObjectId::Static(3, 7, 5)).Text(), "Obj-3,7:5");
  EXPECT_STREQ(ObjectIdText(ObjectId(42)).Text(), "Veh-41");
  EXPECT_STREQ(ObjectIdText(ObjectId::Static(1023, 1023, 2047)).Text(), "Obj-1023,1023:2047");
}

class GetObjectTest : public ::testing::Test {
protected:
  GetObjectTest() {
    // All ranges empty: lists live while they hold objects, and holds are counted.
    landscape.AddObjectToSquare(home, 3, 4, true);
    landscape.AddObjectToSquare(movedFiller, 6, 6, true);
    landscape.AddObjectToSquare(movedOne, 7, 6, true);
    landscape.AddObjectToSquare(farAway, 15, 10, true);
    // Kept loaded as world loading keeps squares: the last hold would remove world-file objects.
    for (const auto &[x, z] :
         {std::pair(3, 4), std::pair(6, 6), std::pair(7, 6), std::pair(15, 10)})
      landscape.LockObjectList(x, z);
    log.Clear();
  }

  RecordingLog log;
  StreamingLandscape landscape;
  Ref<Object> home = StaticObject(10, ObjectId::Static(3, 4, 1));
  Ref<Object> movedFiller = StaticObject(11, ObjectId::Static(6, 6, 0));
  Ref<Object> movedOne = StaticObject(12, ObjectId::Static(6, 6, 2));
  Ref<Object> farAway = StaticObject(13, ObjectId::Static(10, 10, 3));
};

TEST_F(GetObjectTest, LookupTable) {
  const ObjectId moved = movedOne->GetStoredObjectId();
  const ObjectId far = farAway->GetStoredObjectId();
  struct Case {
    const char *what;
    ObjectId id;
    Object *expected;
    std::vector<std::string> debug;
    // The square whose list gains the hold, and one that must not.
    int32_t heldX, heldZ, otherX, otherZ;
  };
  const std::string foundLine = std::string("Landscape::GetObject(ObjId) found ") +
                                movedOne->GetDebugName().Data() + " in 1 area";
  const Case cases[] = {
      {"created id", ObjectId(42), nullptr, {"Object id Veh-41 is not static"}, -1, -1, -1, -1},
      {"in its square", home->GetStoredObjectId(), home.GetRef(), {}, 3, 4, -1, -1},
      {"one square away",
       moved,
       movedOne.GetRef(),
       {"Object id " + Hex(moved) + " (2) not found in slot 6,6", "Link cannot be resolved",
        foundLine},
       6,
       6,
       7,
       6},
      {"five squares away",
       far,
       nullptr,
       {"Object id " + Hex(far) + " (3) not found in slot 10,10", "Link cannot be resolved"},
       -1,
       -1,
       15,
       10},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    log.Clear();
    const int32_t heldBefore = c.heldX >= 0 ? Holds(landscape, c.heldX, c.heldZ) : 0;
    const int32_t otherBefore = c.otherX >= 0 ? Holds(landscape, c.otherX, c.otherZ) : 0;
    Object *found = landscape.GetObject(c.id);
    EXPECT_EQ(found, c.expected);
    EXPECT_EQ(log.Lines(LogChannel::Debug), c.debug);
    EXPECT_EQ(log.Count(LogChannel::Report), 0u);
    if (c.heldX >= 0) {
      EXPECT_EQ(Holds(landscape, c.heldX, c.heldZ), heldBefore + 1) << "the named square";
      landscape.UnlockObjectList(c.heldX, c.heldZ);
      EXPECT_EQ(Holds(landscape, c.heldX, c.heldZ), heldBefore) << "given back where taken";
    }
    if (c.otherX >= 0) {
      EXPECT_EQ(Holds(landscape, c.otherX, c.otherZ), otherBefore);
    }
  }
}

TEST(GetObjectEdgeTest, SquaresBeyondTheGridAndSmallGrids) {
  RecordingLog log;
  Landscape landscape;
  ASSERT_TRUE(landscape.SetDimensions(8, 8, 8, 8, 50.0f));
  log.Clear();
  EXPECT_EQ(landscape.GetObject(ObjectId::Static(9, 0, 1)), nullptr);
  EXPECT_EQ(
      log.Lines(LogChannel::Report),
      std::vector<std::string>{"Accessing static object outside landscape (Obj-9,0:1 in 8,8)"});
  EXPECT_EQ(landscape.GetObject(ObjectId::Static(0, 1023, 1)), nullptr);
  EXPECT_EQ(log.Count(LogChannel::Report), 2u);

  // A grid of 2 x 2 is searched over rings 1 and 2 only; without streaming nothing is held.
  ASSERT_TRUE(landscape.SetDimensions(2, 2, 2, 2, 50.0f));
  Ref<Object> corner = StaticObject(1, ObjectId::Static(0, 0, 1));
  landscape.AddObjectToSquare(corner, 1, 1, true);
  log.Clear();
  EXPECT_EQ(landscape.GetObject(corner->GetStoredObjectId()), corner.GetRef());
  EXPECT_EQ(landscape.GetObject(ObjectId::Static(1, 0, 5)), nullptr);
  EXPECT_EQ(log.Count(LogChannel::Debug), 5u);
  EXPECT_EQ(landscape.objectGrid.Get(1, 1)->_lockCount, 0);
}

class FindObjectNearTest : public ::testing::Test {
protected:
  // Objects' locks and unlocks reach this landscape.
  FindObjectNearTest() : registry(landscape), previous(SetObjectLandscape(&landscape)) {
    log.Clear();
  }
  ~FindObjectNearTest() override { SetObjectLandscape(previous); }

  RecordingLog log;
  StreamingLandscape landscape;
  RegistryScope registry;
  IObjectLandscape *previous;
};

TEST_F(FindObjectNearTest, SearchesAndTheirWarnings) {
  // 16 x 16 squares of 50 m: nowhere.
  LockedObjectLink none = landscape.FindObjectNear(7, 0, 0);
  EXPECT_TRUE(none.IsNull());
  EXPECT_EQ(log.Lines(LogChannel::Report),
            (std::vector<std::string>{
                "Performance warning: Very large search for 7 (>500 m)",
                "Performance warning: Unsucessfull search for 7 was very large (850 m)"}));

  // Found in ring 12.
  Ref<Object> far = CreatedObject(8);
  landscape.AddObjectToSquare(far, 12, 3, true);
  log.Clear();
  LockedObjectLink link = landscape.FindObjectNear(8, 0, 0);
  EXPECT_EQ(link.GetLink(), far.GetRef());
  EXPECT_EQ(log.Lines(LogChannel::Report),
            (std::vector<std::string>{"Performance warning: Very large search for 8 (>500 m)",
                                      std::string("Performance warning: Search for ") +
                                          far->GetDebugName().Data() + " was very large (600 m)"}));

  // Near searches stay quiet.
  log.Clear();
  EXPECT_EQ(landscape.FindObjectIdNear(8, 12, 1), ObjectId(9));
  EXPECT_EQ(landscape.FindObjectIdNear(8, 5, 5), ObjectId(9));
  EXPECT_EQ(log.Count(LogChannel::Report), 0u);
}

TEST_F(FindObjectNearTest, AStaticObjectIsLinkedWithItsSquareHeld) {
  Ref<Object> house = StaticObject(20, ObjectId::Static(2, 3, 4));
  landscape.AddObjectToSquare(house, 2, 3, true);
  landscape.LockObjectList(2, 3);
  {
    LockedObjectLink link = landscape.FindObjectNear(20, 2, 3);
    EXPECT_EQ(link.GetLink(), house.GetRef());
    EXPECT_EQ(Holds(landscape, 2, 3), 2);
    LockedObjectLink fromRing = landscape.FindObjectNear(20, 4, 4);
    EXPECT_EQ(fromRing.GetLink(), house.GetRef());
    EXPECT_EQ(Holds(landscape, 2, 3), 3);
  }
  EXPECT_EQ(Holds(landscape, 2, 3), 1);
  EXPECT_EQ(landscape.FindObjectIdNear(20, 3, 3), house->GetStoredObjectId());
  EXPECT_EQ(landscape.FindObjectIdNear(21, 3, 3), ObjectId());
  EXPECT_EQ(Holds(landscape, 2, 3), 1) << "every hold was given back";
}

TEST_F(FindObjectNearTest, PositionsOutsideTheGridStartAtTheClampedSquare) {
  Ref<Object> edge = CreatedObject(30);
  landscape.AddObjectToSquare(edge, 15, 0, true);
  log.Clear();
  struct Case {
    Vector3 position;
  };
  const Case cases[] = {
      {Vector3(1e6f, 0, -100)}, {Vector3(799.0f, 0, 10)}, {Vector3(3.4e38f, 5, -3.4e38f)}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.position.x << ", " << c.position.z);
    EXPECT_EQ(landscape.FindObjectIdAt(30, c.position), ObjectId(31));
    EXPECT_EQ(log.Count(LogChannel::Report), 0u) << "found in the start square";
  }
  EXPECT_EQ(landscape.FindObjectIdNear(30, INT32_MAX, INT32_MIN), ObjectId());
  EXPECT_EQ(landscape.LandSquareOf(std::nanf("")), 0);
  EXPECT_EQ(landscape.LandSquareOf(-1e9f), 0);
  EXPECT_EQ(landscape.LandSquareOf(74.9f), 1);
  EXPECT_EQ(landscape.LandSquareOf(std::numeric_limits<float>::infinity()), 0);
  EXPECT_EQ(landscape.LandSquareOf(50.0f), 0) << "a tie (0.5) goes to the even square";
  EXPECT_EQ(landscape.LandSquareOf(100.0f), 2) << "a tie (1.5) goes to the even square";
  EXPECT_EQ(landscape.LandSquareOf(125.0f), 2);
}

TEST_F(FindObjectNearTest, Trackers) {
  ObjectIdTrackerNode &list = ObjectIdTrackerList();
  LockedObjectLink none = LockedObjectLink::GetIdTracker(ObjectId());
  EXPECT_EQ(none.GetTracker(), SoftLinkTracker::GetNull());
  EXPECT_EQ(none.GetLockCount(), 0);
  EXPECT_EQ(list.next, &list);

  Ref<Object> house = StaticObject(20, ObjectId::Static(2, 3, 4));
  landscape.AddObjectToSquare(house, 2, 3, true);
  landscape.LockObjectList(2, 3);
  {
    LockedObjectLink tracked = LockedObjectLink::GetTracker(house->GetStoredObjectId());
    EXPECT_EQ(tracked.GetLink(), house.GetRef());
    EXPECT_EQ(tracked.GetTracker(), house->GetSoftLinkTracker());
    EXPECT_EQ(Holds(landscape, 2, 3), 2) << "held once by the link";
  }
  EXPECT_EQ(Holds(landscape, 2, 3), 1);
  LockedObjectLink unknown = LockedObjectLink::GetTracker(ObjectId::Static(9, 9, 9));
  EXPECT_EQ(unknown.GetTracker(), SoftLinkTracker::GetNull());
}

TEST(ObjectIdsTest, DuplicateIdsAreRenumbered) {
  struct Case {
    const char *what;
    bool forestFirst;
    // `ID`s afterwards of the objects in walk order.
    std::vector<int32_t> ids;
  };
  const Case cases[] = {
      {"plain", false, {7, 101, 102, 3}},
      {"the registered one is a forest object", true, {101, 7, 102, 3}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    RecordingLog log;
    Landscape landscape;
    landscape.lastObjectID = 100;
    Ref<Object> first;
    if (c.forestFirst)
      first = new ForestObject(7, ObjectId::Static(1, 0, 0));
    else
      first = StaticObject(7, ObjectId::Static(1, 0, 0));
    Ref<Object> second = StaticObject(7, ObjectId::Static(2, 0, 0));
    Ref<Object> third = StaticObject(7, ObjectId::Static(0, 1, 0));
    Ref<Object> unique = StaticObject(3, ObjectId::Static(5, 1, 0));
    Ref<Object> unnumbered = CreatedObject(-1, TypeTemporary);
    // Walk order: z outer, x inner.
    landscape.AddObjectToSquare(third, 0, 1, true);
    landscape.AddObjectToSquare(unique, 5, 1, true);
    landscape.AddObjectToSquare(second, 2, 0, true);
    landscape.AddObjectToSquare(first, 1, 0, true);
    landscape.AddObjectToSquare(unnumbered, 1, 0, true);
    log.Clear();
    landscape.ResolveDuplicateIds();
    EXPECT_EQ(log.Lines(LogChannel::Report), std::vector<std::string>{"Double id 7 detected (2x)"});
    const std::vector<int32_t> ids = {first->GetWorldId(), second->GetWorldId(),
                                      third->GetWorldId(), unique->GetWorldId()};
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(second->GetStoredObjectId(), ObjectId::Static(2, 0, 0)) << "ids stay";
    EXPECT_EQ(unnumbered->GetWorldId(), -1);
    EXPECT_EQ(landscape.lastObjectID, 102);
  }

  // Two plain objects: one report with one duplicate.
  RecordingLog log;
  Landscape landscape;
  landscape.lastObjectID = 40;
  Ref<Object> a = StaticObject(7, ObjectId::Static(0, 0, 0));
  Ref<Object> b = StaticObject(7, ObjectId::Static(0, 0, 1));
  landscape.AddObjectToSquare(a, 0, 0, true);
  landscape.AddObjectToSquare(b, 0, 0, true);
  log.Clear();
  landscape.ResolveDuplicateIds();
  EXPECT_EQ(log.Lines(LogChannel::Report), std::vector<std::string>{"Double id 7 detected (1x)"});
  EXPECT_EQ(a->GetWorldId(), 7);
  EXPECT_EQ(b->GetWorldId(), 41);
  EXPECT_EQ(b->GetStoredObjectId(), ObjectId::Static(0, 0, 1));
  // A huge `ID` from a file takes no memory by its value.
  Ref<Object> huge = StaticObject(std::numeric_limits<int32_t>::max(), ObjectId::Static(0, 0, 2));
  landscape.AddObjectToSquare(huge, 0, 0, true);
  log.Clear();
  landscape.ResolveDuplicateIds();
  EXPECT_EQ(log.Count(LogChannel::Report), 0u);
}

TEST(ObjectIdsTest, ResetAndCounter) {
  Landscape landscape;
  landscape.initialObjectID = 50;
  landscape.lastObjectID = 80;
  Ref<Object> primary = StaticObject(5, ObjectId::Static(1, 1, 0));
  Ref<Object> road = StaticObject(6, ObjectId::Static(1, 1, 1));
  road->SetObjectType(TypeRoadPart);
  Ref<Object> temporary = CreatedObject(60, TypeTemporary);
  Ref<Object> vehicle = CreatedObject(61, TypeVehicle);
  for (Object *object : {primary.GetRef(), road.GetRef(), temporary.GetRef(), vehicle.GetRef()})
    landscape.AddObjectToSquare(object, 1, 1, true);
  landscape.ResetObjectIds();
  EXPECT_EQ(primary->GetWorldId(), 5);
  EXPECT_EQ(road->GetWorldId(), 6);
  EXPECT_EQ(road->GetStoredObjectId(), ObjectId::Static(1, 1, 1));
  EXPECT_EQ(temporary->GetWorldId(), -1);
  EXPECT_EQ(temporary->GetStoredObjectId(), ObjectId());
  EXPECT_EQ(vehicle->GetWorldId(), -1);
  EXPECT_EQ(landscape.lastObjectID, 50);
  EXPECT_EQ(landscape.NextObjectId(), 51);
  EXPECT_EQ(landscape.lastObjectID, 51);
}

TEST(ObjectIdsTest, TheRegistryAnswersStaticIdsWhileInstalled) {
  Landscape landscape;
  Ref<Object> house = StaticObject(1, ObjectId::Static(4, 4, 1));
  landscape.AddObjectToSquare(house, 4, 4, true);
  EXPECT_EQ(GetObjectById(house->GetStoredObjectId()), nullptr);
  {
    RegistryScope scope(landscape);
    EXPECT_EQ(GetObjectRegistry() != nullptr, true);
    EXPECT_EQ(GetObjectById(house->GetStoredObjectId()), house.GetRef());
    EXPECT_EQ(GetObjectRegistry()->FindObject(ObjectId(5)), nullptr);
    EXPECT_EQ(GetObjectRegistry()->GetCreatedObjectId(*house), ObjectId());
  }
  EXPECT_EQ(GetObjectRegistry(), nullptr);
  EXPECT_EQ(GetObjectById(house->GetStoredObjectId()), nullptr);
  RemoveLandscapeObjectRegistry();
  EXPECT_EQ(GetObjectRegistry(), nullptr);

  // Created objects stay with the registry installed before (the World's lists).
  testkit::FakeObjectRegistry worldObjects;
  testkit::FakeObject truck(ObjectId(), 41);
  worldObjects.Add(truck);
  {
    RegistryScope scope(landscape);
    IObjectRegistry *registry = GetObjectRegistry();
    EXPECT_NE(registry, &worldObjects);
    EXPECT_EQ(registry->FindObject(ObjectId(42)), &truck);
    EXPECT_EQ(registry->GetCreatedObjectId(truck), ObjectId(42));
    EXPECT_EQ(GetObjectById(house->GetStoredObjectId()), house.GetRef());
  }
  EXPECT_EQ(GetObjectRegistry(), &worldObjects);
  worldObjects.Remove(truck);
}

} // namespace
