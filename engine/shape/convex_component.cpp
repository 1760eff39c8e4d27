#include "engine/shape/convex_component.h"

#include <algorithm>
#include <cassert>
#include <cfloat>
#include <cmath>

#include "core/math/scalar_math.h"
#include "engine/material/tex_material.h"
#include "engine/shape/named_selection.h"
#include "engine/shape/shape.h"
#include "engine/texture.h"

namespace {

constexpr float Pi = 3.14159265358979f;

// The horizontal cross product of the edge from a to b with the point p: the sign tells the
// side of the edge's line p lies on.
float EdgeValue(const Vector3 &a, const Vector3 &b, const Vector3 &p) {
  return (b.z - a.z) * (p.x - b.x) + (a.x - b.x) * (p.z - b.z);
}

// The section whose texture and surface a component takes (see Build); -1 for none.
int32_t ChooseSection(Shape &shape, const NamedSelection &selection) {
  if (selection.Sections().Size() > 0)
    return selection.Sections()[0];
  if (shape.NSections() == 1)
    return 0;
  if (shape.NSections() == 0)
    return -1;
  shape.UpdateFaceOffsets();
  const Buffer<int32_t> &offsets = shape.FaceOffsets();
  const IndexSelection &faces = selection.Faces();
  int32_t best = -1;
  int32_t bestCount = -1;
  for (int32_t s = 0; s < shape.NSections(); ++s) {
    const ShapeSection &section = shape.GetSection(s);
    int32_t count = 0;
    for (int32_t i = 0; i < faces.Size(); ++i) {
      assert(faces[i] >= 0 && faces[i] < offsets.Size());
      const int32_t offset = offsets[faces[i]];
      if (offset >= section.beg && offset < section.end)
        count++;
    }
    if (count == faces.Size())
      return s;
    if (count >= bestCount) {
      bestCount = count;
      best = s;
    }
  }
  return best;
}

} // namespace

ConvexComponent::ConvexComponent() = default;

ConvexComponent::ConvexComponent(int32_t number) : number(number) {}

ConvexComponent::~ConvexComponent() { SetTexture(nullptr); }

void ConvexComponent::SetTexture(Texture *texture) {
  if (texture)
    texture->AddRef();
  if (_texture)
    _texture->Release();
  _texture = texture;
}

bool ConvexComponent::Build(Shape &shape, const NamedSelection &selection, int32_t number) {
  for (int32_t i = 0; i < selection.Vertices().Size(); ++i)
    if (selection.Vertices()[i] < 0 || selection.Vertices()[i] >= shape.NVertex())
      return false;
  for (int32_t i = 0; i < selection.Faces().Size(); ++i)
    if (selection.Faces()[i] < 0 || selection.Faces()[i] >= shape.NFaces())
      return false;
  if (shape.GetData() == nullptr && selection.Vertices().Size() > 0)
    return false;
  minPoint = Vector3(1e10f, 1e10f, 1e10f);
  maxPoint = Vector3(-1e10f, -1e10f, -1e10f);
  const IndexSelection &vertices = selection.Vertices();
  points.Init(vertices.Size());
  for (int32_t i = 0; i < vertices.Size(); ++i)
    points[i] = vertices[i];
  name = selection.Name();
  this->number = number;

  // Box, centre and radius as RecalculateBounds has them; the rectangle waits for the planes.
  const int32_t count = points.Size();
  if (count == 0) {
    minPoint = maxPoint = center = Vector3(0, 0, 0);
    radius = 0;
  } else {
    Bounds(shape);
  }

  SetTexture(nullptr);
  _surface = nullptr;
  const int32_t section = ChooseSection(shape, selection);
  if (section >= 0 && section < shape.NSections()) {
    const ShapeSection &chosen = shape.GetSection(section);
    SetTexture(chosen.GetTexture());
    if (TexMaterial *material = chosen.GetMaterial()) {
      material->EnsureLoaded();
      _surface = material->surfaceInfo;
    }
  }

  const IndexSelection &selected = selection.Faces();
  faces.Init(selected.Size());
  for (int32_t i = 0; i < selected.Size(); ++i)
    faces[i] = selected[i];

  if (!shape.ArePlanesValid() || shape.Planes().Size() != shape.NFaces()) {
    shape.Planes().Resize(0);
    shape.InitPlanes();
  }
  CalculateRectangle(shape);
  return true;
}

void ConvexComponent::Bounds(const Shape &shape) {
  const int32_t count = points.Size();
  Vector3 first = shape.Pos(points[0]);
  minPoint = maxPoint = first;
  Vector3 sum = first;
  for (int32_t i = 1; i < count; ++i) {
    const Vector3 &p = shape.Pos(points[i]);
    if (p.x < minPoint.x)
      minPoint.x = p.x;
    else if (p.x > maxPoint.x)
      maxPoint.x = p.x;
    if (p.y < minPoint.y)
      minPoint.y = p.y;
    else if (p.y > maxPoint.y)
      maxPoint.y = p.y;
    if (p.z < minPoint.z)
      minPoint.z = p.z;
    else if (p.z > maxPoint.z)
      maxPoint.z = p.z;
    sum = sum + p;
  }
  center = sum * (1.0f / float(count));
  float largest = 0;
  for (int32_t i = 0; i < count; ++i) {
    const Vector3 d = shape.Pos(points[i]) - center;
    const float squared = d.Dot(d);
    if (squared > largest)
      largest = squared;
  }
  radius = std::sqrt(largest);
}

void ConvexComponent::RecalculateBounds(const Shape &shape) {
  if (points.Size() == 0) {
    minPoint = maxPoint = center = Vector3(0, 0, 0);
    radius = 0;
  } else {
    Bounds(shape);
  }
  CalculateRectangle(shape);
}

void ConvexComponent::CalculateRectangle(const Shape &shape) {
  const int32_t count = points.Size();
  if (count == 0) {
    rectCenter = Vector3(0, 0, 0);
    rectHalfSize[0] = rectHalfSize[1] = 0;
    rectAngle = 0;
    return;
  }
  rectCenter = center;
  rectAngle = 0;
  float best = FLT_MAX;
  for (int32_t i = 0; i < count; ++i) {
    const Vector3 &a = shape.Pos(points[i == 0 ? count - 1 : i - 1]);
    const Vector3 &b = shape.Pos(points[i]);
    const float hx = b.x - a.x;
    const float hz = b.z - a.z;
    const float squared = hx * hx + hz * hz;
    if (squared <= FLT_MIN)
      continue;
    const float inverse = InvSqrt(squared);
    if (squared * inverse < 0.0001f)
      continue;
    const float dx = hx * inverse;
    const float dz = hz * inverse;
    float minAlong = 0, maxAlong = 0, minAcross = 0, maxAcross = 0;
    for (int32_t j = 0; j < count; ++j) {
      const Vector3 &g = shape.Pos(points[j]);
      const float wx = g.x - a.x;
      const float wz = g.z - a.z;
      const float along = dx * wx + dz * wz;
      const float across = -dz * wx + dx * wz;
      minAlong = std::min(minAlong, along);
      maxAlong = std::max(maxAlong, along);
      minAcross = std::min(minAcross, across);
      maxAcross = std::max(maxAcross, across);
    }
    const float area = (maxAlong - minAlong) * (maxAcross - minAcross);
    if (area < best) {
      best = area;
      rectHalfSize[0] = (maxAlong - minAlong) * 0.5f;
      rectHalfSize[1] = (maxAcross - minAcross) * 0.5f;
      const float midAlong = (minAlong + maxAlong) * 0.5f;
      const float midAcross = (minAcross + maxAcross) * 0.5f;
      rectCenter =
          Vector3(a.x + dx * midAlong - dz * midAcross, a.y, a.z + dz * midAlong + dx * midAcross);
      const float angle = std::acos(std::clamp(dx, -1.0f, 1.0f));
      rectAngle = dz >= 0 ? angle : Pi - angle;
    }
  }
}

void ConvexComponent::GetRectangleCorners(Vector3 corners[4], float marginX, float marginZ) const {
  const float ex = marginX + rectHalfSize[0];
  const float ez = marginZ + rectHalfSize[1];
  const float local[4][2] = {{-ex, -ez}, {-ex, ez}, {ex, ez}, {ex, -ez}};
  const float c = std::cos(rectAngle);
  const float s = std::sin(rectAngle);
  for (int32_t i = 0; i < 4; ++i) {
    const float x = local[i][0];
    const float z = local[i][1];
    corners[i] = Vector3(rectCenter.x + x * c - z * s, minPoint.y, rectCenter.z + x * s + z * c);
  }
}

void ConvexComponent::TurnHalfAround() {
  const Vector3 oldMin = minPoint;
  const Vector3 oldMax = maxPoint;
  minPoint = Vector3(-oldMax.x, oldMin.y, -oldMax.z);
  maxPoint = Vector3(-oldMin.x, oldMax.y, -oldMin.z);
  center = Vector3(-center.x, center.y, -center.z);
  rectCenter = Vector3(-rectCenter.x, rectCenter.y, -rectCenter.z);
}

Poly ConvexComponent::GetFace(const Shape &shape, int32_t i) const {
  const int32_t face = faces[i];
  assert(face >= 0 && face < shape.FaceOffsets().Size());
  return shape.FaceAt(shape.FaceOffsets()[face]);
}

bool ConvexComponent::IsInside(const AutoArray<Plane> &planes, const Vector3 &p) const {
  for (int32_t i = 0; i < faces.Size(); ++i) {
    if (GetPlane(planes, i).Distance(p) < 0)
      return false;
  }
  return true;
}

ConvexComponents::~ConvexComponents() = default;

int32_t ConvexComponents::FindComponent(int32_t number) const {
  for (int32_t i = 0; i < _items.Size(); ++i)
    if (_items[i] && _items[i]->number == number)
      return i;
  return -1;
}

void ConvexComponents::Recalculate(const Shape &shape) {
  for (int32_t i = 0; i < _items.Size(); ++i)
    if (_items[i])
      _items[i]->RecalculateBounds(shape);
  valid = true;
}

double ConvexComponents::GetMemoryUsed() const {
  double total = 24.0 + 4.0 * _items.Capacity();
  for (int32_t i = 0; i < _items.Size(); ++i)
    if (const ConvexComponent *c = _items[i])
      total += 2.0 * c->points.Size() + 4.0 * c->faces.Size();
  return total;
}

float PolygonDistanceXZ(const Poly &face, const Shape &shape, const Vector3 &p) {
  const int32_t n = face.N();
  if (n < 3)
    return 1e10f;
  bool allNonNegative = true;
  bool allNegative = true;
  for (int32_t i = 0; i < n; ++i) {
    const Vector3 &a = shape.Pos(face.Vertex(i == 0 ? n - 1 : i - 1));
    const Vector3 &b = shape.Pos(face.Vertex(i));
    if (EdgeValue(a, b, p) >= 0)
      allNegative = false;
    else
      allNonNegative = false;
  }
  if (allNonNegative || allNegative)
    return 0;
  float best = 1e30f;
  for (int32_t i = 0; i < n; ++i) {
    const Vector3 &v = shape.Pos(face.Vertex(i));
    const float dx = v.x - p.x;
    const float dz = v.z - p.z;
    best = std::min(best, dx * dx + dz * dz);
  }
  return best;
}

bool PolygonRayHit(const Poly &face, const Vector3 &dir, const Vector3 *points, const Plane &plane,
                   const Vector3 &origin, float *t) {
  const int32_t n = face.N();
  if (n < 3)
    return false;
  for (int32_t i = 0; i < n; ++i) {
    const Vector3 &a = points[face.Vertex(i == 0 ? n - 1 : i - 1)];
    const Vector3 &b = points[face.Vertex(i)];
    if ((b - a).Cross(dir).Dot(origin - b) > 0)
      return false;
  }
  if (t) {
    const float d = plane.normal.Dot(dir);
    if (std::fabs(d) < 0.01f)
      return false;
    *t = (-plane.d - plane.normal.Dot(origin)) / d;
  }
  return true;
}

bool PolygonHeightAt(const Poly &face, const Vector3 *points, const Plane &plane, const Vector3 &p,
                     float *y, float *dydx, float *dydz) {
  const int32_t n = face.N();
  if (n < 3)
    return false;
  for (int32_t i = 0; i < n; ++i) {
    const Vector3 &a = points[face.Vertex(i == 0 ? n - 1 : i - 1)];
    const Vector3 &b = points[face.Vertex(i)];
    if (EdgeValue(a, b, p) < 0)
      return false;
  }
  if (y) {
    const Vector3 &normal = plane.normal;
    if (std::fabs(normal.y) < 0.01f)
      return false;
    const Vector3 &f = points[face.Vertex(0)];
    *y = (normal.Dot(f) - normal.x * p.x - normal.z * p.z) / normal.y;
    if (dydx)
      *dydx = -normal.x / normal.y;
    if (dydz)
      *dydz = -normal.z / normal.y;
  }
  return true;
}
