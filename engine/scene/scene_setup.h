// What the scene's set-up for a world and the program's exit need of the effects, the terrain
// and the map objects: the sprite loader, the diagnostic line model, the map-object type list
// and the terrain shadow map; and the release of every model at exit (`ShutdownShapes`). The
// seams answer neutrally until the subsystems named below replace them in place. Main thread
// only.
#pragma once

#include <cstdint>

#include "core/containers/ref_count.h"

class LODShapeWithShadow;

// Load flag the sprite loader adds for sprites.
inline constexpr uint32_t ShapeSprite = 0x40;

// Loads a model through the shape bank into `out`. A sprite is loaded with `ShapeSprite` added
// and must have exactly one level with one section of four vertices; otherwise the failed check
// is reported ("Error: Model %s cannot be used as a sprite - it has not just one LOD level",
// "... just 1 section", "... just 4 vertices"), `out` is left empty and the answer is false.
// The effects subsystem keeps this name for its loader.
bool LoadSpriteModel(const char *name, uint32_t flags, Ref<LODShapeWithShadow> &out, bool sprite);

// The diagnostic line model (one level with two points). Stand-in until the terrain queries
// subsystem's `ObjectLineDiag::CreateLineModel`: there is none, so the scene keeps no line
// model.
Ref<LODShapeWithShadow> CreateDiagLineModel();

// The list of map-object types (their models stay loaded while listed). Stand-in until the
// map objects subsystem: the list holds nothing, so emptying it releases nothing.
class MapObjectTypes {
public:
  static void Clear() {}
};

// The terrain's shadow map that the scene owns. Stand-in until the terrain shadow map: it holds
// nothing, so releasing its resources does nothing.
class LandscapeShadowMap {
public:
  void ReleaseResources() {}
};

// At exit, after the main loop: the map-object types release their models, the shape bank's map
// is emptied (models with holders stay alive outside it; unreferenced models that are not cached
// are deleted, so loads nobody referenced do not outlive the program), then the bank's release
// lists give back everything they hold.
void ShutdownShapes();
