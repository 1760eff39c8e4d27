// The World: the one object that simulates the loaded mission. Stand-in until the world
// simulation and world loading subsystems: only the mission resets that start-up and the
// mission directories call, with no behaviour. Main thread only.
#pragma once

#include <cstdint>

class GameDataNamespace;

class World {
public:
  World() = default;
  virtual ~World() = default;
  World(const World &) = delete;
  World &operator=(const World &) = delete;

  // Resets the simulation state for a new mission.
  virtual void ResetState() {}
  // Drops the state of the current mission before another mission is set.
  virtual void ClearMission() {}
  // The mission namespace; null in this stand-in.
  virtual GameDataNamespace *MissionNamespace() { return nullptr; }

  // The mission kind the last mission set-up was given (2: the front end's own missions); 0
  // while no mission has been set up.
  int32_t missionType = 0;
};

// The one World, or null while none exists.
extern World *GWorld;
