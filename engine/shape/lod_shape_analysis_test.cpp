#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/material/material_test_support.h"
#include "engine/shape/convex_component.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/shape.h"
#include "engine/shape/testing/model_builder.h"
#include "engine/surface.h"

namespace {

using materialtest::MaterialFixture;

void ExpectNear(const Vector3 &expected, const Vector3 &actual, float tolerance = 1e-4f) {
  EXPECT_NEAR(expected.x, actual.x, tolerance);
  EXPECT_NEAR(expected.y, actual.y, tolerance);
  EXPECT_NEAR(expected.z, actual.z, tolerance);
}

// Builds boxes as convex components of the builder's current level: eight corners, six quads
// whose planes face inwards (the inside test's sense), a selection "component<n>" of the corners
// and, once the model is built, the selection's faces.
class BoxLevel {
public:
  explicit BoxLevel(ModelBuilder &builder) : _builder(builder) {}

  void Box(const char *name, const Vector3 &lo, const Vector3 &hi) {
    const int32_t base = _points;
    Vector3 corners[8];
    for (int32_t i = 0; i < 8; i++) {
      corners[i] = Vector3(i & 1 ? hi.x : lo.x, i & 2 ? hi.y : lo.y, i & 4 ? hi.z : lo.z);
      _builder.Point(corners[i]);
    }
    _points += 8;
    const int32_t quads[6][4] = {{0, 1, 5, 4}, {2, 3, 7, 6}, {0, 2, 6, 4},
                                 {1, 3, 7, 5}, {0, 1, 3, 2}, {4, 5, 7, 6}};
    const Vector3 centre = (lo + hi) * 0.5f;
    Pending pending{name, {}};
    for (const auto &quad : quads) {
      int32_t q[4] = {quad[0], quad[1], quad[2], quad[3]};
      const uint8_t record[10] = {
          4, 0, uint8_t(q[0]), 0, uint8_t(q[1]), 0, uint8_t(q[2]), 0, uint8_t(q[3]), 0};
      if (Poly(record).GetPlane(corners).Distance(centre) < 0)
        std::swap(q[1], q[3]);
      _builder.Face({base + q[0], base + q[1], base + q[2], base + q[3]});
      pending.faces.push_back(int16_t(_faces++));
    }
    _builder.Selection(
        name, {base, base + 1, base + 2, base + 3, base + 4, base + 5, base + 6, base + 7});
    _pending.push_back(pending);
  }

  // Gives the built level's selections their faces.
  void Finish(Shape &level) const {
    for (const Pending &p : _pending) {
      const int32_t index = level.FindNamedSelection(p.name);
      ASSERT_GE(index, 0);
      level.NamedSel(index).Faces() = IndexSelection(p.faces.data(), int32_t(p.faces.size()));
    }
  }

private:
  struct Pending {
    const char *name;
    std::vector<int16_t> faces;
  };
  ModelBuilder &_builder;
  int32_t _points = 0;
  int32_t _faces = 0;
  std::vector<Pending> _pending;
};

class AnalysisTest : public MaterialFixture {};

// A texture of one average colour without alpha.
class ColouredTexture : public Texture {
public:
  explicit ColouredTexture(const Color &color) : _color(color) {}
  Color GetColor() override { return _color; }

private:
  Color _color;
};

// ---- Mass ----

TEST_F(AnalysisTest, MassAndInertiaOfPointMasses) {
  struct Case {
    const char *name;
    std::vector<float> masses;
    float mass, invMass;
    Matrix3 inertia;
  } cases[] = {
      {"two unit masses", {1, 1}, 2, 0.5f, Matrix3({0, 0, 0}, {0, 2, 0}, {0, 0, 2})},
      {"massless", {0, 0}, 0, 1, Matrix3Identity},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ModelBuilder builder("m");
    builder.Level(ResolutionGeometry).Point(Vector3(-1, 0, 0)).Point(Vector3(1, 0, 0));
    Ref<LODShapeWithShadow> model = builder.Build();
    for (float m : c.masses)
      model->PointMasses().Add(m);
    model->CalculateMass();
    EXPECT_EQ(c.mass, model->Mass());
    EXPECT_EQ(c.invMass, model->InvMass());
    EXPECT_EQ(Vector3(0, 0, 0), model->CenterOfMass());
    for (int32_t r = 0; r < 3; r++)
      for (int32_t k = 0; k < 3; k++)
        EXPECT_NEAR(c.inertia.Get(r, k), model->Inertia().Get(r, k), 1e-6f);
    if (c.mass == 0) {
      EXPECT_EQ(Matrix3Identity, model->InvInertia());
    }
  }
}

TEST_F(AnalysisTest, MassOfMismatchedPointsIsRefused) {
  ModelBuilder builder("tank");
  builder.Level(ResolutionGeometry).Point(Vector3(-1, 0, 0)).Point(Vector3(1, 0, 0));
  Ref<LODShapeWithShadow> model = builder.Build();
  model->SetMass(7);
  model->PointMasses().Add(3);
  model->CalculateMass();
  EXPECT_EQ(7, model->Mass());
  EXPECT_EQ(std::vector<std::string>{"CalculateMass tank"}, Reports());
  EXPECT_EQ(std::vector<std::string>{"Cannot recalculate mass"}, Debugs());

  // With a point map the points are the map's entries.
  model->LevelShape(0)->PointToVertex().Add(1);
  model->CalculateMass();
  EXPECT_EQ(3, model->Mass());
  EXPECT_EQ(Vector3(1, 0, 0), model->CenterOfMass());
}

// ---- Armor, shadow offset, summaries ----

TEST_F(AnalysisTest, ArmorFromTheProperty) {
  struct Case {
    const char *value;
    float armor, inverse, log;
  } cases[] = {
      {"", 200, 0.005f, std::log(200.0f)}, {"0", 0, 1e10f, 25}, {"50", 50, 0.02f, std::log(50.0f)}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.value);
    ModelBuilder builder;
    builder.Level(ResolutionGeometry).Point(Vector3(0, 0, 0));
    if (c.value[0])
      builder.Property("armor", c.value);
    Ref<LODShapeWithShadow> model = builder.Build();
    model->InitArmor();
    EXPECT_FLOAT_EQ(c.armor, model->Armor());
    EXPECT_FLOAT_EQ(c.inverse, model->InvArmor());
    EXPECT_FLOAT_EQ(c.log, model->LogArmor());
  }
}

TEST_F(AnalysisTest, ShadowOffsetByTheBoxDiagonal) {
  struct Case {
    float diagonal, offset;
  } cases[] = {{2, 0.02f}, {6.25f, 0.06f}, {12, 0.1f}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.diagonal);
    Ref<LODShapeWithShadow> model = new LODShapeWithShadow();
    model->SetMinMax(Vector3(0, 0, 0), Vector3(0, c.diagonal, 0));
    model->InitShadowOffset();
    EXPECT_NEAR(c.offset, model->ShadowOffset(), 1e-6f);
    model->SetMinMax(Vector3(0, 0, 0), Vector3(0, 100, 0));
    model->InitShadowOffset(); // already set
    EXPECT_NEAR(c.offset, model->GetShadowOffset(), 1e-6f);
  }
  ModelBuilder builder;
  builder.Level(ResolutionGeometry).Point(Vector3(0, 0, 0)).Property("shadowoffset", "0.3");
  Ref<LODShapeWithShadow> model = builder.Build();
  float value = 5;
  model->ShadowOffsetProperty(value);
  EXPECT_FLOAT_EQ(0.3f, value);
  ModelBuilder plain;
  plain.Level(ResolutionGeometry).Point(Vector3(0, 0, 0));
  value = 5;
  plain.Build()->ShadowOffsetProperty(value);
  EXPECT_EQ(5, value);
}

TEST_F(AnalysisTest, SummariesTakeHintsColoursAndViewDensity) {
  struct Case {
    uint32_t alpha;
    float density;
  } cases[] = {{0, 0}, {255, -10}, {128, 6 * std::log(1 - 1.5f * 128 / 255.0f)}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.alpha);
    ModelBuilder builder;
    builder.Level(1).Point(Vector3(0, 0, 0), 0x00300100).Point(Vector3(1, 0, 0), 0x00100100);
    builder.Level(2).Point(Vector3(0, 0, 0), 0x00010100);
    Ref<LODShapeWithShadow> model = builder.Build();
    model->LevelShape(0)->SetColor(c.alpha << 24 | 0x123456);
    model->LevelShape(0)->SetTopColor(0xff654321);
    model->UpdateLevelSummaries();
    EXPECT_EQ(0x00000100u, model->andHints);
    EXPECT_EQ(0x00310100u, model->orHints);
    EXPECT_EQ(c.alpha << 24 | 0x123456, model->color);
    EXPECT_EQ(0xff654321u, model->colorTop);
    EXPECT_NEAR(c.density, model->viewDensity, 1e-5f);
  }
  Ref<LODShapeWithShadow> empty = new LODShapeWithShadow();
  empty->UpdateLevelSummaries();
  EXPECT_EQ(-100.0f, empty->viewDensity);
  EXPECT_EQ(0xff000000u, empty->color);
}

TEST_F(AnalysisTest, LevelColoursWeightTexturesByArea) {
  Ref<TexMaterial> material = new TexMaterial();
  material->ambient = Color(1, 0.5f, 0, 1);
  material->diffuse = Color(1, 1, 1, 1);
  material->forcedDiffuse = Color(0, 0, 0, 0);
  material->emissive = Color(0, 0, 0, 1);
  Ref<Shape> shape = new Shape();
  shape->EnsureData();
  for (const Vector3 &p : {Vector3(0, 0, 0), Vector3(2, 0, 0), Vector3(0, 0, 1), Vector3(0, 1, 0)})
    shape->AddVertex(p, Vector3(0, 1, 0), 0, {1, 1}, 0, 0);
  FaceArray faces;
  faces.Init(3, true);
  ShapeSection lit, tinted;
  lit.SetMaterial(material);
  Ref<Texture> blue = new ColouredTexture(Color(0, 0, 1, 0.5f));
  tinted.SetTexture(blue);
  const uint16_t flat[3] = {0, 2, 1}, wall[3] = {0, 1, 3};
  faces.AddFace(flat, 3); // area 1, seen from above 1
  faces.AddFace(wall, 3); // area 1, seen from above 0
  faces.AddSection(lit);
  faces.AddFace(flat, 3); // half its area counts: the texture has no alpha
  faces.AddSection(tinted);
  shape->SetFaces(faces);
  shape->CalculateColors();
  // Light (0.75 + 0.25, 0.375 + 0.25, 0.25) on white over areas 1 + 1, blue over 0.5:
  // (2, 1.25, 1) / 2.5; from above (1, 0.625, 0.75) / 1.5.
  EXPECT_EQ(PackColor(Color(0.8f, 0.5f, 0.4f, 1)), shape->GetColor());
  EXPECT_EQ(PackColor(Color(1 / 1.5f, 0.625f / 1.5f, 0.5f, 1)), shape->GetTopColor());
  Ref<Shape> none = new Shape();
  none->CalculateColors();
  EXPECT_EQ(0xff000000u, none->GetColor());
}

// ---- Components ----

TEST_F(AnalysisTest, ComponentSelectionsMakeComponents) {
  struct Case {
    const char *name;
    std::vector<int32_t> points;
    int32_t number; // -1: none made
    const char *report;
  } cases[] = {
      {"COMPONENT05", {0, 1, 2, 3}, 5, nullptr},
      {"Component05", {0, 1, 2}, -1, "Strange convex component05 in m:geometry"},
      {"component7", {0, 1, 2, 9}, -1, "Bad convex component7 in m:geometry"},
      {"componentX", {0, 1, 2, 3}, 0, nullptr},
      {"compo", {0, 1, 2, 3}, -1, nullptr},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    _log.Clear();
    ModelBuilder builder("m");
    builder.Level(ResolutionGeometry)
        .Point(Vector3(0, 0, 0))
        .Point(Vector3(1, 0, 0))
        .Point(Vector3(0, 1, 0))
        .Point(Vector3(0, 0, 1))
        .Face({0, 1, 2});
    Ref<LODShapeWithShadow> model = builder.Build();
    std::vector<WeightedPoint> points;
    for (int32_t p : c.points)
      points.push_back(WeightedPoint{int16_t(p), 255, 0});
    model->LevelShape(0)->AddNamedSelection(
        NamedSelection(c.name, points.data(), int32_t(points.size()), nullptr, 0));
    Ref<ConvexComponents> components = new ConvexComponents();
    model->BuildComponents(*components, 0);
    EXPECT_TRUE(components->valid);
    if (c.number < 0) {
      EXPECT_EQ(0, components->Size());
    } else {
      ASSERT_EQ(1, components->Size());
      EXPECT_EQ(c.number, (*components)[0]->number);
    }
    if (c.report)
      EXPECT_EQ(std::vector<std::string>{c.report}, Reports());
    else
      EXPECT_TRUE(Reports().empty());
  }
}

TEST_F(AnalysisTest, ComponentSetLookupRecalculationAndMemory) {
  ModelBuilder builder;
  BoxLevel boxes(builder);
  builder.Level(ResolutionGeometry);
  boxes.Box("component01", Vector3(0, 0, 0), Vector3(1, 1, 1));
  boxes.Box("component05", Vector3(2, 0, 0), Vector3(3, 1, 1));
  boxes.Box("component03", Vector3(4, 0, 0), Vector3(5, 1, 1));
  Ref<LODShapeWithShadow> model = builder.Build();
  Shape *level = model->LevelShape(0);
  boxes.Finish(*level);
  ConvexComponents set;
  model->BuildComponents(set, 0);
  ASSERT_EQ(3, set.Size());
  EXPECT_EQ(2, set.FindComponent(3));
  EXPECT_EQ(1, set.FindComponent(5));
  EXPECT_EQ(-1, set.FindComponent(4));
  EXPECT_EQ(-1, ConvexComponents().FindComponent(1));
  // 24 + 4 per slot + per component 8 points * 2 and 6 faces * 4.
  EXPECT_EQ(24.0 + 4 * set.Items().Capacity() + 3 * (16 + 24), set.GetMemoryUsed());
  EXPECT_TRUE(set.CheckComponents());

  // Moved points: the first recalculation takes them, the second does nothing.
  set.valid = false;
  level->SetPos(0, Vector3(-1, 0, 0));
  set.RecalculateIfNeeded(*level);
  EXPECT_EQ(-1, set[0]->minPoint.x);
  level->SetPos(0, Vector3(-2, 0, 0));
  set.RecalculateIfNeeded(*level);
  EXPECT_EQ(-1, set[0]->minPoint.x);
  set.Recalculate(*level);
  EXPECT_EQ(-2, set[0]->minPoint.x);

  // The model's inside test brings its geometry components up to date first.
  model->InitGeometry();
  ConvexComponents *geometry = model->GeometryComponents();
  geometry->valid = false;
  level->SetPos(0, Vector3(-3, 0, 0));
  EXPECT_TRUE(model->IsInsideGeometry(Vector3(4.5f, 0.5f, 0.5f)));
  EXPECT_TRUE(geometry->valid);
  EXPECT_EQ(-3, (*geometry)[0]->minPoint.x);
}

TEST_F(AnalysisTest, ComponentTakesTheSurfaceOfItsSectionsMaterial) {
  Ref<SurfaceInfo> surface = new SurfaceInfo();
  Ref<TexMaterial> material = new TexMaterial();
  material->surfaceInfo = surface;
  ModelBuilder builder;
  BoxLevel boxes(builder);
  builder.Level(ResolutionGeometry);
  boxes.Box("component01", Vector3(0, 0, 0), Vector3(1, 1, 1));
  Ref<LODShapeWithShadow> model = builder.Build();
  Shape *level = model->LevelShape(0);
  boxes.Finish(*level);
  level->SetMaterial(material);
  ConvexComponents set;
  model->BuildComponents(set, 0);
  ASSERT_EQ(1, set.Size());
  EXPECT_EQ(surface.GetRef(), set[0]->GetSurface());
  material->surfaceInfo = nullptr;

  // One point: that point is minimum, maximum and centre, radius 0.
  ConvexComponent single;
  ASSERT_TRUE(single.Build(
      *level,
      NamedSelection("component02", std::vector<WeightedPoint>{{6, 255, 0}}.data(), 1, nullptr, 0),
      2));
  EXPECT_EQ(level->Pos(6), single.minPoint);
  EXPECT_EQ(level->Pos(6), single.maxPoint);
  EXPECT_EQ(level->Pos(6), single.center);
  EXPECT_EQ(0, single.radius);
}

TEST_F(AnalysisTest, ABoxOnABoxSettlesBothAndReachesTheGround) {
  ModelBuilder builder;
  BoxLevel boxes(builder);
  builder.Level(ResolutionGeometry);
  boxes.Box("component01", Vector3(0.5f, 1, 0.5f), Vector3(1.5f, 2, 1.5f)); // upper, first
  boxes.Box("component02", Vector3(0, -1, 0), Vector3(2, 1, 2));            // lower
  boxes.Box("component03", Vector3(5, 3, 5), Vector3(6, 4, 6));             // floating
  Ref<LODShapeWithShadow> model = builder.Build();
  Shape *level = model->LevelShape(0);
  boxes.Finish(*level);
  ConvexComponents set;
  model->BuildComponents(set, 0);
  ASSERT_EQ(3, set.Size());
  model->SettleComponents(0, set);
  // The upper box's bottom corners (0, 1, 4, 5) go to ground - 0.5; its top stays.
  for (int32_t v : {0, 1, 4, 5})
    EXPECT_EQ(-0.5f, level->Pos(v).y);
  for (int32_t v : {2, 3, 6, 7})
    EXPECT_EQ(2, level->Pos(v).y);
  EXPECT_EQ(-0.5f, set[0]->minPoint.y);
  // The lower box needs nothing; the floating box has nothing under it.
  EXPECT_EQ(-1, level->Pos(8).y);
  EXPECT_EQ(3, level->Pos(16).y);
}

TEST_F(AnalysisTest, ViewEdgesOfATowerOverABox) {
  ModelBuilder builder;
  BoxLevel boxes(builder);
  builder.Level(ResolutionGeometry);
  boxes.Box("component01", Vector3(3, -0.5f, 0), Vector3(4, 1, 1));  // box, 1 m
  boxes.Box("component02", Vector3(0, -0.5f, 0), Vector3(2, 10, 1)); // tower, 10 m
  Ref<LODShapeWithShadow> model = builder.Build();
  Shape *level = model->LevelShape(0);
  boxes.Finish(*level);
  ConvexComponents set;
  model->BuildComponents(set, 0);
  model->canOcclude = true;
  model->BuildViewEdges(0, set);
  // The tower's top edges: along x (weight 2 * 2 * 10) before along z (1 * 10); the box's top
  // edges weigh 1 and are left out.
  const AutoArray<ViewEdge> &edges = model->ViewEdges();
  ASSERT_EQ(4, edges.Size());
  for (int32_t i = 0; i < 4; i++) {
    SCOPED_TRACE(i);
    const Vector3 &a = level->Pos(edges[i].a), &b = level->Pos(edges[i].b);
    EXPECT_LT(edges[i].a, edges[i].b);
    EXPECT_EQ(10, a.y);
    EXPECT_EQ(10, b.y);
    EXPECT_EQ(i < 2 ? 2.0f : 1.0f, std::fabs(a.x - b.x) + std::fabs(a.z - b.z));
  }
  EXPECT_TRUE(model->canOcclude);

  ModelBuilder flatBuilder;
  BoxLevel flat(flatBuilder);
  flatBuilder.Level(ResolutionGeometry);
  flat.Box("component01", Vector3(0, -0.5f, 0), Vector3(1, 0.5f, 1));
  Ref<LODShapeWithShadow> flatModel = flatBuilder.Build();
  flat.Finish(*flatModel->LevelShape(0));
  ConvexComponents flatSet;
  flatModel->BuildComponents(flatSet, 0);
  flatModel->canOcclude = true;
  flatModel->BuildViewEdges(0, flatSet);
  EXPECT_EQ(0, flatModel->ViewEdges().Size());
  EXPECT_FALSE(flatModel->canOcclude);
}

TEST_F(AnalysisTest, GeometryCentresComponentsAndTheRoadway) {
  ModelBuilder builder;
  BoxLevel boxes(builder);
  builder.Level(1).Point(Vector3(0, 0, 0)).Point(Vector3(4, 4, 4));
  builder.Level(ResolutionGeometry);
  boxes.Box("component01", Vector3(0, -1, 0), Vector3(2, 1, 2));
  builder.Level(ResolutionMemory).Point(Vector3(1, 2, 3)).Selection("zamerny", {0});
  builder.Level(ResolutionViewPilotGeometry)
      .Point(Vector3(0, 0, 0))
      .Point(Vector3(1, 0, 0))
      .Point(Vector3(0, 1, 0))
      .Point(Vector3(0, 0, 1))
      .Selection("component02", {0, 1, 2, 3});
  builder.Level(ResolutionRoadway)
      .Point(Vector3(0, 0, 0))
      .Point(Vector3(1, 0, 0))
      .Point(Vector3(0, 0, 1))
      .Face({0, 1, 2});
  Ref<LODShapeWithShadow> model = builder.Build();
  boxes.Finish(*model->LevelShape(model->GeometryLevel()));
  model->LevelShape(model->RoadwayLevel())->Planes().Clear();
  model->InitGeometry();
  ASSERT_EQ(1, model->GeometryComponents()->Size());
  EXPECT_EQ(model->GeometryComponents(), model->ViewComponents());
  EXPECT_EQ(model->GeometryComponents(), model->FireComponents());
  ExpectNear(Vector3(1, 0, 1), model->GeometryCenter());
  EXPECT_NEAR(std::sqrt(12.0f) / 2, model->GeometrySphere(), 1e-5f);
  EXPECT_EQ(Vector3(1, 2, 3), model->AimingCenter());
  ASSERT_NE(nullptr, model->ViewPilotComponents());
  ASSERT_EQ(1, model->ViewPilotComponents()->Size());
  EXPECT_EQ(2, (*model->ViewPilotComponents())[0]->number);
  EXPECT_EQ(nullptr, model->ViewGunnerComponents());
  EXPECT_EQ(1, model->LevelShape(model->RoadwayLevel())->Planes().Size());
  model->BuildComponentBox();
  EXPECT_TRUE(model->HasComponentBox());
  EXPECT_EQ(Vector3(0, -1, 0), model->ComponentBoxMin());
  EXPECT_EQ(Vector3(2, 1, 2), model->ComponentBoxMax());
}

// ---- Bounds, centring, transform ----

Ref<LODShapeWithShadow> OffCentreModel(int32_t clip = 0) {
  ModelBuilder builder;
  builder.Level(1)
      .Point(Vector3(0, 0, 0), clip)
      .Point(Vector3(2, 4, 6), clip)
      .Phase(0, {Vector3(0, 0, 0), Vector3(2, 4, 6)})
      .Proxy("crew", Matrix4P(Matrix3Identity, Vector3(1, 1, 1)));
  builder.Level(ResolutionGeometry).Point(Vector3(1, 1, 1));
  return builder.Build();
}

TEST_F(AnalysisTest, AutoCentreMovesTheModelToTheMiddleOfItsBox) {
  Ref<LODShapeWithShadow> model = OffCentreModel();
  model->CalculateMinMax(false);
  EXPECT_EQ(Vector3(1, 2, 3), model->BoundingCenter());
  EXPECT_EQ(Vector3(-1, -2, -3), model->Min());
  EXPECT_EQ(Vector3(1, 2, 3), model->Max());
  Shape *level = model->LevelShape(0);
  EXPECT_EQ(Vector3(-1, -2, -3), level->Pos(0));
  EXPECT_EQ(Vector3(1, 2, 3), level->GetPhase(0).positions[1]);
  EXPECT_EQ(Vector3(0, -1, -2), level->GetProxy(0)->transform.Position());
  EXPECT_EQ(Vector3(0, 1, 2), level->GetProxy(0)->invTransform.Position());
  EXPECT_EQ(Vector3(-1, -2, -3), level->Min());
  EXPECT_NEAR(std::sqrt(14.0f), model->BoundingSphere(), 1e-5f);

  // A level 0 of flagged vertices keeps its height.
  Ref<LODShapeWithShadow> kept = OffCentreModel(0x100);
  kept->LevelShape(0)->OrSpecialFlags(2);
  kept->CalculateMinMax(false);
  EXPECT_EQ(Vector3(1, 0, 3), kept->BoundingCenter());

  // Without auto centre the model goes back to its own origin, and then stays there.
  model->autoCenter = false;
  model->CalculateBoundingCenter(true);
  EXPECT_EQ(Vector3(0, 0, 0), model->BoundingCenter());
  EXPECT_EQ(Vector3(2, 4, 6), level->Pos(1));
  model->CalculateBoundingCenter(true);
  EXPECT_EQ(Vector3(0, 0, 0), model->BoundingCenter());
  EXPECT_EQ(Vector3(2, 4, 6), level->Pos(1));
  EXPECT_EQ(Vector3(0, 0, 0), model->Min());
}

TEST_F(AnalysisTest, ACentredModelKeepsItsCentreButGetsItsRadius) {
  ModelBuilder builder;
  builder.Level(1).Point(Vector3(-1, -1, -1)).Point(Vector3(1, 1, 1)).Point(Vector3(0, 3, 0));
  Ref<LODShapeWithShadow> model = builder.Build();
  model->SetMinMax(Vector3(-1, -2, -1), Vector3(1, 2, 1));
  model->SetBoundingSphere(99);
  model->CalculateBoundingCenter(true);
  EXPECT_EQ(Vector3(0, 0, 0), model->BoundingCenter());
  EXPECT_EQ(3, model->BoundingSphere());
  EXPECT_EQ(Vector3(0, 3, 0), model->LevelShape(0)->Pos(2));

  // A locked centre never moves, but the radius is still worked out.
  model->LevelShape(0)->SetPos(2, Vector3(0, 4, 0));
  model->SetMinMax(Vector3(0, 0, 0), Vector3(2, 8, 2));
  model->lockAutoCenter = true;
  model->CalculateBoundingCenter(true);
  EXPECT_EQ(Vector3(0, 0, 0), model->BoundingCenter());
  EXPECT_EQ(4, model->BoundingSphere());
  EXPECT_EQ(Vector3(0, 4, 0), model->LevelShape(0)->Pos(2));
}

TEST_F(AnalysisTest, TransformMovesLevelsPhasesAndTheBox) {
  ModelBuilder builder;
  builder.Level(1)
      .Point(Vector3(1, 0, 0))
      .Point(Vector3(0, 0, -1))
      .Face({0, 1, 0})
      .Phase(0, {Vector3(2, 0, 0), Vector3(0, 0, -1)});
  builder.Level(ResolutionGeometry).Point(Vector3(1, 0, 0)).Point(Vector3(3, 0, 0));
  Ref<LODShapeWithShadow> model = builder.Build();
  model->autoCenter = false;
  model->PointMasses().Add(1);
  model->PointMasses().Add(1);
  Matrix4P turn;
  turn.SetRotationY(std::acos(-1.0f) / 2); // +Z towards -X: x' = -z, z' = x
  model->Transform(turn, true);
  Shape *level = model->LevelShape(0);
  ExpectNear(Vector3(0, 0, 1), level->Pos(0));
  ExpectNear(Vector3(1, 0, 0), level->Pos(1));
  ExpectNear(Vector3(0, 0, 2), level->GetPhase(0).positions[0]);
  ExpectNear(Vector3(0, 0, 3), model->LevelShape(1)->Pos(1));
  ExpectNear(Vector3(0, 0, 0), model->Min());
  ExpectNear(Vector3(1, 0, 3), model->Max());
  ExpectNear(Vector3(0, 0, 2), model->CenterOfMass());
  EXPECT_EQ(2, model->Mass());
}

TEST_F(AnalysisTest, TreeCrownAndLevelAreaRatio) {
  ModelBuilder builder;
  builder.Level(1)
      .Point(Vector3(0, 0, 0))
      .Point(Vector3(4, 0, 0))
      .Point(Vector3(0, 0, 2))
      .Face({0, 1, 2});
  builder.Level(2)
      .Point(Vector3(0, 0, 0))
      .Point(Vector3(1, 0, 0))
      .Point(Vector3(0, 0, 2))
      .Face({0, 1, 2});
  builder.Level(3)
      .Point(Vector3(0, 0, 0))
      .Point(Vector3(2, 0, 0))
      .Point(Vector3(0, 0, 2))
      .Face({0, 1, 2});
  builder.Level(ResolutionGeometry).Point(Vector3(-1, 5, -1)).Point(Vector3(1, 6, 1));
  Ref<LODShapeWithShadow> model = builder.Build();
  // Areas 4, 1, 2: the smallest so far (1) over the later 2.
  model->CalculateLevelAreaRatio();
  EXPECT_FLOAT_EQ(0.5f, model->levelAreaRatio);

  Vector3 box[2];
  model->TreeCrown(box);
  EXPECT_EQ(std::vector<std::string>{"Tree crown?"}, Debugs());
  EXPECT_EQ(Vector3(-1, 5, -1), box[0]);
  EXPECT_EQ(Vector3(1, 6, 1), box[1]);
  _log.Clear();
  model->TreeCrown(box);
  EXPECT_TRUE(Debugs().empty());
  model->Reset();
  model->TreeCrown(box);
  EXPECT_EQ(std::vector<std::string>{"Tree crown?"}, Debugs());
}

} // namespace
