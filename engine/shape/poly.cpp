#include "engine/shape/poly.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float SmallestNormal = 1.1754944e-38f;

uint16_t Word(const uint8_t *at) { return uint16_t(at[0] | (at[1] << 8)); }

} // namespace

Plane Plane::FromPointNormal(const Vector3 &normal, const Vector3 &point) {
  Plane plane;
  plane.normal = normal;
  plane.d = -normal.Dot(point);
  return plane;
}

Plane Plane::ToLocal(const Plane &plane, const Matrix4P &frame) {
  Plane local;
  local.d = plane.d + plane.normal.Dot(frame.Position());
  Matrix3 transposed;
  transposed.SetTranspose(frame.Orientation());
  local.normal = transposed * plane.normal;
  return local;
}

float Plane::ClipSegment(float &tMin, float &tMax, const Vector3 &start, const Vector3 &end,
                         float offset) const {
  const float g = normal.Dot(end - start);
  const float h = offset + d + normal.Dot(start);
  if (g == 0) {
    if (h < 0)
      tMin = tMax;
    return tMin;
  }
  const float t = -h / g;
  if (g < 0) {
    if (t < tMax)
      tMax = t;
  } else if (t > tMin) {
    tMin = t;
  }
  return t;
}

int32_t Poly::N() const { return Word(_record); }

int32_t Poly::Vertex(int32_t i) const { return Word(_record + 2 + 2 * i); }

Vector3 Poly::GetNormal(const Vector3 *positions) const {
  Vector3 normal(0, 0, 0);
  const int32_t n = N();
  for (int32_t i = 0; i < n; ++i) {
    const Vector3 &current = positions[Vertex(i)];
    const Vector3 &next = positions[Vertex(i + 1 < n ? i + 1 : 0)];
    normal.x += (next.y - current.y) * (current.z + next.z);
    normal.y += (next.z - current.z) * (current.x + next.x);
    normal.z += (next.x - current.x) * (next.y + current.y);
  }
  return normal;
}

Vector3 Poly::GetCentre(const Vector3 *positions) const {
  Vector3 sum(0, 0, 0);
  const int32_t n = N();
  for (int32_t i = 0; i < n; ++i)
    sum += positions[Vertex(i)];
  return n > 0 ? sum * (1.0f / float(n)) : sum;
}

Plane Poly::GetPlane(const Vector3 *positions) const {
  Plane plane;
  plane.normal = GetNormal(positions).Normalized();
  SetPlaneDistance(plane, positions);
  return plane;
}

void Poly::SetPlaneDistance(Plane &plane, const Vector3 *positions) const {
  plane.d = -plane.normal.Dot(GetCentre(positions));
}

void Poly::GetMinMax(Vector3 &min, Vector3 &max, const Vector3 *positions) const {
  min = Vector3(3.4028235e38f, 3.4028235e38f, 3.4028235e38f);
  max = Vector3(-3.4028235e38f, -3.4028235e38f, -3.4028235e38f);
  const int32_t n = N();
  for (int32_t i = 0; i < n; ++i) {
    const Vector3 &p = positions[Vertex(i)];
    min = Vector3(std::fmin(min.x, p.x), std::fmin(min.y, p.y), std::fmin(min.z, p.z));
    max = Vector3(std::fmax(max.x, p.x), std::fmax(max.y, p.y), std::fmax(max.z, p.z));
  }
}

float Poly::GetArea(const Vector3 *positions) const {
  const int32_t n = N();
  if (n < 3)
    return 0;
  float sum = 0;
  const Vector3 &a = positions[Vertex(0)];
  for (int32_t i = 2; i < n; ++i) {
    const Vector3 cross = (positions[Vertex(i - 1)] - a).Cross(positions[Vertex(i)] - a);
    const float square = cross.SquareSize();
    if (square > SmallestNormal)
      sum += std::sqrt(square);
  }
  return sum * 0.5f;
}

float Poly::GetAreaXZ(const Vector3 *positions) const {
  const int32_t n = N();
  if (n < 3)
    return 0;
  float sum = 0;
  const Vector3 &a = positions[Vertex(0)];
  for (int32_t i = 2; i < n; ++i) {
    const Vector3 &b = positions[Vertex(i - 1)];
    const Vector3 &c = positions[Vertex(i)];
    const float value = (b.z - a.z) * (c.x - a.x) - (b.x - a.x) * (c.z - a.z);
    if (value > 0)
      sum += value;
  }
  return sum * 0.5f;
}
