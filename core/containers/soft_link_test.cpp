#include "core/containers/soft_link.h"

#include <cstdio>
#include <vector>

#include <gtest/gtest.h>

#include "core/containers/auto_array.h"
#include "core/containers/ref_string.h"
#include "testing/counting_allocator.h"

namespace {

struct Target : RemoveSoftLinks {
  explicit Target(ObjectId id) : id(id) {}
  ObjectId GetObjectId() const override { return id; }
  ObjectId id;
};

// The trackers in the tracker list, oldest first.
std::vector<const ObjectIdAutoDestroy *> TrackerList() {
  std::vector<const ObjectIdAutoDestroy *> nodes;
  const ObjectIdTrackerNode &sentinel = ObjectIdTrackerList();
  for (const ObjectIdTrackerNode *at = sentinel.next; at != &sentinel; at = at->next)
    nodes.push_back(static_cast<const ObjectIdAutoDestroy *>(at));
  return nodes;
}

int CountInList(ObjectId id) {
  int count = 0;
  for (const ObjectIdAutoDestroy *node : TrackerList())
    count += node->GetId() == id;
  return count;
}

TEST(ObjectId, StaticIdsCarryCellAndIndex) {
  struct Case {
    int32_t x, z, index;
  };
  const Case cases[] = {{0, 0, 0}, {5, 7, 3}, {1023, 1023, 2047}, {512, 1, 1024}};
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << "," << c.z << ":" << c.index);
    ObjectId id = ObjectId::Static(c.x, c.z, c.index);
    EXPECT_TRUE(id.IsStatic());
    EXPECT_FALSE(id.IsNull());
    EXPECT_EQ(id.GetCellX(), c.x);
    EXPECT_EQ(id.GetCellZ(), c.z);
    EXPECT_EQ(id.GetObjIndex(), c.index);
  }
  EXPECT_EQ(ObjectId::Static(5, 7, 3).Encode(),
            int32_t(0x80000000u | (7u << 21) | (5u << 11) | 3u));
  EXPECT_FALSE(ObjectId(42).IsStatic());
  EXPECT_TRUE(ObjectId().IsNull());
}

TEST(ObjectId, IdPartsJoinTheListAtTheTailUnlessTheirIdIsZero) {
  const size_t before = TrackerList().size();
  {
    ObjectIdAutoDestroy a(ObjectId(101));
    ObjectIdAutoDestroy none(ObjectId(0));
    ObjectIdAutoDestroy b(ObjectId(102));
    EXPECT_FALSE(none.IsHooked());
    auto list = TrackerList();
    ASSERT_EQ(list.size(), before + 2);
    EXPECT_EQ(list[before], &a);
    EXPECT_EQ(list[before + 1], &b);
    a.Unhook();
    EXPECT_FALSE(a.IsHooked());
    EXPECT_EQ(TrackerList().back(), &b);
  }
  EXPECT_EQ(TrackerList().size(), before);
}

TEST(SoftLink, OneTrackerServesEveryLinkToAnObject) {
  Ref<Target> target = new Target(ObjectId(11));
  EXPECT_EQ(target->GetSoftLinkTracker(), nullptr);
  SoftLinkTracker *first = SoftLinkTracker::Get(target);
  SoftLinkTracker *second = SoftLinkTracker::Get(target);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->RefCounter(), 2);
  EXPECT_EQ(target->GetSoftLinkTracker(), first);
  EXPECT_EQ(first->GetObject(), target.GetRef());
  EXPECT_EQ(first->GetId(), ObjectId(11));
  EXPECT_EQ(CountInList(ObjectId(11)), 1);
  first->Release();
  second->Release();
}

TEST(SoftLink, ReleasingTheLastLinkOfALivingObjectForgetsItsTracker) {
  testkit::CountingAllocator counting;
  Ref<Target> target = new Target(ObjectId(12));
  SoftLink<Target> link(target);
  SoftLink<Target> copy(link);
  SoftLinkTracker *tracker = link.GetTracker();
  EXPECT_EQ(tracker->RefCounter(), 2);
  EXPECT_EQ(copy->id, ObjectId(12));
  EXPECT_EQ(counting.BlockSize(tracker), int64_t(sizeof(SoftLinkTracker)));

  copy.Release();
  EXPECT_TRUE(copy.GetTracker() == nullptr);
  link.Release();
  EXPECT_EQ(target->GetSoftLinkTracker(), nullptr);
  EXPECT_EQ(counting.BlockSize(tracker), -1);
  EXPECT_EQ(CountInList(ObjectId(12)), 0);

  link = target.GetRef();
  EXPECT_NE(link.GetTracker(), nullptr);
  EXPECT_EQ(target->GetSoftLinkTracker(), link.GetTracker());
}

TEST(SoftLink, ATrackerOutlivesItsTargetAndTheLinkFindsTheReloadedObject) {
  testkit::CountingAllocator counting;
  const ObjectId id = ObjectId::Static(3, 4, 5);
  Ref<Target> target = new Target(id);
  SoftLink<Target> link(target);
  SoftLinkTracker *old = link.GetTracker();

  target.Release();
  EXPECT_EQ(link.GetLink(), nullptr);
  EXPECT_EQ(link.GetId(), id);
  EXPECT_EQ(old->GetObject(), nullptr);
  EXPECT_EQ(CountInList(id), 1);
  EXPECT_EQ(counting.BlockSize(old), int64_t(sizeof(SoftLinkTracker)));

  // Without a lookup the target stays lost.
  EXPECT_FALSE(link.FindAgain());
  EXPECT_EQ(link.GetTracker(), old);

  static Target *reloaded = nullptr;
  Ref<Target> again = new Target(id);
  reloaded = again;
  ObjectByIdFunction previous = SetObjectByIdFunction([](ObjectId wanted) -> RemoveSoftLinks * {
    return reloaded && reloaded->id == wanted ? reloaded : nullptr;
  });
  EXPECT_TRUE(link.FindAgain());
  SetObjectByIdFunction(previous);
  reloaded = nullptr;

  EXPECT_EQ(link.GetLink(), again.GetRef());
  EXPECT_EQ(link.GetTracker(), again->GetSoftLinkTracker());
  EXPECT_EQ(link.GetTracker()->RefCounter(), 1);
  EXPECT_EQ(counting.BlockSize(old), -1); // the id-only tracker went with its last link
  EXPECT_EQ(CountInList(id), 1);
  link.Release();
  EXPECT_EQ(CountInList(id), 0);
}

TEST(SoftLink, ATrackerMadeFromAnIdAloneWaitsForItsObject) {
  SoftLinkTracker *tracker = SoftLinkTracker::CreateForId(ObjectId(77));
  SoftLink<Target> link;
  link.Assign(tracker);
  tracker->Release(); // the creator's reference
  EXPECT_EQ(link.GetTracker()->RefCounter(), 1);
  EXPECT_EQ(link.GetId(), ObjectId(77));
  EXPECT_EQ(link.GetLink(), nullptr);
  EXPECT_EQ(CountInList(ObjectId(77)), 1);
  link.Release();
  EXPECT_EQ(CountInList(ObjectId(77)), 0);
}

TEST(SoftLink, NullLinksShareTheNullTrackerAndIdZeroStaysOutOfTheList) {
  SoftLinkTracker *null = SoftLinkTracker::GetNull();
  ASSERT_NE(null, nullptr);
  EXPECT_EQ(null->GetObject(), nullptr);
  EXPECT_EQ(null->GetId(), ObjectId());
  const int32_t count = null->RefCounter();
  {
    SoftLink<Target> link(static_cast<Target *>(nullptr));
    EXPECT_EQ(link.GetTracker(), null);
    EXPECT_EQ(null->RefCounter(), count + 1);
  }
  EXPECT_EQ(null->RefCounter(), count);

  const size_t listed = TrackerList().size();
  Ref<Target> unnamed = new Target(ObjectId());
  SoftLink<Target> link(unnamed);
  EXPECT_NE(link.GetTracker(), null);
  EXPECT_EQ(TrackerList().size(), listed);
}

TEST(SoftLink, DebugTextIsTheAddressInHex) {
  Ref<Target> target = new Target(ObjectId(1));
  char expected[32];
  std::snprintf(expected, sizeof expected, "%lx",
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(target.GetRef())));
  EXPECT_STREQ(target->GetDebugText().Data(), expected);
}

TEST(SoftLinkArray, NewItemsStartOnTheNullTrackerAndGrowthKeepsTheCounts) {
  SoftLinkTracker *null = SoftLinkTracker::GetNull();
  const int32_t nullCount = null->RefCounter();
  Ref<Target> target = new Target(ObjectId(21));
  AutoArray<SoftLinkWithInt<Target>> items;
  items.Resize(3);
  for (const auto &item : items) {
    EXPECT_EQ(item.link.GetTracker(), null);
    EXPECT_EQ(item.value, 0);
  }
  EXPECT_EQ(null->RefCounter(), nullCount + 3);
  for (int i = 0; i < 40; ++i) {
    SoftLinkWithInt<Target> item;
    item.link = target.GetRef();
    item.value = i;
    items.Add(item);
  }
  EXPECT_EQ(target->GetSoftLinkTracker()->RefCounter(), 40);
  EXPECT_EQ(items[42].link->id, ObjectId(21));
  EXPECT_EQ(items[42].value, 39);
  items.Resize(10);
  EXPECT_EQ(target->GetSoftLinkTracker()->RefCounter(), 7);

  AutoArray<SoftLinkWithTwoInts<Target>> pairs;
  pairs.Append();
  EXPECT_EQ(pairs[0].link.GetTracker(), null);
  EXPECT_EQ(pairs[0].value, 0);
  EXPECT_EQ(null->RefCounter(), nullCount + 4);
  pairs.Clear();
  items.Clear();
  EXPECT_EQ(null->RefCounter(), nullCount);
  EXPECT_EQ(target->GetSoftLinkTracker(), nullptr);
}

} // namespace
