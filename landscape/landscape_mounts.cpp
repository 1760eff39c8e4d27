// The "Mount" locations on the terrain's peaks and the isolation of every location of the
// world (location_isolation.h).
#include <cstdint>

#include "core/math/vector3.h"
#include "landscape/landscape.h"
#include "landscape/landscape_parts.h"
#include "landscape/location_isolation.h"
#include "mission/locations/location.h"
#include "mission/locations/location_builders.h"
#include "mission/locations/location_type.h"

void Landscape::CreateMounts() {
  const int32_t last = terrainRangeMask;
  const int32_t sizeX = heights.GetXRange();
  const int32_t sizeZ = heights.GetYRange();
  // The height grid is terrainRange square once the dimensions are set; a grid of another size
  // has no peaks to find.
  if (sizeX != terrainRange || sizeZ != terrainRange)
    return;
  for (int32_t j = 1; j < last; ++j)
    for (int32_t i = 1; i < last; ++i) {
      const float h = heights(i, j);
      // The lower row and the left neighbour must be strictly lower, the others not higher:
      // of a flat top only the vertex nearest the lowest row and column counts.
      if (!(h > 0) || !(h > heights(i - 1, j - 1)) || !(h > heights(i, j - 1)) ||
          !(h > heights(i + 1, j - 1)) || !(h > heights(i - 1, j)) || !(h >= heights(i + 1, j)) ||
          !(h >= heights(i - 1, j + 1)) || !(h >= heights(i, j + 1)) ||
          !(h >= heights(i + 1, j + 1)))
        continue;
      Ref<Location> mount =
          MakeMountLocation(Vector3(terrainGrid * float(i), h, terrainGrid * float(j)));
      locations.Add(mount);
    }
  UpdateLocationIsolation();
}

void Landscape::UpdateLocationIsolation() { UpdateLocationSeparations(locations); }

void Landscape::RemoveMounts() {
  const Ref<LocationType> mountType = GetLocationTypeBank().FindOrCreate("Mount");
  AutoArray<Ref<Location>> kept;
  locations.ForEach([](int32_t, int32_t, int32_t) { return true; },
                    [&](Location *location) {
                      if (location->type.GetRef() != mountType.GetRef())
                        kept.Add(Ref<Location>(location));
                    });
  locations.Clear();
  for (const Ref<Location> &location : kept)
    locations.Add(location);
  UpdateLocationIsolation();
  delete roadNet;
  roadNet = nullptr;
}
