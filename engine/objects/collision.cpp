#include "engine/objects/collision.h"

#include <algorithm>
#include <cmath>

#include "engine/objects/object.h"

void ConvexPolygon::Transform(const Matrix4P &transform) {
  for (int32_t i = 0; i < _n; i++)
    _v[i] = transform.FastTransform(_v[i]);
}

bool ConvexPolygon::ClipByPlane(ConvexPolygon &result, const Vector3 &normal,
                                float distance) const {
  result.Clear();
  if (_n < 3)
    return true;
  bool changed = false;
  const Vector3 *u = &_v[_n - 1];
  float du = normal.Dot(*u) + distance;
  for (int32_t i = 0; i < _n; i++) {
    const Vector3 &v = _v[i];
    const float dv = normal.Dot(v) + distance;
    const bool uOut = du < 0;
    const bool vOut = dv < 0;
    if (uOut != vOut) {
      const float denominator = normal.Dot(v - *u);
      float s = denominator != 0 ? dv / denominator : 0.0f;
      s = std::clamp(s, 0.0f, 1.0f);
      result.Add(v + (*u - v) * s);
      changed = true;
    }
    if (vOut)
      changed = true;
    else
      result.Add(v);
    u = &v;
    du = dv;
  }
  if (result._n <= 2)
    result._n = 0;
  return changed;
}

void ConvexPolygon::AreaNormal(Vector3 &sum) const {
  if (_n < 3)
    return;
  for (int32_t i = 2; i < _n; i++)
    sum += (_v[i - 1] - _v[0]).Cross(_v[i] - _v[0]);
}

bool TransformedBoxesOverlap(Vector3 *overlap, const Vector3 boxA[2], const Vector3 boxB[2],
                             const Matrix4P &transformBA) {
  Vector3 low(1e10f, 1e10f, 1e10f), high(-1e10f, -1e10f, -1e10f);
  for (int32_t i = 0; i < 8; i++) {
    const Vector3 corner(boxB[i & 1].x, boxB[(i >> 1) & 1].y, boxB[(i >> 2) & 1].z);
    const Vector3 p = transformBA.FastTransform(corner);
    low.SetMin(p);
    high.SetMax(p);
  }
  if (low.x >= boxA[1].x || boxA[0].x >= high.x || low.y >= boxA[1].y || boxA[0].y >= high.y ||
      low.z >= boxA[1].z || boxA[0].z >= high.z)
    return false;
  if (overlap != nullptr) {
    overlap[0] = low.Max(boxA[0]);
    overlap[1] = high.Min(boxA[1]);
  }
  return true;
}

void ExtendBoxByMotion(Vector3 result[2], const Vector3 box[2], const Vector3 &motion) {
  result[0] = box[0];
  result[1] = box[1];
  (motion.x < 0 ? result[0].x : result[1].x) += motion.x;
  (motion.y < 0 ? result[0].y : result[1].y) += motion.y;
  (motion.z < 0 ? result[0].z : result[1].z) += motion.z;
}

bool SegmentIntersectsBox(const Vector3 &start, const Vector3 &end, const Vector3 &minimum,
                          const Vector3 &maximum) {
  float tIn = 0, tOut = 1;
  const float s[3] = {start.x, start.y, start.z};
  const float e[3] = {end.x, end.y, end.z};
  const float lo[3] = {minimum.x, minimum.y, minimum.z};
  const float hi[3] = {maximum.x, maximum.y, maximum.z};
  for (int32_t axis = 0; axis < 3; axis++) {
    const float d = e[axis] - s[axis];
    if (d == 0) {
      if (s[axis] < lo[axis] || s[axis] > hi[axis])
        return false;
      continue;
    }
    float t0 = (lo[axis] - s[axis]) / d;
    float t1 = (hi[axis] - s[axis]) / d;
    if (t0 > t1)
      std::swap(t0, t1);
    tIn = std::max(tIn, t0);
    tOut = std::min(tOut, t1);
    if (tIn > tOut)
      return false;
  }
  return true;
}
