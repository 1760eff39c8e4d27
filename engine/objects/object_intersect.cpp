// Segment and point queries against one object's collision level.

#include "engine/objects/internal/object_queries.h"
#include "engine/shape/poly.h"
#include "engine/shape/shape_ref.h"

using namespace ObjectQueries;

namespace {

// The level and component list a query of this kind tests (index -1: none).
QueryLevel LevelOfKind(const LODShapeWithShadow &model, IntersectKind kind) {
  QueryLevel level;
  switch (kind) {
  case IntersectKind::Fire:
  case IntersectKind::IFire:
    level.index = model.FireGeometryLevel();
    level.components = model.FireComponents();
    break;
  case IntersectKind::View:
    level.index = model.ViewGeometryLevel();
    level.components = model.ViewComponents();
    break;
  default:
    level.index = model.GeometryLevel();
    level.components = model.GeometryComponents();
    break;
  }
  return level;
}

bool IsDestroyedTreeOrTent(const Object &object) {
  return object.IsDestroyed() &&
         (object.GetDestructType() == DestructTree || object.GetDestructType() == DestructTent);
}

Vector3 ClosestPoint(const Vector3 &start, const Vector3 &end, const Vector3 &c) {
  const Vector3 u = end - start;
  const float u2 = u.SquareSize();
  if (!(u2 > 0))
    return start;
  float s = (c - start).Dot(u) / u2;
  s = s < 0 ? 0 : s > 1 ? 1 : s;
  return start + u * s;
}

// Keeps a level locked for the length of a query.
class LevelUse {
public:
  LevelUse(const LODShape &model, int32_t level)
      : _ref(level >= 0 && level < model.NLevels() ? model.LevelRef(level) : nullptr) {
    if (_ref != nullptr)
      _ref->Lock();
  }
  ~LevelUse() {
    if (_ref != nullptr)
      _ref->Unlock();
  }
  LevelUse(const LevelUse &) = delete;
  LevelUse &operator=(const LevelUse &) = delete;

private:
  ShapeRef *_ref;
};

} // namespace

void Object::IntersectSegment(CollisionBuffer &buffer, const Vector3 &start, const Vector3 &end,
                              float width, IntersectKind kind) {
  IntersectSegmentAt(GetFrame(), buffer, start, end, width, kind, 0);
}

void Object::IntersectSegmentAt(const FrameBase &frame, CollisionBuffer &buffer,
                                const Vector3 &start, const Vector3 &end, float width,
                                IntersectKind kind, int32_t nesting) {
  if (shape.IsNull() || !(frame.GetScale() > 0) || IsDestroyedTreeOrTent(*this))
    return;
  const QueryLevel level = LevelOfKind(*shape, kind);
  if (level.index < 0)
    return;
  IntersectSegmentLevel(frame, buffer, start, end, width, kind, level.components, level.index,
                        nesting);
}

void Object::IntersectSegmentLevel(const FrameBase &frame, CollisionBuffer &buffer,
                                   const Vector3 &start, const Vector3 &end, float width,
                                   IntersectKind kind, const ConvexComponents *components,
                                   int32_t levelIndex, int32_t nesting) {
  if (shape.IsNull())
    return;
  LevelUse use(*shape, levelIndex);
  QueryLevel level;
  level.index = levelIndex;
  level.shape =
      levelIndex >= 0 && levelIndex < shape->NLevels() ? shape->LevelShape(levelIndex) : nullptr;
  level.components = components;
  if (level.shape == nullptr)
    return;
  const int32_t count = components != nullptr ? components->Size() : 0;
  const int32_t proxies = GetProxyCount(levelIndex);
  if (count == 0 && proxies <= 0)
    return;
  const float reach = GetBoundingRadius();
  if ((ClosestPoint(start, end, frame.Position()) - frame.Position()).SquareSize() > reach * reach)
    return;
  Vector3 centre(0, 0, 0);
  float radius = 0;
  GetLevelBoundingSphere(levelIndex, centre, radius, frame.Transform(), FrameScale(GetFrame()));
  if ((ClosestPoint(start, end, centre) - centre).SquareSize() > radius * radius)
    return;
  const Matrix4P inverse = frame.GetInvTransform();
  const Vector3 localStart = inverse.FastTransform(start);
  const Vector3 localEnd = inverse.FastTransform(end);
  Vector3 box[2];
  GetBoundingBox(box, true);
  if (!SegmentIntersectsBox(localStart, localEnd, box[0], box[1]))
    return;
  AnimationContext context;
  PrepareContext(context, level);
  AnimateLevel(context, levelIndex);
  UpdateComponents(context, level);
  UpdatePlanes(context, level);
  const AutoArray<Plane> &planes = context.QueryPlanes(*level.shape);
  for (int32_t i = 0; i < count; i++) {
    if (!context.ComponentActive(i))
      continue;
    const ConvexComponent &component = *(*components)[i];
    Vector3 componentBox[2];
    ComponentBox(context, component, i, componentBox);
    if (!SegmentIntersectsBox(localStart, localEnd, componentBox[0], componentBox[1]))
      continue;
    if (!HasFirstPlane(component, planes))
      continue;
    Vector3 a = localStart, b = localEnd, normal(0, 1, 0);
    float tIn = 0, tOut = 1;
    uint8_t entered = 0, exited = 0;
    bool missed = false;
    for (int32_t f = 0; f < component.faces.Size(); f++) {
      const Plane &plane = component.GetPlane(planes, f);
      const float da = plane.normal.Dot(a) + plane.d;
      const float db = plane.normal.Dot(b) + plane.d;
      if (da < 0 && db < 0) {
        missed = true;
        break;
      }
      const float across = plane.normal.Dot(a - b);
      if ((da < 0) != (db < 0) && std::fabs(across) >= 1e-6f) {
        const float s = da / across;
        const Vector3 x = a + (b - a) * s;
        const float t = tIn + (tOut - tIn) * s;
        if (da < 0) {
          a = x;
          tIn = t;
          entered = 1;
          normal = plane.normal;
        } else {
          b = x;
          tOut = t;
          exited = 1;
        }
      }
    }
    if (missed)
      continue;
    CollisionEntry &entry = buffer[buffer.Add()];
    entry.texture = component.GetTexture();
    entry.material = component.GetSurface();
    entry.pos = frame.FastTransform(a);
    entry.dir = frame.Rotate(b - a);
    entry.dirSum = frame.Rotate(-normal);
    entry.nesting = nesting;
    entry.object = this;
    entry.level = levelIndex;
    entry.component = i;
    entry.under = tIn;
    entry.entered = entered;
    entry.exited = exited;
  }
  if (proxies > 0 && ProxyDescent::Allowed()) {
    for (int32_t k = 0; k < proxies; k++) {
      LODShapeWithShadow *model = nullptr;
      Matrix4P transform = Matrix4PIdentity;
      Object *proxy = GetProxy(levelIndex, k, GetTransform(), model, transform);
      if (proxy == nullptr || proxy->GetFrame().GetScale() < 0.001f ||
          transform.Orientation().ScaleSquared() < 0.001f)
        continue;
      const int32_t first = buffer.Size();
      {
        ProxyDescent descent;
        proxy->IntersectSegmentAt(FrameOf(transform), buffer, start, end, width, kind, nesting + 1);
      }
      for (int32_t e = first; e < buffer.Size(); e++)
        buffer[e].parent = this;
    }
  }
  DeanimateLevel(levelIndex);
}

bool Object::IsPointInside(const Vector3 &point, IntersectKind kind) {
  if (shape.IsNull())
    return false;
  QueryLevel level = LevelOfKind(*shape, kind);
  if (level.index < 0)
    return false;
  LevelUse use(*shape, level.index);
  level.shape = shape->LevelShape(level.index);
  if (level.shape == nullptr || level.components == nullptr || level.components->Size() == 0 ||
      IsDestroyedTreeOrTent(*this))
    return false;
  AnimationContext context;
  PrepareContext(context, level);
  AnimateLevel(context, level.index);
  UpdatePlanes(context, level);
  UpdateComponents(context, level);
  const Vector3 local = GetInvTransform().FastTransform(point);
  const AutoArray<Plane> &planes = context.QueryPlanes(*level.shape);
  bool inside = false;
  for (int32_t i = 0; i < level.components->Size() && !inside; i++)
    inside = context.ComponentActive(i) && (*level.components)[i]->IsInside(planes, local);
  DeanimateLevel(level.index);
  return inside;
}
