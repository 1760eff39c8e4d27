#include "engine/shape/convex_component.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/shape/shape.h"
#include "engine/shape/testing/model_builder.h"
#include "engine/texture.h"

namespace {

constexpr float Pi = 3.14159265358979f;

Ref<Texture> NamedTexture(const char *name) {
  Ref<Texture> texture(new Texture);
  texture->Init(SharedString(name));
  return texture;
}

// A face record as the level stores it: the count, then the indices.
struct FaceRecord {
  explicit FaceRecord(std::vector<uint16_t> indices) : words(std::move(indices)) {
    words.insert(words.begin(), uint16_t(words.size()));
  }
  Poly Get() const { return Poly(reinterpret_cast<const uint8_t *>(words.data())); }
  std::vector<uint16_t> words;
};

NamedSelection Selection(const char *name, std::vector<int16_t> points,
                         std::vector<int16_t> faces = {}) {
  std::vector<WeightedPoint> weighted;
  for (int16_t p : points)
    weighted.push_back(WeightedPoint{p, 255, 0});
  return NamedSelection(name, weighted.data(), int32_t(weighted.size()), faces.data(),
                        int32_t(faces.size()));
}

void ExpectNear(const Vector3 &expected, const Vector3 &actual) {
  EXPECT_NEAR(expected.x, actual.x, 1e-3f);
  EXPECT_NEAR(expected.y, actual.y, 1e-3f);
  EXPECT_NEAR(expected.z, actual.z, 1e-3f);
}

// Level 0 holds the points given, in order, and no faces.
Ref<LODShapeWithShadow> PointsModel(const std::vector<Vector3> &points) {
  ModelBuilder builder;
  builder.Level(1);
  for (const Vector3 &p : points)
    builder.Point(p);
  return builder.Build();
}

ConvexComponent &WithAllPoints(ConvexComponent &component, int32_t count) {
  component.points.Init(count);
  for (int32_t i = 0; i < count; ++i)
    component.points[i] = int16_t(i);
  return component;
}

TEST(ConvexComponent, RectangleOfAnAxisAlignedQuadKeepsTheFirstMinimalPair) {
  Ref<LODShapeWithShadow> model =
      PointsModel({Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(2, 0, 4), Vector3(0, 0, 4)});
  ConvexComponent component;
  WithAllPoints(component, 4).RecalculateBounds(*model->LevelShape(0));
  ExpectNear(Vector3(0, 0, 0), component.minPoint);
  ExpectNear(Vector3(2, 0, 4), component.maxPoint);
  ExpectNear(Vector3(1, 0, 2), component.center);
  EXPECT_NEAR(std::sqrt(5.0f), component.radius, 1e-4f);
  EXPECT_NEAR(2, component.rectHalfSize[0], 1e-3f);
  EXPECT_NEAR(1, component.rectHalfSize[1], 1e-3f);
  EXPECT_NEAR(Pi / 2, component.rectAngle, 1e-3f);
  ExpectNear(Vector3(1, 0, 2), component.rectCenter);
}

TEST(ConvexComponent, CoincidentPointsKeepTheOldExtents) {
  Ref<LODShapeWithShadow> model = PointsModel({Vector3(1, 2, 3), Vector3(1, 2, 3)});
  ConvexComponent component;
  component.rectHalfSize[0] = 7;
  component.rectHalfSize[1] = 8;
  component.rectAngle = 1;
  WithAllPoints(component, 2).RecalculateBounds(*model->LevelShape(0));
  EXPECT_EQ(7, component.rectHalfSize[0]);
  EXPECT_EQ(8, component.rectHalfSize[1]);
  EXPECT_EQ(0, component.rectAngle);
  EXPECT_EQ(Vector3(1, 2, 3), component.rectCenter);
  EXPECT_EQ(0, component.radius);

  // No points at all: everything zero.
  ConvexComponent empty;
  empty.RecalculateBounds(*model->LevelShape(0));
  EXPECT_EQ(Vector3(0, 0, 0), empty.minPoint);
  EXPECT_EQ(Vector3(0, 0, 0), empty.maxPoint);
  EXPECT_EQ(0, empty.rectHalfSize[0]);
  EXPECT_EQ(0, empty.rectHalfSize[1]);
}

TEST(ConvexComponent, CornersWithMarginsAtTheBottomOfTheBox) {
  ConvexComponent component;
  component.rectHalfSize[0] = 2;
  component.rectHalfSize[1] = 3;
  component.rectAngle = 0;
  component.rectCenter = Vector3(0, 9, 0);
  component.minPoint = Vector3(-1, 5, -1);
  Vector3 corners[4];
  component.GetRectangleCorners(corners, 1, 1);
  const Vector3 expected[4] = {Vector3(-3, 5, -4), Vector3(-3, 5, 4), Vector3(3, 5, 4),
                               Vector3(3, 5, -4)};
  for (int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    ExpectNear(expected[i], corners[i]);
  }
}

// Turning the component half around gives the rectangle the turned points would give.
TEST(ConvexComponent, HalfTurnMatchesTheRectangleOfTurnedPoints) {
  const std::vector<Vector3> points = {Vector3(1, 0, 1), Vector3(4, 1, 2), Vector3(3.5f, 2, 4),
                                       Vector3(0.5f, 0, 3)};
  std::vector<Vector3> turned;
  for (const Vector3 &p : points)
    turned.push_back(Vector3(-p.x, p.y, -p.z));
  Ref<LODShapeWithShadow> model = PointsModel(points);
  Ref<LODShapeWithShadow> turnedModel = PointsModel(turned);
  ConvexComponent component, reference;
  WithAllPoints(component, 4).RecalculateBounds(*model->LevelShape(0));
  WithAllPoints(reference, 4).RecalculateBounds(*turnedModel->LevelShape(0));
  const float halfSize[2] = {component.rectHalfSize[0], component.rectHalfSize[1]};
  const float angle = component.rectAngle;
  component.TurnHalfAround();

  EXPECT_EQ(halfSize[0], component.rectHalfSize[0]);
  EXPECT_EQ(halfSize[1], component.rectHalfSize[1]);
  EXPECT_EQ(angle, component.rectAngle);
  ExpectNear(reference.minPoint, component.minPoint);
  ExpectNear(reference.maxPoint, component.maxPoint);
  ExpectNear(reference.center, component.center);
  Vector3 ours[4], theirs[4];
  component.GetRectangleCorners(ours, 0.5f, 0.25f);
  reference.GetRectangleCorners(theirs, 0.5f, 0.25f);
  for (const Vector3 &corner : ours) {
    const bool found = std::any_of(std::begin(theirs), std::end(theirs), [&](const Vector3 &c) {
      return std::fabs(c.x - corner.x) < 1e-3f && std::fabs(c.z - corner.z) < 1e-3f &&
             std::fabs(c.y - corner.y) < 1e-3f;
    });
    EXPECT_TRUE(found) << corner.x << " " << corner.z;
  }
}

TEST(ConvexComponent, InsideEveryPlaneOfItsFaces) {
  // The unit cube's six planes, normals inwards, listed in a level's plane order.
  AutoArray<Plane> planes;
  const Vector3 normals[6] = {Vector3(1, 0, 0),  Vector3(-1, 0, 0), Vector3(0, 1, 0),
                              Vector3(0, -1, 0), Vector3(0, 0, 1),  Vector3(0, 0, -1)};
  for (const Vector3 &n : normals)
    planes.Add(
        Plane::FromPointNormal(n, n.x + n.y + n.z > 0 ? Vector3(0, 0, 0) : Vector3(1, 1, 1)));
  planes.Add(Plane::FromPointNormal(Vector3(1, 0, 0), Vector3(5, 0, 0)));
  ConvexComponent component;
  EXPECT_TRUE(component.IsInside(planes, Vector3(50, 50, 50)));
  component.faces.Init(6);
  for (int32_t i = 0; i < 6; ++i)
    component.faces[i] = 5 - i;
  EXPECT_EQ(&planes[5], &component.GetPlane(planes, 0));
  EXPECT_TRUE(component.IsInside(planes, Vector3(0.5f, 0.5f, 0.5f)));
  EXPECT_TRUE(component.IsInside(planes, Vector3(1, 0, 1)));
  EXPECT_FALSE(component.IsInside(planes, Vector3(0.5f, 1.5f, 0.5f)));
  EXPECT_FALSE(component.IsInside(planes, Vector3(-0.1f, 0.5f, 0.5f)));
}

class ConvexBuildTest : public ::testing::Test {
protected:
  // Faces 0, 1 share a section, faces 2 and 3 get one each (flags tell them apart).
  void SetUp() override {
    ModelBuilder builder;
    builder.Level(ResolutionGeometry)
        .Point(Vector3(0, 0, 0))
        .Point(Vector3(2, 0, 0))
        .Point(Vector3(2, 0, 2))
        .Point(Vector3(0, 0, 2))
        .Point(Vector3(1, 3, 1))
        .Face({0, 1, 4}, "", "", 0)
        .Face({1, 2, 4}, "", "", 0)
        .Face({2, 3, 4}, "", "", 0x20)
        .Face({3, 0, 4}, "", "", 0x40);
    model = builder.Build();
    level = model->LevelShape(0);
    ASSERT_EQ(3, level->NSections());
    level->UpdateFaceOffsets();
    for (int32_t s = 0; s < 3; ++s) {
      textures[s] = NamedTexture(s == 0 ? "zero" : s == 1 ? "one" : "two");
      level->GetSection(s).SetTexture(textures[s]);
    }
  }
  // The section holding face f.
  int32_t SectionOf(int32_t f) const {
    const int32_t offset = level->FaceOffsets()[f];
    for (int32_t s = 0; s < level->NSections(); ++s)
      if (offset >= level->GetSection(s).beg && offset < level->GetSection(s).end)
        return s;
    return -1;
  }

  Ref<LODShapeWithShadow> model;
  Shape *level = nullptr;
  Ref<Texture> textures[3];
};

TEST_F(ConvexBuildTest, FillsPointsFacesBoundsAndPlanes) {
  ConvexComponent component;
  component.Build(*level, Selection("Component03", {0, 1, 2, 3, 4}, {0, 1, 2, 3}), 3);
  EXPECT_STREQ("component03", component.name);
  EXPECT_EQ(3, component.number);
  ASSERT_EQ(5, component.points.Size());
  EXPECT_EQ(4, component.points[4]);
  ASSERT_EQ(4, component.faces.Size());
  EXPECT_EQ(2, component.faces[2]);
  ExpectNear(Vector3(0, 0, 0), component.minPoint);
  ExpectNear(Vector3(2, 3, 2), component.maxPoint);
  ExpectNear(Vector3(1, 0.6f, 1), component.center);
  EXPECT_NEAR(2.4f, component.radius, 1e-4f);
  EXPECT_TRUE(level->ArePlanesValid());
  ASSERT_EQ(4, level->Planes().Size());
  const Poly face = component.GetFace(*level, 1);
  ASSERT_EQ(3, face.N());
  EXPECT_EQ(1, face.Vertex(0));
  EXPECT_EQ(4, face.Vertex(2));
  // The first pair tried (4 to 0) already spans the square's diagonal.
  EXPECT_NEAR(4, 4 * component.rectHalfSize[0] * component.rectHalfSize[1], 1e-3f);
}

TEST_F(ConvexBuildTest, TextureComesFromTheSectionThatHoldsTheFaces) {
  const int32_t s0 = SectionOf(0), s2 = SectionOf(2), s3 = SectionOf(3);
  ASSERT_EQ(s0, SectionOf(1));
  struct Case {
    const char *what;
    std::vector<int16_t> faces;
    std::vector<int32_t> covered;
    int32_t section;
  } cases[] = {
      {"first covered section", {0, 1, 2}, {s3, s2}, s3},
      {"section holding all", {0, 1}, {}, s0},
      {"section holding most", {0, 1, 2}, {}, s0},
      {"tie goes to the later", {2, 3}, {}, std::max(s2, s3)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    NamedSelection selection = Selection("component01", {0, 1, 2, 4}, c.faces);
    selection.Sections().Init(int32_t(c.covered.size()));
    for (size_t i = 0; i < c.covered.size(); ++i)
      selection.Sections()[int32_t(i)] = c.covered[i];
    ConvexComponent component;
    component.Build(*level, selection, 1);
    EXPECT_EQ(textures[c.section].GetRef(), component.GetTexture());
    EXPECT_EQ(nullptr, component.GetSurface());
  }
}

TEST(ConvexComponent, TextureOfTheOnlySection) {
  ModelBuilder builder;
  builder.Level(ResolutionGeometry)
      .Point(Vector3(0, 0, 0))
      .Point(Vector3(1, 0, 0))
      .Point(Vector3(0, 0, 1))
      .Point(Vector3(0, 1, 0))
      .Face({0, 1, 2})
      .Face({0, 1, 3});
  Ref<LODShapeWithShadow> model = builder.Build();
  Shape *level = model->LevelShape(0);
  ASSERT_EQ(1, level->NSections());
  Ref<Texture> texture = NamedTexture("only");
  level->GetSection(0).SetTexture(texture);
  ConvexComponent component;
  component.Build(*level, Selection("component01", {0, 1, 2, 3}), 1);
  EXPECT_EQ(texture.GetRef(), component.GetTexture());
}

class PolygonTest : public ::testing::Test {
protected:
  void SetUp() override {
    model = PointsModel({Vector3(0, 0, 0), Vector3(2, 1, 0), Vector3(2, 1, 2), Vector3(0, 0, 2),
                         Vector3(0, 0, 5), Vector3(2, 0, 5), Vector3(2, 2, 5)});
    level = model->LevelShape(0);
    points = &level->Pos(0);
  }
  Ref<LODShapeWithShadow> model;
  const Shape *level = nullptr;
  const Vector3 *points = nullptr;
  // The same square (rising with x) in both windings, seen from above.
  FaceRecord forward{{0, 1, 2, 3}};
  FaceRecord backward{{3, 2, 1, 0}};
};

TEST_F(PolygonTest, DistanceSeenFromAboveTakesBothWindings) {
  // The forward square's inside has negative edge values, the backward one's non-negative: a
  // point on an edge line (value 0) is inside only when the other edges are non-negative too.
  struct Case {
    Vector3 p;
    float forward, backward;
  } cases[] = {
      {Vector3(1, 7, 1), 0, 0}, // centre
      {Vector3(2, 0, 1), 1, 0}, // on an edge
      {Vector3(2, 0, 3), 1, 1}, // on an edge's line beyond the square
      {Vector3(3, 0, 1), 2, 2}, // outside: squared distance to the nearest vertex
      {Vector3(-1, 0, -2), 5, 5},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.z);
    EXPECT_NEAR(c.forward, PolygonDistanceXZ(forward.Get(), *level, c.p), 1e-5f);
    EXPECT_NEAR(c.backward, PolygonDistanceXZ(backward.Get(), *level, c.p), 1e-5f);
  }
  FaceRecord line({0, 1});
  EXPECT_EQ(1e10f, PolygonDistanceXZ(line.Get(), *level, Vector3(0, 0, 0)));
}

TEST_F(PolygonTest, HeightAcceptsOneWindingAndRefusesAVerticalFace) {
  const Plane plane = backward.Get().GetPlane(points);
  float y = 0, dydx = 0, dydz = 0;
  EXPECT_FALSE(PolygonHeightAt(forward.Get(), points, plane, Vector3(1, 0, 1), &y, &dydx, &dydz));
  ASSERT_TRUE(PolygonHeightAt(backward.Get(), points, plane, Vector3(1, 0, 1), &y, &dydx, &dydz));
  EXPECT_NEAR(0.5f, y, 1e-5f);
  EXPECT_NEAR(0.5f, dydx, 1e-5f);
  EXPECT_NEAR(0, dydz, 1e-5f);
  EXPECT_TRUE(PolygonHeightAt(backward.Get(), points, plane, Vector3(1.5f, 0, 0.5f), nullptr,
                              nullptr, nullptr));
  EXPECT_FALSE(
      PolygonHeightAt(backward.Get(), points, plane, Vector3(3, 0, 1), &y, nullptr, nullptr));

  // A vertical triangle seen from above is a line; a point on it is inside, but has no height.
  FaceRecord wall({4, 5, 6});
  const Plane wallPlane = wall.Get().GetPlane(points);
  EXPECT_TRUE(
      PolygonHeightAt(wall.Get(), points, wallPlane, Vector3(1, 0, 5), nullptr, nullptr, nullptr));
  EXPECT_FALSE(
      PolygonHeightAt(wall.Get(), points, wallPlane, Vector3(1, 0, 5), &y, nullptr, nullptr));
  FaceRecord line({0, 1});
  EXPECT_FALSE(
      PolygonHeightAt(line.Get(), points, plane, Vector3(1, 0, 0), nullptr, nullptr, nullptr));
}

TEST_F(PolygonTest, RayHitsThroughTheFacingSide) {
  const Plane plane = forward.Get().GetPlane(points);
  const Vector3 down(0, -1, 0);
  float t = 0;
  ASSERT_TRUE(PolygonRayHit(forward.Get(), down, points, plane, Vector3(1, 5, 1), &t));
  EXPECT_NEAR(4.5f, t, 1e-4f);
  EXPECT_FALSE(PolygonRayHit(backward.Get(), down, points, plane, Vector3(1, 5, 1), &t));
  EXPECT_TRUE(
      PolygonRayHit(backward.Get(), Vector3(0, 1, 0), points, plane, Vector3(1, 5, 1), nullptr));
  EXPECT_FALSE(PolygonRayHit(forward.Get(), down, points, plane, Vector3(3, 5, 1), &t));
  // Along the plane: the line passes through, but has no single meeting point.
  const Vector3 along(0.8944272f, 0.4472136f, 0);
  EXPECT_FALSE(PolygonRayHit(forward.Get(), along, points, plane, Vector3(1, 0.5f, 1), &t));
  FaceRecord line({0, 1});
  EXPECT_FALSE(PolygonRayHit(line.Get(), down, points, plane, Vector3(1, 5, 1), nullptr));
}

} // namespace
