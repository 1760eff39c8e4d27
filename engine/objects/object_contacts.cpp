// Contacts between two objects: component pairs clipped against each other, proxies of both.

#include <cmath>

#include "engine/objects/internal/object_queries.h"

using namespace ObjectQueries;

namespace {

using PointList = AutoArray<Vector3, MemAllocLocal<Vector3, 256>>;

void AddUnique(PointList &points, const Vector3 &v) {
  for (const Vector3 &p : points)
    if ((p - v).SquareSize() < SamePoint2)
      return;
  points.Add(v);
}

struct PairSource {
  const Shape *levelA;
  const Shape *levelB;
  const Vector3 *positionsA;
  const Vector3 *positionsB;
  const AutoArray<Plane> *planesA;
  const AutoArray<Plane> *planesB;
};

bool PairSources(const AnimationContext &contextA, const AnimationContext &contextB,
                 const Shape &levelA, const Shape &levelB, const ConvexComponent &a,
                 const ConvexComponent &b, PairSource &source) {
  source.levelA = &levelA;
  source.levelB = &levelB;
  source.positionsA = contextA.QueryPositions(levelA);
  source.positionsB = contextB.QueryPositions(levelB);
  source.planesA = &contextA.QueryPlanes(levelA);
  source.planesB = &contextB.QueryPlanes(levelB);
  return source.positionsA != nullptr && source.positionsB != nullptr &&
         HasFirstPlane(a, *source.planesA) && HasFirstPlane(b, *source.planesB);
}

// The polygon clipped by every face plane of the component; false when abandoned.
bool ClipByComponent(ConvexPolygon &polygon, const ConvexComponent &component,
                     const AutoArray<Plane> &planes) {
  ConvexPolygon clipped;
  for (int32_t g = 0; g < component.faces.Size(); g++) {
    const Plane &plane = component.GetPlane(planes, g);
    if (polygon.ClipByPlane(clipped, plane.normal, plane.d)) {
      polygon = clipped;
      if (polygon.N() <= 2)
        return false;
    }
  }
  return polygon.N() >= 3;
}

// Faces of a carried into b's space, clipped by b, back into a's space: every clipped face
// through visit(polygon).
template <class Visit>
void ClipFacesOfAByB(const PairSource &s, const ConvexComponent &a, const ConvexComponent &b,
                     const Matrix4P &transformAB, const Matrix4P &transformBA, Visit &&visit) {
  ConvexPolygon polygon;
  for (int32_t f = 0; f < a.faces.Size(); f++) {
    FacePolygon(*s.levelA, s.positionsA, a, f, transformAB, polygon);
    if (!ClipByComponent(polygon, b, *s.planesB))
      continue;
    polygon.Transform(transformBA);
    visit(polygon);
  }
}

// Faces of b carried into a's space and clipped by a: every clipped face through visit.
template <class Visit>
void ClipFacesOfBByA(const PairSource &s, const ConvexComponent &a, const ConvexComponent &b,
                     const Matrix4P &transformBA, Visit &&visit) {
  ConvexPolygon polygon;
  for (int32_t g = 0; g < b.faces.Size(); g++) {
    FacePolygon(*s.levelB, s.positionsB, b, g, transformBA, polygon);
    if (ClipByComponent(polygon, a, *s.planesA))
      visit(polygon);
  }
}

int32_t AddContact(CollisionBuffer &buffer, Object &object, const Vector3 &pos, const Vector3 &dir,
                   const Vector3 &dirSum, int32_t nesting, float under) {
  const int32_t index = buffer.Add();
  CollisionEntry &entry = buffer[index];
  entry.pos = pos;
  entry.dir = dir;
  entry.dirSum = dirSum;
  entry.nesting = nesting;
  entry.object = &object;
  entry.under = under;
  entry.component = -1;
  entry.level = -1;
  return index;
}

} // namespace

bool ContactsByVertices(CollisionBuffer &buffer, Object &object, const AnimationContext &contextA,
                        const AnimationContext &contextB, const Shape &levelA, const Shape &levelB,
                        const ConvexComponent &a, const ConvexComponent &b,
                        const Matrix4P &transformAB, const Matrix4P &transformBA, int32_t nesting) {
  PairSource s;
  if (!PairSources(contextA, contextB, levelA, levelB, a, b, s))
    return false;
  Vector3 sum(0, 0, 0);
  PointList points;
  bool found = false;
  ClipFacesOfAByB(s, a, b, transformAB, transformBA, [&](const ConvexPolygon &polygon) {
    polygon.AreaNormal(sum);
    for (int32_t k = 0; k < polygon.N(); k++)
      AddUnique(points, polygon[k]);
    found = true;
  });
  if (!found)
    return false;
  const float size2 = sum.SquareSize();
  if (size2 <= SmallestNormal || std::sqrt(size2) < 0.0001f)
    return false;
  const Vector3 normal = sum * (1.0f / std::sqrt(size2));
  float front = -1e10f;
  for (const Vector3 &p : points)
    front = std::max(front, normal.Dot(p));
  ClipFacesOfBByA(s, a, b, transformBA, [&](const ConvexPolygon &polygon) {
    for (int32_t k = 0; k < polygon.N(); k++) {
      const Vector3 &v = polygon[k];
      const float depth = front - normal.Dot(v);
      if (depth <= 0.001f)
        continue;
      bool known = false;
      for (int32_t e = 0; e < buffer.Size() && !known; e++)
        known = (buffer[e].pos - v).SquareSize() < SamePoint2;
      if (!known)
        AddContact(buffer, object, v, normal, sum, nesting, depth);
    }
  });
  return true;
}

bool ContactsByNormals(CollisionBuffer &buffer, Object &object, const AnimationContext &contextA,
                       const AnimationContext &contextB, const Shape &levelA, const Shape &levelB,
                       const ConvexComponent &a, const ConvexComponent &b,
                       const Matrix4P &transformAB, const Matrix4P &transformBA, int32_t nesting) {
  PairSource s;
  if (!PairSources(contextA, contextB, levelA, levelB, a, b, s))
    return false;
  PointList points;
  PointList normals;
  Vector3 sum(0, 0, 0);
  ClipFacesOfAByB(s, a, b, transformAB, transformBA, [&](const ConvexPolygon &polygon) {
    Vector3 area(0, 0, 0);
    polygon.AreaNormal(area);
    sum += area;
    area.Normalize();
    normals.Add(area);
    for (int32_t k = 0; k < polygon.N(); k++)
      AddUnique(points, polygon[k]);
  });
  if (normals.Size() == 0)
    return false;
  PointList opposed, consistent;
  auto classify = [&](const Vector3 &q) {
    bool isOpposed = false;
    for (const Vector3 &p : normals)
      if (q.Dot(p) < -0.2f) {
        isOpposed = true;
        break;
      }
    (isOpposed ? opposed : consistent).Add(q);
  };
  for (int32_t i = 0; i < normals.Size(); i++)
    classify(Vector3(normals[i]));
  const float size2 = sum.SquareSize();
  if (size2 > SmallestNormal && std::sqrt(size2) > 0.0001f && normals.Size() > 1)
    classify(sum * (1.0f / std::sqrt(size2)));
  const Vector3 zero(0, 0, 0);
  if (consistent.Size() > 0) {
    PointList reached;
    ClipFacesOfBByA(s, a, b, transformBA, [&](const ConvexPolygon &polygon) {
      for (int32_t k = 0; k < polygon.N(); k++)
        AddUnique(reached, polygon[k]);
    });
    if (reached.Size() == 0)
      return false;
    for (const Vector3 &c : consistent) {
      float front = -100000.0f;
      for (const Vector3 &p : points)
        front = std::max(front, c.Dot(p));
      float least = front;
      int32_t chosen = 0;
      for (int32_t k = 0; k < reached.Size(); k++) {
        const float value = c.Dot(reached[k]);
        if (value <= least) {
          least = value;
          chosen = k;
        }
      }
      AddContact(buffer, object, reached[chosen], c, zero, nesting, front - least);
    }
  }
  if (opposed.Size() > 0) {
    PointList vertices;
    for (int32_t k = 0; k < b.points.Size(); k++)
      vertices.Add(transformBA.FastTransform(s.positionsB[b.points[k]]));
    for (const Vector3 &o : opposed) {
      float furthest = -100000.0f;
      Vector3 at = points.Size() > 0 ? points[0] : zero;
      for (const Vector3 &p : points) {
        const float value = o.Dot(p);
        if (value >= furthest) {
          furthest = value;
          at = p;
        }
      }
      float least = furthest;
      for (const Vector3 &x : vertices)
        least = std::min(least, o.Dot(x));
      AddContact(buffer, object, at, o, zero, nesting, furthest - least);
    }
  }
  return true;
}

void Object::CollectContacts(CollisionBuffer &buffer, Object &other, const FrameBase &thisFrame,
                             const FrameBase &otherFrame, int32_t nesting, bool byNormals) {
  if (shape.IsNull() || other.shape.IsNull())
    return;
  const float reach = GetBoundingRadius() + other.GetBoundingRadius();
  if ((thisFrame.Position() - otherFrame.Position()).SquareSize() > reach * reach)
    return;
  QueryLevel levelA, levelB;
  if (!ChooseCollisionLevel(*this, levelA) || !ChooseCollisionLevel(other, levelB))
    return;
  const int32_t proxiesA = GetProxyCount(levelA.index);
  const int32_t proxiesB = other.GetProxyCount(levelB.index);
  const int32_t countA = levelA.components != nullptr ? levelA.components->Size() : 0;
  const int32_t countB = levelB.components != nullptr ? levelB.components->Size() : 0;
  if (countA > 0 && countB > 0) {
    AnimationContext contextA, contextB;
    PrepareContext(contextA, levelA);
    PrepareContext(contextB, levelB);
    other.AnimateLevel(contextB, levelB.index);
    AnimateLevel(contextA, levelA.index);
    UpdatePlanes(contextA, levelA);
    UpdatePlanes(contextB, levelB);
    const Matrix4P transformBA = thisFrame.GetInvTransform() * otherFrame.Transform();
    Vector3 boxA[2], boxB[2];
    ContextBox(contextA, boxA);
    ContextBox(contextB, boxB);
    if (TransformedBoxesOverlap(nullptr, boxA, boxB, transformBA)) {
      const Matrix4P transformAB = otherFrame.GetInvTransform() * thisFrame.Transform();
      const float scaleA = FrameScale(GetFrame());
      const float scaleB = FrameScale(other.GetFrame());
      UpdateComponents(contextA, levelA);
      UpdateComponents(contextB, levelB);
      const float plainRadiusB = other.GetFrame().GetScale() * other.shape->BoundingSphere();
      for (int32_t i = 0; i < countA; i++) {
        if (!contextA.ComponentActive(i))
          continue;
        const ConvexComponent &a = *(*levelA.components)[i];
        const Vector3 centreA = thisFrame.FastTransform(ComponentCenter(contextA, a, i));
        const float radiusA = ComponentRadius(contextA, a, i) * scaleA;
        const float reachA = plainRadiusB + radiusA;
        if ((centreA - otherFrame.Position()).SquareSize() > reachA * reachA)
          continue;
        Vector3 componentBoxA[2];
        ComponentBox(contextA, a, i, componentBoxA);
        for (int32_t j = 0; j < countB; j++) {
          if (!contextB.ComponentActive(j))
            continue;
          const ConvexComponent &b = *(*levelB.components)[j];
          const Vector3 centreB = otherFrame.FastTransform(ComponentCenter(contextB, b, j));
          const float pair = radiusA + ComponentRadius(contextB, b, j) * scaleB;
          if ((centreA - centreB).SquareSize() > pair * pair)
            continue;
          Vector3 componentBoxB[2];
          ComponentBox(contextB, b, j, componentBoxB);
          if (!TransformedBoxesOverlap(nullptr, componentBoxA, componentBoxB, transformBA))
            continue;
          const int32_t start = buffer.Size();
          if (byNormals)
            ContactsByNormals(buffer, *this, contextA, contextB, *levelA.shape, *levelB.shape, a, b,
                              transformAB, transformBA, nesting);
          else
            ContactsByVertices(buffer, *this, contextA, contextB, *levelA.shape, *levelB.shape, a,
                               b, transformAB, transformBA, nesting);
          for (int32_t e = start; e < buffer.Size(); e++) {
            CollisionEntry &entry = buffer[e];
            entry.component = 100000 * i + j;
            entry.level = -1;
            entry.dir = thisFrame.Rotate(entry.dir * entry.under);
            const float size2 = entry.dir.SquareSize();
            entry.under = size2 <= SmallestNormal ? 0.0f : std::sqrt(size2);
            if (entry.under != 0)
              entry.dir = entry.dir * (1.0f / entry.under);
            entry.dirSum = thisFrame.Rotate(entry.dirSum);
            entry.pos = thisFrame.FastTransform(entry.pos);
          }
        }
      }
    }
    DeanimateLevel(levelA.index);
    other.DeanimateLevel(levelB.index);
  }
  const Matrix4P identity = Matrix4PIdentity;
  if (proxiesA > 0 && ProxyDescent::Allowed()) {
    const FrameBase otherInThis = FrameOf(thisFrame.GetInvTransform() * otherFrame.Transform());
    for (int32_t k = 0; k < proxiesA; k++) {
      LODShapeWithShadow *model = nullptr;
      Matrix4P transform = identity;
      Object *proxy = GetProxy(levelA.index, k, identity, model, transform);
      if (proxy == nullptr || transform.Orientation().ScaleSquared() < 1e-6f)
        continue;
      const int32_t start = buffer.Size();
      {
        ProxyDescent descent;
        proxy->CollectContacts(buffer, other, FrameOf(transform), otherInThis, nesting + 1,
                               byNormals);
      }
      for (int32_t e = start; e < buffer.Size(); e++) {
        CollisionEntry &entry = buffer[e];
        entry.parent = this;
        entry.pos = thisFrame.FastTransform(entry.pos);
        entry.dir = thisFrame.Rotate(entry.dir);
        entry.dirSum = thisFrame.Rotate(entry.dirSum);
      }
    }
  }
  if (proxiesB > 0 && ProxyDescent::Allowed()) {
    const FrameBase thisInOther = FrameOf(otherFrame.GetInvTransform() * thisFrame.Transform());
    for (int32_t m = 0; m < proxiesB; m++) {
      LODShapeWithShadow *model = nullptr;
      Matrix4P transform = identity;
      Object *proxy = other.GetProxy(levelB.index, m, identity, model, transform);
      if (proxy == nullptr || transform.Orientation().ScaleSquared() < 1e-6f)
        continue;
      const int32_t start = buffer.Size();
      {
        ProxyDescent descent;
        CollectContacts(buffer, *proxy, thisInOther, FrameOf(transform), nesting, byNormals);
      }
      for (int32_t e = start; e < buffer.Size(); e++) {
        CollisionEntry &entry = buffer[e];
        entry.pos = otherFrame.FastTransform(entry.pos);
        entry.dir = otherFrame.Rotate(entry.dir);
        entry.dirSum = otherFrame.Rotate(entry.dirSum);
      }
    }
  }
}
