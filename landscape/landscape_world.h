// What the landscape asks of the World, which lives in a layer above it: the World implements
// this interface and start-up hands it to the landscape's constructor. Main thread only.
#pragma once

class ILandscapeWorld {
public:
  virtual ~ILandscapeWorld() = default;
  // The view distance (200 to 15000 m) and the terrain grid size (metres) the scene prefers.
  virtual void GetViewDistanceAndTerrainGrid(float &viewDistance, float &terrainGrid) const = 0;
};
