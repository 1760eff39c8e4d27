#include "core/containers/llink.h"

#include <gtest/gtest.h>

#include "testing/counting_allocator.h"

namespace {

struct Target : RemoveLLinks {
  explicit Target(int id) : id(id) {}
  int id;
};

TEST(LLink, ReadsNullAfterItsTargetDiesAndKeepsTheTrackerUntilReleased) {
  testkit::CountingAllocator counting;
  Ref<Target> target = new Target(7);
  TrackLLinks *tracker = target->GetTrackLLinks();
  ASSERT_NE(tracker, nullptr);
  EXPECT_EQ(tracker->GetTarget(), target.GetRef());
  EXPECT_EQ(tracker->RefCounter(), 1); // the target's own reference
  EXPECT_EQ(counting.LiveBlocks(), 2); // the target and its tracker

  LLink<Target> link(target);
  LLink<Target> copy = link;
  EXPECT_EQ(link->id, 7);
  EXPECT_EQ(tracker->RefCounter(), 3);

  target.Release();
  EXPECT_EQ(link.GetLink(), nullptr);
  EXPECT_EQ(copy.GetLink(), nullptr);
  EXPECT_EQ(link.GetTracker(), tracker);
  EXPECT_EQ(tracker->GetTarget(), nullptr);
  EXPECT_EQ(counting.LiveBlocks(), 1); // the tracker lives on
  EXPECT_EQ(counting.BlockSize(tracker), int64_t(sizeof(TrackLLinks)));

  copy = nullptr;
  EXPECT_EQ(counting.LiveBlocks(), 1);
  link = nullptr;
  EXPECT_EQ(counting.LiveBlocks(), 0);
  EXPECT_EQ(counting.BlockSize(tracker), -1);
}

TEST(LLink, ANullLinkRefersToTheSharedNullTracker) {
  TrackLLinks *null = GetNullTrackLLinks();
  ASSERT_NE(null, nullptr);
  EXPECT_EQ(null->GetTarget(), nullptr);
  const int32_t count = null->RefCounter();

  LLink<Target> empty;
  EXPECT_EQ(empty.GetTracker(), null);
  EXPECT_TRUE(empty.IsNull());
  Ref<Target> target = new Target(1);
  LLink<Target> link(target);
  EXPECT_EQ(null->RefCounter(), count + 1);
  link = nullptr;
  EXPECT_EQ(link.GetTracker(), null);
  EXPECT_EQ(link.GetLink(), nullptr);
  EXPECT_EQ(null->RefCounter(), count + 2);
  // Reassigning the object already held keeps the tracker alive throughout.
  link = target.GetRef();
  link = target.GetRef();
  EXPECT_EQ(target->GetTrackLLinks()->RefCounter(), 2);
  EXPECT_EQ(null->RefCounter(), count + 1);
}

TEST(LLink, ACopiedTargetGetsATrackerOfItsOwn) {
  Ref<Target> original = new Target(1);
  Ref<Target> copy = new Target(*original);
  EXPECT_NE(copy->GetTrackLLinks(), original->GetTrackLLinks());
  EXPECT_EQ(copy->GetTrackLLinks()->GetTarget(), copy.GetRef());
  LLink<Target> link(original);
  *copy = *original;
  EXPECT_EQ(link.GetLink(), original.GetRef());
}

TEST(LLinkArray, ItemsKeepTheirTargetsAcrossGrowthAndDeletion) {
  std::vector<Ref<Target>> targets;
  LLinkArray<Target> links;
  for (int i = 0; i < 40; ++i) {
    targets.push_back(new Target(i));
    links.Add(LLink<Target>(targets.back()));
  }
  EXPECT_EQ(links.Capacity(), 64);
  links.Delete(0, 2);
  for (int i = 0; i < 38; ++i)
    EXPECT_EQ(links[i]->id, i + 2);
  for (int i = 2; i < 40; ++i)
    EXPECT_EQ(targets[i]->GetTrackLLinks()->RefCounter(), 2);
  EXPECT_EQ(targets[0]->GetTrackLLinks()->RefCounter(), 1);
  targets[5].Release();
  EXPECT_EQ(links[3].GetLink(), nullptr);
  links.Clear();
  EXPECT_EQ(targets[6]->GetTrackLLinks()->RefCounter(), 1);
}

} // namespace
