#include "world/world.h"

#include <gtest/gtest.h>

#include <cmath>
#include <iterator>
#include <vector>

#include "config/archive/param_archive.h"
#include "config/archive/param_class_db.h"
#include "config/config_statics.h"
#include "config/param_class.h"
#include "config/param_file.h"
#include "core/math/vector3.h"
#include "engine/animation/animation_rt.h"
#include "engine/animation/animation_rt_cache.h"
#include "engine/engine_dummy.h"
#include "engine/light/sun_moon_light.h"
#include "engine/scene/scene_manager.h"
#include "files/fileserver/file_server.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"
#include "landscape/landscape.h"
#include "mission/locations/location.h"
#include "settings/global_config.h"
#include "settings/user_profile.h"
#include "testing/fake_clock.h"
#include "testing/temp_dir.h"
#include "world/world_clock.h"

namespace {

// What the start-up World reads when it builds its scene: the file server (for the profile and
// the basic configuration, none in the empty working folder) and the game configuration's
// defaults.
class StartUpServices {
public:
  StartUpServices() {
    InitConfigStatics();
    InitFileServer();
    InitGlobalConfig();
    ParamClass *defaults = GlobalConfig().AddClass("CfgDefaultSettings");
    defaults->Add("defaultVisibility", 900.0f);
    defaults->Add("defaultTerrainGrid", 12.5f);
  }
  ~StartUpServices() {
    ExitGlobalConfig();
    ExitFileServer();
  }

private:
  testkit::ScopedWorkingDir _folder;
};

Ref<DynamicLocation> MakeLocation(const char *text) {
  Ref<DynamicLocation> location(
      new DynamicLocation(static_cast<LocationType *>(nullptr), Vector3(1, 0, 2), 0, 0));
  location->text = text;
  return location;
}

// The server draws nothing, yet the engine's frame history must follow the steps: the network's
// send budgets are sized by the average frame duration.
TEST(WorldTest, TheLandscapeSizesItsTerrainDetailByTheWorldsViewSettings) {
  World world;
  float distance = 0, grid = 0;
  world.GetViewDistanceAndTerrainGrid(distance, grid);
  EXPECT_EQ(distance, 1600.0f);
  EXPECT_EQ(grid, 12.5f);
  Landscape landscape;
  landscape.world = &world;
  EXPECT_TRUE(landscape.SetLandGrid(25));
  // log2(0.8 x min(12.5, 1600 / 60) / 25)
  EXPECT_NEAR(landscape.terrainLodBias, std::log2(0.4f), 1e-5);
  EXPECT_FALSE(landscape.UpdateTerrainLodBias());
  landscape.world = nullptr;
  EXPECT_FALSE(landscape.SetLandGrid(50));
  EXPECT_NEAR(landscape.terrainLodBias, std::log2(0.4f), 1e-5);
}

TEST(WorldTest, EveryStepClosesTheEngineFrame) {
  testkit::FakeClock clock;
  EngineDummy engine;
  Engine *const previous = GEngine;
  GEngine = &engine;
  World world;
  bool draw = false, draw2 = false;
  clock.AdvanceMs(5);                 // a tick of 0 would read as "no frame yet"
  world.Simulate(0.02f, draw, draw2); // the first frame only takes the time
  for (int i = 0; i < 8; ++i) {
    clock.AdvanceMs(20);
    world.Simulate(0.02f, draw, draw2);
  }
  GEngine = previous;
  EXPECT_EQ(20u, engine.FrameDuration(63));
  EXPECT_FLOAT_EQ(20.0f, engine.AvgFrameDuration(8));
}

TEST(WorldTest, TheStepLoadsRequestedKeyframeAnimations) {
  InitAnimationRTCache();
  {
    Ref<AnimationRT> animation = new AnimationRT();
    Ref<AnimationRT> holder;
    animation->RequestLoad(holder);
    ASSERT_TRUE(animation->IsQueued());
    World world;
    bool draw = false, draw2 = false;
    world.Simulate(0.02f, draw, draw2);
    EXPECT_FALSE(animation->IsQueued());
    EXPECT_TRUE(animation->IsCached());
    EXPECT_EQ(1, animation->GetLoadCount());
  }
  ExitAnimationRTCache();
}

// Counts its runs; a run may queue one more event.
class CountingEvent : public IPostponedEvent {
public:
  explicit CountingEvent(std::vector<int> &runs, int id, World *requeue = nullptr)
      : _runs(runs), _id(id), _requeue(requeue) {}
  void Run() override {
    _runs.push_back(_id);
    if (_requeue != nullptr)
      _requeue->AddPostponedEvent(new CountingEvent(_runs, _id + 100));
  }

private:
  std::vector<int> &_runs;
  int _id;
  World *_requeue;
};

TEST(WorldTest, TheStepPerformsTheQueuedEventsInOrderAndDropsThem) {
  std::vector<int> runs;
  World world;
  Ref<IPostponedEvent> first = new CountingEvent(runs, 1);
  world.AddPostponedEvent(first);
  world.AddPostponedEvent(new CountingEvent(runs, 2, &world));
  world.AddPostponedEvent(nullptr);
  EXPECT_EQ(world.PostponedEventCount(), 2);
  EXPECT_EQ(first->RefCounter(), 2);
  bool draw = false, draw2 = false;
  world.Simulate(0.0f, draw, draw2);
  EXPECT_EQ(runs, (std::vector<int>{1, 2}));
  EXPECT_EQ(first->RefCounter(), 1);
  // What an event queues waits for the next step.
  EXPECT_EQ(world.PostponedEventCount(), 1);
  world.Simulate(0.02f, draw, draw2);
  EXPECT_EQ(runs, (std::vector<int>{1, 2, 102}));
  EXPECT_EQ(world.PostponedEventCount(), 0);
}

TEST(WorldTest, TheStartUpWorldServesTheObjectsWhileItLives) {
  StartUpServices services;
  std::vector<int> runs;
  {
    World world(nullptr, false);
    EXPECT_EQ(GetObjectWorld(), &world);
    AddPostponedEvent(new CountingEvent(runs, 7));
    EXPECT_TRUE(runs.empty());
    bool draw = false, draw2 = false;
    world.Simulate(0.02f, draw, draw2);
    EXPECT_EQ(runs, std::vector<int>{7});
  }
  EXPECT_EQ(GetObjectWorld(), nullptr);
}

int NetworkSteps = 0;

TEST(WorldTest, EveryStepAdvancesTheStepClockByItsRoundedLengthAndStepsTheNetworkOnce) {
  SetWorldNetworkStep([] { ++NetworkSteps; });
  StepClock = 0;
  World world;
  bool draw = false, draw2 = false;
  const struct {
    float step;
    int32_t clock;
  } steps[] = {{0.02f, 20}, {0.0015f, 22}, {0.0025f, 24}, {0.0f, 24}, {0.1f, 124}};
  for (const auto &s : steps) {
    SCOPED_TRACE(s.step);
    world.Simulate(s.step, draw, draw2);
    EXPECT_EQ(StepClock, s.clock);
  }
  // A paused step (0 s) steps the network as well.
  EXPECT_EQ(NetworkSteps, 5);
  SetWorldNetworkStep(nullptr);
  world.Simulate(0.02f, draw, draw2);
  EXPECT_EQ(NetworkSteps, 5);
  StepClock = 0;
}

TEST(WorldTest, SavedReferencesFindTheWorldsDynamicLocationsWhileItLives) {
  InitConfigStatics();
  InstallParamClassDbHook();
  ParamArchiveSave saving(1);
  int32_t id = -2;
  saving.Serialize("id", id, 1);
  QOStrStream out;
  ASSERT_TRUE(saving.Save(out, false));
  const auto resolve = [&]() -> Location * {
    QIStrStream in(out.GetData(), out.GetLength());
    ParamArchiveLoad loading;
    EXPECT_TRUE(loading.Load(in, false));
    loading.SetPass(1);
    return Location::LoadRef(loading);
  };

  Ref<DynamicLocation> kept = MakeLocation("kept");
  {
    World world;
    EXPECT_EQ(GetDynamicLocationResolver(), &world.DynamicLocations());
    DynamicLocationList &list = world.DynamicLocations();
    Ref<DynamicLocation> first = MakeLocation("first");
    EXPECT_EQ(list.AddUnique(first), 0);
    EXPECT_EQ(list.AddUnique(kept), 1);
    EXPECT_EQ(list.AddUnique(first), 0);
    EXPECT_EQ(list.Find(kept), 1);
    list.NumberForSave();
    EXPECT_EQ(kept->id, -2);
    EXPECT_EQ(resolve(), kept.GetRef());
    EXPECT_TRUE(list.Remove(first));
    EXPECT_EQ(list.Find(kept), 0);
    EXPECT_EQ(resolve(), nullptr);
  }
  // The World is gone: its list no longer answers.
  EXPECT_EQ(GetDynamicLocationResolver(), nullptr);
  EXPECT_EQ(resolve(), nullptr);
  EXPECT_EQ(kept->RefCounter(), 1);
}

TEST(WorldTest, TheStartUpWorldAnswersTheScenesQueriesWhileItLives) {
  StartUpServices services;
  ASSERT_EQ(GetSceneWorld(), nullptr);
  {
    World plain; // not the start-up World: the scene keeps its neutral answers
    EXPECT_EQ(GetSceneWorld(), nullptr);
  }
  auto *world = new World(nullptr, false);
  ASSERT_EQ(GetSceneWorld(), world);
  EXPECT_FLOAT_EQ(SceneLatitude(), -40.0f * 0.017453292f);
  // Its scene's settings: the server's preset is the default visibility.
  EXPECT_EQ(SceneViewDistance(), 900.0f);
  EXPECT_EQ(SceneCameraVehicle(), nullptr);
  EXPECT_EQ(SceneCameraVehicleIntersect(ZeroVector, UpVector, 5.0f), 5.0f);
  world->latitude = 0.5f;
  world->viewDistance = 900.0f;
  world->cameraPosition = Vector3(1, 2, 3);
  EXPECT_EQ(SceneLatitude(), 0.5f);
  EXPECT_EQ(SceneViewDistance(), 900.0f);
  EXPECT_EQ(SceneCameraPosition(), Vector3(1, 2, 3));
  delete world;
  EXPECT_EQ(GetSceneWorld(), nullptr);
}

TEST(WorldTest, TheViewGlobalsFollowTheScenesViewDistanceAndFog) {
  StartUpServices services;
  World world(nullptr, false);
  SceneManager &scene = *world.GetScene();
  ASSERT_EQ(GScene, &scene);
  // Without fog nearer than the view distance the current one is the base.
  scene.SetFogDistance(5000.0f, 5000.0f);
  scene.SetViewDistance(1200.0f);
  EXPECT_FLOAT_EQ(BaseViewDistance, 1200.0f);
  EXPECT_FLOAT_EQ(world.viewDistance, 1200.0f);
  EXPECT_FLOAT_EQ(ObjectViewDistance, 1200.0f);
  scene.SetFogDistance(300.0f, 300.0f);
  EXPECT_FLOAT_EQ(BaseViewDistance, 1200.0f);
  EXPECT_FLOAT_EQ(world.viewDistance, 320.0f);
  EXPECT_FLOAT_EQ(ObjectViewDistance, 320.0f);
  EXPECT_FLOAT_EQ(SceneViewDistance(), 320.0f);
}

// The profile of the player while `ProfileReadable`; none otherwise, so nothing is saved.
bool ProfileReadable = false;
bool WorldProfile(ParamFile &profile, IEvaluatorVariables *) {
  if (!ProfileReadable)
    return false;
  profile.Add("viewDistance", 2000.0f);
  profile.Add("shadowQuality", 4);
  return true;
}

TEST(WorldTest, TheStartUpWorldBuildsItsSceneAndHandsItTheMainLight) {
  StartUpServices services;
  SetParseUserProfileFunction(WorldProfile);
  ProfileReadable = true;
  SunMoonLight *const previousLight = SetMainLight(nullptr);
  auto *world = new World(nullptr, false);
  ProfileReadable = false;
  SceneManager *scene = world->GetScene();
  ASSERT_NE(scene, nullptr);
  EXPECT_EQ(GScene, scene);
  // The profile's settings over the server's preset, then the fog (900 m until the weather
  // sets one): the base is the setting, the current view distance the fog's.
  EXPECT_FLOAT_EQ(scene->GetViewDistance(), 2000.0f);
  EXPECT_EQ(scene->GetShadowQuality(), 4);
  EXPECT_EQ(scene->GetShadingQuality(), 7);
  EXPECT_FLOAT_EQ(BaseViewDistance, 2000.0f);
  EXPECT_FLOAT_EQ(world->viewDistance, 920.0f);
  EXPECT_FLOAT_EQ(scene->GetCurrentViewDistance(), 920.0f);
  EXPECT_FLOAT_EQ(ObjectViewDistance, 920.0f);
  // The main light belongs to the scene and is the program's; no sky yet: white.
  ASSERT_NE(scene->MainLight(), nullptr);
  EXPECT_EQ(GetMainLight(), scene->MainLight());
  EXPECT_FLOAT_EQ(scene->SkyColor().r, 1.0f);
  EXPECT_FLOAT_EQ(scene->SkyTopColor().b, 1.0f);
  delete world;
  EXPECT_EQ(GScene, nullptr);
  EXPECT_EQ(GetMainLight(), nullptr);
  SetMainLight(previousLight);
  SetParseUserProfileFunction(nullptr);
}

} // namespace

namespace {

// An effect that runs for a number of steps and records what the World did with it.
class CountedEffect final : public TitleEffect {
public:
  CountedEffect(int32_t steps, int32_t *destroyed) : _left(steps), _destroyed(destroyed) {}
  ~CountedEffect() override { ++*_destroyed; }
  void Simulate(float dt) override {
    stepped.push_back(dt);
    --_left;
  }
  bool IsTerminated() const override { return _left <= 0; }
  std::vector<float> stepped;

private:
  int32_t _left;
  int32_t *_destroyed;
};

} // namespace

TEST(WorldTest, TitleAndCutEffectsAreSteppedAndDroppedWhenTheyEnd) {
  World world;
  int32_t destroyed = 0;
  Ref<CountedEffect> title = new CountedEffect(2, &destroyed);
  Ref<CountedEffect> cut0 = new CountedEffect(1, &destroyed);
  Ref<CountedEffect> cut2 = new CountedEffect(3, &destroyed);
  world.SetTitleEffect(title);
  world.SetCutEffect(0, cut0);
  world.SetCutEffect(2, cut2);
  world.SetCutEffect(-1, cut2); // no such layer
  EXPECT_EQ(world.GetCutEffect(1), nullptr);
  EXPECT_EQ(world.GetCutEffect(-1), nullptr);
  EXPECT_EQ(world.GetCutEffect(7), nullptr);
  EXPECT_EQ(title->RefCounter(), 2);
  EXPECT_EQ(cut2->RefCounter(), 2);
  CountedEffect *const rawTitle = title, *const rawCut0 = cut0, *const rawCut2 = cut2;
  title.Release(), cut0.Release(), cut2.Release();

  bool draw = false, draw2 = false;
  const struct {
    bool title, cut0, cut2;
  } after[] = {
      {true, true, true}, {true, false, true}, {false, false, true}, {false, false, false}};
  for (size_t i = 0; i < std::size(after); ++i) {
    SCOPED_TRACE(i);
    world.Simulate(0.25f, draw, draw2);
    EXPECT_EQ(world.GetTitleEffect() != nullptr, after[i].title);
    EXPECT_EQ(world.GetCutEffect(0) != nullptr, after[i].cut0);
    EXPECT_EQ(world.GetCutEffect(2) != nullptr, after[i].cut2);
    if (i == 0) {
      EXPECT_EQ(rawTitle->stepped, std::vector<float>{0.25f});
      EXPECT_EQ(rawCut0->stepped, std::vector<float>{0.25f});
      EXPECT_EQ(rawCut2->stepped, std::vector<float>{0.25f});
    }
  }
  EXPECT_EQ(destroyed, 3);

  // Setting a layer again releases the previous effect.
  Ref<CountedEffect> first = new CountedEffect(5, &destroyed);
  world.SetCutEffect(1, first);
  EXPECT_EQ(first->RefCounter(), 2);
  world.SetCutEffect(1, new CountedEffect(5, &destroyed));
  EXPECT_EQ(first->RefCounter(), 1);
  world.SetTitleEffect(first);
  EXPECT_EQ(first->RefCounter(), 2);
  world.SetTitleEffect(nullptr);
  EXPECT_EQ(first->RefCounter(), 1);
  first.Release();
  EXPECT_EQ(destroyed, 4);
}
