#include "ui/progress/progress.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "config/config_statics.h"
#include "config/param_file.h"
#include "config/param_parser.h"
#include "core/platform/keep_alive.h"
#include "engine/engine_dummy.h"
#include "files/streams/input_stream.h"
#include "script/base/random_generator.h"
#include "settings/global_config.h"
#include "testing/fake_clock.h"
#include "testing/recording_log.h"
#include "ui/progress/loading_screens.h"

namespace {

using testkit::FakeClock;
using testkit::LogChannel;
using testkit::RecordingLog;

FakeClock *ActiveClock = nullptr;
int AliveCalls = 0;
void CountAlive() { ++AliveCalls; }
// A keep-alive function that lets time pass, as the network's idle work would.
void PassTenMs() { ActiveClock->AdvanceMs(10); }
void OtherCallback() {}

// A screen that tells when it dies.
class WatchedDisplay final : public ProgressDisplay {
public:
  explicit WatchedDisplay(bool *destroyed) : _destroyed(destroyed) {}
  ~WatchedDisplay() override { *_destroyed = true; }

private:
  bool *_destroyed;
};

class ProgressTest : public ::testing::Test {
protected:
  ProgressTest() {
    InitConfigStatics();
    InitGlobalConfig();
    InitProgress();
    GEngine = EngineDummy::Create();
    ActiveClock = &_clock;
    AliveCalls = 0;
  }
  ~ProgressTest() override {
    delete GEngine;
    GEngine = nullptr;
    ExitProgress();
    ExitGlobalConfig();
  }

  void ParseResources(const std::string &text) {
    QIStrStream in(text.data(), int(text.size()));
    ASSERT_EQ(ParamFileParseStream(GlobalConfig(), in, ParamParseOptions()), ParamParseOk);
  }

  FakeClock _clock;
  RecordingLog _log;
};

TEST_F(ProgressTest, KeepAliveRegistry) {
  EXPECT_EQ(GetCurrentProgress(), nullptr);
  EXPECT_EQ(GetActiveProgress(), nullptr);
  EXPECT_EQ(GetLoadingScript(), nullptr);
  GlobalAliveInterface *alive = GetGlobalAliveInterface();
  EXPECT_EQ(alive->AddCallback(&CountAlive), 0);
  EXPECT_EQ(alive->AddCallback(&OtherCallback), 1);
  EXPECT_EQ(alive->AddCallback(&CountAlive), -1);
  GlobalAlive();
  EXPECT_EQ(AliveCalls, 1);
  EXPECT_TRUE(alive->RemoveCallback(&CountAlive));
  EXPECT_FALSE(alive->RemoveCallback(&CountAlive));
  GlobalAlive();
  EXPECT_EQ(AliveCalls, 1);
}

TEST_F(ProgressTest, EveryServerRefreshKeepsTheServicesAlive) {
  GetGlobalAliveInterface()->AddCallback(&CountAlive);
  Ref<ProgressHandle> progress = ProgressStart(false, nullptr, true, 0, 0);
  ASSERT_TRUE(progress.NotNull());
  EXPECT_EQ(GetActiveProgress(), progress.GetRef());
  progress->AddTotal(10);
  for (int i = 0; i < 10; ++i) {
    progress->Advance(1);
    progress->Refresh();
    _clock.AdvanceMs(200);
  }
  EXPECT_EQ(AliveCalls, 10);
  ProgressRefresh();
  EXPECT_EQ(AliveCalls, 11);
  auto *concrete = static_cast<Progress *>(progress.GetRef());
  EXPECT_FLOAT_EQ(concrete->GetPos(), 10);
  concrete->SetRemaining(0);
  EXPECT_FLOAT_EQ(concrete->GetPos(), 10);
  // The dummy engine always has a frame open: no progress owns one, nothing is reported.
  EXPECT_FALSE(concrete->OwnsFrame());
  progress->Finish();
  progress.Release();
  EXPECT_EQ(GetActiveProgress(), nullptr);
  EXPECT_EQ(_log.Count(LogChannel::Debug), 0u);
}

TEST_F(ProgressTest, AScreenNotKeptOnTheServerDiesAtOnceAndFinishStillWaits) {
  bool destroyed = false;
  GetGlobalAliveInterface()->AddCallback(&PassTenMs);
  uint32_t start = GlobalTickCount();
  Ref<ProgressHandle> progress =
      ProgressStart(false, new WatchedDisplay(&destroyed), false, 250, 3000);
  ASSERT_TRUE(progress.NotNull());
  EXPECT_TRUE(destroyed);
  auto *concrete = static_cast<Progress *>(progress.GetRef());
  EXPECT_EQ(concrete->GetDisplay(), nullptr);
  EXPECT_FALSE(progress->IsVisible());
  progress->Finish();
  EXPECT_EQ(GlobalTickCount() - start, 3000u);
}

TEST_F(ProgressTest, AScreenKeptOnTheServerLivesUntilFinish) {
  bool destroyed = false;
  Ref<ProgressHandle> progress = ProgressStart(false, new WatchedDisplay(&destroyed), true, 0, 0);
  EXPECT_FALSE(destroyed);
  EXPECT_TRUE(progress->IsVisible());
  progress->Finish();
  EXPECT_TRUE(destroyed);
}

TEST_F(ProgressTest, FinishWithoutAnActiveProgressSleepsInsteadOfSpinning) {
  Ref<Progress> progress(new Progress(nullptr));
  progress->SetDisplay(nullptr, false, 0, 5);
  progress->Finish();
  EXPECT_EQ(_clock.Sleeps(), (std::vector<uint32_t>{1, 1, 1, 1, 1}));
}

TEST_F(ProgressTest, ANestedProgressIsCurrentUntilItDies) {
  Ref<ProgressHandle> outer = ProgressStart(false, nullptr, true, 0, 0);
  Ref<ProgressHandle> inner = ProgressStart(true, nullptr, true, 0, 0);
  EXPECT_EQ(GetCurrentProgress(), inner.GetRef());
  EXPECT_EQ(GetActiveProgress(), outer.GetRef());
  inner.Release();
  EXPECT_EQ(GetCurrentProgress(), outer.GetRef());
  outer.Release();
  EXPECT_EQ(GetCurrentProgress(), nullptr);
  EXPECT_EQ(GetActiveProgress(), nullptr);
}

TEST_F(ProgressTest, NoEngineNoProgress) {
  delete GEngine;
  GEngine = nullptr;
  EXPECT_TRUE(ProgressStart(false, nullptr, true, 0, 0).IsNull());
  EXPECT_TRUE(ProgressStart(false, RefString("Wait"), RefString(), true, 250, 0).IsNull());
  EXPECT_EQ(GetCurrentProgress(), nullptr);
  GEngine = EngineDummy::Create();
}

TEST_F(ProgressTest, TheNotFreezeScreenComesFromItsResourceClass) {
  ParseResources("class RscDisplayNotFreeze { idd=-1; };");
  _log.Clear();
  IProgressDisplay *display = CreateNotFreezeDisplay(RefString("Waiting"));
  auto *screen = static_cast<ProgressDisplay *>(display);
  EXPECT_STREQ(screen->GetResourceName(), "RscDisplayNotFreeze");
  display->AddRef();
  display->Release();

  IProgressDisplay *missing = CreateProgressDisplay(RefString("x"), "RscNothing");
  EXPECT_EQ(_log.Lines(LogChannel::Report),
            (std::vector<std::string>{"Resource RscNothing not found"}));
  missing->AddRef();
  missing->Release();
}

TEST_F(ProgressTest, IndicatorAndAmountControls) {
  Ref<ProgressDisplay> screen(new ProgressDisplay);
  auto *indicator = new CProgressBar(103);
  auto *amount = new CProgressBar(104);
  screen->AddControl(indicator);
  screen->AddControl(amount);
  struct Case {
    uint32_t elapsed;
    float shown;
  };
  const Case cases[] = {{0, 0}, {1500, 0.5f}, {3000, 1}, {4500, 0.5f}, {6000, 0}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.elapsed);
    screen->SetProgress(c.elapsed, 3, 4);
    EXPECT_NEAR(indicator->GetPos(), c.shown, 1e-6);
    EXPECT_TRUE(amount->IsVisible());
    EXPECT_FLOAT_EQ(amount->GetMax(), 4);
    EXPECT_FLOAT_EQ(amount->GetPos(), 3);
  }
  screen->SetProgress(0, 0, 0);
  EXPECT_FALSE(amount->IsVisible());
  screen->SetProgress(0, 9, 5);
  EXPECT_TRUE(amount->IsVisible());
  EXPECT_FLOAT_EQ(amount->GetPos(), 5);

  Ref<ProgressDisplay> animated(new ProgressDisplay);
  auto *texture = new CAnimatedTexture(103);
  animated->AddControl(texture);
  animated->SetProgress(4500, 0, 0);
  EXPECT_FLOAT_EQ(texture->GetPhase(), 0.5f);
}

TEST_F(ProgressTest, EveryVariantShowsOncePerRound) {
  ParseResources("class RscDisplayLoading { class Variants { class Loading_A {}; "
                 "class Loading_B {}; class Loading_C {}; }; };");
  GRandGen.SetSeed(0, 1234);
  Ref<ProgressDisplayLoadIsland> screen(
      new ProgressDisplayLoadIsland(RefString("Loading"), RefString("Island")));
  ASSERT_EQ(screen->VariantCount(), 3);
  std::vector<std::string> order{screen->GetResourceName().Data()};
  for (int i = 1; i < 6; ++i) {
    // The page changes every 2.5 s, checked by SetProgress.
    _clock.AdvanceMs(2499);
    screen->SetProgress(0, 0, 0);
    EXPECT_EQ(order.back(), screen->GetResourceName().Data());
    _clock.AdvanceMs(1);
    screen->SetProgress(0, 0, 0);
    order.push_back(screen->GetResourceName().Data());
  }
  const std::set<std::string> all{"Loading_A", "Loading_B", "Loading_C"};
  EXPECT_EQ(std::set<std::string>(order.begin(), order.begin() + 3), all);
  EXPECT_EQ(std::set<std::string>(order.begin() + 3, order.end()), all);
  EXPECT_EQ(_log.Count(LogChannel::Report), 0u);
}

TEST_F(ProgressTest, AnIslandScreenWithoutVariantsLoadsNoLayout) {
  ParseResources("class RscDisplayLoading { class Variants {}; };");
  Ref<ProgressDisplayLoadIsland> screen(
      new ProgressDisplayLoadIsland(RefString("a"), RefString("b")));
  EXPECT_EQ(screen->VariantCount(), 0);
  EXPECT_TRUE(screen->GetResourceName().IsNull());
  _clock.AdvanceMs(3000);
  screen->SetProgress(100, 1, 2);
}

TEST_F(ProgressTest, TheMissionScreenLoadsItsClass) {
  ParseResources("class RscDisplayLoadMission { idd=-1; };");
  IProgressDisplay *display =
      CreateLoadMissionDisplay("briefing.html", RefString("Mission"), RefString("Loading"));
  ASSERT_NE(display, nullptr);
  EXPECT_STREQ(static_cast<ProgressDisplay *>(display)->GetResourceName(), "RscDisplayLoadMission");
  Ref<ProgressHandle> progress = ProgressStart(false, display, true, 0, 0);
  progress->Finish();
}

} // namespace
