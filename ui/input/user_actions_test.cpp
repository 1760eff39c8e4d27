#include "ui/input/user_actions.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ui/input/input.h"
#include "ui/input/response_curve.h"

namespace {

class UserActionsTest : public ::testing::Test {
protected:
  UserActionsTest() { InitInput(); }
  ~UserActionsTest() override {
    ExitInput();
    ExitUserActions();
  }
};

TEST_F(UserActionsTest, TableHasOneRowPerIdWithUniqueNames) {
  EXPECT_EQ(UserActionCount, 229);
  std::set<std::string> names;
  for (int32_t i = 0; i < UserActionCount; ++i) {
    const UserActionDesc &row = GetUserAction(i);
    ASSERT_NE(row.name, nullptr);
    names.insert(row.name);
    EXPECT_EQ(FindUserAction(row.name), i) << row.name;
    EXPECT_EQ(row.defaultBinding.keys.Size(), 0);
    EXPECT_EQ(row.defaultBinding.deadZone, 0.0f);
    EXPECT_EQ(row.defaultBinding.curve.GetRef(), GetIdentityCurve());
  }
  EXPECT_EQ(names.size(), 229u);
  EXPECT_STREQ(GetUserAction(0).name, "MoveForward");
  EXPECT_STREQ(GetUserAction(UAFire).name, "Fire");
  EXPECT_STREQ(GetUserAction(208).name, "Diary");
  EXPECT_STREQ(GetUserAction(228).name, "User20");
}

TEST_F(UserActionsTest, DisplayKeys) {
  const struct {
    int32_t action;
    const char *key;
  } cases[] = {
      {UAUser1, "STR_USRACT_USER_1"},
      {UAUser20, "STR_USRACT_USER_20"},
      {UAProsTerrainRaise10cm, "STR_USRACT_PROS_TERRAIN_RAISE_10CM"},
      {UAProsMagnetizeYFixed, "STR_USRACT_PROS_MAGNETIZE_YFIXED"},
      {UAMoveForward, "STR_USRACT_MOVE_FORWARD"},
      {UAZoomContIn, "STR_USRACT_ZOOM_CONT_IN"},
      {6, "STR_USRACT_FAST_FORWARD"},
      {29, "STR_USRACT_LOCK_OR_ZOOM"},
      {92, "STR_USRACT_NETWORK_DS_INTERFACE"},
      {98, "STR_ACTION_SALUTE"},
      {101, "STR_ACTION_GET_OVER"},
      {106, "STR_USRACT_LOOK_UP"},
      {109, "STR_USRACT_LOOK_RIGHT"},
      {128, "STR_USRACT_THRUST_ANALOGUE"},
      {143, "STR_USRACT_AIM_UP"},
      {146, "STR_USRACT_AIM_RIGHT"},
      {172, "STR_ACTION_NEXTCM"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.action);
    EXPECT_STREQ(GetUserAction(c.action).displayKey.Data(), c.key);
  }
  EXPECT_TRUE(MakeUserActionDisplayKey(-1).IsNull());
  EXPECT_TRUE(MakeUserActionDisplayKey(229).IsNull());
}

TEST_F(UserActionsTest, NamesMatchIgnoringCase) {
  EXPECT_EQ(FindUserAction("fire"), UAFire);
  EXPECT_EQ(FindUserAction("PROSTERRAINRAISE10CM"), UAProsTerrainRaise10cm);
  EXPECT_EQ(FindUserAction("NoSuchAction"), -1);
  EXPECT_EQ(FindUserAction(nullptr), -1);

  ActionKeys fire = GInput->FindActionKeys("fire");
  EXPECT_EQ(fire.own, &GInput->GetBinding(UAFire));
  EXPECT_EQ(fire.set, nullptr);
  ActionKeys unknown = GInput->FindActionKeys("NoSuchAction");
  EXPECT_EQ(unknown.own, nullptr);
  EXPECT_EQ(unknown.set, nullptr);
}

TEST_F(UserActionsTest, TwentyTwoDampedActions) {
  int32_t count = 0;
  for (int32_t i = 0; i < UserActionCount; ++i)
    count += IsDampedAction(i) ? 1 : 0;
  EXPECT_EQ(count, 22);
  for (int32_t action :
       {UAAimUp, UAAimHeadRight, UAHeliLeft, UAHeliCyclicRight, UAHeliForward, UAHeliBack,
        UASeagullForward, UASeagullBack, UACarLeft, UACarRight, UACarAimUp, UACarAimRight})
    EXPECT_TRUE(IsDampedAction(action)) << action;
  for (int32_t action : {UAGetOver, UAIngamePause, UAHeliUp, UAHeliRudderLeft, UACarWheelLeft})
    EXPECT_FALSE(IsDampedAction(action)) << action;
}

} // namespace
