#include "core/containers/link.h"

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/containers/auto_array.h"
#include "testing/recording_log.h"

namespace {

using testkit::LogChannel;
using testkit::RecordingLog;

struct Target : RemoveLinks {
  explicit Target(int id) : id(id) {}
  int id;
};

// An array item with plain words around its link.
struct LinkItem {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::PerItem;
  int32_t before = 0;
  Link<Target> link;
  int32_t after = 0;
};

// The links in a target's list, head first.
std::vector<const BaseLink *> ListOf(const RemoveLinks &target) {
  std::vector<const BaseLink *> links;
  for (const BaseLink *at = target.FirstLink(); at; at = at->NextLink())
    links.push_back(at);
  return links;
}

std::vector<std::string> DebugLines(const RecordingLog &log) {
  return log.Lines(LogChannel::Debug);
}

TEST(Link, DestroyingTheTargetMakesEveryLinkNull) {
  RecordingLog log;
  Ref<Target> target = new Target(1);
  Link<Target> a(target);
  Link<Target> b;
  b = target.GetRef();
  EXPECT_EQ(a.GetLink(), target.GetRef());
  EXPECT_EQ(b->id, 1);
  // The last link set is the head.
  EXPECT_EQ(ListOf(*target), (std::vector<const BaseLink *>{&b, &a}));

  target.Release();
  EXPECT_EQ(a.GetLink(), nullptr);
  EXPECT_EQ(b.GetLink(), nullptr);
  EXPECT_EQ(a.NextLink(), nullptr);
  EXPECT_EQ(b.NextLink(), nullptr);
  EXPECT_TRUE(DebugLines(log).empty());
}

TEST(Link, ClearingOneLinkLeavesTheOtherAsTheHead) {
  struct Case {
    const char *name;
    bool clearFirstSet;
  };
  const Case cases[] = {{"clear the older link", true}, {"clear the head", false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RecordingLog log;
    Ref<Target> target = new Target(2);
    Link<Target> older(target);
    Link<Target> newer(target);
    Link<Target> &cleared = c.clearFirstSet ? older : newer;
    Link<Target> &kept = c.clearFirstSet ? newer : older;
    cleared.Clear();
    EXPECT_TRUE(cleared.IsNull());
    EXPECT_EQ(ListOf(*target), std::vector<const BaseLink *>{&kept});
    target.Release();
    EXPECT_TRUE(kept.IsNull());
    EXPECT_TRUE(DebugLines(log).empty());
  }
}

TEST(Link, ClearingANullLinkDoesNothing) {
  RecordingLog log;
  Link<Target> link;
  link.Clear();
  link = nullptr;
  EXPECT_TRUE(link.IsNull());
  EXPECT_TRUE(log.Entries().empty());
}

TEST(Link, ALinkMissingFromItsTargetsListIsReportedAndStillCleared) {
  RecordingLog log;
  Ref<Target> target = new Target(3);
  Link<Target> real(target);
  // A bitwise copy is what the rules forbid: it points at the target without being listed.
  alignas(Link<Target>) unsigned char raw[sizeof(Link<Target>)];
  std::memcpy(raw, static_cast<const void *>(&real), sizeof raw);
  auto *stray = reinterpret_cast<Link<Target> *>(raw);
  real.Clear();

  stray->Clear();
  EXPECT_TRUE(stray->IsNull());
  EXPECT_EQ(stray->NextLink(), nullptr);
  EXPECT_EQ(DebugLines(log), std::vector<std::string>{"Item not in list"});
  EXPECT_EQ(log.Entries()[0].format, "%s");
  EXPECT_EQ(target->FirstLink(), nullptr);
}

TEST(Link, CopiesLinkToTheSameTargetAndReassignmentMovesBetweenLists) {
  RecordingLog log;
  Ref<Target> one = new Target(1);
  Ref<Target> two = new Target(2);
  Link<Target> a(one);
  Link<Target> b(a);
  Link<Target> c;
  c = b;
  EXPECT_EQ(ListOf(*one), (std::vector<const BaseLink *>{&c, &b, &a}));
  b = two.GetRef();
  EXPECT_EQ(ListOf(*one), (std::vector<const BaseLink *>{&c, &a}));
  EXPECT_EQ(ListOf(*two), std::vector<const BaseLink *>{&b});
  b = b; // self-assignment keeps the link listed once
  EXPECT_EQ(ListOf(*two), std::vector<const BaseLink *>{&b});
  { Link<Target> scoped(two); }
  EXPECT_EQ(ListOf(*two), std::vector<const BaseLink *>{&b});
  EXPECT_TRUE(DebugLines(log).empty());
}

// Every target's list holds exactly the links of the array items that point at it.
void ExpectListsMatchArray(const AutoArray<LinkItem> &items,
                           const std::vector<Ref<Target>> &targets) {
  for (const Ref<Target> &target : targets) {
    SCOPED_TRACE(target->id);
    std::multiset<const BaseLink *> listed;
    for (const BaseLink *link : ListOf(*target))
      listed.insert(link);
    std::multiset<const BaseLink *> expected;
    for (const LinkItem &item : items)
      if (item.link.GetLink() == target.GetRef())
        expected.insert(&item.link);
    EXPECT_EQ(listed, expected);
  }
}

TEST(LinkArray, GrowingRebuildsEveryLinkAtItsNewAddress) {
  RecordingLog log;
  std::vector<Ref<Target>> targets;
  for (int i = 0; i < 4; ++i)
    targets.push_back(new Target(i));
  AutoArray<LinkItem> items;
  for (int i = 0; i < 32; ++i) {
    LinkItem item;
    item.before = i;
    item.link = targets[i % 4].GetRef();
    item.after = -i;
    items.Add(item);
  }
  ASSERT_EQ(items.Capacity(), 32);
  const LinkItem *oldData = items.Data();
  {
    LinkItem last;
    last.link = targets[0].GetRef();
    items.Add(last);
  }
  ASSERT_EQ(items.Capacity(), 64);
  ASSERT_NE(items.Data(), oldData);
  ExpectListsMatchArray(items, targets);
  for (int i = 0; i < 32; ++i) {
    EXPECT_EQ(items[i].before, i);
    EXPECT_EQ(items[i].after, -i);
    EXPECT_EQ(items[i].link.GetLink(), targets[i % 4].GetRef());
  }
  // A new default item has an empty link.
  int32_t index = items.Append();
  EXPECT_TRUE(items[index].link.IsNull());
  EXPECT_TRUE(DebugLines(log).empty());

  items.Clear();
  for (const Ref<Target> &target : targets)
    EXPECT_EQ(target->FirstLink(), nullptr);
}

TEST(LinkArray, DeletingShiftsTheLinksDownAndListsOnlyTheMovedOnes) {
  RecordingLog log;
  std::vector<Ref<Target>> targets;
  for (int i = 0; i < 3; ++i)
    targets.push_back(new Target(i));
  AutoArray<LinkItem> items;
  for (int i = 0; i < 3; ++i) {
    LinkItem item;
    item.before = 10 + i;
    item.link = targets[i].GetRef();
    items.Add(item);
  }
  items.Delete(0);
  ASSERT_EQ(items.Size(), 2);
  EXPECT_EQ(items[0].before, 11);
  EXPECT_EQ(items[1].before, 12);
  EXPECT_EQ(targets[0]->FirstLink(), nullptr);
  EXPECT_EQ(ListOf(*targets[1]), std::vector<const BaseLink *>{&items[0].link});
  EXPECT_EQ(ListOf(*targets[2]), std::vector<const BaseLink *>{&items[1].link});
  EXPECT_TRUE(DebugLines(log).empty());

  struct Case {
    int32_t index, count;
  };
  const Case outside[] = {{-1, 1}, {2, 1}, {1, 2}, {0, 3}};
  for (const Case &c : outside) {
    SCOPED_TRACE(testing::Message() << c.index << "," << c.count);
    log.Clear();
    items.Delete(c.index, c.count);
    EXPECT_EQ(DebugLines(log), std::vector<std::string>{"Array index out of range"});
    EXPECT_EQ(items.Size(), 2);
    ExpectListsMatchArray(items, targets);
  }

  // A target that dies leaves its item in place with a null link.
  targets[2].Release();
  targets.pop_back();
  EXPECT_TRUE(items[1].link.IsNull());
  items.Delete(0, 2);
  EXPECT_EQ(targets[1]->FirstLink(), nullptr);
}

} // namespace
