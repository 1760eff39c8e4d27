#include "landscape/landscape.h"

#include "engine/objects/object.h"

void Landscape::MoveObjectTransform(Object &object, const Matrix4P &transform) {
  object.SetTransform(transform);
}

void Landscape::MoveObjectPosition(Object &object, const Vector3 &position) {
  object.SetPosition(position);
}

float Landscape::TerrainLineOfSight(const Vector3 &from, const Vector3 &to) const {
  return ::TerrainLineOfSight(GetTerrainGridView(), from, to);
}

TerrainGridView Landscape::GetTerrainGridView() const {
  // One grid point at index 0 and 50 m steps: no cell has all four corners.
  static const float NoHeights[1] = {0};
  TerrainGridView view;
  view.heights = NoHeights;
  view.rowLength = 1;
  view.gridStep = 50.0f;
  view.invGridStep = 1.0f / 50.0f;
  view.indexMask = 0;
  return view;
}
