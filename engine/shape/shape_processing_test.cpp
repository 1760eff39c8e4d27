#include <gtest/gtest.h>

#include <cfloat>
#include <string>
#include <utility>
#include <vector>

#include "config/param_file.h"
#include "engine/material/material_test_support.h"
#include "engine/shape/animated_texture_slot.h"
#include "engine/shape/animation_context.h"
#include "engine/shape/interval_set.h"
#include "engine/shape/shape.h"
#include "engine/shape/skeleton.h"
#include "engine/shape/testing/model_builder.h"
#include "engine/shape/vertex_tangents.h"

namespace {

using materialtest::MaterialFixture;

// A texture of a fixed pixel format that reports whether it has alpha.
class FormatTexture : public Texture {
public:
  explicit FormatTexture(int32_t format, bool alpha = false) : _format(format), _alpha(alpha) {}
  int32_t GetFormat() override { return _format; }
  bool IsAlpha() override { return _alpha; }

private:
  int32_t _format;
  bool _alpha;
};

struct Point {
  Vector3 position;
  float u = 0;
  float v = 0;
  int32_t clip = 0;
  Vector3 normal{0, 1, 0};
};

// A level of the given points (texture range 0..1) and faces in one section.
Ref<Shape> MakeLevel(const std::vector<Point> &points,
                     const std::vector<std::vector<uint16_t>> &faces,
                     TexMaterial *material = nullptr, Texture *texture = nullptr) {
  Ref<Shape> shape = new Shape();
  shape->EnsureData();
  shape->GetData()->uv.SetRange({0, 0}, {1, 1});
  for (const Point &p : points)
    shape->AddVertex(p.position, p.normal, p.clip, UVPairF{1, 1}, p.u, p.v);
  if (!faces.empty()) {
    FaceArray array;
    array.Init(int32_t(faces.size()), true);
    for (const std::vector<uint16_t> &face : faces)
      array.AddFace(face.data(), int32_t(face.size()));
    ShapeSection section;
    section.SetMaterial(material);
    section.SetTexture(texture);
    array.AddSection(section);
    shape->SetFaces(array);
    shape->InitPlanes();
  }
  return shape;
}

std::vector<int32_t> FaceVertices(const Shape &shape, int32_t face) {
  int32_t offset = 0;
  for (int32_t i = 0; i < face; i++)
    offset = shape.Faces().NextFace(offset);
  const Poly poly = shape.FaceAt(offset);
  std::vector<int32_t> out;
  for (int32_t i = 0; i < poly.N(); i++)
    out.push_back(poly.Vertex(i));
  return out;
}

void ExpectNear(const Vector3 &expected, const Vector3 &actual, float tolerance = 1e-5f) {
  EXPECT_NEAR(expected.x, actual.x, tolerance);
  EXPECT_NEAR(expected.y, actual.y, tolerance);
  EXPECT_NEAR(expected.z, actual.z, tolerance);
}

class ShapeProcessingTest : public MaterialFixture {};

// ---- Interval sets, frames and bone windows ----

TEST(IntervalSet, AddsRemovesAndSplitsRuns) {
  struct Case {
    const char *name;
    std::vector<std::pair<int32_t, int32_t>> add;
    std::vector<int32_t> remove;
    std::vector<std::pair<int32_t, int32_t>> expected;
  } cases[] = {
      {"split inside", {{2, 6}}, {4}, {{2, 4}, {5, 6}}},
      {"shrink at the start", {{2, 6}}, {2}, {{3, 6}}},
      {"shrink at the end", {{2, 6}}, {5}, {{2, 5}}},
      {"delete a single value", {{2, 3}}, {2}, {}},
      {"value outside", {{2, 6}}, {6}, {{2, 6}}},
      {"touching runs join", {{2, 4}, {4, 6}}, {}, {{2, 6}}},
      {"overlap widens", {{2, 4}, {3, 8}}, {}, {{2, 8}}},
      {"apart stays apart", {{2, 4}, {6, 8}}, {}, {{2, 4}, {6, 8}}},
      {"a bridge joins both", {{2, 4}, {6, 8}, {4, 6}}, {}, {{2, 8}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    IntervalSet set;
    for (const auto &[b, e] : c.add)
      set.Add(b, e);
    for (int32_t v : c.remove)
      set.Remove(v);
    std::vector<std::pair<int32_t, int32_t>> got;
    for (int32_t i = 0; i < set.Size(); i++)
      got.emplace_back(set[i].begin, set[i].end);
    EXPECT_EQ(c.expected, got);
  }
  IntervalSet set;
  set.Add(2, 6);
  set.Remove(4);
  EXPECT_TRUE(set.Contains(2));
  EXPECT_TRUE(set.Contains(5));
  EXPECT_FALSE(set.Contains(4));
  EXPECT_FALSE(set.Contains(6));
  set.Clear();
  EXPECT_EQ(0, set.Size());
}

TEST(AnimatedTextureFrame, RoundsAndWrapsOnce) {
  struct Case {
    int32_t frames;
    float phase;
    int32_t frame;
  } cases[] = {
      {2, 0, 0},      {2, 0.5f, 0},  {2, 0.99f, 1}, {2, 1, 0},    {3, 0, 0},     {3, 0.5f, 1},
      {3, 0.99f, 2},  {3, 1, 2},     {8, 0, 0},     {8, 0.5f, 4}, {8, 0.99f, 7}, {8, 1, 0},
      {8, -0.25f, 6}, {1, 0.5f, -1}, {0, 0.5f, -1}, {8, 1.5f, 4}, {8, 5.0f, -1}, {8, -3.0f, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << c.frames << " frames at " << c.phase);
    EXPECT_EQ(c.frame, AnimatedTextureFrame(c.frames, c.phase));
  }
}

TEST(AnimatedTextureSlot, AStillTextureKeepsItsFrame) {
  Ref<Texture> texture = new Texture();
  AnimatedTextureSlot slot;
  slot.SetPhase(0.5f);
  EXPECT_EQ(nullptr, slot.Get());
  slot.Set(texture);
  for (float phase : {0.0f, 0.5f, 0.99f, 1.0f}) {
    slot.SetPhase(phase);
    EXPECT_EQ(texture.GetRef(), slot.Get());
  }
}

TEST(FitBoneWindow, ReusesAppendsAndRefuses) {
  AutoArray<int32_t> list;
  for (int32_t b : {10, 11, 12, 13})
    list.Add(b);
  AutoArray<int32_t> level, positions;
  level.Add(12);
  level.Add(20);
  int32_t length = -1;
  ASSERT_TRUE(FitBoneWindow(2, 4, list, level, length, &positions));
  EXPECT_EQ(5, list.Size());
  EXPECT_EQ(20, list[4]);
  EXPECT_EQ(3, length);
  EXPECT_EQ(2, positions[0]);
  EXPECT_EQ(4, positions[1]);

  AutoArray<int32_t> tooMany;
  for (int32_t b : {30, 31, 32})
    tooMany.Add(b);
  length = -1;
  EXPECT_FALSE(FitBoneWindow(3, 3, list, tooMany, length));
  EXPECT_EQ(5, list.Size());
  EXPECT_EQ(-1, length);

  AutoArray<int32_t> reused;
  reused.Add(11);
  ASSERT_TRUE(FitBoneWindow(0, 2, list, reused, length));
  EXPECT_EQ(2, length);
  EXPECT_EQ(5, list.Size());
}

// ---- Vertices ----

TEST_F(ShapeProcessingTest, InterpolatedVertexAtAQuarter) {
  Ref<Shape> shape = MakeLevel({{Vector3(0, 0, 0), 0, 0, 0x00300125, Vector3(1, 0, 0)},
                                {Vector3(4, 8, 0), 1, 0.5f, 0x00100322, Vector3(0, 1, 0)}},
                               {});
  VertexTableData *data = shape->GetData();
  const Vector3 x(1, 0, 0), y(0, 1, 0), z(0, 0, 1);
  data->tangents.Add(TangentPair{PackNormal(&x), PackNormal(&y)});
  data->tangents.Add(TangentPair{PackNormal(&z), PackNormal(&y)});
  data->bytes.Add(10);
  data->bytes.Add(21);

  const int32_t index = shape->AddInterpolatedVertex(0, 1, 0.25f, false);
  ASSERT_EQ(2, index);
  ExpectNear(Vector3(1, 2, 0), shape->Pos(2));
  const Vector3 normal = shape->Normal(2);
  ExpectNear(Vector3(0.948683f, 0.316228f, 0), normal, 0.004f);
  EXPECT_NEAR(0.25f, data->uv.GetU(2), 1e-4f);
  EXPECT_NEAR(0.125f, data->uv.GetV(2), 1e-4f);
  EXPECT_EQ(0x0010013f, shape->Clip(2));
  ASSERT_EQ(3, data->tangents.Size());
  ExpectNear(Vector3(0.75f, 0, 0.25f), UnpackNormal(data->tangents[2].s), 0.004f);
  ASSERT_EQ(3, data->bytes.Size());
  EXPECT_EQ(13, data->bytes[2]); // 7.5 + 5.25 rounded

  // The same point again merges; the always-add form makes a new vertex.
  EXPECT_EQ(2, shape->AddInterpolatedVertex(0, 1, 0.25f, false));
  EXPECT_EQ(3, shape->AddInterpolatedVertex(0, 1, 0.25f, true));
  EXPECT_EQ(4, shape->NVertex());
  EXPECT_EQ(4, data->tangents.Size());
}

TEST_F(ShapeProcessingTest, SplittingGivesTheSecondFaceItsOwnVertices) {
  Ref<Shape> shape =
      MakeLevel({{Vector3(0, 0, 0)}, {Vector3(1, 0, 0)}, {Vector3(1, 0, 1)}, {Vector3(0, 0, 1)}},
                {{0, 1, 2}, {0, 2, 3}});
  const WeightedPoint points[] = {{0, 100, 0}, {2, 200, 0}};
  shape->AddNamedSelection(NamedSelection("sel", points, 2, nullptr, 0));
  AnimationPhase phase;
  for (int32_t i = 0; i < 4; i++)
    phase.positions.Add(Vector3(float(i), 5, 0));
  shape->InsertPhase(phase);

  shape->SplitSharedVertices();
  EXPECT_EQ(6, shape->NVertex());
  EXPECT_EQ((std::vector<int32_t>{0, 1, 2}), FaceVertices(*shape, 0));
  EXPECT_EQ((std::vector<int32_t>{4, 5, 3}), FaceVertices(*shape, 1));
  EXPECT_EQ(shape->Pos(0), shape->Pos(4));
  EXPECT_EQ(shape->Pos(2), shape->Pos(5));
  const NamedSelection &sel = shape->NamedSel(0);
  ASSERT_GE(sel.Vertices().Find(4), 0);
  ASSERT_GE(sel.Vertices().Find(5), 0);
  EXPECT_EQ(100, sel.Weight(sel.Vertices().Find(4)));
  EXPECT_EQ(200, sel.Weight(sel.Vertices().Find(5)));
  ASSERT_EQ(6, shape->GetPhase(0).positions.Size());
  EXPECT_EQ(Vector3(2, 5, 0), shape->GetPhase(0).positions[5]);
}

TEST_F(ShapeProcessingTest, SortingOrdersByClipBitsThenPointAndRenumbers) {
  Ref<Shape> shape = MakeLevel({{Vector3(0, 0, 0), 0, 0, 0x00020000},
                                {Vector3(1, 0, 0), 0, 0, 0},
                                {Vector3(2, 0, 0), 0, 0, 0x00010000},
                                {Vector3(3, 0, 0), 0, 0, 0}},
                               {{0, 1, 2}});
  shape->AddNamedSelection(NamedSelection(
      "sel", std::vector<WeightedPoint>{{0, 255, 0}, {3, 255, 0}}.data(), 2, nullptr, 0));
  for (int16_t p : {3, 2, 1, 0})
    shape->VertexToPoint().Add(p); // vertex v is point 3 - v
  for (int16_t v : {3, 2, 1, 0})
    shape->PointToVertex().Add(v);
  shape->SortVertices();
  // Keys (clip, point): v0 (2, 3), v1 (0, 2), v2 (1, 1), v3 (0, 0) -> v3, v1, v2, v0.
  EXPECT_EQ(Vector3(3, 0, 0), shape->Pos(0));
  EXPECT_EQ(Vector3(1, 0, 0), shape->Pos(1));
  EXPECT_EQ(Vector3(2, 0, 0), shape->Pos(2));
  EXPECT_EQ(Vector3(0, 0, 0), shape->Pos(3));
  EXPECT_EQ(0x00020000, shape->Clip(3));
  EXPECT_EQ((std::vector<int32_t>{3, 1, 2}), FaceVertices(*shape, 0));
  const NamedSelection &sel = shape->NamedSel(0);
  EXPECT_GE(sel.Vertices().Find(3), 0);
  EXPECT_GE(sel.Vertices().Find(0), 0);
  EXPECT_EQ(0, shape->VertexToPoint()[0]);
  EXPECT_EQ(3, shape->VertexToPoint()[3]);
  // Point p still reaches the vertex at its position.
  for (int32_t p = 0; p < 4; p++)
    EXPECT_EQ(p, shape->VertexToPoint()[shape->PointToVertex()[p]]);
}

// ---- Degenerate corners and tangents ----

TEST_F(ShapeProcessingTest, NeighboursOfUsableCornersAndOneDegenerateReport) {
  Ref<Shape> shape =
      MakeLevel({{Vector3(0, 0, 0)}, {Vector3(1, 0, 0)}, {Vector3(0, 0, 1)}, {Vector3(1, 0, 0)}},
                {{0, 1, 2}, {0, 1, 3}, {1, 3, 0}});
  AutoArray<VertexBoneRef> bones;
  bones.Resize(4);
  for (int32_t i = 0; i < 4; i++) {
    bones[i].count = 1;
    bones[i].bones[0][0] = uint8_t(i + 10);
    bones[i].bones[0][1] = 255;
  }
  AutoArray<VertexNeighbourInfo> out;
  shape->FindVertexNeighbours(bones, out, "m", 1.0f);
  ASSERT_EQ(4, out.Size());
  EXPECT_EQ(1, out[0].next);
  EXPECT_EQ(11, out[0].nextBones.bones[0][0]);
  EXPECT_EQ(2, out[0].previous);
  EXPECT_EQ(12, out[0].previousBones.bones[0][0]);
  EXPECT_EQ(0, out[3].next);
  EXPECT_EQ(0, out[3].previous);
  EXPECT_EQ(10, out[3].previousBones.bones[0][0]);
  EXPECT_EQ(std::vector<std::string>{"Warning: Degenerated faces found in model m:1 "}, Reports());
}

TEST_F(ShapeProcessingTest, NormalMapFormatsGiveTheirBitDepths) {
  struct Case {
    int32_t format;
    int32_t s, t;
  } cases[] = {{2, 5, 6}, {6, 5, 6},  {8, 5, 6}, {3, 5, 5}, {4, 4, 4},
               {9, 8, 6}, {10, 8, 6}, {5, 8, 8}, {11, 8, 8}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.format);
    int32_t s = 0, t = 0;
    NormalMapBitDepths(c.format, s, t);
    EXPECT_EQ(c.s, s);
    EXPECT_EQ(c.t, t);
  }
}

TEST_F(ShapeProcessingTest, TangentsOfAQuadFollowTheNormalMap) {
  const std::vector<Point> quad = {{Vector3(0, 0, 0), 0, 0, 0, Vector3(0.3f, 0.9f, 0.2f)},
                                   {Vector3(1, 0, 0), 1, 0, 0, Vector3(0, 1, 0)},
                                   {Vector3(1, 0.2f, 1), 1, 1, 0, Vector3(0, 1, 0)},
                                   {Vector3(0, 0, 1), 0, 1, 0, Vector3(0, 1, 0)}};
  struct Case {
    int32_t format; // -1: no normal map
    int32_t s, t;
  } cases[] = {{2, 5, 6}, {9, 8, 6}, {-1, 8, 8}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.format);
    Ref<TexMaterial> material = new TexMaterial();
    if (c.format >= 0)
      material->stages[1].texture = new FormatTexture(c.format);
    Ref<Shape> shape = MakeLevel(quad, {{0, 1, 2, 3}}, material);
    shape->GenerateST("m", "1");
    const VertexTableData *data = shape->GetData();
    ASSERT_EQ(4, data->tangents.Size());
    // Corner 0 as the last fan triangle (0, 2, 3) leaves it.
    const uint32_t normal = data->normals[0];
    const float uv0[2] = {0, 0}, uv1[2] = {1, 1}, uv2[2] = {0, 1};
    TangentPair expected;
    ASSERT_TRUE(ComputeVertexST(&normal, &data->positions[0], &data->positions[2],
                                &data->positions[3], uv0, uv1, uv2, &expected.s, &expected.t, c.s,
                                c.t));
    EXPECT_EQ(expected.s, data->tangents[0].s);
    EXPECT_EQ(expected.t, data->tangents[0].t);
    EXPECT_TRUE(Reports().empty());
  }
}

TEST_F(ShapeProcessingTest, TangentsSkipClosedQuadsAndReportFailedTriangles) {
  const Vector3 s(0, 0, 1), t(1, 0, 0);
  // First and last vertex equal: no tangents, no report.
  Ref<Shape> closed =
      MakeLevel({{Vector3(0, 0, 0), 0, 0}, {Vector3(1, 0, 0), 1, 0}, {Vector3(1, 0, 1), 1, 1}},
                {{0, 1, 2, 0}});
  closed->GenerateST("m", "1");
  for (int32_t i = 0; i < 3; i++) {
    EXPECT_EQ(PackNormal(&s), closed->GetData()->tangents[i].s);
    EXPECT_EQ(PackNormal(&t), closed->GetData()->tangents[i].t);
  }
  EXPECT_TRUE(Reports().empty());

  // Every corner at the same texture coordinates: the mapping gives no direction.
  const std::vector<Point> flat = {{Vector3(0, 0, 0), 0.5f, 0.5f},
                                   {Vector3(1, 0, 0), 0.5f, 0.5f},
                                   {Vector3(0, 0, 1), 0.5f, 0.5f}};
  Ref<Shape> vertices = MakeLevel(flat, {{0, 1, 2}});
  vertices->GenerateST("m", "1");
  Ref<Shape> points = MakeLevel(flat, {{0, 1, 2}});
  for (int16_t p : {7, 8, 9})
    points->VertexToPoint().Add(p);
  points->GenerateST("m", "1");
  EXPECT_EQ((std::vector<std::string>{
                "Warning: m:1 Error while trying to generate ST for vertices: 0, 1, 2",
                "Warning: m:1 Error while trying to generate ST for points: 7, 8, 9"}),
            Reports());
}

// ---- Texel density ----

TEST_F(ShapeProcessingTest, AreaFactorIsTheRatioAtThirtyPercentOfTheArea) {
  // Face one: area a / 2 over texture area 0.5 (ratio a); face two: area b / 2 over texture
  // area 0.125 (ratio 4 b).
  struct Case {
    const char *name;
    float a, b;
    float factor;
  } cases[] = {
      // Ratios 4 (area 0.5) and 1 (area 0.5): the first pair alone reaches 0.3 of 1.
      {"first pair reaches", 1, 1, 4},
      // Ratios 2 (area 0.25) and 1.5 (area 0.75): 0.25 is below 0.3, the second decides.
      {"second pair decides", 1.5f, 0.5f, 1.5f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Ref<Shape> shape = MakeLevel({{Vector3(0, 0, 0), 0, 0},
                                  {Vector3(c.a, 0, 0), 1, 0},
                                  {Vector3(0, 0, 1), 0, 1},
                                  {Vector3(0, 1, 0), 0, 0},
                                  {Vector3(c.b, 1, 0), 0.25f, 0},
                                  {Vector3(0, 1, 1), 0, 1},
                                  {Vector3(5, 5, 5)},
                                  {Vector3(6, 5, 5)}},
                                 {{0, 1, 2}, {3, 4, 5}, {6, 7}});
    _log.Clear();
    shape->CalculateAreaFactors();
    EXPECT_NEAR(c.factor, shape->GetSection(0).areaFactor[0], 1e-3f);
    EXPECT_FLOAT_EQ((c.a + c.b) / 2, shape->TotalArea());
    EXPECT_EQ(std::vector<std::string>{"Degenerate face - 2 vertices"}, Debugs());
  }
}

TEST_F(ShapeProcessingTest, TextureAreaFactorPerCoordinateSource) {
  struct Case {
    int32_t source;
    float factor;
    const char *line;
  } cases[] = {
      {0, FLT_MAX, nullptr},
      {1, 3.0f / 8, nullptr}, // first factor / |m00 m11 - m01 m10|
      {8, 3.0f / 8, nullptr},
      {5, 5.0f / 8, nullptr}, // second factor
      {3, 0.25f, nullptr},    // 1 / 8^(2/3)
      {4, 0, "UVSource not implemented"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.source);
    _log.Clear();
    Ref<TexMaterial> material = new TexMaterial();
    Ref<Texture> stage = new FormatTexture(11);
    stage->Init(SharedString("stage"));
    material->stages[1].texture = stage;
    material->stages[1].texGen = 1;
    material->texGens[1].uvSource = c.source;
    material->texGens[1].uvTransform.SetDiagonal(2, 4, 1);
    Ref<Shape> shape = MakeLevel({{Vector3(0, 0, 0)}, {Vector3(1, 0, 0)}, {Vector3(0, 0, 1)}},
                                 {{0, 1, 2}}, material);
    shape->GetSection(0).areaFactor[0] = 3;
    shape->GetSection(0).areaFactor[1] = 5;
    shape->UpdateTextureAreas();
    ASSERT_EQ(1, shape->TextureAreas().Size());
    EXPECT_EQ(stage.GetRef(), shape->TextureAreas()[0].texture.GetRef());
    EXPECT_FLOAT_EQ(c.factor, shape->TextureAreas()[0].areaFactor);
    EXPECT_TRUE(shape->TextureAreas()[0].flag);
    EXPECT_TRUE(shape->AreTextureAreasValid());
    if (c.line)
      EXPECT_EQ(std::vector<std::string>{c.line}, Debugs());
    else
      EXPECT_TRUE(Debugs().empty());
    EXPECT_TRUE(shape->TextureAreasUpToDate());
    shape->GetSection(0).areaFactor[0] = 7;
    shape->GetSection(0).areaFactor[1] = 7;
    // Only the sources that read the section's factors go out of date.
    EXPECT_EQ(c.source != 1 && c.source != 8 && c.source != 5, shape->TextureAreasUpToDate());
  }
}

TEST_F(ShapeProcessingTest, SectionTexturesKeepTheirLargestFactor) {
  Ref<Texture> texture = new FormatTexture(11);
  texture->Init(SharedString("t"));
  Ref<Shape> shape = new Shape();
  shape->EnsureData();
  for (int32_t i = 0; i < 3; i++)
    shape->AddVertex(Vector3(float(i), 0, float(i % 2)), Vector3(0, 1, 0), 0, {1, 1}, 0, 0);
  FaceArray faces;
  faces.Init(2, true);
  const uint16_t face[3] = {0, 1, 2};
  ShapeSection section;
  section.SetTexture(texture);
  for (float factor : {2.0f, 6.0f}) {
    faces.AddFace(face, 3);
    section.areaFactor[0] = factor;
    section.flags = factor > 3 ? 1u : 0u;
    faces.AddSection(section);
  }
  shape->SetFaces(faces);
  AutoArray<TextureArea> areas;
  shape->CalculateTextureAreas(areas);
  ASSERT_EQ(1, areas.Size());
  EXPECT_FLOAT_EQ(6, areas[0].areaFactor);
  EXPECT_FALSE(areas[0].flag);
}

// ---- Skinning ----

class BoneTest : public ShapeProcessingTest {
protected:
  void SetUp() override {
    ShapeProcessingTest::SetUp();
    InitSkeletonBanks();
    ASSERT_EQ(0, configtest::ParseText(_config, R"(
class CfgSkeletons { class Five { skeletonBones[] = {"b1", "", "b2", "", "b3", "", "b4", "", "b5", ""}; }; };
)"));
    _source = new SkeletonSource(_config.FindEntry("CfgSkeletons").GetEntry(), "Five");
    _skeleton.SetSource(_source);
  }
  void TearDown() override {
    _source.Release();
    ExitSkeletonBanks();
    ShapeProcessingTest::TearDown();
  }
  ParamFile _config;
  Ref<SkeletonSource> _source;
  Skeleton _skeleton;
};

TEST_F(BoneTest, AVertexKeepsItsFourHeaviestBonesNormalised) {
  ASSERT_EQ(5, _skeleton.NBones());
  struct Case {
    uint8_t firstWeight;
    std::vector<std::pair<int, int>> pairs; // vertex 0's {bone, weight}
  } cases[] = {
      // b1 (10) is lighter than every kept pair: 50, 40, 30, 20 of 140.
      {10, {{4, 36}, {3, 55}, {2, 73}, {1, 91}}},
      // b1 (70) replaces the lightest, b5: 70, 30, 40, 50 of 190.
      {70, {{0, 94}, {3, 40}, {2, 54}, {1, 67}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(int(c.firstWeight));
    ModelBuilder builder;
    builder.Level(1)
        .Point(Vector3(0, 0, 0))
        .Point(Vector3(1, 0, 0))
        .WeightedSelection("b1", {{0, c.firstWeight}, {1, 200}})
        .WeightedSelection("b2", {{0, 50}})
        .WeightedSelection("b3", {{0, 40}})
        .WeightedSelection("b4", {{0, 30}})
        .WeightedSelection("b5", {{0, 20}});
    Ref<Shape> shape = builder.CurrentLevel();
    AutoArray<VertexBoneRef> bones;
    shape->AssignBones(_skeleton, bones);
    ASSERT_EQ(2, bones.Size());
    ASSERT_EQ(4, bones[0].count);
    std::vector<std::pair<int, int>> got;
    for (int32_t i = 0; i < 4; i++)
      got.emplace_back(bones[0].bones[i][0], bones[0].bones[i][1]);
    EXPECT_EQ(c.pairs, got);
    EXPECT_EQ(1, bones[1].count);
    EXPECT_EQ(0, bones[1].bones[0][0]);
    EXPECT_EQ(255, bones[1].bones[0][1]);
    EXPECT_FALSE(shape->OneBonePerVertex());
  }
}

TEST_F(BoneTest, RemapTakesTheFirstIndexInTheWindow) {
  Ref<Shape> shape = new Shape();
  AutoArray<AutoArray<int32_t>> &subs = shape->BoneSubSkeletons();
  subs.Resize(3);
  subs[0].Add(0);
  subs[0].Add(5);
  subs[1].Add(3);
  VertexBoneRef ref;
  ref.count = 3;
  const uint8_t pairs[3][2] = {{0, 100}, {1, 100}, {2, 55}};
  for (int32_t i = 0; i < 3; i++) {
    ref.bones[i][0] = pairs[i][0];
    ref.bones[i][1] = pairs[i][1];
  }
  // Window 4..10: bone 0 becomes 5, bones 1 and 2 have no index there.
  VertexBoneRef out = shape->RemapBonesToSubSkeleton(ref, 4, 10);
  EXPECT_EQ(3, out.count);
  EXPECT_EQ(5, out.bones[0][0]);
  EXPECT_EQ(100, out.bones[0][1]);
  EXPECT_EQ(255, out.bones[1][0]);
  EXPECT_EQ(0, out.bones[1][1]);
  EXPECT_EQ(255, out.bones[2][0]);
  out = shape->RemapBonesToSubSkeleton(ref, 0, 3);
  EXPECT_EQ(0, out.bones[0][0]);
  EXPECT_EQ(3, out.bones[1][0]);
  EXPECT_TRUE(Reports().empty());

  subs[0].Resize(0);
  subs[0].Add(300);
  out = shape->RemapBonesToSubSkeleton(ref, 0, 400);
  EXPECT_EQ(255, out.bones[0][0]);
  EXPECT_EQ(std::vector<std::string>{"SubSkeletonIndex: 300"}, Reports());
  EXPECT_EQ(std::vector<std::string>{"Error: SubSkeletonIndex out of bounds"}, Debugs());
}

TEST_F(BoneTest, UsedBonesAndTheirNewBones) {
  ModelBuilder builder;
  builder.Level(1)
      .Point(Vector3(0, 0, 0))
      .Point(Vector3(1, 0, 0))
      .Selection("b2", {0})
      .Selection("b4", {1});
  Ref<Shape> shape = builder.CurrentLevel();
  AutoArray<VertexBoneRef> bones;
  shape->AssignBones(_skeleton, bones);
  EXPECT_TRUE(shape->OneBonePerVertex());
  shape->GetData()->boneRefs = bones;
  shape->MarkUsedBones(_skeleton);
  ASSERT_EQ(2, shape->UsedBones().Size());
  EXPECT_EQ(1, shape->UsedBones()[0]);
  Ref<LODShapeWithShadow> model = builder.Build();
  AutoArray<Matrix4P> matrices;
  model->InitBoneMatrices(0, matrices);
  ASSERT_EQ(2, matrices.Size());
  EXPECT_EQ(Matrix4PIdentity, matrices[1]);
  EXPECT_EQ(3, shape->UsedBones()[1]);
  EXPECT_EQ(1, shape->BoneSubSkeletons()[3][0]);

  AutoArray<int32_t> known, fresh, all;
  known.Add(1);
  VertexBoneRef two;
  two.count = 2;
  two.bones[0][0] = 1;
  two.bones[1][0] = 255;
  Shape::CollectVertexBones(two, known, fresh, all);
  ASSERT_EQ(2, all.Size());
  EXPECT_EQ(-1, all[1]);
  ASSERT_EQ(1, fresh.Size());
  EXPECT_EQ(-1, fresh[0]);
}

// ---- Phases ----

Ref<Shape> PhasedLevel(std::vector<float> times) {
  ModelBuilder builder;
  builder.Level(1).Point(Vector3(0, 0, 0)).Point(Vector3(1, 0, 0));
  for (float t : times)
    builder.Phase(t, {Vector3(t, 0, 0), Vector3(1, t * 2, 0)});
  return builder.CurrentLevel();
}

TEST_F(ShapeProcessingTest, PhasesAroundATime) {
  struct Case {
    const char *name;
    std::vector<float> times;
    float time, cycleStart;
    int32_t earlier, later;
    float factor;
  } cases[] = {
      {"all phases", {0, 0.5f, 1}, 0.25f, -1, 0, 1, 0.5f},
      {"after the last", {0, 0.5f, 1}, 1.5f, -1, 2, 2, 1},
      {"inside a cycle", {0, 0.5f, 0.9f}, 0.25f, 0, 0, 1, 0.5f},
      {"wraps to the cycle start", {0, 0.5f, 0.9f}, 0.95f, 0, 2, 0, 0.5f},
      {"no phase in the cycle", {0, 0.5f, 1}, 0.5f, 2, 0, 0, 1},
      {"one phase", {0.3f}, 0.5f, -1, 0, 0, 7},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Ref<Shape> shape = PhasedLevel(c.times);
    int32_t earlier = -5, later = -5;
    float factor = 7;
    shape->FindPhases(c.time, c.cycleStart, earlier, later, factor);
    EXPECT_EQ(c.earlier, earlier);
    EXPECT_EQ(c.later, later);
    EXPECT_NEAR(c.factor, factor, 1e-5f);
  }
  Ref<Shape> shape = PhasedLevel({0, 0.5f, 1});
  ExpectNear(Vector3(1, 0.5f, 0), shape->PhasePosition(1, 0.25f, -1));
  shape->SetPhase(2);
  EXPECT_EQ(Vector3(1, 0, 0), shape->Pos(0));
}

TEST_F(ShapeProcessingTest, PhaseAtOrBeforeAndAfter) {
  Ref<Shape> shape = PhasedLevel({0, 0.5f, 1});
  struct Case {
    float time;
    int32_t atOrBefore, after;
  } cases[] = {{0.7f, 1, 2}, {0.5f, 1, 2}, {1, 2, 0}, {-1, 2, 0}, {0, 0, 1}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.time);
    EXPECT_EQ(c.atOrBefore, shape->PhaseAtOrBefore(c.time));
    EXPECT_EQ(c.after, shape->PhaseAfter(c.time));
  }
  Ref<Shape> none = PhasedLevel({});
  EXPECT_EQ(-1, none->PhaseAtOrBefore(0));
  EXPECT_EQ(-1, none->PhaseAfter(0));
}

// ---- Animation context ----

TEST_F(ShapeProcessingTest, ContextBindsOnceAndCopiesSectionsAndPlanes) {
  Ref<Shape> shape =
      MakeLevel({{Vector3(0, 0, 0)}, {Vector3(1, 0, 0)}, {Vector3(0, 0, 1)}}, {{0, 1, 2}});
  FaceArray first, second;
  first.Init(1, true);
  ShapeSection a, b;
  a.flags = 7;
  b.flags = 9;
  const uint16_t face[3] = {0, 1, 2};
  first.AddFace(face, 3);
  first.AddSection(a);
  first.AddFace(face, 3);
  first.AddSection(b);
  first.Data()->flag = 1;

  AnimationContext unbound;
  unbound.Bind(*shape, &first, false);
  unbound.CopySections(*shape);
  EXPECT_FALSE(unbound.sectionsCopied); // no positions
  unbound.EnsurePlanes(*shape);
  EXPECT_FALSE(unbound.planesPresent);

  AnimationContext context;
  context.Prepare(*shape, &first, true);
  context.Prepare(*shape, &second, false);
  EXPECT_TRUE(context.bound);
  EXPECT_EQ(&first, context.sectionSource);
  EXPECT_TRUE(context.HasPositions());
  ASSERT_EQ(2, context.Sections().Size());
  EXPECT_EQ(9u, context.Sections()[1].section.flags);
  EXPECT_TRUE(context.Sections()[1].present);
  EXPECT_TRUE(context.ownSections);

  ASSERT_TRUE(shape->ArePlanesValid());
  context.EnsurePlanes(*shape);
  ASSERT_EQ(1, context.Planes().Size());
  EXPECT_TRUE(context.planesValid);
  EXPECT_EQ(shape->Planes()[0].normal, context.Planes()[0].normal);

  Ref<Shape> bare =
      MakeLevel({{Vector3(0, 0, 0)}, {Vector3(1, 0, 0)}, {Vector3(0, 0, 1)}}, {{0, 1, 2}});
  bare->Planes().Clear();
  AnimationContext planeless;
  planeless.Bind(*bare, nullptr, true);
  planeless.CopySections(*bare);
  EXPECT_EQ(1, planeless.Sections().Size());
  EXPECT_FALSE(planeless.ownSections);
  planeless.EnsurePlanes(*bare);
  EXPECT_EQ(1, planeless.Planes().Size());
  EXPECT_FALSE(planeless.planesValid);
}

TEST_F(ShapeProcessingTest, ContextPlanesBoundsAndSelectionBounds) {
  Ref<Shape> shape =
      MakeLevel({{Vector3(0, 0, 0)}, {Vector3(2, 0, 0)}, {Vector3(0, 0, 2)}}, {{0, 1, 2}});
  shape->AddNamedSelection(NamedSelection(
      "two", std::vector<WeightedPoint>{{1, 255, 0}, {2, 255, 0}}.data(), 2, nullptr, 0));
  shape->AddNamedSelection(NamedSelection("empty", nullptr, 0, nullptr, 0));
  AnimationContext context;
  context.Bind(*shape, nullptr, true);
  context.Positions()[0] = Vector3(0, 4, 0);
  context.Invalidate(*shape);
  EXPECT_FALSE(context.planesValid);
  EXPECT_TRUE(context.BoundsChanged());
  context.UpdatePlanesAndBounds(*shape);
  EXPECT_TRUE(context.planesValid);
  EXPECT_FALSE(context.BoundsChanged());
  EXPECT_EQ(Vector3(0, 0, 0), context.Min());
  EXPECT_EQ(Vector3(2, 4, 2), context.Max());
  // The moved corner tilts the plane: it still holds all three points.
  for (const Vector3 &p : {Vector3(0, 4, 0), Vector3(2, 0, 0), Vector3(0, 0, 2)})
    EXPECT_NEAR(0, context.Planes()[0].Distance(p), 1e-5f);

  AutoArray<int32_t> selections;
  selections.Add(0);
  selections.Add(1);
  context.Invalidate(*shape);
  context.UpdatePlanesAndSelections(*shape, selections);
  ASSERT_EQ(2, context.Selections().Size());
  EXPECT_EQ(Vector3(0, 0, 0), context.SelectionMin(*shape, 1));
  EXPECT_EQ(Vector3(0, 0, 0), context.SelectionMax(*shape, 1));
  EXPECT_EQ(0, context.SelectionRadius(*shape, 1));
  EXPECT_EQ(Vector3(1, 0, 1), context.SelectionCenter(*shape, 0));
  EXPECT_NEAR(std::sqrt(2.0f), context.SelectionRadius(*shape, 0), 1e-5f);
  // The flagged selections together: box (0..2, 0, 0..2) and its middle.
  EXPECT_EQ(Vector3(0, 0, 0), context.Min());
  EXPECT_EQ(Vector3(2, 0, 2), context.Max());
  EXPECT_EQ(Vector3(1, 0, 1), context.BoundingCenter());
  EXPECT_FALSE(context.BoundsChanged());

  // Without its own bounds the context works them out from the level.
  AnimationContext fresh;
  EXPECT_EQ(Vector3(2, 0, 2), fresh.SelectionMax(*shape, 0));
}

TEST_F(ShapeProcessingTest, PhaseAnimationWritesTheContext) {
  Ref<Shape> shape = PhasedLevel({0, 1});
  shape->AddNamedSelection(
      NamedSelection("one", std::vector<WeightedPoint>{{1, 255, 0}}.data(), 1, nullptr, 0));
  AnimationContext context;
  shape->AnimatePhaseSelection(context, 0, 0.5f, -1);
  ASSERT_TRUE(context.HasPositions());
  EXPECT_EQ(Vector3(0, 0, 0), context.Positions()[0]);
  ExpectNear(Vector3(1, 1, 0), context.Positions()[1]);
  EXPECT_TRUE(context.BoundsChanged());
  shape->AnimatePhaseAll(context, 0.5f, -1);
  ExpectNear(Vector3(0.5f, 0, 0), context.Positions()[0]);
  EXPECT_EQ(Vector3(0, 0, 0), shape->Pos(0));
}

} // namespace
