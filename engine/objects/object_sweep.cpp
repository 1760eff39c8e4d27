// First contact of a moving object: the leading faces of each moving component swept along the
// motion against the resting object's components and proxies.

#include <cmath>

#include "engine/objects/internal/object_queries.h"
#include "engine/shape/poly.h"

using namespace ObjectQueries;

namespace {

using IndexList = AutoArray<int32_t, MemAllocLocal<int32_t, 64>>;
using PlaneList = AutoArray<Plane, MemAllocLocal<Plane, 128>>;

} // namespace

int32_t SweepComponent(float &fraction, Vector3 &normal, const AnimationContext &restingContext,
                       const AnimationContext &movingContext, const Shape &restingLevel,
                       const Shape &movingLevel, const ConvexComponent &a, const ConvexComponent &b,
                       const Matrix4P &restingToMoving, const Vector3 &motion) {
  const Vector3 *positionsA = restingContext.QueryPositions(restingLevel);
  const Vector3 *positionsB = movingContext.QueryPositions(movingLevel);
  if (positionsA == nullptr || positionsB == nullptr)
    return 0;
  const AutoArray<Plane> &planesA = restingContext.QueryPlanes(restingLevel);
  const AutoArray<Plane> &planesB = movingContext.QueryPlanes(movingLevel);
  PlaneList sides;
  IndexList movingFaces, restingFaces;
  int32_t best = -1;
  Vector3 last(0, 0, 0);
  ConvexPolygon polygon, clipped;
  for (int32_t f = 0; f < b.faces.Size(); f++) {
    const Plane &leading = b.GetPlane(planesB, f);
    const float approach = leading.normal.Dot(motion);
    if (!(approach < 0))
      continue;
    sides.Resize(0);
    const Poly face = b.GetFace(movingLevel, f);
    for (int32_t k = 0; k < face.N(); k++) {
      const Vector3 &u = positionsB[face.Vertex(k == 0 ? face.N() - 1 : k - 1)];
      const Vector3 &v = positionsB[face.Vertex(k)];
      Plane side;
      side.normal = (u - v).Cross(motion).Normalized();
      side.d = -side.normal.Dot(v);
      sides.Add(side);
    }
    for (int32_t g = 0; g < a.faces.Size(); g++) {
      const Vector3 m = restingToMoving.Rotate(a.GetPlane(planesA, g).normal);
      if (!(m.Dot(motion) > 0))
        continue;
      FacePolygon(restingLevel, positionsA, a, g, restingToMoving, polygon);
      bool abandoned = false;
      for (const Plane &side : sides) {
        if (polygon.ClipByPlane(clipped, side.normal, side.d)) {
          polygon = clipped;
          if (polygon.N() <= 2) {
            abandoned = true;
            break;
          }
        }
      }
      if (abandoned || polygon.N() < 3)
        continue;
      for (int32_t k = 0; k < polygon.N(); k++) {
        const Vector3 &x = polygon[k];
        const float t = (leading.normal.Dot(x) + leading.d) / approach;
        if (t < 0)
          continue;
        if (best >= 0 && (x - last).SquareSize() < 1e-6f && std::fabs(t - fraction) < 0.01f) {
          if (f == best)
            restingFaces.Add(g);
          else if (movingFaces.Size() == 0 || movingFaces[movingFaces.Size() - 1] != f)
            movingFaces.Add(f);
          if (m.Dot(motion) > normal.Dot(motion))
            normal = m;
          continue;
        }
        if (!(t <= fraction))
          continue;
        fraction = t;
        normal = m;
        best = f;
        movingFaces.Resize(0);
        restingFaces.Resize(0);
        movingFaces.Add(f);
        restingFaces.Add(g);
        last = x;
      }
    }
  }
  if (best < 0)
    return 0;
  // The configuration just before touching: the resting component moved back along the motion
  // by the travelled part, less 5 mm.
  Vector3 shift(0, 0, 0);
  const Vector3 travelled = motion * fraction;
  if (travelled.SquareSize() > 0.000025f)
    shift = -travelled + motion.Normalized() * 0.005f;
  Matrix4P touching = restingToMoving;
  touching.SetPosition(restingToMoving.Position() + shift);
  for (int32_t g : restingFaces) {
    const Plane &plane = a.GetPlane(planesA, g);
    const Vector3 n = touching.Rotate(plane.normal);
    const float d = plane.d - n.Dot(touching.Position());
    bool separates = true;
    for (int32_t f = 0; f < b.faces.Size() && separates; f++) {
      const Poly face = b.GetFace(movingLevel, f);
      for (int32_t k = 0; k < face.N() && separates; k++)
        separates = n.Dot(positionsB[face.Vertex(k)]) + d <= 0;
    }
    if (separates) {
      normal = n;
      return 1;
    }
  }
  for (int32_t f : movingFaces) {
    const Plane &plane = b.GetPlane(planesB, f);
    bool separates = true;
    for (int32_t g = 0; g < a.faces.Size() && separates; g++) {
      const Poly face = a.GetFace(restingLevel, g);
      for (int32_t k = 0; k < face.N() && separates; k++)
        separates =
            plane.normal.Dot(touching.FastTransform(positionsA[face.Vertex(k)])) + plane.d <= 0;
    }
    if (separates) {
      normal = -plane.normal;
      return 2;
    }
  }
  Vector3 sum(0, 0, 0);
  for (int32_t g : restingFaces)
    sum += a.GetPlane(planesA, g).normal;
  normal = restingToMoving.Rotate(sum);
  normal.Normalize();
  return 3;
}

int32_t Object::SweepContact(float &fraction, Vector3 &normal, const FrameBase &thisFrame,
                             Object &mover, const FrameBase &moverFrame, const Vector3 &motion) {
  if (shape.IsNull() || mover.shape.IsNull())
    return 0;
  const float reach = GetBoundingRadius() + mover.GetBoundingRadius();
  if ((thisFrame.Position() - moverFrame.Position()).SquareSize() > reach * reach)
    return 0;
  QueryLevel levelA, levelB;
  if (!ChooseCollisionLevel(*this, levelA) || !ChooseCollisionLevel(mover, levelB))
    return 0;
  int32_t result = -1;
  const int32_t countA = levelA.components != nullptr ? levelA.components->Size() : 0;
  const int32_t countB = levelB.components != nullptr ? levelB.components->Size() : 0;
  if (countA > 0 && countB > 0) {
    AnimationContext contextA, contextB;
    PrepareContext(contextA, levelA);
    PrepareContext(contextB, levelB);
    AnimateLevel(contextA, levelA.index);
    mover.AnimateLevel(contextB, levelB.index);
    UpdatePlanes(contextA, levelA);
    UpdatePlanes(contextB, levelB);
    const Matrix4P transformBA = thisFrame.GetInvTransform() * moverFrame.Transform();
    Vector3 boxA[2], boxB[2], swept[2];
    ContextBox(contextA, boxA);
    ContextBox(contextB, boxB);
    ExtendBoxByMotion(swept, boxB, motion);
    if (TransformedBoxesOverlap(nullptr, boxA, swept, transformBA)) {
      const Matrix4P transformAB = moverFrame.GetInvTransform() * thisFrame.Transform();
      UpdateComponents(contextA, levelA);
      UpdateComponents(contextB, levelB);
      for (int32_t i = 0; i < countA; i++) {
        if (!contextA.ComponentActive(i))
          continue;
        const ConvexComponent &a = *(*levelA.components)[i];
        Vector3 componentBoxA[2];
        ComponentBox(contextA, a, i, componentBoxA);
        for (int32_t j = 0; j < countB; j++) {
          if (!contextB.ComponentActive(j))
            continue;
          const ConvexComponent &b = *(*levelB.components)[j];
          Vector3 componentBoxB[2], sweptB[2];
          ComponentBox(contextB, b, j, componentBoxB);
          ExtendBoxByMotion(sweptB, componentBoxB, motion);
          if (!TransformedBoxesOverlap(nullptr, componentBoxA, sweptB, transformBA))
            continue;
          float pairFraction = 1;
          Vector3 pairNormal(0, 0, 0);
          const int32_t kind =
              SweepComponent(pairFraction, pairNormal, contextA, contextB, *levelA.shape,
                             *levelB.shape, a, b, transformAB, motion);
          if (fraction > pairFraction) {
            fraction = pairFraction;
            normal = pairNormal;
            result = kind;
          }
        }
      }
    }
    DeanimateLevel(levelA.index);
    mover.DeanimateLevel(levelB.index);
  }
  const int32_t proxies = GetProxyCount(levelA.index);
  if (proxies > 0 && ProxyDescent::Allowed()) {
    for (int32_t k = 0; k < proxies; k++) {
      LODShapeWithShadow *model = nullptr;
      Matrix4P transform = Matrix4PIdentity;
      Object *proxy = GetProxy(levelA.index, k, thisFrame.Transform(), model, transform);
      if (proxy == nullptr)
        continue;
      float proxyFraction = 1;
      Vector3 proxyNormal(0, 0, 0);
      int32_t kind;
      {
        ProxyDescent descent;
        kind = proxy->SweepContact(proxyFraction, proxyNormal, FrameOf(transform), mover,
                                   moverFrame, motion);
      }
      if (fraction > proxyFraction) {
        fraction = proxyFraction;
        normal = proxyNormal;
        result = kind;
      }
    }
  }
  return result;
}
