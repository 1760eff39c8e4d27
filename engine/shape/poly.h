// Helpers on single faces and planes that levels, roads, terrain and collision share. A face
// record is read from a face buffer (16-bit count, then that many 16-bit vertex indices) and
// measured against the level's vertex positions. Pure functions; any thread.
#pragma once

#include <cstdint>

#include "core/math/matrix3.h"
#include "core/math/vector3.h"

// A plane: normal and d, the plane value of a point p being normal . p + d.
struct Plane {
  Vector3 normal{0, 0, 0};
  float d = 0;

  static Plane FromPointNormal(const Vector3 &normal, const Vector3 &point);
  static Plane FromPointNormal(const Plane &normalOf, const Vector3 &point) {
    return FromPointNormal(normalOf.normal, point);
  }
  // The plane of the parent space in the local space of a frame (orientation R, position t).
  static Plane ToLocal(const Plane &plane, const Matrix4P &frame);
  float Distance(const Vector3 &point) const { return normal.Dot(point) + d; }
  // Narrows [tMin, tMax] of start + t (end - start) to where the plane value plus offset is not
  // negative; answers the crossing parameter (tMin when parallel).
  float ClipSegment(float &tMin, float &tMax, const Vector3 &start, const Vector3 &end,
                    float offset) const;
};

// One face record at a byte position of a face buffer.
class Poly {
public:
  explicit Poly(const uint8_t *record) : _record(record) {}
  int32_t N() const;
  int32_t Vertex(int32_t i) const;
  int32_t ByteSize() const { return 2 * N() + 2; }

  // Newell's normal (not normalised).
  Vector3 GetNormal(const Vector3 *positions) const;
  Plane GetPlane(const Vector3 *positions) const;
  void SetPlaneDistance(Plane &plane, const Vector3 *positions) const;
  Vector3 GetCentre(const Vector3 *positions) const;
  void GetMinMax(Vector3 &min, Vector3 &max, const Vector3 *positions) const;
  float GetArea(const Vector3 *positions) const;
  // Half the positive fan-triangle areas in the x, z plane.
  float GetAreaXZ(const Vector3 *positions) const;

private:
  const uint8_t *_record;
};
