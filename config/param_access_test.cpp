#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "config/config_test_fixture.h"
#include "config/param_file.h"
#include "config/param_owner_list.h"
#include "config/param_value.h"

namespace {

using configtest::ConfigTest;
using configtest::StubSource;
using testkit::LogChannel;

using Strings = std::vector<std::string>;

class ParamAccessTest : public ConfigTest {
protected:
  ParamAccessTest() { file.SetName("cfg"); }
  ParamFile file;
};

TEST_F(ParamAccessTest, ArrayLevelsRefuseAdditionsOnly) {
  struct Case {
    int32_t level;
    const char *report; // null: allowed
  };
  const Case cases[] = {
      {-1, nullptr},
      {0, nullptr},
      {1, "Attempt to modify add-only item arr"},
      {2, "Attempt to modify read-only item arr"},
      {3, "Attempt to modify read-only item arr"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.level);
    ParamArray array("arr");
    array.AddValue("a");
    array.AddValue("b");
    array.SetAccessMode(c.level);
    EXPECT_EQ(array.GetAccessMode(), c.level);
    log.Clear();
    array.AddValue(1);
    array.AddValue(2.0f);
    array.AddValue("c");
    array.AddExpressionValue("d");
    ParamArrayValueArray *nested = array.AddArrayValue();
    EXPECT_EQ(nested == nullptr, c.report != nullptr);
    EXPECT_EQ(array.GetSize(), c.report ? 2 : 7);
    EXPECT_EQ(Lines(LogChannel::Report), c.report ? Strings(5, c.report) : Strings{});
    // Changing and deleting items is never checked.
    log.Clear();
    array.SetValue(0, "changed");
    array.DeleteValue(1);
    EXPECT_STREQ(array[0].GetValue().Data(), "changed");
    EXPECT_EQ(array.GetSize(), c.report ? 1 : 6);
    EXPECT_TRUE(log.Entries().empty());
  }
}

TEST_F(ParamAccessTest, ClassLevelsProtectTextsClassesAndArrays) {
  struct Case {
    int32_t level;
    bool newText;
    bool changeText;
    bool addClass;
  };
  const Case cases[] = {
      {-1, true, true, true},   {0, true, true, true},    {1, true, false, true},
      {2, false, false, false}, {3, false, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.level);
    ParamClass *cls = file.AddClass(("C" + std::to_string(c.level + 1)).c_str());
    cls->Add("old", "x");
    ParamEntryRef array = cls->AddArray("arr");
    array->AddValue(1);
    cls->SetAccessMode(c.level);
    log.Clear();
    cls->Add("new", "y");
    cls->Add("old", "z");
    EXPECT_EQ(cls->FindEntry("new").NotNull(), c.newText);
    EXPECT_STREQ((*cls >> "old")->GetValue().Data(), c.changeText ? "z" : "x");
    EXPECT_EQ(cls->AddClass("Sub") != nullptr, c.addClass);
    EXPECT_EQ(cls->FindEntry("Sub").NotNull(), c.addClass);
    // Level 1 still empties an existing array.
    ParamEntryRef again = cls->AddArray("arr");
    EXPECT_EQ(again.NotNull(), c.addClass);
    EXPECT_EQ(array->GetSize(), c.addClass ? 0 : 1);
    EXPECT_EQ(cls->AddArray("other").NotNull(), c.addClass);
    // Numbers ignore the level: an int keeps its place, a float moves to the end.
    cls->Add("old", 5);
    cls->Add("n", 2.5f);
    EXPECT_EQ((*cls >> "n")->GetFloat(), 2.5f);
    EXPECT_STREQ(cls->GetEntry(cls->GetEntryCount() - 1)->GetName().Data(), "n");
    // Refusals are silent; the int into a text value is no refusal.
    EXPECT_TRUE(log.Entries().empty());
  }
}

TEST_F(ParamAccessTest, ResolvedLevelsComeFromTheBaseThenTheEnclosingClasses) {
  struct Case {
    const char *name;
    int32_t own, base, parent, parentBase, grandparent;
    int32_t resolved;
  };
  const Case cases[] = {
      {"inside a read-only class", -1, -9, 2, -9, -9, 2},
      {"a read-write base wins over the parent", -1, 0, 2, -9, -9, 0},
      {"an unset base does not count", -1, -1, 2, -9, -9, 2},
      {"own level kept", 1, 0, 2, -9, -9, 1},
      {"the parent's base", -1, -9, -1, 1, 3, 1},
      {"the grandparent", -1, -9, -1, -1, 3, 3},
      {"nothing set", -1, -1, -1, -1, -1, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ParamFile tree;
    // The tree first: read-only classes refuse new classes.
    ParamClass *grandparent = tree.AddClass("G");
    ParamClass *parent = grandparent->AddClass("P");
    ParamClass *cls = parent->AddClass("C");
    ParamClass *parentBase = tree.AddClass("PB");
    ParamClass *base = tree.AddClass("B");
    grandparent->SetAccessMode(c.grandparent == -9 ? -1 : c.grandparent);
    parent->SetAccessMode(c.parent);
    cls->SetAccessMode(c.own);
    if (c.parentBase != -9) {
      parentBase->SetAccessMode(c.parentBase);
      parent->SetBase(parentBase);
    }
    if (c.base != -9) {
      base->SetAccessMode(c.base);
      cls->SetBase(base);
    }
    cls->ResolveAccessMode();
    EXPECT_EQ(cls->GetAccessMode(), c.resolved);
  }
}

TEST_F(ParamAccessTest, RecursiveLevelLeavesArraysAlone) {
  ParamClass *outer = file.AddClass("Outer");
  ParamClass *inner = outer->AddClass("Inner");
  ParamEntryRef unset = inner->AddArray("unset");
  ParamEntryRef open = outer->AddArray("open");
  open->SetAccessMode(0);
  file.SetAccessModeRecursive(2);
  EXPECT_EQ(file.GetAccessMode(), 2);
  EXPECT_EQ(outer->GetAccessMode(), 2);
  EXPECT_EQ(inner->GetAccessMode(), 2);
  EXPECT_EQ(unset->GetAccessMode(), -1);
  EXPECT_EQ(open->GetAccessMode(), 0);
  EXPECT_EQ((*outer >> "Inner")->GetAccessMode(), 2);
}

TEST_F(ParamAccessTest, TheAccessNameIsInterned) {
  EXPECT_TRUE(GetAccessName() == SharedString("access"));
  EXPECT_FALSE(GetAccessName() == SharedString("Access"));
}

TEST_F(ParamAccessTest, OwnerListHidesOnlyUnlistedOwners) {
  Ref<StubSource> ownA(new StubSource("a", false));
  Ref<StubSource> ownB(new StubSource("b", false));
  Ref<StubSource> ownC(new StubSource("c", false));
  ParamClass *holder = file.AddClass("Holder");
  holder->SetSource(ownA, false);
  struct Entry {
    const char *name;
    IParamClassSource *owner;
  };
  const Entry entries[] = {
      {"SameAsHolder", ownA}, {"Listed", ownB}, {"Third", ownC}, {"Unowned", nullptr}};
  for (const Entry &e : entries) {
    ParamClass *cls = holder->AddClass(e.name);
    if (e.owner)
      cls->SetSource(e.owner, false);
  }
  holder->Add("value", 1);
  ParamOwnerList owners;
  owners.Add("b");
  owners.Add("d");
  struct Case {
    const char *name;
    bool visible;
  };
  const Case cases[] = {{"SameAsHolder", true},
                        {"Listed", true},
                        {"Third", false},
                        {"Unowned", true},
                        {"value", true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(holder->FindEntry(c.name, owners).NotNull(), c.visible);
    EXPECT_TRUE(holder->FindEntry(c.name).NotNull());
  }
  // Visibility of a class walks up to the root.
  ParamOwnerList withHolder;
  withHolder.Add("a");
  withHolder.Add("b");
  ParamClass *third = holder->FindEntry("Third")->GetClassInterface();
  ParamClass *below = third->AddClass("Below");
  below->SetSource(ownC, false);
  EXPECT_FALSE(below->IsVisible(withHolder));
  EXPECT_TRUE(below->IsVisible(DefaultParamVisibleTest));
  EXPECT_TRUE(holder->IsVisible(withHolder));
  EXPECT_FALSE(holder->IsVisible(owners));
  // A root owned by an unlisted owner is hidden.
  file.SetSource(ownC, false);
  EXPECT_FALSE(holder->IsVisible(withHolder));
  // Filtered lookups log nothing, even for entries without an owner.
  EXPECT_TRUE(log.Entries().empty());
  EXPECT_STREQ(holder->GetOwnerName().Data(), "a");
  EXPECT_TRUE(holder->FindEntry("Unowned")->GetOwnerName().IsNull());
  EXPECT_EQ(Lines(LogChannel::Debug), Strings{"No owner"});
}

TEST_F(ParamAccessTest, SourcesAreSetCopiedAndDropped) {
  Ref<StubSource> owner(new StubSource("a", false));
  ParamClass *outer = file.AddClass("Outer");
  ParamClass *inner = outer->AddClass("Inner");
  outer->SetSource(owner, true);
  EXPECT_EQ(inner->GetSource(), owner.GetRef());
  ParamClass *other = file.AddClass("Other");
  inner->SetStreamPosition(40, 8);
  other->CopySource(*inner);
  EXPECT_EQ(other->GetSource(), owner.GetRef());
  EXPECT_EQ(other->GetStreamOffset(), 40);
  EXPECT_EQ(other->GetStreamSize(), 8);
  outer->Add("v", 1);
  other->CopySource(*(*outer >> "v"));
  outer->DisableStreaming(true);
  EXPECT_EQ(outer->GetSource(), nullptr);
  EXPECT_EQ(inner->GetSource(), nullptr);
  EXPECT_EQ(other->GetSource(), owner.GetRef());
  EXPECT_EQ(Lines(LogChannel::Debug), Strings{"Cannot get a source from non-class"});
}

} // namespace
