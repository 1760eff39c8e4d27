// The cache of land and water segments that the terrain drawing builds. The server draws no
// terrain: the cache keeps its settings and holds no segment. Owned by the landscape; main
// thread only.
#pragma once

#include <cstdint>

class Landscape;

class LandCache {
public:
  LandCache() = default;
  LandCache(const LandCache &) = delete;
  LandCache &operator=(const LandCache &) = delete;

  // Settings of the landscape's world (segment size, levels, limits); `force` even when
  // nothing changed.
  void Init(Landscape &landscape, bool force) { (void)landscape, (void)force; }
  void Configure() {}
  // Drops every cached land and water segment.
  void Clear() {}

  // Land squares per segment side; water cells per water segment side.
  int32_t segmentSize = 8;
  int32_t waterGridSize = 8;
  // How many segments of each kind the cache may hold.
  int32_t landLimit = 0;
  int32_t waterLimit = 0;
  // Period of the satellite texture tiles in land squares and the first tile boundary.
  int32_t textureTile = 1;
  int32_t tileOffset = 0;
};
