// The vehicles on a collision course with an asking vehicle, the result list of the landscape's
// collision-course query: a scratch-backed buffer of 128 entries, a local object of the asking
// AI step. Main thread only.
#pragma once

#include <cstdint>

#include "core/math/vector3.h"
#include "core/memory/scratch_array.h"

class Object;

// One vehicle on a collision course.
struct NearCollision {
  // The other vehicle; borrowed for the query, not counted.
  Object *vehicle;
  // Its predicted world position at the moment of closest approach.
  Vector3 position;
  // Clearance at that moment: centre distance less both sizes, metres.
  float clearance;
  // The moment, seconds from now (at most the look-ahead time).
  float time;
};

class NearCollisionBuffer : public ScratchArray<NearCollision, 128> {};
