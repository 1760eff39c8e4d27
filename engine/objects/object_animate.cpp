// Posing an object's levels (skeleton and terrain following) and placing it on the terrain.

#include <cstring>

#include "core/log/frame_functions.h"
#include "engine/objects/object.h"
#include "engine/objects/object_services.h"
#include "engine/shape/animation_context.h"
#include "engine/shape/locked_level.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/shape.h"
#include "engine/shape/shape_ref.h"

namespace {

constexpr int32_t LandBits = 0x0F00;
constexpr int32_t OnSurface = 0x0100;
constexpr int32_t KeepHeight = 0x0800;

int32_t VertexClip(const Shape &level, int32_t i) {
  return level.GetData() != nullptr ? level.Clip(i) : 0;
}

// The orientation columns sheared by the gradient: each v becomes (v.x, gx v.x + v.y + gz v.z,
// v.z).
void Shear(Matrix4P &transform, float gx, float gz) {
  Matrix3 m = transform.Orientation();
  for (int32_t c = 0; c < 3; c++) {
    Vector3 v = m.Column(c);
    v.y = gx * v.x + v.y + gz * v.z;
    m.SetColumn(c, v);
  }
  transform.SetOrientation(m);
}

enum class Placement { None, Slope, SlopeX, SlopeZ, SlopeLandContact };

} // namespace

// ---- Posing ----

void Object::Animate(AnimationContext &context, int32_t level, bool skipShapeAnimation,
                     Object *skeletonOwner, float distance2) {
  (void)distance2;
  if (shape.IsNull())
    return;
  LockedLevel locked(shape, level);
  const Shape *levelShape = locked.level();
  if (levelShape == nullptr)
    return;
  if (!skipShapeAnimation && IsDestroyAnimated()) {
    AutoArray<Matrix4P> matrices;
    const Object *owner = skeletonOwner != nullptr ? skeletonOwner : this;
    if (owner->PrepareSkeleton(matrices, shape, level))
      context.Skin(*shape, level, matrices);
  }
  const IObjectLandscape *landscape = GetObjectLandscape();
  const int32_t orHints = levelShape->OrHints();
  if ((levelShape->AndHints() & LandBits) == OnSurface || skipShapeAnimation ||
      (orHints & (OnSurface | KeepHeight)) == 0 || landscape == nullptr ||
      shape->AnimationKind() != AnimTypeSoftware || levelShape->GetData() == nullptr)
    return;
  const Matrix4P &frame = GetTransform();
  const Matrix4P inverse = GetInvTransform();
  float originY = 0, originHeight = 0;
  if ((orHints & KeepHeight) != 0) {
    const Vector3 origin = frame.FastTransform(-shape->BoundingCenter());
    originY = origin.y;
    originHeight = origin.y - landscape->SurfaceHeight(origin.x, origin.z);
  }
  bool moved = false;
  for (int32_t i = 0; i < levelShape->NVertex(); i++) {
    const int32_t clip = VertexClip(*levelShape, i);
    if ((clip & (OnSurface | KeepHeight)) == 0)
      continue;
    const Vector3 world = frame.FastTransform(levelShape->Pos(i));
    float y = landscape->SurfaceHeight(world.x, world.z);
    if ((clip & KeepHeight) != 0)
      y += (world.y - originY) + originHeight;
    if (!moved) {
      context.InitVertices(*levelShape);
      moved = true;
    }
    if (i < context.Positions().Size())
      context.Positions()[i] = inverse.FastTransform(Vector3(world.x, y, world.z));
  }
  if (moved)
    context.Invalidate(*levelShape);
}

void Object::Deanimate(int32_t level, bool skipShapeAnimation) {
  (void)level, (void)skipShapeAnimation;
}

Vector3 Object::AnimatePoint(int32_t level, int32_t index) const {
  LockedLevel locked(shape, level);
  const Shape *levelShape = locked.level();
  if (levelShape == nullptr || levelShape->GetData() == nullptr || index < 0 ||
      index >= levelShape->NVertex())
    return Vector3(0, 0, 0);
  const Vector3 &v = levelShape->Pos(index);
  const IObjectLandscape *landscape = GetObjectLandscape();
  if (shape->AnimationKind() != AnimTypeSoftware ||
      (levelShape->OrHints() & (OnSurface | KeepHeight)) == 0 || landscape == nullptr)
    return v;
  const Matrix4P &frame = GetTransform();
  const Vector3 world = frame.FastTransform(v);
  const int32_t clip = VertexClip(*levelShape, index);
  float y = world.y;
  if ((clip & KeepHeight) != 0)
    y = landscape->SurfaceHeight(world.x, world.z) + v.y + shape->BoundingCenter().y;
  else if ((clip & OnSurface) != 0)
    y = landscape->SurfaceHeight(world.x, world.z);
  DebugLog("Object::AnimatePoint %s - KeepHeight: Function is quite slow", shape->GetName().Data());
  Matrix4P inverse;
  inverse.SetInverseGeneral(frame);
  return inverse.FastTransform(Vector3(world.x, y, world.z));
}

void Object::GetLevelBoundingSphere(int32_t level, Vector3 &centre, float &radius,
                                    const Matrix4P &transform, float scale) const {
  LockedLevel locked(shape, level);
  const Shape *levelShape = locked.level();
  if (levelShape == nullptr)
    return;
  radius = scale * levelShape->BoundingRadius();
  centre = transform.FastTransform(levelShape->BoundingCenter());
  if (GetAnimationKind(level) == 0)
    return;
  if ((levelShape->OrHints() & (OnSurface | KeepHeight)) != 0 && GetObjectLandscape() != nullptr)
    radius *= 1.3f;
  else if (IsDestroyAnimated())
    radius *= 1.1f;
}

// ---- Placement ----

namespace {

struct PlacementStart {
  Placement kind = Placement::None;
  bool keepHeight = false; // placed as "slope" by the keep-height rule
  Vector3 origin{0, 0, 0};
};

// The gradient under the land-contact points and the first point's ground height; false when
// the level is missing or holds no point or more than three (count gives how many).
bool LandContactGradient(const LODShapeWithShadow &model, const IObjectLandscape &landscape,
                         const Matrix4P &transform, float &gx, float &gz, float &h0, Vector3 &q0,
                         int32_t &count) {
  count = 0;
  const int32_t index = model.LandContactLevel();
  const Shape *level = index >= 0 ? model.LevelShape(index) : nullptr;
  if (level == nullptr || level->GetData() == nullptr)
    return false;
  count = level->PointToVertex().Size();
  if (count == 0)
    count = level->NVertex();
  if (count < 1 || count > 3)
    return false;
  float x[3], z[3], h[3];
  for (int32_t i = 0; i < count; i++) {
    const Vector3 w = transform.FastTransform(level->Pos(i));
    x[i] = w.x;
    z[i] = w.z;
    h[i] = landscape.SurfaceHeight(w.x, w.z);
  }
  q0 = level->Pos(0);
  h0 = h[0];
  gx = gz = 0;
  if (count == 2) {
    const float dx = x[0] - x[1], dz = z[0] - z[1];
    const float d2 = dx * dx + dz * dz;
    // Two points at one horizontal position give no direction: level.
    if (d2 > 0) {
      const float k = (h[0] - h[1]) / d2;
      gx = k * dx;
      gz = k * dz;
    }
  } else if (count == 3) {
    const float X0 = x[0] - x[1], Z0 = z[0] - z[1], H0 = h[0] - h[1];
    const float X2 = x[2] - x[1], Z2 = z[2] - z[1], H2 = h[2] - h[1];
    const float d = X2 * Z0 - X0 * Z2;
    // Three points on one line in plan view span no plane: level.
    if (d != 0) {
      gx = -(Z2 * H0 - Z0 * H2) / d;
      gz = -(H2 * X0 - X2 * H0) / d;
    }
  }
  return true;
}

void SlopeGradient(Placement kind, const IObjectLandscape &landscape, const Matrix4P &transform,
                   const Vector3 &origin, float &gx, float &gz) {
  landscape.SurfaceHeightWithSlope(origin.x, origin.z, gx, gz);
  if (kind == Placement::SlopeX || kind == Placement::SlopeZ) {
    const Vector3 axis = kind == Placement::SlopeX ? transform.Orientation().Aside()
                                                   : transform.Orientation().Direction();
    const float k = gx * axis.x + gz * axis.z;
    gx = axis.x * k;
    gz = axis.z * k;
  }
}

} // namespace

static PlacementStart StartPlacement(const Object &object, const LODShapeWithShadow &model,
                                     const Matrix4P &transform) {
  PlacementStart start;
  const int32_t geometry = model.GeometryLevel();
  const Shape *level = geometry >= 0 ? model.LevelShape(geometry) : nullptr;
  const char *value = level != nullptr ? level->GetPropertyValue("placement").Data() : "";
  if (std::strcmp(value, "slope") == 0)
    start.kind = Placement::Slope;
  else if (std::strcmp(value, "slopex") == 0)
    start.kind = Placement::SlopeX;
  else if (std::strcmp(value, "slopez") == 0)
    start.kind = Placement::SlopeZ;
  else if (std::strcmp(value, "slopelandcontact") == 0)
    start.kind = Placement::SlopeLandContact;
  start.origin = transform.FastTransform(-model.BoundingCenter());
  if (start.kind == Placement::None && (model.GetSpecialFlags() & LandBits) == KeepHeight) {
    const bool primary = object.GetObjectType() == TypePrimary;
    const int32_t animType = model.AnimationKind();
    if ((primary && animType != AnimTypeSoftware) || (!primary && animType != AnimTypeHardware)) {
      start.kind = Placement::Slope;
      start.keepHeight = !primary;
    }
  }
  return start;
}

bool Object::PlaceOnSurface(Matrix4P &transform) {
  const IObjectLandscape *landscape = GetObjectLandscape();
  if (shape.IsNull() || landscape == nullptr)
    return false;
  const PlacementStart start = StartPlacement(*this, *shape, transform);
  if (start.kind == Placement::None)
    return false;
  if (start.keepHeight)
    shape->SetAnimationKind(AnimTypeNone);
  float gx = 0, gz = 0;
  if (start.kind == Placement::SlopeLandContact) {
    float h0 = 0;
    Vector3 q0;
    int32_t count = 0;
    if (!LandContactGradient(*shape, *landscape, transform, gx, gz, h0, q0, count)) {
      if (count > 3)
        ReportLog("Placement slopelandcontact failed on model %s. Too many (%d) points in "
                  "landcontact.",
                  shape->GetName().Data(), count);
      else
        ReportLog("Placement slopelandcontact failed on model %s. Missing landcontact or no "
                  "points in it.",
                  shape->GetName().Data());
      return false;
    }
    Shear(transform, gx, gz);
    const float e = (start.origin.y - landscape->SurfaceHeight(start.origin.x, start.origin.z)) +
                    h0 - transform.FastTransform(q0).y;
    Vector3 p = transform.Position();
    p.y += e;
    transform.SetPosition(p);
    return true;
  }
  SlopeGradient(start.kind, *landscape, transform, start.origin, gx, gz);
  Shear(transform, gx, gz);
  Vector3 p = transform.Position();
  p.y += start.origin.y - transform.FastTransform(-shape->BoundingCenter()).y;
  transform.SetPosition(p);
  return true;
}

void Object::RemovePlacement(Matrix4P &transform, float &height) {
  const IObjectLandscape *landscape = GetObjectLandscape();
  if (shape.IsNull() || landscape == nullptr)
    return;
  const PlacementStart start = StartPlacement(*this, *shape, transform);
  const Vector3 centre = -shape->BoundingCenter();
  // Moves the position vertically so that the model's origin lies at the height y.
  auto originTo = [&](float y) {
    Vector3 p = transform.Position();
    p.y += y - transform.FastTransform(centre).y;
    transform.SetPosition(p);
  };
  switch (start.kind) {
  case Placement::None:
    height = start.origin.y - landscape->SurfaceHeight(start.origin.x, start.origin.z);
    return;
  case Placement::SlopeLandContact: {
    float gx = 0, gz = 0, h0 = 0;
    Vector3 q0;
    int32_t count = 0;
    if (!LandContactGradient(*shape, *landscape, transform, gx, gz, h0, q0, count))
      return;
    height = transform.FastTransform(q0).y - h0;
    Vector3 p = transform.Position();
    p.y = landscape->SurfaceHeight(p.x, p.z) + height;
    transform.SetPosition(p);
    Shear(transform, -gx, -gz);
    const Vector3 origin = transform.FastTransform(centre);
    originTo(landscape->SurfaceHeight(origin.x, origin.z) + height);
    return;
  }
  default: {
    height = start.origin.y - landscape->SurfaceHeight(start.origin.x, start.origin.z);
    float gx = 0, gz = 0;
    SlopeGradient(start.kind, *landscape, transform, start.origin, gx, gz);
    Shear(transform, -gx, -gz);
    originTo(start.origin.y);
    return;
  }
  }
}
