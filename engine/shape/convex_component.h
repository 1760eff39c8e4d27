// A convex piece of a collision level (built from a named selection "component" plus a
// number): its points, faces, box, sphere and minimal horizontal rectangle, with the
// texture and surface of its faces; and the per-level set of them. Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/buffer.h"
#include "core/containers/ref_count.h"
#include "core/containers/shared_string.h"
#include "core/math/vector3.h"

#include "engine/shape/poly.h"

class NamedSelection;
class Shape;
class SurfaceInfo;
class Texture;

class ConvexComponent : public RefCount {
public:
  ConvexComponent();
  explicit ConvexComponent(int32_t number);
  ConvexComponent(const ConvexComponent &) = delete;
  ConvexComponent &operator=(const ConvexComponent &) = delete;
  ~ConvexComponent() override;

  // Fills the component from a named selection of a collision level: points, name, number,
  // box, centre, radius, the texture and surface of its faces, the faces; then refreshes the
  // level's planes and works out the rectangle. False, nothing changed, when a point or face
  // index of the selection lies outside the level.
  bool Build(Shape &shape, const NamedSelection &selection, int32_t number);
  // Box, centre and radius from the level's current point positions, then the rectangle.
  void RecalculateBounds(const Shape &shape);
  // The minimal-area horizontal rectangle, tried along the edges between consecutive points.
  void CalculateRectangle(const Shape &shape);
  // The rectangle's corners grown by the margins, at the height of the box's bottom.
  void GetRectangleCorners(Vector3 corners[4], float marginX, float marginZ) const;
  // Turns the component's positions half a turn about the vertical axis (x and z negated):
  // box mirrored, centre and rectangle centre negated in x and z. The rectangle keeps its
  // extents and its angle (a half turn changes the angle by pi, which 0..pi already folds).
  void TurnHalfAround();

  // The plane of the list whose number is entry i of the faces.
  const Plane &GetPlane(const AutoArray<Plane> &planes, int32_t i) const {
    return planes[faces[i]];
  }
  // The face of the level whose number is entry i of the faces (face offsets must be current).
  Poly GetFace(const Shape &shape, int32_t i) const;
  // True when p lies on the inner side of every face plane (always without faces).
  bool IsInside(const AutoArray<Plane> &planes, const Vector3 &p) const;

  Texture *GetTexture() const { return _texture; }
  void SetTexture(Texture *texture);
  SurfaceInfo *GetSurface() const { return _surface; }
  void SetSurface(SurfaceInfo *surface) { _surface = surface; }

  SharedString name;
  int32_t number = 0;
  // Point indices into the level's point table.
  Buffer<int16_t> points;
  // Face indices: face k of the level's face list and plane k of its planes.
  Buffer<int32_t> faces;
  Vector3 minPoint{1e10f, 1e10f, 1e10f};
  Vector3 maxPoint{-1e10f, -1e10f, -1e10f};
  Vector3 center{0, 0, 0};
  float radius = 0;
  // The minimal horizontal rectangle: centre, half extent along and across its first
  // direction, and that direction's angle from +x towards +z in 0..pi.
  Vector3 rectCenter{0, 0, 0};
  float rectHalfSize[2] = {0, 0};
  float rectAngle = 0;

private:
  // Box, centre and radius of the points (at least one).
  void Bounds(const Shape &shape);

  Texture *_texture = nullptr;
  SurfaceInfo *_surface = nullptr;
};

// The components of one level and whether they match its current points.
class ConvexComponents : public RefCount {
public:
  ConvexComponents() = default;
  ConvexComponents(const ConvexComponents &) = delete;
  ConvexComponents &operator=(const ConvexComponents &) = delete;
  ~ConvexComponents() override;

  int32_t Size() const { return _items.Size(); }
  ConvexComponent *operator[](int32_t i) const { return _items[i]; }
  AutoArray<Ref<ConvexComponent>> &Items() { return _items; }
  bool valid = false;

  // The index of the first component of that number; -1 when none.
  int32_t FindComponent(int32_t number) const;
  // Bounds, centre, radius and rectangle of every component from the level's points; then
  // the set is up to date.
  void Recalculate(const Shape &shape);
  void RecalculateIfNeeded(const Shape &shape) {
    if (!valid)
      Recalculate(shape);
  }
  // 24 for the set, 4 per slot, and per component 2 per point and 4 per face.
  double GetMemoryUsed() const override;
  // The consistency check after building: no fault is known.
  bool CheckComponents() const { return true; }

private:
  AutoArray<Ref<ConvexComponent>> _items;
};

// Face polygon queries against point positions; faces of fewer than 3 vertices never hit.

// 0 when p lies inside the polygon seen from above (either winding), else the smallest squared
// horizontal distance from p to a vertex; 1e10 for fewer than 3 vertices.
float PolygonDistanceXZ(const Poly &face, const Shape &shape, const Vector3 &p);
// Whether the line through origin along dir passes through the polygon; with t, also the line
// parameter where it meets the plane (false when the line is nearly parallel to it).
bool PolygonRayHit(const Poly &face, const Vector3 &dir, const Vector3 *points, const Plane &plane,
                   const Vector3 &origin, float *t);
// Whether p lies inside the polygon seen from above (one winding only); with y, the plane's
// height at (p.x, p.z) and the slopes when asked (false for a nearly vertical plane).
bool PolygonHeightAt(const Poly &face, const Vector3 *points, const Plane &plane, const Vector3 &p,
                     float *y, float *dydx, float *dydz);
