#include "core/containers/locked_object_link.h"

#include <utility>

#include <gtest/gtest.h>

#include "core/containers/auto_array.h"
#include "core/containers/ref_count.h"
#include "testing/counting_landscape.h"

namespace {

using testkit::CountingLandscape;

// A created (non-static) object that counts the locks it is given.
struct Target : RemoveSoftLinks {
  explicit Target(ObjectId objectId) : id(objectId) {}
  ObjectId GetObjectId() const override { return id; }
  void Lock() override { ++locks; }
  void Unlock() override { --locks; }
  ObjectId id;
  int32_t locks = 0;
};

struct LandscapeObject : RemoveSoftLinks {
  explicit LandscapeObject(ObjectId objectId) : id(objectId) {}
  ObjectId GetObjectId() const override { return id; }
  ObjectId id;
};
using StaticTarget = testkit::CountingStaticObject<LandscapeObject>;

class LockedObjectLinkTest : public ::testing::Test {
protected:
  LockedObjectLinkTest() {
    landscape.Add(house);
    landscape.Add(tower);
  }
  ~LockedObjectLinkTest() override {
    landscape.Remove(house);
    landscape.Remove(tower);
  }

  CountingLandscape landscape;
  StaticTarget house{ObjectId::Static(3, 4, 1)};
  StaticTarget tower{ObjectId::Static(8, 9, 2)};
};

TEST_F(LockedObjectLinkTest, ALinkHoldsOneLockFromConstructionToDestruction) {
  Ref<Target> tank = new Target(ObjectId(42));
  {
    LockedObjectLink a(tank.GetRef());
    EXPECT_EQ(tank->locks, 1);
    EXPECT_EQ(a.GetLockCount(), 1);
    EXPECT_EQ(a.GetTracker(), tank->GetSoftLinkTracker()) << "a created object keeps its tracker";
    LockedObjectLink b(a);
    EXPECT_EQ(tank->locks, 2);
    EXPECT_EQ(b.GetTracker(), a.GetTracker());
    LockedObjectLink moved(std::move(b));
    EXPECT_EQ(tank->locks, 2) << "a move takes the lock over";
    EXPECT_EQ(b.GetLockCount(), 0);
    EXPECT_TRUE(b.IsNull());
  }
  EXPECT_EQ(tank->locks, 0);
  EXPECT_EQ(tank->GetSoftLinkTracker(), nullptr) << "the last link freed the tracker";

  LockedObjectLink none;
  EXPECT_TRUE(none.IsNull());
  EXPECT_EQ(none.GetTracker(), SoftLinkTracker::GetNull());
  EXPECT_TRUE(none.GetId().IsNull());
}

TEST_F(LockedObjectLinkTest, AStaticObjectIsHeldThroughItsLookup) {
  {
    LockedObjectLink link(&house);
    EXPECT_EQ(link.GetLink(), &house);
    EXPECT_EQ(link.GetTracker(), house.GetSoftLinkTracker()) << "found again: its own tracker";
    EXPECT_EQ(landscape.Holds(house.id), 1);
    EXPECT_EQ(landscape.Lookups(), 1);
    LockedObjectLink copy(link);
    EXPECT_EQ(landscape.Holds(house.id), 2);
    EXPECT_EQ(copy.GetTracker(), link.GetTracker());
  }
  EXPECT_EQ(landscape.Holds(house.id), 0);

  // A static object the landscape does not have cannot be held: the link falls to no object.
  StaticTarget unloaded{ObjectId::Static(7, 7, 7)};
  LockedObjectLink link(&unloaded);
  EXPECT_TRUE(link.IsNull());
  EXPECT_TRUE(link.GetId().IsNull());
  EXPECT_EQ(landscape.Holds(unloaded.id), 0);
}

TEST_F(LockedObjectLinkTest, AssignmentMovesTheLock) {
  Ref<Target> tank = new Target(ObjectId(42));
  LockedObjectLink a(&house);
  LockedObjectLink b(&tower);
  a = b;
  EXPECT_EQ(a.GetLink(), &tower);
  EXPECT_EQ(landscape.Holds(house.id), 0);
  EXPECT_EQ(landscape.Holds(tower.id), 2);
  const LockedObjectLink &same = a;
  a = same;
  EXPECT_EQ(landscape.Holds(tower.id), 2);
  a = LockedObjectLink(tank.GetRef());
  EXPECT_EQ(landscape.Holds(tower.id), 1);
  EXPECT_EQ(tank->locks, 1);
  a.SetLink(&house);
  EXPECT_EQ(tank->locks, 0);
  EXPECT_EQ(landscape.Holds(house.id), 1);
  a.Clear();
  EXPECT_TRUE(a.IsNull());
  EXPECT_EQ(a.GetLockCount(), 1) << "a null link is locked too, on nothing";
  EXPECT_EQ(landscape.Holds(house.id), 0);
}

TEST_F(LockedObjectLinkTest, TheLastUnlockKeepsOnlyTheIdOfAStaticObject) {
  LockedObjectLink link(&house);
  link.Lock();
  EXPECT_EQ(landscape.Holds(house.id), 2);
  link.Unlock();
  EXPECT_EQ(link.GetLink(), &house) << "still locked once";
  EXPECT_EQ(landscape.Holds(house.id), 1);

  link.Unlock();
  EXPECT_EQ(landscape.Holds(house.id), 0);
  EXPECT_TRUE(link.IsNull());
  EXPECT_EQ(link.GetId(), house.id);
  EXPECT_EQ(house.GetSoftLinkTracker(), nullptr) << "the bound tracker went with the last link";
  link.Unlock();
  EXPECT_EQ(link.GetLockCount(), 0) << "an unlocked link stays unlocked";
  EXPECT_EQ(landscape.Holds(house.id), 0);

  // A later lock finds the object again by its id.
  link.Lock();
  EXPECT_EQ(link.GetLink(), &house);
  EXPECT_EQ(landscape.Holds(house.id), 1);
  link.Unlock();

  // ... or falls to no object once the landscape no longer has it.
  landscape.Remove(house);
  link.Lock();
  EXPECT_TRUE(link.IsNull());
  EXPECT_TRUE(link.GetId().IsNull());
  EXPECT_EQ(link.GetTracker(), SoftLinkTracker::GetNull());
  EXPECT_EQ(landscape.Holds(house.id), 0);
  landscape.Add(house);

  // Assignment from an unlocked link locks its target again.
  LockedObjectLink source(&tower);
  source.Unlock();
  LockedObjectLink target;
  target = source;
  EXPECT_EQ(target.GetLink(), &tower);
  EXPECT_EQ(landscape.Holds(tower.id), 1);
}

TEST_F(LockedObjectLinkTest, ObjectsDeletedWhileLinked) {
  Ref<Target> tank = new Target(ObjectId(42));
  LockedObjectLink link(tank.GetRef());
  tank.Release();
  EXPECT_TRUE(link.IsNull());
  EXPECT_EQ(link.GetId(), ObjectId(42)) << "the tracker keeps the id";
  link.Unlock(); // nothing to unlock: the object is gone

  // A static object unloaded and freed while linked: the link keeps its id and finds nothing.
  auto *hut = new StaticTarget(ObjectId::Static(5, 5, 5));
  landscape.Add(*hut);
  LockedObjectLink toHut(hut);
  EXPECT_EQ(landscape.Holds(hut->id), 1);
  landscape.Remove(*hut);
  landscape.Release(hut->id);
  const ObjectId hutId = hut->id;
  delete hut;
  EXPECT_TRUE(toHut.IsNull());
  EXPECT_EQ(toHut.GetId(), hutId);
  toHut.Lock();
  EXPECT_TRUE(toHut.IsNull());
  EXPECT_EQ(landscape.Holds(hutId), 0);
}

TEST_F(LockedObjectLinkTest, ArraysAndIdTracking) {
  {
    AutoArray<LockedObjectLink> links;
    for (int32_t i = 0; i < 70; ++i)
      links.Add(LockedObjectLink(&house));
    EXPECT_EQ(landscape.Holds(house.id), 70) << "growing the array moves links bitwise";
    links.Resize(10);
    EXPECT_EQ(landscape.Holds(house.id), 10);
  }
  EXPECT_EQ(landscape.Holds(house.id), 0);

  // Tracking an id: a found object is held by the lookup; an unloaded one is kept by id alone.
  LockedObjectLink link(&tower);
  link.TrackId(house.id);
  EXPECT_EQ(link.GetLink(), &house);
  EXPECT_EQ(landscape.Holds(tower.id), 0);
  EXPECT_EQ(landscape.Holds(house.id), 1);
  const ObjectId missing = ObjectId::Static(1, 2, 3);
  link.TrackId(missing);
  EXPECT_TRUE(link.IsNull());
  EXPECT_EQ(link.GetId(), missing);
  EXPECT_EQ(link.GetLockCount(), 0);
  EXPECT_EQ(landscape.Holds(house.id), 0);
}

} // namespace

TEST_F(LockedObjectLinkTest, IdTrackersAndResolvedTrackers) {
  ObjectIdTrackerNode &list = ObjectIdTrackerList();
  {
    LockedObjectLink none = LockedObjectLink::GetIdTracker(ObjectId());
    EXPECT_EQ(none.GetTracker(), SoftLinkTracker::GetNull());
    EXPECT_EQ(none.GetLockCount(), 0);
    EXPECT_EQ(list.next, &list) << "id 0 registers nothing";
  }
  {
    LockedObjectLink byId = LockedObjectLink::GetIdTracker(house.id);
    EXPECT_EQ(byId.GetLockCount(), 0);
    EXPECT_EQ(byId.GetLink(), nullptr) << "nothing is looked up";
    EXPECT_EQ(byId.GetId(), house.id);
    EXPECT_EQ(landscape.Lookups(), 0);
    EXPECT_NE(list.next, &list) << "the id-only tracker is in the tracker list";
  }
  EXPECT_EQ(list.next, &list);
  {
    LockedObjectLink found = LockedObjectLink::GetTracker(house.id);
    EXPECT_EQ(found.GetLink(), &house);
    EXPECT_EQ(found.GetTracker(), house.GetSoftLinkTracker()) << "the object's own tracker";
    EXPECT_EQ(found.GetLockCount(), 1);
    EXPECT_EQ(landscape.Holds(house.id), 1) << "the lookup's hold is the link's lock";
  }
  EXPECT_EQ(landscape.Holds(house.id), 0);
  LockedObjectLink missing = LockedObjectLink::GetTracker(ObjectId::Static(1, 1, 1));
  EXPECT_EQ(missing.GetTracker(), SoftLinkTracker::GetNull());
  LockedObjectLink zero = LockedObjectLink::GetTracker(ObjectId());
  EXPECT_EQ(zero.GetTracker(), SoftLinkTracker::GetNull());
}
