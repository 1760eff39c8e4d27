#include "ui/input/input.h"

#include <gtest/gtest.h>

#include <map>

#include "testing/fake_clock.h"
#include "testing/recording_log.h"
#include "ui/input/response_curve.h"

namespace {

// Figures of held keys, by key code.
struct KeyFigures {
  float d = 0, a1 = 0, a2 = 0, b1 = 0, b2 = 0;
};

class FakeValueSource final : public IKeyValueSource {
public:
  float AddKeyValues(uint32_t key, bool flag, float &d, float &a1, float &a2, float &b1, float &b2,
                     uint8_t byte1, float number, uint8_t byte2) override {
    (void)flag, (void)byte1, (void)number, (void)byte2;
    auto it = figures.find(key);
    if (it == figures.end())
      return 0.0f;
    d += it->second.d;
    a1 += it->second.a1;
    a2 += it->second.a2;
    b1 += it->second.b1;
    b2 += it->second.b2;
    return it->second.d + it->second.a1 + it->second.b1;
  }
  std::map<uint32_t, KeyFigures> figures;
};

class InputTest : public ::testing::Test {
protected:
  InputTest() {
    InitInput();
    input = GInput;
  }
  ~InputTest() override {
    ExitInput();
    ExitUserActions();
  }

  // Binds a fresh key code to the action and gives it figures.
  uint32_t Hold(int32_t action, KeyFigures figures) {
    const uint32_t code = nextCode++;
    input->GetBinding(action).keys.Add(code);
    source.figures[code] = figures;
    input->SetKeyValueSource(&source);
    return code;
  }

  testkit::RecordingLog log;
  testkit::FakeClock clock;
  Input *input = nullptr;
  FakeValueSource source;
  uint32_t nextCode = 0x10;
};

TEST_F(InputTest, WithoutDevicesEveryQueryIsIdle) {
  input->GetBinding(UAFire).keys.Add(0x1D);
  input->GetBinding(UAMoveForward).keys.Add(0x50000);
  for (int32_t action = 0; action < UserActionCount; ++action) {
    SCOPED_TRACE(action);
    EXPECT_FALSE(input->GetActionToDo(action));
    EXPECT_EQ(input->GetAction(action), 0.0f);
    EXPECT_EQ(input->GetActionEx(action), 0.0f);
  }
  EXPECT_EQ(input->GetActionAxis(UATurnRight, UATurnLeft, false, false).value, 0.0f);
  EXPECT_EQ(input->GetPeopleFastForward(false), 0.0f);
  EXPECT_FALSE(input->IsPadButtonRepeat(0, 0.5f, 0.25f, true, true));
  EXPECT_EQ(input->GetEventLatch(0, true), 0);
  EXPECT_TRUE(log.Entries().empty());
}

TEST_F(InputTest, ActionFiresOncePerFrameWithMarkUsed) {
  input->GetBinding(UAFire).keys.Add(0x1D);
  // The first asker gets the byte even when nothing is pressed yet.
  EXPECT_FALSE(input->GetActionToDo(UAFire));
  input->DeviceState().keys[0x1D].toDo = 1;
  EXPECT_FALSE(input->GetActionToDo(UAFire));
  EXPECT_TRUE(input->IsActionUsed(UAFire));
  input->ClearActionsUsed();
  EXPECT_TRUE(input->GetActionToDo(UAFire));
  EXPECT_FALSE(input->GetActionToDo(UAFire));
  input->ClearActionsUsed();
  // Without the mark the action answers every time.
  EXPECT_TRUE(input->GetActionToDo(UAFire, false));
  EXPECT_TRUE(input->GetActionToDo(UAFire, false));
}

TEST_F(InputTest, AnalogStateThroughDeadZoneAndDamping) {
  const struct {
    int32_t action;
    float factor;
  } cases[] = {{UAMoveForward, 1.0f}, {UAAimUp, 0.33333334f}, {UACarAimRight, 0.33333334f}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.action);
    input->GetBinding(c.action).deadZone = 0.1f;
    Hold(c.action, {0.4f, 0.5f, 0, 0, 0});
    const ActionValue v = input->GetActionState(c.action, false, false, 1.0f, true);
    EXPECT_NEAR(v.value, 0.4f / 0.9f, 1e-6);
    EXPECT_FLOAT_EQ(v.factor, c.factor);
    EXPECT_EQ(v.curve.GetRef(), GetIdentityCurve());
  }
}

TEST_F(InputTest, PlainDigitalValueWins) {
  // Only a digital figure: the value as it is, without a curve.
  Hold(UAMoveForward, {0.7f, 0, 0, 0, 0});
  ActionValue v = input->GetActionState(UAMoveForward, false, false, 1.0f, true);
  EXPECT_FLOAT_EQ(v.value, 0.7f);
  EXPECT_EQ(v.curve.GetRef(), nullptr);
  // An analog value not above the digital one loses to it.
  Hold(UAMoveBack, {0.9f, 0.5f, 0, 0, 0});
  v = input->GetActionState(UAMoveBack, false, false, 1.0f, true);
  EXPECT_FLOAT_EQ(v.value, 0.9f);
  EXPECT_EQ(v.curve.GetRef(), nullptr);
  // A mouse figure takes the mouse curve's dead zone and is never damped.
  input->GetMouseCurve(UAAimLeft).deadZone = 0.5f;
  Hold(UAAimLeft, {0, 0.1f, 0.75f, 0, 0});
  v = input->GetActionState(UAAimLeft, false, false, 1.0f, true);
  EXPECT_FLOAT_EQ(v.value, 0.5f);
  EXPECT_FLOAT_EQ(v.factor, 1.0f);
}

TEST_F(InputTest, EvaluateContinuesFromTheOffset) {
  ActionValue v(0.0f, GetIdentityCurve());
  v.offset = 0.6f;
  EXPECT_NEAR(v.Evaluate(0.8f, 1.0f), 1.1f, 1e-6);
  EXPECT_NEAR(v.Evaluate(0.2f, 1.0f), 0.35f, 1e-6);
  // Offset and input of different signs: the mirrored curve.
  EXPECT_NEAR(v.Evaluate(-0.4f, 1.0f), -0.4f, 1e-6);
  // A small offset: inputs below 0.3 scale towards the level at 0.3.
  v.offset = 0.2f;
  EXPECT_NEAR(v.Evaluate(0.15f, 1.0f), 0.15f / 0.3f * (0.3f + 0.2f), 1e-6);
  // Without a curve the factor alone applies.
  ActionValue plain(0.0f, nullptr);
  plain.factor = 2.0f;
  EXPECT_FLOAT_EQ(plain.Evaluate(0.25f, 1.0f), 0.5f);
}

TEST_F(InputTest, EvaluateWithoutDivisionByZero) {
  // The offset is reached only at the end of the range (e = 1, then e = -1): the span left is
  // 0, so the level stays at the offset.
  ActionValue v(0.0f, GetIdentityCurve());
  v.offset = 1.0f;
  EXPECT_FLOAT_EQ(v.Evaluate(1.0f, 1.0f), 1.0f);
  v.offset = -1.0f;
  EXPECT_FLOAT_EQ(v.Evaluate(-2.0f, 1.0f), -1.0f);
  v.offset = 0.5f;
  v.factor = 0.0f;
  EXPECT_FLOAT_EQ(v.Evaluate(0.7f, 1.0f), 0.5f);
}

TEST_F(InputTest, AxisOfTwoActions) {
  Hold(UATurnRight, {0, 0.3f, 0, 0, 0});
  const uint32_t left = Hold(UATurnLeft, {0, 0.5f, 0, 0, 0});
  Ref<IActionResponseCurve> leftCurve = new ActionResponseCurveIdentity();
  input->GetBinding(UATurnLeft).curve = leftCurve;

  ActionValue axis = input->GetActionAxis(UATurnRight, UATurnLeft, false, false);
  EXPECT_NEAR(axis.value, -0.2f, 1e-6);
  EXPECT_EQ(axis.curve.GetRef(), GetIdentityCurve());
  EXPECT_EQ(axis.offset, 0.0f);

  source.figures[input->GetBinding(UATurnRight).keys[0]] = KeyFigures();
  axis = input->GetActionAxisEx(UATurnRight, UATurnLeft, false);
  EXPECT_NEAR(axis.value, -0.5f, 1e-6);
  EXPECT_EQ(axis.curve.GetRef(), leftCurve.GetRef());

  // Negative side released: the positive state unchanged.
  source.figures[left] = KeyFigures();
  source.figures[input->GetBinding(UATurnRight).keys[0]] = {0, 0.3f, 0, 0, 0};
  axis = input->GetActionAxis(UATurnRight, UATurnLeft, false, false);
  EXPECT_NEAR(axis.value, 0.3f, 1e-6);
}

TEST_F(InputTest, FastForwardGetters) {
  const struct {
    float turbo, fast, forward, expected;
  } cases[] = {
      {1.0f, 0.7f, 0.6f, 1.0f},
      {0.5f, 0.7f, 0.6f, 0.7f},
      {0.6f, 0.2f, 0.3f, 0.5f},
      {0.0f, 0.0f, 1.0f, 0.0f},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.turbo);
    source.figures.clear();
    for (int32_t a : {UATurbo, UAMoveFastForward, UAMoveForward, UAVehicleTurbo, UACarFastForward,
                      UACarForward})
      input->GetBinding(a).keys.Clear();
    Hold(UATurbo, {c.turbo, 0, 0, 0, 0});
    Hold(UAMoveFastForward, {c.fast, 0, 0, 0, 0});
    Hold(UAMoveForward, {c.forward, 0, 0, 0, 0});
    Hold(UAVehicleTurbo, {c.turbo, 0, 0, 0, 0});
    Hold(UACarFastForward, {c.fast, 0, 0, 0, 0});
    Hold(UACarForward, {c.forward, 0, 0, 0, 0});
    EXPECT_NEAR(input->GetPeopleFastForward(false), c.expected, 1e-6);
    EXPECT_NEAR(input->GetCarFastForward(false), c.expected, 1e-6);
    EXPECT_EQ(input->GetHeliFastForward(false), 0.0f);
  }
}

TEST_F(InputTest, DoubleTapHoldIsRemembered) {
  GetUserAction(UAWalk).doubleTapAndHold = true;
  Hold(UAWalk, {1.0f, 0, 0, 0, 0});
  input->GetBinding(UAWalk).keys[0] = 0x12A;
  source.figures[0x12A] = {1.0f, 0, 0, 0, 0};
  input->GetAction(UAWalk);
  EXPECT_EQ(input->DeviceState().keys[0x2A].doubleTapHeld, 1);
  // Not for actions without the flag.
  input->GetBinding(UASalute).keys.Add(0x130);
  source.figures[0x130] = {1.0f, 0, 0, 0, 0};
  input->GetAction(UASalute);
  EXPECT_EQ(input->DeviceState().keys[0x30].doubleTapHeld, 0);
}

TEST_F(InputTest, ResetToDefaultsCopiesTheTable) {
  GetUserAction(UAFire).defaultBinding.keys.Add(0x1D110000);
  GetUserAction(UAFire).defaultBinding.deadZone = 0.25f;
  input->GetBinding(UAFire).keys.Add(5);
  input->GetMouseCurve(UAFire).deadZone = 0.5f;
  input->ResetToDefaults();
  ASSERT_EQ(input->GetBinding(UAFire).keys.Size(), 1);
  EXPECT_EQ(input->GetBinding(UAFire).keys[0], 0x1D110000u);
  EXPECT_EQ(input->GetBinding(UAFire).deadZone, 0.25f);
  EXPECT_EQ(input->GetMouseCurve(UAFire).deadZone, 0.0f);
  EXPECT_TRUE(input->IsGamepadEnabled());
}

} // namespace
