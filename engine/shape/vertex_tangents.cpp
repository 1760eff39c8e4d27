#include "engine/shape/vertex_tangents.h"

#include <cfloat>
#include <cmath>

#include "core/math/vector3.h"
#include "engine/shape/packed_normal.h"

namespace {

// Unit length with an exact square root, so packed results repeat across builds; a vector of
// squared length at most FLT_MIN stays as it is.
Vector3 Normalized(Vector3 v) {
  v.NormalizeReturnLength();
  return v;
}

// S and T around the normal n from the pair (s, t): their mean projected onto the surface and
// turned by plus and minus 45 degrees, S on the side of s. False when the mean has no part in
// the surface plane.
bool Orthogonalize(const Vector3 &n, const Vector3 &s, const Vector3 &t, Vector3 &outS,
                   Vector3 &outT, bool checkDegenerate) {
  const Vector3 b = (s + t) * 0.5f;
  Vector3 p = b - n * n.Dot(b);
  if (checkDegenerate && p.SquareSize() < FLT_MIN)
    return false;
  p = Normalized(p);
  const Vector3 q = n.Cross(p);
  if (q.Dot(s) > 0) {
    outS = Normalized(p + q);
    outT = Normalized(p - q);
  } else {
    outS = Normalized(p - q);
    outT = Normalized(p + q);
  }
  return true;
}

// 1 / (2^bits - 1); infinite for 0 bits.
float Precision(int32_t bits) {
  const float range = std::ldexp(1.0f, bits) - 1.0f;
  return range != 0 ? 1.0f / range : INFINITY;
}

} // namespace

bool ComputeVertexST(const uint32_t *n, const Vector3 *p0, const Vector3 *p1, const Vector3 *p2,
                     const float uv0[2], const float uv1[2], const float uv2[2], uint32_t *outS,
                     uint32_t *outT, int32_t bitsS, int32_t bitsT) {
  const Vector3 normal = UnpackNormal(*n);
  const float du1 = uv1[0] - uv0[0], dv1 = uv1[1] - uv0[1];
  const float du2 = uv2[0] - uv0[0], dv2 = uv2[1] - uv0[1];
  const double det = double(dv1) * du2 - double(du1) * dv2;
  if (std::fabs(det) < 1e-8) {
    Vector3 s = AsideVector - normal * normal.x;
    if (s.SquareSize() >= FLT_MIN)
      s = Normalized(s);
    else
      s = Normalized(UpVector - normal * normal.y);
    const Vector3 t = normal.Cross(s);
    *outS = PackNormal(&s);
    *outT = PackNormal(&t);
    return false;
  }
  const float d = float(det);
  const Vector3 e1 = *p1 - *p0, e2 = *p2 - *p0;
  const Vector3 s0 = Normalized((e2 * dv1 - e1 * dv2) * d);
  const Vector3 t0 = Normalized((e1 * du2 - e2 * du1) * d);
  Vector3 s1, t1;
  if (!Orthogonalize(normal, s0, t0, s1, t1, true))
    return false;
  // Tilt the normal by the precision of the map's channels.
  const float r = Precision(bitsS), s = Precision(bitsT);
  const float w = std::sqrt(1.0f - r * r - s * s);
  Vector3 tilted = normal * w + s1 * r + t1 * s;
  if (!std::isfinite(tilted.x) || !std::isfinite(tilted.y) || !std::isfinite(tilted.z))
    tilted = UpVector;
  Vector3 s2, t2;
  Orthogonalize(tilted, s1, t1, s2, t2, false);
  *outS = PackNormal(&s2);
  *outT = PackNormal(&t2);
  return true;
}

void ComputeDiagonalTangents(const Vector3 *d, const Vector3 *n, Vector3 *outA, Vector3 *outB) {
  const Vector3 v = Normalized(*d - *n * d->Dot(*n));
  const Vector3 c = v.Cross(*n);
  *outA = (v + c) * 0.70710677f;
  *outB = (v - c) * 0.70710677f;
}
