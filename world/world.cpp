#include "world/world.h"

#include <cmath>

#include "config/param_file.h"
#include "engine/animation/animation_rt_cache.h"
#include "engine/engine.h"
#include "engine/light/sun_moon_light.h"
#include "engine/scene/scene_manager.h"
#include "entities/entity/entity.h"
#include "mission/locations/location.h"
#include "settings/shell.h"
#include "settings/user_profile.h"
#include "world/world_clock.h"

World *GWorld = nullptr;
float BaseViewDistance = DefaultViewDistance;

namespace {

void (*NetworkStep)() = nullptr;

} // namespace

void SetWorldNetworkStep(void (*step)()) { NetworkStep = step; }

World::World() { SetDynamicLocationResolver(&_dynamicLocations); }

World::World(Engine *engine, bool editor) : World() {
  (void)editor;
  SetObjectWorld(this);
  SetSceneWorld(this);
  _scene = std::make_unique<SceneManager>();
  GScene = _scene.get();
  {
    ParamFile profile;
    ParamFile basicConfig;
    const bool haveProfile = ParseUserProfile(profile, nullptr);
    ParseBasicConfig(basicConfig);
    _scene->ReadQualitySettings(haveProfile ? &profile : nullptr, &basicConfig);
  }
  // The main light comes right after the scene, which owns it from here on.
  _scene->SetMainLight(new SunMoonLight());
  // Stand-in until world loading: the world's class names no sky yet.
  _scene->Init(engine, nullptr, "", "");
}

World::~World() {
  // The scene goes first, while the World still answers its queries.
  if (_scene != nullptr) {
    const SceneManager *scene = _scene.get();
    _scene.reset();
    if (GScene == scene)
      GScene = nullptr;
  }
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

float World::GetBaseViewDistance() const { return BaseViewDistance; }

void World::RefreshViewGlobals() {
  if (GScene == nullptr)
    return;
  BaseViewDistance = GScene->GetViewDistance();
  GScene->UpdateFog();
  ObjectViewDistance = viewDistance;
}

// Stand-in until the world simulation: requested keyframe animations load, the clocks advance,
// the scene's lighting follows them, the network steps and the engine closes the frame (its
// frame-duration history is what the network's send budgets read); nothing else is simulated.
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
  // The main light's colours follow the time and the weather in every step.
  if (_scene != nullptr)
    _scene->UpdateLighting(1.0f, _scene->GetLandscape());
  SimulateTitleEffects(step);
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

void World::AddEffectEntity(Entity *entity) {
  if (entity != nullptr)
    _effectEntities.Add(Ref<Entity>(entity));
}

void World::SimulateEffectEntities(float deltaT) {
  for (int32_t i = 0; i < _effectEntities.Size(); ++i)
    _effectEntities[i]->Simulate(deltaT, 0);
  int32_t kept = 0;
  for (int32_t i = 0; i < _effectEntities.Size(); ++i) {
    if (_effectEntities[i]->IsToDelete())
      continue;
    if (kept != i)
      _effectEntities[kept] = _effectEntities[i];
    ++kept;
  }
  _effectEntities.Resize(kept);
}

void World::SetTitleEffect(TitleEffect *effect) { _titleEffect = effect; }

void World::SetCutEffect(int32_t layer, TitleEffect *effect) {
  if (layer < 0)
    return;
  if (layer >= _cutEffects.Size()) {
    if (effect == nullptr)
      return;
    _cutEffects.Resize(layer + 1);
  }
  _cutEffects[layer] = effect;
}

TitleEffect *World::GetCutEffect(int32_t layer) const {
  return layer >= 0 && layer < _cutEffects.Size() ? _cutEffects[layer].GetRef() : nullptr;
}

namespace {

void StepTitleEffect(Ref<TitleEffect> &effect, float step) {
  if (effect.IsNull())
    return;
  if (effect->IsTerminated())
    effect.Release();
  else
    effect->Simulate(step);
}

} // namespace

void World::SimulateTitleEffects(float step) {
  StepTitleEffect(_titleEffect, step);
  for (int32_t i = 0; i < _cutEffects.Size(); ++i)
    StepTitleEffect(_cutEffects[i], step);
}

void World::PerformPostponedEvents() {
  AutoArray<Ref<IPostponedEvent>> events;
  events.Move(_postponedEvents);
  for (int32_t i = 0; i < events.Size(); ++i)
    events[i]->Run();
}

// Stand-in until world loading: there are no bank hashes to combine yet.
void ComputeDataHash() {}
