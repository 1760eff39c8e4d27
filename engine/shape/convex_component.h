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

class SurfaceInfo;
class Texture;

class ConvexComponent : public RefCount {
public:
  ConvexComponent();
  explicit ConvexComponent(int32_t number);
  ConvexComponent(const ConvexComponent &) = delete;
  ConvexComponent &operator=(const ConvexComponent &) = delete;
  ~ConvexComponent() override;

  // Turns the component's positions half a turn about the vertical axis (x and z negated):
  // box mirrored, centre and rectangle centre negated in x and z; extents and angle stay.
  void TurnHalfAround();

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

private:
  AutoArray<Ref<ConvexComponent>> _items;
};
