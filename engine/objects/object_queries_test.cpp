#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "engine/objects/collision.h"
#include "engine/objects/object.h"
#include "engine/objects/object_query_test_support.h"

namespace {

using testkit::BoxModel;
using testkit::BoxSpec;
using testkit::ProxyObject;

const BoxSpec UnitBox{Vector3(-0.5f, -0.5f, -0.5f), Vector3(0.5f, 0.5f, 0.5f)};

void Place(Object &object, const Vector3 &position) {
  object.SetTransform(Matrix4P(Matrix3Identity, position));
}

void ExpectNear(const Vector3 &expected, const Vector3 &actual, float tolerance) {
  EXPECT_NEAR(expected.x, actual.x, tolerance);
  EXPECT_NEAR(expected.y, actual.y, tolerance);
  EXPECT_NEAR(expected.z, actual.z, tolerance);
}

struct Buffer : CollisionBuffer {
  Buffer() { Init(); }
  ~Buffer() { Release(); }
};

// ---- Helpers ----

TEST(ConvexPolygon, ClipsKeepsThirtyTwoAndSumsArea) {
  ConvexPolygon square;
  square.Add(Vector3(0, 0, 0));
  square.Add(Vector3(1, 0, 0));
  square.Add(Vector3(1, 0, 1));
  square.Add(Vector3(0, 0, 1));
  Vector3 area(0, 0, 0);
  square.AreaNormal(area);
  ExpectNear(Vector3(0, -2, 0), area, 1e-6f);
  ConvexPolygon half;
  EXPECT_TRUE(square.ClipByPlane(half, Vector3(-1, 0, 0), 0.5f)); // x <= 0.5
  ASSERT_EQ(4, half.N());
  for (int32_t i = 0; i < half.N(); i++)
    EXPECT_LE(half[i].x, 0.5f + 1e-6f);
  EXPECT_FALSE(square.ClipByPlane(half, Vector3(1, 0, 0), 1.0f)); // wholly inside
  EXPECT_EQ(4, half.N());
  EXPECT_TRUE(square.ClipByPlane(half, Vector3(1, 0, 0), -2.0f)); // wholly outside
  EXPECT_EQ(0, half.N());
  ConvexPolygon many;
  for (int32_t i = 0; i < 40; i++)
    many.Add(Vector3(float(i), 0, 0));
  EXPECT_EQ(32, many.N());
}

TEST(CollisionHelpers, BoxesOverlapMotionAndSegmentBox) {
  const Vector3 a[2] = {Vector3(0, 0, 0), Vector3(1, 1, 1)};
  const Vector3 b[2] = {Vector3(0, 0, 0), Vector3(1, 1, 1)};
  Vector3 overlap[2];
  EXPECT_TRUE(
      TransformedBoxesOverlap(overlap, a, b, Matrix4P(Matrix3Identity, Vector3(0.5f, 0, 0))));
  ExpectNear(Vector3(0.5f, 0, 0), overlap[0], 1e-6f);
  ExpectNear(Vector3(1, 1, 1), overlap[1], 1e-6f);
  EXPECT_FALSE(TransformedBoxesOverlap(nullptr, a, b, Matrix4P(Matrix3Identity, Vector3(1, 0, 0))));
  Vector3 grown[2];
  ExtendBoxByMotion(grown, a, Vector3(-2, 0, 3));
  ExpectNear(Vector3(-2, 0, 0), grown[0], 0);
  ExpectNear(Vector3(1, 1, 4), grown[1], 0);
  EXPECT_TRUE(SegmentIntersectsBox(Vector3(-1, 0.5f, 0.5f), Vector3(2, 0.5f, 0.5f), a[0], a[1]));
  EXPECT_FALSE(SegmentIntersectsBox(Vector3(-1, 2, 0.5f), Vector3(2, 2, 0.5f), a[0], a[1]));
  EXPECT_FALSE(SegmentIntersectsBox(Vector3(-1, 0, 0), Vector3(-0.1f, 1, 1), a[0], a[1]));
  EXPECT_TRUE(
      SegmentIntersectsBox(Vector3(0.5f, 0.5f, 0.5f), Vector3(0.6f, 0.5f, 0.5f), a[0], a[1]));
}

// ---- Contacts ----

TEST(ObjectContacts, OverlappingBoxesGiveTheDepthAlongX) {
  // This object's second component is the one touched.
  Ref<LODShapeWithShadow> modelA = BoxModel({{Vector3(-3, -0.5f, -0.5f), Vector3(-2, 0.5f, 0.5f)},
                                             UnitBox,
                                             {Vector3(2, -0.5f, -0.5f), Vector3(3, 0.5f, 0.5f)}});
  Ref<LODShapeWithShadow> modelB = BoxModel({UnitBox});
  Ref<ProxyObject> a(new ProxyObject(modelA)), b(new ProxyObject(modelB));
  Place(*a, Vector3(10, 0, 0));
  Place(*b, Vector3(10.9f, 0, 0));
  for (bool byNormals : {false, true}) {
    SCOPED_TRACE(byNormals ? "by normals" : "by vertices");
    Buffer buffer;
    a->CollectContacts(buffer, *b, a->GetFrame(), b->GetFrame(), 0, byNormals);
    ASSERT_GT(buffer.Size(), 0);
    int32_t alongX = 0;
    for (const CollisionEntry &e : buffer) {
      EXPECT_EQ(100000, e.component);
      EXPECT_EQ(-1, e.level);
      EXPECT_EQ(a.GetRef(), e.object.GetRef());
      EXPECT_EQ(nullptr, e.parent.GetRef());
      EXPECT_EQ(0, e.nesting);
      EXPECT_NEAR(1.0f, e.dir.Size(), 1e-5f);
      if (std::fabs(std::fabs(e.dir.x) - 1) < 1e-5f) {
        ++alongX;
        EXPECT_NEAR(0.1f, e.under, 1e-5f);
      }
    }
    if (!byNormals) {
      // The four corners of the other box's face at x = 10.4, each once, all along x.
      EXPECT_EQ(4, buffer.Size());
      EXPECT_EQ(4, alongX);
      for (const CollisionEntry &e : buffer)
        EXPECT_NEAR(10.4f, e.pos.x, 1e-5f);
    } else {
      // The x face and the summed normal are consistent; the opposed y and z normals give
      // the full extent.
      EXPECT_EQ(2, alongX);
    }
  }
}

TEST(ObjectContacts, ShallowApartDegenerateAndWreckGiveNothing) {
  Ref<ProxyObject> a(new ProxyObject(BoxModel({UnitBox}, "a", true)));
  Ref<ProxyObject> b(new ProxyObject(BoxModel({UnitBox})));
  Place(*a, Vector3(0, 0, 0));
  // Spheres apart: nothing, and nothing animated.
  Place(*b, Vector3(5, 0, 0));
  Buffer buffer;
  a->CollectContacts(buffer, *b, a->GetFrame(), b->GetFrame(), 0, false);
  EXPECT_EQ(0, buffer.Size());
  EXPECT_EQ(0, a->animateCalls + b->animateCalls);
  // A penetration of 0.001 or less is not reported by vertices.
  Place(*b, Vector3(0.9995f, 0, 0));
  a->CollectContacts(buffer, *b, a->GetFrame(), b->GetFrame(), 0, false);
  EXPECT_EQ(0, buffer.Size());
  EXPECT_EQ(1, a->animateCalls);
  EXPECT_EQ(1, b->animateCalls);
  // A wrecked object adds no contacts of its own components.
  Place(*b, Vector3(0.9f, 0, 0));
  a->wreck = true;
  a->CollectContacts(buffer, *b, a->GetFrame(), b->GetFrame(), 0, false);
  EXPECT_EQ(0, buffer.Size());
}

TEST(ObjectContacts, ProxiesOfEitherObject) {
  // The holder's own boxes stay clear of the other object; its proxy at the origin is hit.
  Ref<ProxyObject> holder(
      new ProxyObject(BoxModel({{Vector3(-2, -0.5f, -0.5f), Vector3(-1.5f, 0.5f, 0.5f)},
                                {Vector3(1.5f, -0.5f, -0.5f), Vector3(2, 0.5f, 0.5f)}})));
  Ref<ProxyObject> proxy(new ProxyObject(BoxModel({UnitBox})));
  Ref<ProxyObject> other(new ProxyObject(BoxModel({UnitBox})));
  holder->proxies.push_back({proxy, Matrix4PIdentity});
  Place(*holder, Vector3(0, 0, 5));
  Place(*other, Vector3(0.9f, 0, 5));
  Buffer buffer;
  holder->CollectContacts(buffer, *other, holder->GetFrame(), other->GetFrame(), 0, false);
  ASSERT_EQ(4, buffer.Size());
  for (const CollisionEntry &e : buffer) {
    EXPECT_EQ(1, e.nesting);
    EXPECT_EQ(proxy.GetRef(), e.object.GetRef());
    EXPECT_EQ(holder.GetRef(), e.parent.GetRef());
    EXPECT_NEAR(0.4f, e.pos.x, 1e-4f);
    EXPECT_NEAR(0.5f, std::fabs(e.pos.z - 5), 1e-4f);
  }
  Buffer reverse;
  other->CollectContacts(reverse, *holder, other->GetFrame(), holder->GetFrame(), 0, false);
  ASSERT_EQ(4, reverse.Size());
  for (const CollisionEntry &e : reverse) {
    EXPECT_EQ(0, e.nesting);
    EXPECT_EQ(other.GetRef(), e.object.GetRef());
    EXPECT_EQ(nullptr, e.parent.GetRef());
    EXPECT_NEAR(0.5f, e.pos.x, 1e-4f);
    EXPECT_NEAR(0.5f, std::fabs(e.pos.z - 5), 1e-4f);
  }
}

TEST(ObjectContacts, TheQueriesAgreeWithAllPairsClipping) {
  std::vector<BoxSpec> boxes;
  for (int32_t i = 0; i < 4; i++)
    boxes.push_back({Vector3(-2.0f + i, -0.5f, -0.5f), Vector3(-1.2f + i, 0.5f, 0.5f)});
  Ref<ProxyObject> a(new ProxyObject(BoxModel(boxes))), b(new ProxyObject(BoxModel(boxes)));
  const uint32_t seed = 20261218;
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> offset(-2.5f, 2.5f), angle(-3.1f, 3.1f);
  for (int32_t n = 0; n < 200; n++) {
    SCOPED_TRACE(testing::Message() << "seed " << seed << " case " << n);
    Place(*a, Vector3(0, 0, 0));
    Matrix4P t;
    t.SetRotationY(angle(random));
    t.SetPosition(Vector3(offset(random), offset(random) * 0.3f, offset(random) * 0.5f));
    b->SetTransform(t);
    Buffer ours, oracle;
    a->CollectContacts(ours, *b, a->GetFrame(), b->GetFrame(), 0, false);
    testkit::OracleCollectContacts(*a, *b, oracle);
    ASSERT_EQ(oracle.Size(), ours.Size());
    for (int32_t e = 0; e < ours.Size(); e++) {
      EXPECT_EQ(oracle[e].component, ours[e].component);
      ExpectNear(oracle[e].pos, ours[e].pos, 1e-4f);
    }
  }
}

// ---- First contact ----

TEST(ObjectSweep, CubeDroppingOntoASlabStopsHalfWay) {
  Ref<ProxyObject> slab(
      new ProxyObject(BoxModel({{Vector3(-2, -0.25f, -2), Vector3(2, 0.25f, 2)}})));
  Ref<ProxyObject> cube(new ProxyObject(BoxModel({UnitBox})));
  Place(*slab, Vector3(0, -0.25f, 0));
  Place(*cube, Vector3(0, 1.0f, 0));
  float fraction = 1;
  Vector3 normal(9, 9, 9);
  EXPECT_EQ(-1, slab->SweepContact(fraction, normal, slab->GetFrame(), *cube, cube->GetFrame(),
                                   Vector3(0, 0, 0)));
  EXPECT_EQ(1.0f, fraction);
  EXPECT_EQ(Vector3(9, 9, 9), normal);
  // Moving up, the slab's faces face away: never touched.
  EXPECT_EQ(-1, slab->SweepContact(fraction, normal, slab->GetFrame(), *cube, cube->GetFrame(),
                                   Vector3(0, 1, 0)));
  EXPECT_EQ(1.0f, fraction);
  // Kind 1 needs the pose just before touching (5 mm apart): the slab's top face then
  // separates the two.
  EXPECT_EQ(1, slab->SweepContact(fraction, normal, slab->GetFrame(), *cube, cube->GetFrame(),
                                  Vector3(0, -1, 0)));
  EXPECT_NEAR(0.5f, fraction, 1e-5f);
  ExpectNear(Vector3(0, -1, 0), normal, 1e-5f);
  // Already touching: t = 0 counts.
  Place(*cube, Vector3(0, 0.5f, 0));
  fraction = 1;
  EXPECT_GT(slab->SweepContact(fraction, normal, slab->GetFrame(), *cube, cube->GetFrame(),
                               Vector3(0, -1, 0)),
            0);
  EXPECT_NEAR(0.0f, fraction, 1e-5f);
}

TEST(ObjectSweep, ARestingProxyLowersTheFraction) {
  Ref<ProxyObject> holder(
      new ProxyObject(BoxModel({{Vector3(-2, -0.25f, -2), Vector3(-1.5f, 0.25f, -1.5f)},
                                {Vector3(1.5f, -0.25f, 1.5f), Vector3(2, 0.25f, 2)}})));
  Ref<ProxyObject> slab(
      new ProxyObject(BoxModel({{Vector3(-1, -0.25f, -1), Vector3(1, 0.25f, 1)}})));
  holder->proxies.push_back({slab, Matrix4PIdentity});
  Ref<ProxyObject> cube(new ProxyObject(BoxModel({UnitBox})));
  Place(*holder, Vector3(0, -0.25f, 0));
  Place(*cube, Vector3(0, 1.0f, 0));
  float fraction = 1;
  Vector3 normal(0, 0, 0);
  EXPECT_EQ(1, holder->SweepContact(fraction, normal, holder->GetFrame(), *cube, cube->GetFrame(),
                                    Vector3(0, -1, 0)));
  EXPECT_NEAR(0.5f, fraction, 1e-5f);
  ExpectNear(Vector3(0, -1, 0), normal, 1e-5f);
}

// ---- Segments and points ----

TEST(ObjectSegments, EntryExitAndParallelFaces) {
  Ref<ProxyObject> box(new ProxyObject(BoxModel({UnitBox})));
  Place(*box, Vector3(0, 0, 0));
  struct Case {
    const char *name;
    Vector3 start, end;
    uint8_t entered, exited;
    float under;
    Vector3 pos, dir, dirSum;
  } cases[] = {
      {"inside, leaving", Vector3(0, 0, 0), Vector3(0, 0, 2), 0, 1, 0, Vector3(0, 0, 0),
       Vector3(0, 0, 0.5f), Vector3(0, -1, 0)},
      {"wholly inside", Vector3(0, 0, 0), Vector3(0, 0, 0.2f), 0, 0, 0, Vector3(0, 0, 0),
       Vector3(0, 0, 0.2f), Vector3(0, -1, 0)},
      {"through, parallel to the x faces", Vector3(0.4f, -1, 0), Vector3(0.4f, 1, 0), 1, 1, 0.25f,
       Vector3(0.4f, -0.5f, 0), Vector3(0, 1, 0), Vector3(0, -1, 0)},
      {"entering from +z", Vector3(0, 0, 2), Vector3(0, 0, 0), 1, 0, 0.75f, Vector3(0, 0, 0.5f),
       Vector3(0, 0, -0.5f), Vector3(0, 0, 1)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Buffer buffer;
    box->IntersectSegment(buffer, c.start, c.end, 0, IntersectKind::Geom);
    ASSERT_EQ(1, buffer.Size());
    const CollisionEntry &e = buffer[0];
    EXPECT_EQ(c.entered, e.entered);
    EXPECT_EQ(c.exited, e.exited);
    EXPECT_NEAR(c.under, e.under, 1e-5f);
    ExpectNear(c.pos, e.pos, 1e-5f);
    ExpectNear(c.dir, e.dir, 1e-5f);
    ExpectNear(c.dirSum, e.dirSum, 1e-5f);
    EXPECT_EQ(box->GetShape()->GeometryLevel(), e.level);
    EXPECT_EQ(0, e.component);
  }
  Buffer miss;
  box->IntersectSegment(miss, Vector3(0.6f, -1, 0), Vector3(0.6f, 1, 0), 0, IntersectKind::Geom);
  EXPECT_EQ(0, miss.Size());
}

TEST(ObjectSegments, ProxiesNestingParentsBoxAndDepthCap) {
  Ref<ProxyObject> outer(new ProxyObject(BoxModel({UnitBox})));
  Ref<ProxyObject> middle(new ProxyObject(BoxModel({UnitBox})));
  Ref<ProxyObject> inner(new ProxyObject(BoxModel({UnitBox})));
  outer->proxies.push_back({middle, Matrix4PIdentity});
  middle->proxies.push_back({inner, Matrix4PIdentity});
  Place(*outer, Vector3(0, 0, 0));
  Buffer buffer;
  outer->IntersectSegment(buffer, Vector3(0, -2, 0), Vector3(0, 2, 0), 0, IntersectKind::Fire);
  ASSERT_EQ(3, buffer.Size());
  EXPECT_EQ(0, buffer[0].nesting);
  EXPECT_EQ(nullptr, buffer[0].parent.GetRef());
  EXPECT_EQ(1, buffer[1].nesting);
  EXPECT_EQ(middle.GetRef(), buffer[1].object.GetRef());
  EXPECT_EQ(2, buffer[2].nesting);
  EXPECT_EQ(inner.GetRef(), buffer[2].object.GetRef());
  EXPECT_EQ(outer.GetRef(), buffer[1].parent.GetRef());
  EXPECT_EQ(outer.GetRef(), buffer[2].parent.GetRef());
  // A proxy outside the holder's box is never reached.
  Ref<ProxyObject> far(new ProxyObject(BoxModel({UnitBox})));
  Ref<ProxyObject> holder(new ProxyObject(BoxModel({UnitBox})));
  holder->proxies.push_back({far, Matrix4P(Matrix3Identity, Vector3(0, 0, 5))});
  Place(*holder, Vector3(0, 0, 0));
  Buffer none;
  holder->IntersectSegment(none, Vector3(0, -2, 5), Vector3(0, 2, 5), 0, IntersectKind::Geom);
  EXPECT_EQ(0, none.Size());
  // A model whose proxy is itself stops at the depth cap.
  Ref<ProxyObject> self(new ProxyObject(BoxModel({UnitBox})));
  self->proxies.push_back({self, Matrix4PIdentity});
  Place(*self, Vector3(0, 0, 0));
  Buffer capped;
  self->IntersectSegment(capped, Vector3(0, -2, 0), Vector3(0, 2, 0), 0, IntersectKind::View);
  EXPECT_EQ(Object::MaxProxyDepth + 1, capped.Size());
  Buffer contacts;
  Ref<ProxyObject> other(new ProxyObject(BoxModel({UnitBox})));
  Place(*other, Vector3(0.9f, 0, 0));
  self->CollectContacts(contacts, *other, self->GetFrame(), other->GetFrame(), 0, false);
  EXPECT_EQ(4, contacts.Size()); // the same points are recorded once
  self->proxies.clear();
}

TEST(ObjectSegments, DestroyedTreesAndTentsAreNeverHit) {
  for (uint8_t type : {uint8_t(DestructTree), uint8_t(DestructTent)}) {
    Ref<ProxyObject> tree(new ProxyObject(BoxModel({UnitBox})));
    Place(*tree, Vector3(0, 0, 0));
    tree->SetDestructType(type);
    EXPECT_TRUE(tree->IsPointInside(Vector3(0, 0, 0), IntersectKind::Geom));
    tree->MarkDestroyed();
    Buffer buffer;
    tree->IntersectSegment(buffer, Vector3(0, -2, 0), Vector3(0, 2, 0), 0, IntersectKind::Geom);
    EXPECT_EQ(0, buffer.Size());
    EXPECT_FALSE(tree->IsPointInside(Vector3(0, 0, 0), IntersectKind::Geom));
  }
}

TEST(ObjectSegments, SegmentsAndPointsAgreeWithTheOracle) {
  Ref<ProxyObject> object(
      new ProxyObject(BoxModel({{Vector3(-2, -1, -1), Vector3(-0.5f, 1, 1)},
                                {Vector3(-0.25f, -0.5f, -2), Vector3(0.75f, 0.5f, 0.5f)},
                                {Vector3(1, -1.5f, -0.5f), Vector3(2, 1.5f, 1.5f)}})));
  Matrix4P frame;
  frame.SetRotationY(0.7f);
  frame.SetPosition(Vector3(3, 1, -2));
  object->SetTransform(frame);
  const uint32_t seed = 89;
  std::mt19937 random(seed);
  std::uniform_real_distribution<float> coordinate(-4, 4);
  auto point = [&] {
    return Vector3(3 + coordinate(random), 1 + coordinate(random), -2 + coordinate(random));
  };
  for (int32_t n = 0; n < 10000; n++) {
    SCOPED_TRACE(testing::Message() << "seed " << seed << " case " << n);
    const Vector3 start = point(), end = point();
    Buffer ours, oracle;
    object->IntersectSegment(ours, start, end, 0, IntersectKind::Geom);
    testkit::OracleIntersectSegment(*object, oracle, start, end, IntersectKind::Geom);
    ASSERT_EQ(oracle.Size(), ours.Size());
    for (int32_t e = 0; e < ours.Size(); e++) {
      EXPECT_EQ(oracle[e].component, ours[e].component);
      EXPECT_EQ(oracle[e].entered, ours[e].entered);
      EXPECT_EQ(oracle[e].exited, ours[e].exited);
      EXPECT_NEAR(oracle[e].under, ours[e].under, 1e-4f);
      ExpectNear(oracle[e].pos, ours[e].pos, 1e-3f);
      ExpectNear(oracle[e].dir, ours[e].dir, 1e-3f);
      ExpectNear(oracle[e].dirSum, ours[e].dirSum, 1e-4f);
    }
    EXPECT_EQ(testkit::OracleIsPointInside(*object, start, IntersectKind::Fire),
              object->IsPointInside(start, IntersectKind::Fire));
  }
}

} // namespace
