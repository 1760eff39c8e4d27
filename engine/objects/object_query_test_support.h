// Test-only models, objects, a planar landscape and a naive oracle for the geometric queries
// of objects. Main thread.
#pragma once

#include <cstdint>
#include <vector>

#include "core/containers/ref_count.h"
#include "core/math/matrix3.h"
#include "core/math/vector3.h"
#include "engine/objects/collision.h"
#include "engine/objects/object.h"
#include "engine/objects/object_services.h"
#include "engine/shape/lod_shape.h"

namespace testkit {

struct BoxSpec {
  Vector3 lo;
  Vector3 hi;
};

// A model whose geometry level holds one convex box component per box given ("component01" on),
// its planes facing inwards; the same boxes serve as fire and view geometry. A visual level
// holds the origin, so models whose boxes are centred on the origin keep it.
// With wreck, a wreck level of one point is added.
Ref<LODShapeWithShadow> BoxModel(const std::vector<BoxSpec> &boxes, const char *name = "boxes",
                                 bool wreck = false);

// Ground at height + gx x + gz z.
class PlanarLandscape : public IObjectLandscape {
public:
  PlanarLandscape(float height, float gx, float gz) : _h(height), _gx(gx), _gz(gz) {}
  void MoveObjectTransform(Object &, const Matrix4P &) override {}
  void MoveObjectPosition(Object &, const Vector3 &) override {}
  void LockObjectList(int32_t, int32_t) override {}
  void UnlockObjectList(int32_t, int32_t) override {}
  float SurfaceHeight(float x, float z) const override { return _h + _gx * x + _gz * z; }
  float SurfaceHeightWithSlope(float x, float z, float &dX, float &dZ) const override {
    dX = _gx;
    dZ = _gz;
    return SurfaceHeight(x, z);
  }

private:
  float _h, _gx, _gz;
};

// Installs a landscape for the length of a scope.
class LandscapeScope {
public:
  explicit LandscapeScope(IObjectLandscape *landscape) : _previous(SetObjectLandscape(landscape)) {}
  ~LandscapeScope() { SetObjectLandscape(_previous); }
  LandscapeScope(const LandscapeScope &) = delete;
  LandscapeScope &operator=(const LandscapeScope &) = delete;

private:
  IObjectLandscape *_previous;
};

// An object with proxies of the test's choosing on every level, counting its animations.
class ProxyObject : public Object {
public:
  explicit ProxyObject(LODShapeWithShadow *model) : Object(model, ObjectIds{}) {}
  struct Placed {
    Object *object;
    Matrix4P placement;
  };
  int32_t GetProxyCount(int32_t) const override { return int32_t(proxies.size()); }
  Object *GetProxy(int32_t, int32_t index, const Matrix4P &parent, LODShapeWithShadow *&model,
                   Matrix4P &transform) const override {
    model = proxies[size_t(index)].object->GetShape();
    transform = parent * proxies[size_t(index)].placement;
    return proxies[size_t(index)].object;
  }
  void Animate(AnimationContext &context, int32_t level, bool skip, Object *owner,
               float distance2) override {
    ++animateCalls;
    Object::Animate(context, level, skip, owner, distance2);
  }
  bool UseWreckLevel() const override { return wreck; }
  void MarkDestroyed() { SetFlag(FlagIsDestroyed, true); }
  std::vector<Placed> proxies;
  int32_t animateCalls = 0;
  bool wreck = false;
};

// The segment query without any early test: every face plane of every component of the level
// (unanimated) against the segment, at the object's own frame; proxies ignored.
void OracleIntersectSegment(const Object &object, CollisionBuffer &buffer, const Vector3 &start,
                            const Vector3 &end, IntersectKind kind);
// Whether the point lies inside a component, by every plane of every component.
bool OracleIsPointInside(const Object &object, const Vector3 &point, IntersectKind kind);
// Contacts by vertices of every component pair, without sphere or box tests.
void OracleCollectContacts(Object &a, Object &b, CollisionBuffer &buffer);

} // namespace testkit
