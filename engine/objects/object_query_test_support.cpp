#include "engine/objects/object_query_test_support.h"

#include <cmath>
#include <cstdio>
#include <string>
#include <utility>

#include "engine/shape/animation_context.h"
#include "engine/shape/convex_component.h"
#include "engine/shape/index_selection.h"
#include "engine/shape/level_resolution.h"
#include "engine/shape/named_selection.h"
#include "engine/shape/poly.h"
#include "engine/shape/shape.h"
#include "engine/shape/testing/model_builder.h"

namespace testkit {

namespace {

struct PendingBox {
  std::string name;
  std::vector<int16_t> faces;
};

void AddBoxes(ModelBuilder &builder, const std::vector<BoxSpec> &boxes,
              std::vector<PendingBox> &pending) {
  int32_t points = 0, faces = 0, number = 1;
  for (const BoxSpec &box : boxes) {
    const int32_t base = points;
    Vector3 corners[8];
    for (int32_t i = 0; i < 8; i++) {
      corners[i] = Vector3(i & 1 ? box.hi.x : box.lo.x, i & 2 ? box.hi.y : box.lo.y,
                           i & 4 ? box.hi.z : box.lo.z);
      builder.Point(corners[i]);
    }
    points += 8;
    const int32_t quads[6][4] = {{0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4},
                                 {1, 3, 7, 5}, {0, 1, 3, 2}, {4, 5, 7, 6}};
    const Vector3 centre = (box.lo + box.hi) * 0.5f;
    char name[32];
    std::snprintf(name, sizeof name, "component%02d", number++);
    PendingBox entry{name, {}};
    for (const auto &quad : quads) {
      int32_t q[4] = {quad[0], quad[1], quad[2], quad[3]};
      const uint8_t record[10] = {
          4, 0, uint8_t(q[0]), 0, uint8_t(q[1]), 0, uint8_t(q[2]), 0, uint8_t(q[3]), 0};
      if (Poly(record).GetPlane(corners).Distance(centre) < 0)
        std::swap(q[1], q[3]);
      builder.Face({base + q[0], base + q[1], base + q[2], base + q[3]});
      entry.faces.push_back(int16_t(faces++));
    }
    builder.Selection(name,
                      {base, base + 1, base + 2, base + 3, base + 4, base + 5, base + 6, base + 7});
    pending.push_back(entry);
  }
}

const Shape *KindLevel(const Object &object, IntersectKind kind, const ConvexComponents *&set) {
  const LODShapeWithShadow *model = object.GetShape();
  int32_t index = model->GeometryLevel();
  set = model->GeometryComponents();
  if (kind == IntersectKind::Fire || kind == IntersectKind::IFire) {
    index = model->FireGeometryLevel();
    set = model->FireComponents();
  } else if (kind == IntersectKind::View) {
    index = model->ViewGeometryLevel();
    set = model->ViewComponents();
  }
  return index >= 0 ? model->LevelShape(index) : nullptr;
}

} // namespace

Ref<LODShapeWithShadow> BoxModel(const std::vector<BoxSpec> &boxes, const char *name, bool wreck) {
  ModelBuilder builder(name);
  builder.Level(1).Point(Vector3(0, 0, 0));
  std::vector<PendingBox> pending;
  builder.Level(ResolutionGeometry);
  AddBoxes(builder, boxes, pending);
  if (wreck)
    builder.Level(ResolutionWreck).Point(Vector3(0, 0, 0));
  Ref<LODShapeWithShadow> model = builder.Build();
  Shape &level = *model->LevelShape(model->GeometryLevel());
  for (const PendingBox &p : pending) {
    const int32_t index = level.FindNamedSelection(p.name.c_str());
    level.NamedSel(index).Faces() = IndexSelection(p.faces.data(), int32_t(p.faces.size()));
  }
  model->InitGeometry();
  return model;
}

void OracleIntersectSegment(const Object &object, CollisionBuffer &buffer, const Vector3 &start,
                            const Vector3 &end, IntersectKind kind) {
  const ConvexComponents *set = nullptr;
  const Shape *level = KindLevel(object, kind, set);
  if (level == nullptr || set == nullptr)
    return;
  const Matrix4P &frame = object.GetTransform();
  const Matrix4P inverse = object.GetFrame().GetInvTransform();
  const Vector3 s = inverse.FastTransform(start), e = inverse.FastTransform(end);
  for (int32_t i = 0; i < set->Size(); i++) {
    const ConvexComponent &c = *(*set)[i];
    float tIn = 0, tOut = 1;
    Vector3 normal(0, 1, 0);
    uint8_t entered = 0, exited = 0;
    bool missed = false;
    for (int32_t f = 0; f < c.faces.Size(); f++) {
      const Plane &plane = c.GetPlane(level->Planes(), f);
      const float ds = plane.normal.Dot(s) + plane.d, de = plane.normal.Dot(e) + plane.d;
      if (ds < 0 && de < 0) {
        missed = true;
        continue;
      }
      if ((ds < 0) == (de < 0) || std::fabs(ds - de) < 1e-6f)
        continue;
      const float t = ds / (ds - de);
      if (ds < 0 && t > tIn) {
        tIn = t;
        entered = 1;
        normal = plane.normal;
      } else if (de < 0 && t < tOut) {
        tOut = t;
        exited = 1;
      }
    }
    if (missed || tIn > tOut)
      continue;
    CollisionEntry &entry = buffer[buffer.Add()];
    entry.pos = frame.FastTransform(s + (e - s) * tIn);
    entry.dir = frame.Rotate((e - s) * (tOut - tIn));
    entry.dirSum = frame.Rotate(-normal);
    entry.under = tIn;
    entry.component = i;
    entry.entered = entered;
    entry.exited = exited;
  }
}

bool OracleIsPointInside(const Object &object, const Vector3 &point, IntersectKind kind) {
  const ConvexComponents *set = nullptr;
  const Shape *level = KindLevel(object, kind, set);
  if (level == nullptr || set == nullptr)
    return false;
  const Vector3 p = object.GetFrame().GetInvTransform().FastTransform(point);
  for (int32_t i = 0; i < set->Size(); i++) {
    bool inside = true;
    for (int32_t f = 0; f < (*set)[i]->faces.Size(); f++)
      inside = inside && (*set)[i]->GetPlane(level->Planes(), f).Distance(p) >= 0;
    if (inside)
      return true;
  }
  return false;
}

void OracleCollectContacts(Object &a, Object &b, CollisionBuffer &buffer) {
  const Shape *levelA = a.GetShape()->LevelShape(a.GetShape()->GeometryLevel());
  const Shape *levelB = b.GetShape()->LevelShape(b.GetShape()->GeometryLevel());
  const ConvexComponents &setA = *a.GetShape()->GeometryComponents();
  const ConvexComponents &setB = *b.GetShape()->GeometryComponents();
  AnimationContext contextA, contextB;
  const Matrix4P transformBA = a.GetFrame().GetInvTransform() * b.GetTransform();
  const Matrix4P transformAB = b.GetFrame().GetInvTransform() * a.GetTransform();
  for (int32_t i = 0; i < setA.Size(); i++)
    for (int32_t j = 0; j < setB.Size(); j++) {
      const int32_t first = buffer.Size();
      ContactsByVertices(buffer, a, contextA, contextB, *levelA, *levelB, *setA[i], *setB[j],
                         transformAB, transformBA, 0);
      for (int32_t e = first; e < buffer.Size(); e++) {
        buffer[e].component = 100000 * i + j;
        buffer[e].pos = a.GetTransform().FastTransform(buffer[e].pos);
      }
    }
}

} // namespace testkit
