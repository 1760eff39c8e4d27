// The World: the one object that simulates the loaded mission. Stand-in until the world
// simulation and world loading subsystems: the start-up construction and initialisation, the
// per-frame step that only advances the world's clocks and performs the postponed events, the
// mission resets that start-up and the mission directories call, the shutdown's preparation,
// and the list of script-made locations, with no further behaviour. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "core/containers/auto_array.h"
#include "core/containers/ref_count.h"
#include "engine/objects/object_services.h"
#include "engine/scene/scene_services.h"
#include "engine/title_effect.h"
#include "landscape/landscape_world.h"
#include "mission/locations/dynamic_location_list.h"

class Engine;
class GameDataNamespace;
class Entity;
class Landscape;
class SceneManager;

class World : public IObjectWorld, public ISceneWorld, public ILandscapeWorld {
public:
  // A World lends its list of dynamic locations to saved references (Location::LoadRef) while
  // it lives.
  World();
  // The one World of start-up: built with the engine; `editor` is false on the server. It
  // serves the world objects (`SetObjectWorld`) and answers the scene's queries
  // (`SetSceneWorld`) until it is destroyed. It builds its scene (`GScene` while it lives):
  // the quality settings from the user's profile and the basic configuration, the fog, the
  // main light, and the scene's set-up without a landscape (no sky textures yet: white sky).
  World(Engine *engine, bool editor);
  ~World() override;
  World(const World &) = delete;
  World &operator=(const World &) = delete;

  // First initialisation, once the landscape exists.
  virtual void FirstInit() {}
  // Initialisation with the landscape and the start-up world name.
  virtual void Init(Landscape *landscape, const char *worldName);
  // Resets the simulation state for a new mission.
  virtual void ResetState() {}
  // Drops the state of the current mission before another mission is set.
  virtual void ClearMission() {}
  // The mission namespace; null in this stand-in.
  virtual GameDataNamespace *MissionNamespace() { return nullptr; }

  // Before each step: empties the per-frame release list and advances the video streams.
  virtual void PreStep() {}
  // One world step of `step` seconds. The drawing flags may be cleared, never set. Here only the
  // world's clocks advance (UITime, WorldGameTime and StepClock, world/world_clock.h), the
  // postponed events queued before the step are performed, and the network steps once.
  virtual void Simulate(float step, bool &draw, bool &draw2);

  // The event queue: a counted reference is appended; the step performs the events queued
  // before it began in order and drops them (events they queue wait for the next step).
  void AddPostponedEvent(IPostponedEvent *event) override;
  int32_t PostponedEventCount() const { return _postponedEvents.Size(); }
  void PerformPostponedEvents();
  // The effect entities (lightning bolts): a counted reference is appended; each step of the
  // list simulates every entity once and drops those marked for deletion.
  void AddEffectEntity(Entity *entity);
  void SimulateEffectEntities(float deltaT);
  int32_t EffectEntityCount() const { return _effectEntities.Size(); }
  // The title effect and the cut effects (one per layer, layers 0 and up; a negative layer is
  // ignored). Setting one releases the previous; each step drops an effect that has ended and
  // advances the others by the step.
  void SetTitleEffect(TitleEffect *effect);
  TitleEffect *GetTitleEffect() const { return _titleEffect.GetRef(); }
  void SetCutEffect(int32_t layer, TitleEffect *effect);
  TitleEffect *GetCutEffect(int32_t layer) const;
  void SimulateTitleEffects(float step);
  // Shutdown: gets the world ready to be destroyed; then its font is released.
  virtual void PrepareTeardown() {}
  virtual void ReleaseFont() {}
  // Writes a save game; kind 2 is the automatic save at exit. Nothing is saved yet.
  virtual void SaveGame(int32_t kind) { (void)kind; }

  // What the scene and the lights read. Stand-ins until world loading and the world simulation:
  // the latitude and camera position as set (-40 degrees, the origin), the view distance as set
  // (1600 m), no camera vehicle, so its ray test answers the limit.
  float GetLatitude() const override { return latitude; }
  Vector3 GetCameraPosition() const override { return cameraPosition; }
  float GetViewDistance() const override { return viewDistance; }
  Object *GetCameraVehicle() const override { return nullptr; }
  float CameraVehicleIntersect(const Vector3 &origin, const Vector3 &direction,
                               float limit) const override {
    return (void)origin, (void)direction, limit;
  }
  bool IsCameraVehicleTestOn() const override { return true; }
  // What the landscape sizes its terrain detail by. Stand-in until the world's view settings:
  // the start-up defaults, 1600 m and a 12.5 m terrain grid.
  void GetViewDistanceAndTerrainGrid(float &distance, float &grid) const override {
    distance = DefaultViewDistance, grid = DefaultTerrainGrid;
  }
  static constexpr float DefaultTerrainGrid = 12.5f;
  // The view globals. Stand-ins until the world simulation: the base is the scene's view
  // distance, the current one the base under the fog (the scene's `UpdateFog` stores it), the
  // object view distance the current one.
  float GetBaseViewDistance() const override;
  void SetCurrentViewDistance(float distance) override { viewDistance = distance; }
  // Stand-in until the world's settings: the scene's view distance is the base; the globals
  // are refreshed (the landscape has nothing to rebuild yet).
  void ApplyViewDistance() override { RefreshViewGlobals(); }
  // Stores the base view distance from the scene, runs the scene's `UpdateFog`, then sets the
  // object view distance. Nothing without a scene.
  void RefreshViewGlobals() override;

  // The World's scene (null for a World not made by start-up).
  SceneManager *GetScene() const { return _scene.get(); }

  // The world's latitude in radians (read from "latitude" in degrees by world loading).
  float latitude = DefaultLatitude;
  Vector3 cameraPosition;
  // The current view distance in metres.
  float viewDistance = DefaultViewDistance;

  // The locations scripts made, in the order of their addition; the whole-game save numbers
  // them (NumberForSave) and stores them under "Locations".
  DynamicLocationList &DynamicLocations() { return _dynamicLocations; }

  // The mission kind the last mission set-up was given (2: the front end's own missions); 0
  // while no mission has been set up.
  int32_t missionType = 0;
  // Asked for by the drawing code; the server's main loop clears it before each step.
  bool drawingRequested = false;
  // The world asks the main loop to mark the frame as done (read by long waits).
  bool frameDoneRequested = false;

private:
  std::unique_ptr<SceneManager> _scene;
  DynamicLocationList _dynamicLocations;
  AutoArray<Ref<IPostponedEvent>> _postponedEvents;
  AutoArray<Ref<Entity>> _effectEntities;
  Ref<TitleEffect> _titleEffect;
  AutoArray<Ref<TitleEffect>> _cutEffects;
  // Milliseconds not yet moved into the integer clocks.
  double _clockRemainderMs = 0;
};

// The one World, or null while none exists. Destroying the start-up World clears it.
extern World *GWorld;

// The view distance the settings allow before the fog limits it (metres; 1600 until a World
// refreshes it). The object view distance is the scene's `ObjectViewDistance`.
extern float BaseViewDistance;

// The network's per-frame step, run once at the end of every world step (also a paused one).
// Seam of the network manager, above the World: start-up installs its `OnSimulate`; null (the
// default) runs nothing.
void SetWorldNetworkStep(void (*step)());

// The combined data hash over the sorted bank hash list. Stand-in until world loading: the hash
// stays empty.
void ComputeDataHash();
