// The landscape: the one terrain grid with its objects. Stand-in until the terrain subsystem:
// the start-up construction and the reset of objects that the mission directories call, and
// the object services of a flat terrain at height 0 without a grid (moves set the object's
// frame, cell locks count nothing), and the scene's queries with their neutral answers (a black
// sky, no terrain or object hits, every line of sight clear). Main thread.
#pragma once

#include <cstdint>

#include "engine/objects/object_services.h"
#include "engine/scene/scene_services.h"
#include "engine/scene/terrain_line_of_sight.h"

class Engine;
class World;

class Landscape : public IObjectLandscape, public ISceneLandscape {
public:
  Landscape() = default;
  // The one landscape of start-up, built with the engine and the World; it serves the world
  // objects (`SetObjectLandscape`) and the scene (`SetSceneLandscape`) until it is destroyed.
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

  // Scene queries. Stand-ins: the sky is black (until the terrain subsystem), the ground and the
  // objects are never hit (until the terrain queries).
  Color SkyColor(float elevation) const override { return (void)elevation, BlackColor; }
  float IntersectWithGround(const Vector3 &origin, const Vector3 &direction,
                            float limit) const override {
    return (void)origin, (void)direction, limit;
  }
  void ObjectCollisionLine(CollisionBuffer &buffer, const Object *ignore, const Vector3 &from,
                           const Vector3 &to) const override {
    (void)buffer, (void)ignore, (void)from, (void)to;
  }

  // 1.0 when the line between the two points passes clear of the terrain, 0.0 when blocked.
  float TerrainLineOfSight(const Vector3 &from, const Vector3 &to) const;
  // The read-only view of the height grid and square flags. The stand-in has no grid: no cell
  // is whole, so every line is clear.
  virtual TerrainGridView GetTerrainGridView() const;
};

// The one landscape, or null while none exists. Destroying it clears the pointer.
extern Landscape *GLandscape;
