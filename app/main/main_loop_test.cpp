#include "app/main/main_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "config/config_statics.h"
#include "core/log/console.h"
#include "core/log/frame_functions.h"
#include "core/log/frame_functions_testing.h"
#include "core/platform/keep_alive.h"
#include "core/threads/job_manager.h"
#include "core/threads/running_threads.h"
#include "core/threads/thread_base.h"
#include "engine/engine.h"
#include "engine/engine_dummy.h"
#include "files/banks/bank_list.h"
#include "network/manager/network_manager.h"
#include "script/game_state.h"
#include "settings/command_line.h"
#include "settings/global_config.h"
#include "settings/settings_test_support.h"
#include "settings/shell.h"
#include "testing/fake_clock.h"
#include "ui/input/input.h"
#include "ui/input/user_actions.h"
#include "world/world.h"

namespace {

std::vector<std::string> Events;

// A World whose step takes a given time on the fake clock and records what it was given.
class TimedWorld final : public World {
public:
  TimedWorld(testkit::FakeClock &clock, int64_t stepMs) : _clock(clock), _stepMs(stepMs) {}

  void PreStep() override { Events.push_back("prestep"); }
  void Simulate(float step, bool &draw, bool &draw2) override {
    (void)draw, (void)draw2;
    steps.push_back(step);
    drawingWasRequested = drawingRequested;
    actionWasUsed = GInput != nullptr && GInput->IsActionUsed(0);
    Events.push_back("simulate");
    _clock.AdvanceMs(_stepMs);
  }

  std::vector<float> steps;
  bool drawingWasRequested = true;
  bool actionWasUsed = true;

private:
  testkit::FakeClock &_clock;
  int64_t _stepMs;
};

class IdleRecorder final : public NetworkManager {
public:
  void OnIdle() override { Events.push_back("idle"); }
};

// A fake clock at 0 ms of the tick, the frame step on, a recording network manager.
class MainLoop : public testing::Test {
protected:
  MainLoop() : clock(0) {
    Events.clear();
    clock.SetSleepHook([](uint32_t ms) { Events.push_back("sleep " + std::to_string(ms)); });
    SetNetworkManager(&idle);
    SetLastFrameTime(0);
    FrameStepEnabled = true;
  }
  ~MainLoop() override {
    SetNetworkManager(nullptr);
    GWorld = nullptr;
    FrameStepEnabled = false;
    SetLastFrameTime(0);
  }

  testkit::RecordingLog log;
  testkit::FakeClock clock;
  IdleRecorder idle;
};

TEST_F(MainLoop, FrameFillSleepsInPiecesOfTenWithAnIdleStepAfterEach) {
  struct Case {
    int64_t stepMs;
    std::vector<std::string> events;
  } cases[] = {
      {3, {"prestep", "simulate", "sleep 10", "idle", "sleep 7", "idle"}},
      {11, {"prestep", "simulate", "sleep 9", "idle"}},
      {10, {"prestep", "simulate", "sleep 10", "idle"}},
      {0, {"prestep", "simulate", "sleep 10", "idle", "sleep 10", "idle"}},
      {19, {"prestep", "simulate", "sleep 1", "idle"}},
      {20, {"prestep", "simulate"}},
      {25, {"prestep", "simulate"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.stepMs);
    TimedWorld world(clock, c.stepMs);
    GWorld = &world;
    Events.clear();
    EXPECT_FALSE(DoFrame());
    EXPECT_EQ(Events, c.events);
    EXPECT_FALSE(world.drawingWasRequested);
    GWorld = nullptr;
  }
}

TEST_F(MainLoop, FrameFillMeasuresWhatIsLeftAfterEachSleep) {
  // Each sleep oversleeps by `lateUs`: the rest is taken from the frame's end, so lateness
  // does not add up; a rest under half a millisecond ends the frame.
  struct Case {
    int64_t lateUs;
    std::vector<std::string> events;
  } cases[] = {
      {0, {"prestep", "simulate", "sleep 10", "idle", "sleep 7", "idle"}},
      {600, {"prestep", "simulate", "sleep 10", "idle", "sleep 6", "idle"}},
      {2000, {"prestep", "simulate", "sleep 10", "idle", "sleep 5", "idle"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.lateUs);
    clock.SetSleepHook([this, &c](uint32_t ms) {
      Events.push_back("sleep " + std::to_string(ms));
      clock.Advance(c.lateUs);
    });
    TimedWorld world(clock, 3);
    GWorld = &world;
    Events.clear();
    const int64_t start = clock.Now();
    EXPECT_FALSE(DoFrame());
    EXPECT_EQ(Events, c.events);
    EXPECT_LT(clock.Now() - start, 20000 + 500 + c.lateUs);
    GWorld = nullptr;
  }
}

TEST_F(MainLoop, ALateFrameShortensTheNextSoThePeriodHolds) {
  // Every sleep wakes 700 us late: frames are paced from the previous planned end, so ten
  // frames take 200 ms give or take the last frame's lateness, not 10 x the lateness more.
  clock.SetSleepHook([this](uint32_t) { clock.Advance(700); });
  TimedWorld world(clock, 3);
  GWorld = &world;
  DoFrame();
  const int64_t start = clock.Now();
  for (int i = 0; i < 10; ++i)
    DoFrame();
  EXPECT_NEAR(double(clock.Now() - start), 200000.0, 1000.0);
  // After a long stall the count starts afresh: one 25 ms step, then a full frame again.
  TimedWorld slow(clock, 25);
  GWorld = &slow;
  DoFrame();
  GWorld = &world;
  const int64_t afresh = clock.Now();
  DoFrame();
  EXPECT_GE(clock.Now() - afresh, 19500);
  GWorld = nullptr;
}

TEST_F(MainLoop, StepIsTheUnsignedTickDifferenceCappedAtPointThree) {
  struct Case {
    uint32_t last, now;
    float step;
  } cases[] = {
      {0, 120, 0.12f},             // the first frame: the time since the clock's first use
      {0, 5000, 0.3f},             // ... capped
      {1000, 1025, 0.025f},        // a 25 ms frame
      {1000, 3000, 0.3f},          // a two-second stall
      {0xFFFFFFF0u, 0x10, 0.032f}, // across the wrap of the tick
      {500, 500, 0.0f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.last << " -> " << c.now);
    EXPECT_FLOAT_EQ(FrameStepSeconds(c.now, c.last), c.step);
    TimedWorld world(clock, 25);
    GWorld = &world;
    clock.Set(int64_t(c.now) * 1000);
    SetLastFrameTime(c.last);
    EXPECT_FALSE(DoFrame());
    ASSERT_EQ(world.steps.size(), 1u);
    EXPECT_FLOAT_EQ(world.steps[0], c.step);
    EXPECT_EQ(GetLastFrameTime(), c.now);
    GWorld = nullptr;
  }
}

TEST_F(MainLoop, DisabledFrameStepAnswersTrueAndLeavesTheWorldAlone) {
  TimedWorld world(clock, 3);
  GWorld = &world;
  FrameStepEnabled = false;
  clock.AdvanceMs(40);
  EXPECT_TRUE(DoFrame());
  EXPECT_TRUE(world.steps.empty());
  EXPECT_TRUE(Events.empty());
  // The time still moves on: the next frame steps from here.
  EXPECT_EQ(GetLastFrameTime(), 40u);
}

TEST_F(MainLoop, NoWorldNoStepNoSleep) {
  GWorld = nullptr;
  EXPECT_FALSE(DoFrame());
  EXPECT_TRUE(Events.empty());
}

TEST_F(MainLoop, UsedActionBytesAreClearedBeforeTheWorldStep) {
  InitUserActions();
  InitInput();
  GInput->GetActionToDo(0, true);
  ASSERT_TRUE(GInput->IsActionUsed(0));
  TimedWorld world(clock, 3);
  GWorld = &world;
  EXPECT_FALSE(DoFrame());
  EXPECT_FALSE(world.actionWasUsed);
  GWorld = nullptr;
  ExitInput();
  ExitUserActions();
}

TEST_F(MainLoop, WorldAskingForTheFrameDoneMarkSetsIt) {
  SetFrameDoneMark(false);
  TimedWorld world(clock, 25);
  world.frameDoneRequested = true;
  GWorld = &world;
  DoFrame();
  EXPECT_TRUE(GetFrameDoneMark());
  SetFrameDoneMark(false);
  GWorld = nullptr;
}

TEST_F(MainLoop, LocalizedConsoleLineIsPrintedAsItStandsOrEmpty) {
  // ConsoleMessage writes to standard output; a missing key gives an empty line.
  testing::internal::CaptureStdout();
  ConsoleMessageLocalized("STR_NO_SUCH_KEY_ANYWHERE");
  std::string out = testing::internal::GetCapturedStdout();
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out.back(), '\n');
  EXPECT_EQ(out.find("STR_"), std::string::npos);
}

// --- Teardown ---------------------------------------------------------------------------------

std::vector<std::string> Trace;
void RecordCall(const char *call) { Trace.push_back(call); }

class Teardown : public apptest::AppTest {
protected:
  Teardown() {
    InitScriptCore();
    InitGlobalConfig();
    Trace.clear();
    ResetTeardownForTesting();
    SetTeardownTrace(RecordCall);
  }
  ~Teardown() override {
    SetTeardownTrace(nullptr);
    ResetTeardownForTesting();
    AppStarted = false;
    FrameStepEnabled = false;
    DoneEngine();
    delete GWorld;
    GWorld = nullptr;
    ExitGlobalConfig();
  }
};

const std::vector<std::string> GoldenTeardown = {
    "TextureBank::SetScaleFactor",
    "World::PrepareTeardown",
    "World::ReleaseFont",
    "DestroyWorld",
    "ShutdownShapes",
    "NetworkManager::Done",
    "DoneNetworkLibrary",
    "ReleaseCoreData",
    "DestroySoundScene",
    "ReleaseSoundSystem",
    "WriteBackBasicConfig",
    "ClearFrameStep",
    "NetworkManager::CloseLogFile",
    "ReleaseUnitAILinks",
    "ReleaseFSMScriptedLinks",
    "ExitChatList",
    "ReleaseStartupProgress",
    "ReleaseRegisteredStrings",
    "ReleaseManTypeTables",
    "ReleaseEntityAITables",
    "AIStatsCampaign::Clear",
    "AIStatsMission::Clear",
    "ReleaseDedicatedServerTables",
    "ReleaseAllBanks",
    "VehicleTypeBank::ClearCache",
    "ReleaseNetworkServerTables",
    "ReleaseTurretTable",
    "VehicleTypeBank::ReleaseTables",
    "ReleaseSceneQualityTable",
    "ReleaseMessageFormats",
    "ReleaseFrontEndTables",
    "ReleaseCoreData",
    "ExitMaterials",
    "DestroyEngine",
    "GlobalConfig::Clear",
    "ClearAddonConfigs",
    "ClearDescriptions",
    "StopFileServer",
    "FileServer::Shutdown",
    "ClearScriptNamespaces",
    "ClearStringtables",
};

TEST_F(Teardown, ReleasesInTheFixedOrderOnceOverAllRuns) {
  AppStarted = true;
  FrameStepEnabled = true;
  InitEngine();
  ASSERT_NE(GEngine, nullptr);
  GWorld = new World(GEngine, false);
  ShutdownApp();
  EXPECT_EQ(Trace, GoldenTeardown);
  EXPECT_EQ(GWorld, nullptr);
  EXPECT_EQ(GEngine, nullptr);
  EXPECT_FALSE(FrameStepEnabled);
  // A second run finds everything released.
  Trace.clear();
  ShutdownApp();
  EXPECT_TRUE(Trace.empty());
}

TEST_F(Teardown, WithoutEngineAndWorldTheirStepsAreSkipped) {
  AppStarted = true;
  ShutdownApp();
  std::vector<std::string> expected;
  for (const std::string &call : GoldenTeardown)
    if (call != "TextureBank::SetScaleFactor" && call.rfind("World::", 0) != 0 &&
        call != "DestroyWorld" && call != "ShutdownShapes")
      expected.push_back(call);
  EXPECT_EQ(Trace, expected);
}

TEST_F(Teardown, EndsEveryThreadTheProgramStartedBeforeTheFileServer) {
  // Static objects go once main returns: no job thread may still run by then.
  MultiThread::RunningThread self;
  const int32_t before = MultiThread::RunningThreadCount();
  InitJobManager();
  SetCpuCount(4);
  GetJobManager()->Init();
  ASSERT_GT(GetJobManager()->GetThreadCount(), 0);
  EXPECT_GT(MultiThread::RunningThreadCount(), before);
  AppStarted = true;
  ShutdownApp();
  EXPECT_EQ(MultiThread::RunningThreadCount(), 0);
  EXPECT_EQ(GetJobManager()->GetThreadCount(), 0);
  const auto jobs = std::find(Trace.begin(), Trace.end(), "JobManager::Clear");
  EXPECT_LT(jobs, std::find(Trace.begin(), Trace.end(), "StopFileServer"));
  ExitJobManager();
  SetCpuCount(0);
}

TEST_F(Teardown, WindowOptionSkipsTheWriteBack) {
  AppStarted = true;
  ASSERT_TRUE(Write("vasq2xq.cfg", "language=\"English\";\n"));
  const char *token = "-window";
  ParseOptionsPass3(token, token + strlen(token));
  ASSERT_TRUE(IsWindowOption());
  ShutdownApp();
  EXPECT_EQ(std::count(Trace.begin(), Trace.end(), "WriteBackBasicConfig"), 0);
  EXPECT_EQ(Read("vasq2xq.cfg"), "language=\"English\";\n");
}

TEST_F(Teardown, NothingHappensBeforeTheApplicationStarted) {
  AppStarted = false;
  InitEngine();
  ShutdownApp();
  EXPECT_TRUE(Trace.empty());
  EXPECT_NE(GEngine, nullptr);
}

TEST_F(Teardown, WritesWindowedBackIntoTheBasicConfiguration) {
  AppStarted = true;
  ASSERT_TRUE(Write("vasq2xq.cfg", "language=\"English\";\n"));
  LoadBasicConfig();
  log.Clear();
  ShutdownApp();
  EXPECT_EQ(Read("vasq2xq.cfg"), "language=\"English\";\r\nWindowed=0;\r\n");
  for (const std::string &line : log.Transcript())
    ADD_FAILURE() << line;
}

// --- Fatal errors -------------------------------------------------------------------------------

void PrintCall(const char *call) {
  fprintf(stderr, "teardown %s\n", call);
  fflush(stderr);
}

// The console's fatal path with the teardown installed, as start-up leaves it.
void ArmFatalPath() {
  SetFrameFunctionsForTesting(&ConsoleFrameFunctions);
  InitConfigStatics();
  InitBanks();
  InitGlobalConfig();
  // No write-back of a basic configuration into the test's folder.
  const char *window = "-window";
  ParseOptionsPass3(window, window + strlen(window));
  SetShutdownApplicationHook(ShutdownApp);
  SetTeardownTrace(PrintCall);
  AppStarted = true;
}

TEST(MainFatalDeathTest, MainThreadFatalRunsTheTeardownOnceAndExitsWithOne) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(
      {
        ArmFatalPath();
        FatalErrorMessage("Out of %s", "luck");
      },
      testing::ExitedWithCode(1),
      "^teardown NetworkManager::Done\n(teardown [^\n]*\n)*teardown ClearStringtables\nOut of "
      "luck\n$");
}

void FatalInsideTheTeardown(const char *call) {
  PrintCall(call);
  if (strcmp(call, "ReleaseAllBanks") == 0)
    FatalErrorMessage("inner %d", 2);
}

TEST(MainFatalDeathTest, FatalInsideTheTeardownPrintsBothAndStartsNoSecondTeardown) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(
      {
        ArmFatalPath();
        SetTeardownTrace(FatalInsideTheTeardown);
        FatalErrorMessage("outer %d", 1);
      },
      testing::ExitedWithCode(1),
      "^teardown NetworkManager::Done\n(teardown [^\n]*\n)*teardown ReleaseAllBanks\nouter 1\n"
      "inner 2\n$");
}

void PrintMainCall(const char *call) {
  fprintf(stderr, "%s %s\n", IsMainThread() ? "main" : "worker", call);
  fflush(stderr);
}

TEST(MainFatalConcurrencyDeathTest, WorkerFatalIsTornDownOnTheMainThread) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(
      {
        ArmFatalPath();
        SetTeardownTrace(PrintMainCall);
        std::thread worker([] { FatalErrorMessage("worker %s", "failed"); });
        worker.detach();
        for (;;) {
          GlobalAlive();
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
      },
      testing::ExitedWithCode(1),
      "^main NetworkManager::Done\n(main [^\n]*\n)*main ClearStringtables\nworker failed\n$");
}

TEST(MainFatalConcurrencyDeathTest, BlockedMainThreadStillEndsTheProcess) {
  testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(
      {
        ArmFatalPath();
        // The worker's wait for the main thread runs on the fake clock: ten seconds pass at once.
        static testkit::FakeClock clock;
        std::thread worker([] { FatalErrorMessage("stuck %d", 10); });
        worker.join();
      },
      testing::ExitedWithCode(1), "^stuck 10\n$");
}

} // namespace
