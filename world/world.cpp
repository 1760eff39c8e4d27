#include "world/world.h"

#include <cmath>

#include "engine/animation/animation_rt_cache.h"
#include "engine/engine.h"
#include "engine/scene/scene_manager.h"
#include "mission/locations/location.h"
#include "world/world_clock.h"

World *GWorld = nullptr;

namespace {

void (*NetworkStep)() = nullptr;

} // namespace

void SetWorldNetworkStep(void (*step)()) { NetworkStep = step; }

World::World() { SetDynamicLocationResolver(&_dynamicLocations); }

World::World(Engine *engine, bool editor) : World() {
  (void)engine, (void)editor;
  SetObjectWorld(this);
  SetSceneWorld(this);
}

World::~World() {
  if (GetObjectWorld() == this)
    SetObjectWorld(nullptr);
  if (GWorld == this)
    GWorld = nullptr;
  if (GetSceneWorld() == this)
    SetSceneWorld(nullptr);
  if (GetDynamicLocationResolver() == &_dynamicLocations)
    SetDynamicLocationResolver(nullptr);
}

// Stand-in until world loading: nothing is loaded.
void World::Init(Landscape *landscape, const char *worldName) { (void)landscape, (void)worldName; }

void World::RefreshViewGlobals() {
  if (GScene == nullptr)
    return;
  baseViewDistance = GScene->GetViewDistance();
  GScene->UpdateFog();
}

// Stand-in until the world simulation: requested keyframe animations load, the clocks advance,
// the network steps and the engine closes the frame (its frame-duration history is what the
// network's send budgets read); nothing else is simulated.
void World::Simulate(float step, bool &draw, bool &draw2) {
  (void)draw, (void)draw2;
  // Keyframe animations whose phases were asked for since the last step.
  if (AnimationRTCache *cache = GetAnimationRTCache())
    cache->ProcessLoadRequests();
  if (step > 0) {
    _clockRemainderMs += double(step) * 1000.0;
    const int32_t whole = int32_t(_clockRemainderMs);
    _clockRemainderMs -= whole;
    UITime += whole;
    WorldGameTime += whole;
    StepClock += int32_t(std::nearbyint(double(step) * 1000.0));
  }
  PerformPostponedEvents();
  if (NetworkStep != nullptr)
    NetworkStep();
  if (GEngine != nullptr)
    GEngine->FinishDraw(0, false, nullptr);
}

void World::AddPostponedEvent(IPostponedEvent *event) {
  if (event != nullptr)
    _postponedEvents.Add(Ref<IPostponedEvent>(event));
}

void World::PerformPostponedEvents() {
  AutoArray<Ref<IPostponedEvent>> events;
  events.Move(_postponedEvents);
  for (int32_t i = 0; i < events.Size(); ++i)
    events[i]->Run();
}

// Stand-in until world loading: there are no bank hashes to combine yet.
void ComputeDataHash() {}
