#include "core/platform/error_info.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "testing/counting_allocator.h"

namespace {

// A report that records its own deletion.
class Report : public ErrorInfo {
public:
  Report(std::string name, std::vector<std::string> *deleted)
      : _name(std::move(name)), _deleted(deleted) {}
  ~Report() override { _deleted->push_back(_name); }
  const std::string &Name() const { return _name; }

private:
  std::string _name;
  std::vector<std::string> *_deleted;
};

std::vector<std::string> Names(const ErrorInfoCollector &collector) {
  std::vector<std::string> names;
  for (ErrorInfo *r = collector.First(); r != nullptr; r = collector.Next(r)) {
    if (auto *text = dynamic_cast<ErrorInfoText *>(r))
      names.push_back(text->GetText());
    else
      names.push_back(static_cast<Report *>(r)->Name());
  }
  return names;
}

TEST(ErrorInfoCollector, StackOfCurrentCollectors) {
  EXPECT_EQ(ErrorInfoCollector::Current(), nullptr);
  {
    ErrorInfoCollector outer(true);
    EXPECT_FALSE(outer.PassToParent()); // no parent: the flag is off
    EXPECT_EQ(outer.Parent(), nullptr);
    EXPECT_EQ(ErrorInfoCollector::Current(), &outer);
    {
      ErrorInfoCollector inner(true);
      EXPECT_TRUE(inner.PassToParent());
      EXPECT_EQ(inner.Parent(), &outer);
      EXPECT_EQ(ErrorInfoCollector::Current(), &inner);
    }
    EXPECT_EQ(ErrorInfoCollector::Current(), &outer);
  }
  EXPECT_EQ(ErrorInfoCollector::Current(), nullptr);
}

TEST(ErrorInfoCollector, PassFlagHandsReportsToTheParentAfterItsOwn) {
  std::vector<std::string> deleted;
  {
    ErrorInfoCollector parent(false);
    parent.Add(new Report("p1", &deleted));
    {
      ErrorInfoCollector child(true);
      child.Add(new Report("c1", &deleted));
      child.Add(new Report("c2", &deleted));
    }
    EXPECT_TRUE(deleted.empty());
    parent.Add(new Report("p2", &deleted));
    EXPECT_EQ(Names(parent), (std::vector<std::string>{"p1", "c1", "c2", "p2"}));
  }
  EXPECT_EQ(deleted, (std::vector<std::string>{"p2", "c2", "c1", "p1"}));
}

TEST(ErrorInfoCollector, WithoutTheFlagReportsAreDeletedLastToFirst) {
  std::vector<std::string> deleted;
  ErrorInfoCollector parent(false);
  {
    ErrorInfoCollector child(false);
    child.Add(new Report("a", &deleted));
    child.Add(new Report("b", &deleted));
    child.Add(new Report("c", &deleted));
  }
  EXPECT_EQ(deleted, (std::vector<std::string>{"c", "b", "a"}));
  EXPECT_EQ(parent.First(), nullptr);
}

TEST(ErrorInfoCollector, UnlinkedReportsBelongToTheirTaker) {
  std::vector<std::string> deleted;
  Report *taken;
  {
    ErrorInfoCollector collector(false);
    collector.Add(new Report("a", &deleted));
    taken = new Report("b", &deleted);
    collector.Add(taken);
    collector.Add(new Report("c", &deleted));
    taken->Unlink();
    EXPECT_EQ(Names(collector), (std::vector<std::string>{"a", "c"}));
    // A report destroyed while linked leaves its list whole.
    Report *first = static_cast<Report *>(collector.First());
    delete first;
    EXPECT_EQ(Names(collector), (std::vector<std::string>{"c"}));
  }
  EXPECT_EQ(deleted, (std::vector<std::string>{"a", "c"}));
  delete taken;
}

TEST(ErrorInfoCollector, PostingWithoutCollectorAllocatesNothing) {
  testkit::CountingAllocator counting;
  PostErrorText("Cannot evaluate value");
  EXPECT_EQ(counting.Allocations(), 0);
  {
    ErrorInfoCollector collector(false);
    PostErrorText("Cannot evaluate value");
    EXPECT_EQ(counting.Allocations(), 1);
    EXPECT_EQ(Names(collector), (std::vector<std::string>{"Cannot evaluate value"}));
  }
  EXPECT_EQ(counting.LiveBlocks(), 0);
}

} // namespace
