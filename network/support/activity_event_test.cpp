#include "network/support/activity_event.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/archive/param_archive.h"
#include "config/archive/param_class_db.h"
#include "config/config_test_fixture.h"
#include "core/containers/ref_count.h"

namespace {

using testkit::LogChannel;

class TestActivity;
std::vector<Ref<TestActivity>> Made;

class TestActivity final : public Activity {
public:
  explicit TestActivity(const ActivityClassTypeInfo *type) : _type(type) {}
  const ActivityClassTypeInfo *GetTypeInfo() const override { return _type; }

private:
  const ActivityClassTypeInfo *_type;
};

ActivityClassTypeInfo GetIn;
ActivityClassTypeInfo UserAction;
ActivityClassTypeInfo GetInAgain;

Activity *MakeGetIn(ParamArchive &) {
  Made.push_back(Ref<TestActivity>(new TestActivity(&GetIn)));
  return Made.back();
}
Activity *MakeUserAction(ParamArchive &) {
  Made.push_back(Ref<TestActivity>(new TestActivity(&UserAction)));
  return Made.back();
}
Activity *MakeNothing(ParamArchive &) { return nullptr; }

class ActivityEventTest : public configtest::ConfigTest {
protected:
  ActivityEventTest() {
    InstallParamClassDbHook();
    GetIn = {SharedString("getIn"), &MakeGetIn};
    UserAction = {SharedString("userAction"), &MakeUserAction};
    GetInAgain = {SharedString("getIn"), &MakeNothing};
    ClearActivityTypes();
    RegisterActivityType(&GetIn);
    RegisterActivityType(&UserAction);
    RegisterActivityType(&GetInAgain);
  }
  ~ActivityEventTest() override {
    ClearActivityTypes();
    Made.clear();
    GetIn = {};
    UserAction = {};
    GetInAgain = {};
  }
};

TEST_F(ActivityEventTest, RegistryKeepsDuplicatesAndFindsTheFirst) {
  EXPECT_EQ(FindActivityType("getIn"), 0);
  EXPECT_EQ(FindActivityType("userAction"), 1);
  EXPECT_EQ(FindActivityType("GETIN"), -1);
  EXPECT_EQ(FindActivityType(""), -1);
  EXPECT_EQ(RegisterActivityType(&GetIn), 3);
  EXPECT_EQ(FindActivityType("getIn"), 0);
  EXPECT_EQ(GetActivityType(1), &UserAction);
  EXPECT_EQ(GetActivityType(9), nullptr);
}

// Saves an event, then loads it back into a fresh one in the given pass.
struct RoundTrip {
  ActivityEvent loaded;
  int32_t saveResult = -1;
  int32_t loadResult = -1;
  bool hasActivityClass = false;
};

void SaveAndLoad(ActivityEvent &saved, int32_t pass, RoundTrip &out) {
  ParamArchiveSave save(1);
  out.saveResult = saved.Serialize(save);
  ParamArchiveLoad load(save);
  out.hasActivityClass = load.EntryExists("activity");
  load.SetPass(pass);
  out.loadResult = out.loaded.Serialize(load);
}

TEST_F(ActivityEventTest, SaveThenLoadMakesTheActivityInPassTwo) {
  Ref<TestActivity> activity(new TestActivity(&UserAction));
  ActivityEvent event;
  event.activity = activity.GetRef();
  {
    RoundTrip trip;
    SaveAndLoad(event, 2, trip);
    EXPECT_EQ(trip.saveResult, 0);
    EXPECT_TRUE(trip.hasActivityClass);
    EXPECT_EQ(trip.loadResult, 0);
    ASSERT_FALSE(trip.loaded.activity.IsNull());
    EXPECT_NE(trip.loaded.activity.GetLink(), activity.GetRef());
    EXPECT_EQ(trip.loaded.activity->GetTypeInfo(), &UserAction);
  }
  {
    // Pass 1 leaves the event as it was.
    RoundTrip trip;
    Ref<TestActivity> before(new TestActivity(&GetIn));
    trip.loaded.activity = before.GetRef();
    SaveAndLoad(event, 1, trip);
    EXPECT_EQ(trip.loadResult, 0);
    EXPECT_EQ(trip.loaded.activity.GetLink(), before.GetRef());
  }
  EXPECT_TRUE(log.Transcript().empty());
}

TEST_F(ActivityEventTest, EmptyLinkWritesNoClassAndLoadsEmpty) {
  ActivityEvent empty;
  RoundTrip trip;
  Ref<TestActivity> before(new TestActivity(&GetIn));
  trip.loaded.activity = before.GetRef();
  SaveAndLoad(empty, 2, trip);
  EXPECT_EQ(trip.saveResult, 0);
  EXPECT_FALSE(trip.hasActivityClass);
  EXPECT_EQ(trip.loadResult, 0);
  EXPECT_TRUE(trip.loaded.activity.IsNull());
}

TEST_F(ActivityEventTest, TypeNamesOnLoad) {
  struct Case {
    const char *typeName;
    bool linked;
    std::vector<std::string> debug;
  };
  const Case cases[] = {
      {"", false, {}},
      {"unknownThing", false, {"Unknown type unknownThing"}},
      {"getIn", true, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.typeName);
    log.Clear();
    ParamArchiveSave save(1);
    RefString name(c.typeName);
    ASSERT_EQ(save.Serialize("activityType", name, 0), 0);
    ParamArchiveLoad load(save);
    LLink<Activity> link;
    EXPECT_EQ(LoadActivityLink(link, load), 0);
    EXPECT_EQ(link.IsNull(), !c.linked);
    EXPECT_EQ(log.Lines(LogChannel::Debug), c.debug);
  }
  // A missing entry is an error the caller passes on; the link stays.
  ParamArchiveSave save(1);
  ParamArchiveLoad load(save);
  Ref<TestActivity> before(new TestActivity(&GetIn));
  LLink<Activity> link = before.GetRef();
  EXPECT_EQ(LoadActivityLink(link, load), ParamArchive::NoEntryCode());
  EXPECT_EQ(link.GetLink(), before.GetRef());
}

TEST_F(ActivityEventTest, SerializeActivityTypeWritesOnlyWhenSaving) {
  Ref<TestActivity> activity(new TestActivity(&UserAction));
  ParamArchiveSave save(1);
  EXPECT_EQ(SerializeActivityType(activity, save), 0);
  ParamArchiveLoad load(save);
  RefString name;
  ASSERT_EQ(load.Serialize("activityType", name, 0), 0);
  EXPECT_STREQ(name.Data(), "userAction");
  EXPECT_EQ(SerializeActivityType(activity, load), 0);
}

} // namespace
