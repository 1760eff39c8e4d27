// The landscape: the one terrain grid with its objects. Stand-in until the terrain subsystem:
// the start-up construction and the reset of objects that the mission directories call, with no
// behaviour. Main thread.
#pragma once

#include <cstdint>

class Engine;
class World;

class Landscape {
public:
  Landscape() = default;
  // The one landscape of start-up, built with the engine and the World.
  Landscape(Engine *engine, World *world, int32_t flags);
  virtual ~Landscape();
  Landscape(const Landscape &) = delete;
  Landscape &operator=(const Landscape &) = delete;

  // Resets the landscape's objects for a new mission.
  virtual void ResetObjects() {}
};

// The one landscape, or null while none exists. Destroying it clears the pointer.
extern Landscape *GLandscape;
