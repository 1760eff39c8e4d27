// The landscape: the one terrain grid with its objects. Stand-in until the terrain subsystem:
// the start-up construction and the reset of objects that the mission directories call, and
// the object services of a flat terrain at height 0 without a grid (moves set the object's
// frame, cell locks count nothing). Main thread.
#pragma once

#include <cstdint>

#include "engine/objects/object_services.h"

class Engine;
class World;

class Landscape : public IObjectLandscape {
public:
  Landscape() = default;
  // The one landscape of start-up, built with the engine and the World; it serves the world
  // objects (`SetObjectLandscape`) until it is destroyed.
  Landscape(Engine *engine, World *world, int32_t flags);
  ~Landscape() override;
  Landscape(const Landscape &) = delete;
  Landscape &operator=(const Landscape &) = delete;

  // Resets the landscape's objects for a new mission.
  virtual void ResetObjects() {}

  // Object services (no object grid yet: nothing to keep right beside the object's frame).
  void MoveObjectTransform(Object &object, const Matrix4P &transform) override;
  void MoveObjectPosition(Object &object, const Vector3 &position) override;
  void LockObjectList(int32_t x, int32_t z) override { (void)x, (void)z; }
  void UnlockObjectList(int32_t x, int32_t z) override { (void)x, (void)z; }
  float SurfaceHeight(float x, float z) const override { return (void)x, (void)z, 0.0f; }
};

// The one landscape, or null while none exists. Destroying it clears the pointer.
extern Landscape *GLandscape;
