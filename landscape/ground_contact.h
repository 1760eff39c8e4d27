// The ground contacts of one vehicle (terrain, sea and roadway surfaces under its vertices), the
// result list of the landscape's ground collision: a scratch-backed buffer of 512 contacts, a
// local object of the asking simulation step. Main thread only.
#pragma once

#include <cstdint>

#include "core/math/vector3.h"
#include "core/memory/scratch_array.h"

class Object;
class Texture;

// One vertex of the tested shape level that touches a surface.
struct GroundContact {
  // The surface texture under the vertex (terrain or roadway section); null when unknown.
  // Borrowed for the query, not counted.
  Texture *texture;
  // The object whose roadway is touched; null for terrain and sea. Borrowed, not counted.
  Object *object;
  // World position of the contact (for the sea: the vertex x and z at the surface height).
  Vector3 position;
  // Depth of the vertex below the surface, metres (positive: penetrating).
  float under;
  // Ground slopes at the contact (0 for the sea).
  float slopeX;
  float slopeZ;
  // Index of the vertex in the tested level, and of that level.
  int32_t vertex;
  int32_t level;
  // 0 ground or roadway, 1 water.
  int32_t type;
};

// The contact list of a ground collision query: `Init`, the query appends (`Add` of a copy, or
// `Add()` for an entry written in place), `Delete(index, count)` drops a range ("Array index
// out of range" through the debug log, nothing changed, when it is invalid), `Release`.
class GroundContactBuffer : public ScratchArray<GroundContact, 512> {};

// The landscape's name for the same list.
using ContactList = GroundContactBuffer;
