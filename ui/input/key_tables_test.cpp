#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/param_file.h"
#include "config/param_parser.h"
#include "core/log/frame_functions.h"
#include "settings/settings_test_support.h"
#include "testing/fake_clock.h"
#include "testing/recording_log.h"
#include "ui/input/input.h"

namespace {

using testkit::LogChannel;

class KeyTablesTest : public apptest::AppTest {
protected:
  KeyTablesTest() { InitInput(); }
  ~KeyTablesTest() override {
    ExitInput();
    ExitUserActions();
  }

  // Parses the text as the global configuration and loads the key tables from it.
  void Load(const std::string &text) {
    ASSERT_TRUE(Write("keys.cpp", text));
    ASSERT_EQ(ParamFileParse(config, "keys.cpp", ParamParseOptions()), ParamParseOk);
    log.Clear();
    GInput->LoadDefaultKeys(config);
  }

  static std::vector<uint32_t> Keys(int32_t action) {
    const AutoArray<uint32_t> &keys = GetUserAction(action).defaultBinding.keys;
    return std::vector<uint32_t>(keys.begin(), keys.end());
  }

  ParamFile config;
};

TEST_F(KeyTablesTest, DefaultKeyCodes) {
  const struct {
    const char *elements;
    std::vector<uint32_t> keys;
    int reports;
  } cases[] = {
      {"{0x1D, 0x10000}", {0x1D110000}, 0},
      {"{0x1D, 0x30}", {0x1D000030}, 0},
      {"{0x1D, 0x10001}", {}, 1},
      {"{0x10000, 5}", {}, 1},
      {"{3, 7, 9}", {0x03000007}, 1},
      {"{5}", {5}, 1},
      {"{}", {}, 1},
      {"{-1, 7}", {0xFF000007}, 0},
      {"{0, -5}", {0xFFFFFFFB}, 0},
      {"{1e10, 7}", {}, 1},
      {"{1, 1e10}", {}, 1},
      {"{-1e10, 1}", {0x00000001}, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.elements);
    Load(std::string("class CfgDefaultKeysMapping { Fire[] = {") + c.elements + ", 0x39}; };");
    std::vector<uint32_t> expected = c.keys;
    expected.push_back(0x39);
    EXPECT_EQ(Keys(UAFire), expected);
    std::vector<std::string> reports(c.reports,
                                     "Wrong entry inside CfgDefaultKeysMapping: action = \"Fire\"");
    EXPECT_EQ(log.Lines(LogChannel::Report), reports);
  }
}

TEST_F(KeyTablesTest, TablesFromTheConfiguration) {
  Load(R"(
class RscButtonImages {
  class A { id = 3; image = "a.paa"; size = "0.5"; };
  class NoId { image = "x.paa"; };
};
DoubleTapAndHoldActions[] = {"walk", "NoSuchAction"};
class CfgDefaultKeysMapping {
  moveforward[] = {17, 200};
  NoSuchAction[] = {1};
  Turbo = 42;
};
class UserActionGroups {
  class Basic { name = "Basic"; group[] = {"MoveForward", "Nothing", "Fire"}; };
  class NoGroup { name = "Broken"; };
};
class UserActionsConflictGroups {
  class ActionGroups {
    Moving[] = {"MoveForward", "MoveBack"};
    Firing[] = {"Fire", "Nothing"};
    Turning[] = {"TurnLeft"};
  };
  class CollisionGroups {
    OnFoot[] = {"moving", "FIRING", "Unknown"};
  };
  class Exceptions {
    FireForward[] = {"Fire", "MoveForward"};
  };
};
)");
  EXPECT_TRUE(log.Entries().empty());
  EXPECT_EQ(Keys(UAMoveForward), (std::vector<uint32_t>{17, 200}));
  EXPECT_TRUE(Keys(UATurbo).empty());
  EXPECT_TRUE(GetUserAction(UAWalk).doubleTapAndHold);
  EXPECT_FALSE(GetUserAction(UAFire).doubleTapAndHold);

  ButtonImage image = GInput->GetButtonImage(3);
  EXPECT_EQ(image.id, 3);
  EXPECT_STREQ(image.image, "a.paa");
  EXPECT_STREQ(image.size, "0.5");
  EXPECT_EQ(GInput->GetButtonImage(4).id, -1);
  EXPECT_STREQ(GInput->GetButtonImage(4).image, "");

  ASSERT_EQ(GInput->UserActionGroups().Size(), 1);
  EXPECT_STREQ(GInput->UserActionGroups()[0].name, "Basic");
  ASSERT_EQ(GInput->UserActionGroups()[0].ids.Size(), 2);
  EXPECT_EQ(GInput->UserActionGroups()[0].ids[1], UAFire);

  // Exceptions first: Fire and MoveForward share a collision group but are excepted.
  EXPECT_FALSE(GInput->ActionsConflict(UAFire, UAMoveForward));
  EXPECT_TRUE(GInput->ActionsConflict(UAFire, UAMoveBack));
  EXPECT_TRUE(GInput->ActionsConflict(UAMoveBack, UAMoveForward));
  EXPECT_FALSE(GInput->ActionsConflict(UAFire, UATurnLeft));

  // A second load replaces the tables instead of adding to them.
  Load("class CfgDefaultKeysMapping { Fire[] = {57}; };");
  EXPECT_TRUE(Keys(UAMoveForward).empty());
  EXPECT_EQ(Keys(UAFire), (std::vector<uint32_t>{57}));
  EXPECT_FALSE(GetUserAction(UAWalk).doubleTapAndHold);
  EXPECT_EQ(GInput->GetButtonImage(3).id, -1);
  EXPECT_FALSE(GInput->ActionsConflict(UAFire, UAMoveBack));
}

class KeyStateTest : public ::testing::Test {
protected:
  KeyStateTest() {
    InitInput();
    input = GInput;
  }
  ~KeyStateTest() override {
    ExitInput();
    ExitUserActions();
  }

  InputDeviceState &State() { return input->DeviceState(); }

  testkit::FakeClock clock;
  testkit::RecordingLog log;
  Input *input = nullptr;
};

TEST_F(KeyStateTest, ConsumedCodeAndLevel) {
  State().keys[0x1D].toDo = 1;
  EXPECT_TRUE(input->IsKeyToDo(0x1D, true, true, 0, false));
  // Consumed for this level only.
  EXPECT_FALSE(input->IsKeyToDo(0x1D, true, false, 0, false));
  State().keys[0x1D].grantedLevel = 1;
  EXPECT_TRUE(input->IsKeyToDo(0x1D, true, false, 1, false));
  EXPECT_EQ(State().keys[0x1D].requestedLevel, 1);
  // A level other than the granted one does not pass.
  EXPECT_FALSE(input->IsKeyToDo(0x1D, true, false, 2, false));
  EXPECT_EQ(State().keys[0x1D].requestedLevel, 2);
}

TEST_F(KeyStateTest, BlockCountAndDisabledInput) {
  State().keys[0x1E].toDo = 1;
  input->inputBlockCount = 1;
  EXPECT_FALSE(input->IsKeyToDo(0x1E, true, false, 0, false));
  EXPECT_TRUE(input->IsKeyToDo(0x1E, false, false, 0, false));
  input->inputBlockCount = 0;
  input->inputDisabled = true;
  EXPECT_FALSE(input->IsKeyToDo(0x1E, false, false, 0, false));
  input->ClearDeviceState();
  EXPECT_FALSE(input->inputDisabled);
}

TEST_F(KeyStateTest, BlockedUntilRelease) {
  State().keys[0x20].toDo = 1;
  EXPECT_TRUE(input->IsKeyToDo(0x20, true, false, 0, true));
  EXPECT_FALSE(input->IsKeyToDo(0x20, true, false, 0, false));
  // The double-tapped form is the same key.
  State().keys[0x20].doubleTapToDo = 1;
  EXPECT_FALSE(input->IsKeyToDo(0x120, true, false, 0, false));
  input->UnblockKey(0x20);
  EXPECT_TRUE(input->IsKeyToDo(0x20, true, false, 0, false));
  EXPECT_TRUE(input->IsKeyToDo(0x120, true, false, 0, false));
  // A key that did not fire is not blocked.
  EXPECT_FALSE(input->IsKeyToDo(0x21, true, false, 0, true));
  State().keys[0x21].toDo = 1;
  EXPECT_TRUE(input->IsKeyToDo(0x21, true, false, 0, false));
  input->IsKeyToDo(0x21, true, false, 0, true);
  input->ClearDeviceState();
  State().keys[0x21].toDo = 1;
  EXPECT_TRUE(input->IsKeyToDo(0x21, true, false, 0, false));
}

TEST_F(KeyStateTest, CombinationsHideTheirPlainKeyForTwoFrames) {
  const uint32_t ctrlC = 0x1D00002E;
  State().keys[0x2E].toDo = 1;
  EXPECT_FALSE(input->IsKeyToDo(ctrlC, true, false, 0, false));
  State().keys[0x1D].pressed = 1.0f;
  EXPECT_TRUE(input->IsKeyToDo(ctrlC, true, false, 0, false));
  EXPECT_FALSE(input->IsKeyToDo(0x2E, true, false, 0, false));
  input->StepCombinations();
  EXPECT_FALSE(input->IsKeyToDo(0x2E, true, false, 0, false));
  input->StepCombinations();
  EXPECT_TRUE(input->IsKeyToDo(0x2E, true, false, 0, false));
  // Released modifier: the plain key counts even while the mark lives.
  EXPECT_TRUE(input->IsKeyToDo(ctrlC, true, false, 0, false));
  State().keys[0x1D].pressed = 0.0f;
  EXPECT_TRUE(input->IsKeyToDo(0x2E, true, false, 0, false));
}

TEST_F(KeyStateTest, DeviceKinds) {
  State().padButtons[3].pressLatch = 1;
  EXPECT_TRUE(input->IsKeyToDo(0x50003, true, false, 0, false));
  EXPECT_FALSE(input->IsKeyToDo(0x50003, true, false, 1, false));
  EXPECT_FALSE(input->IsKeyToDo(0x50040, true, false, 0, false));
  State().mouseButtons[0].toDo = 1;
  EXPECT_FALSE(input->IsKeyToDo(0x10000, true, false, 0, false));
  EXPECT_FALSE(input->IsKeyToDo(0x1D110000, true, false, 0, false));
}

TEST_F(KeyStateTest, GamepadRepeat) {
  PadButtonState &pad = State().padButtons[2];
  pad.pressLatch = 1;
  pad.held = true;
  EXPECT_TRUE(input->IsPadButtonRepeat(2, 0.5f, 0.25f, true, true));
  EXPECT_EQ(pad.pressLatch, 0);
  const struct {
    int64_t atMs;
    bool expected;
  } steps[] = {{499, false}, {500, true},  {749, false}, {750, true},
               {999, false}, {1000, true}, {1250, true}};
  int64_t now = 0;
  for (const auto &step : steps) {
    SCOPED_TRACE(step.atMs);
    clock.AdvanceMs(step.atMs - now);
    now = step.atMs;
    EXPECT_EQ(input->IsPadButtonRepeat(2, 0.5f, 0.25f, true, true), step.expected);
  }
  pad.held = false;
  clock.AdvanceMs(1000);
  EXPECT_FALSE(input->IsPadButtonRepeat(2, 0.5f, 0.25f, true, true));
  input->inputBlockCount = 1;
  pad.pressLatch = 1;
  EXPECT_FALSE(input->IsPadButtonRepeat(2, 0.5f, 0.25f, true, true));
  EXPECT_TRUE(input->IsPadButtonRepeat(2, 0.5f, 0.25f, false, false));
  EXPECT_EQ(pad.pressLatch, 1);
  EXPECT_FALSE(input->IsPadButtonRepeat(-1, 0.5f, 0.25f, true, false));
  EXPECT_FALSE(input->IsPadButtonRepeat(32, 0.5f, 0.25f, true, false));
}

TEST_F(KeyStateTest, ClearDeviceStateRewindsJoystickTimers) {
  State().joysticks.Resize(1);
  State().joysticks[0] = JoystickState();
  State().joysticks[0].buttonLatches[4] = 1;
  State().keys[7].downTime = 1234;
  State().keys[7].toDo = 1;
  State().mouseButtons[1].held = true;
  State().eventLatches[8] = 1;
  input->ClearDeviceState();
  EXPECT_EQ(State().joysticks[0].buttonLatches[4], 0);
  EXPECT_EQ(State().joysticks[0].timers[5], GlobalTickCount() - 120000u);
  EXPECT_EQ(State().keys[7].downTime, 1234u);
  EXPECT_EQ(State().keys[7].toDo, 0);
  EXPECT_TRUE(State().mouseButtonsWereDown);
  EXPECT_EQ(input->GetEventLatch(8, true), 0);
  State().eventLatches[8] = 5;
  EXPECT_EQ(input->GetEventLatch(8, false), 5);
  EXPECT_EQ(input->GetEventLatch(8, true), 5);
  EXPECT_EQ(input->GetEventLatch(8, true), 0);
  EXPECT_EQ(input->GetEventLatch(-1, true), 0);
  EXPECT_EQ(input->GetEventLatch(9, true), 0);
}

} // namespace
