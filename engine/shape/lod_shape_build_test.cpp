#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core_data.h"
#include "engine/material/material_names.h"
#include "engine/material/material_test_support.h"
#include "engine/shape/level_resolution.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/shape.h"
#include "engine/shape/shape_load_limits.h"
#include "engine/shape/testing/model_builder.h"

namespace {

using materialtest::MaterialFixture;

class AlphaTexture : public Texture {
public:
  bool IsAlpha() override { return true; }
};

Ref<Texture> NamedTexture(const char *name, bool alpha = false) {
  Ref<Texture> texture(alpha ? new AlphaTexture : new Texture);
  texture->Init(SharedString(name));
  return texture;
}

Ref<TexMaterial> ShaderMaterial(const char *name, int32_t vertexShader) {
  Ref<TexMaterial> material(new TexMaterial());
  material->SetName(SharedString(name));
  material->vertexShader = vertexShader;
  return material;
}

struct FaceRow {
  std::vector<int> points;
  Texture *texture = nullptr;
  TexMaterial *material = nullptr;
  uint32_t flags = 0;
};

class BuildLevelTest : public MaterialFixture {
protected:
  void TearDown() override {
    _model = nullptr;
    MaterialFixture::TearDown();
  }
  // A model with one level of the test model builder: the points, then the faces with their
  // face properties as the editable reader leaves them.
  Shape &MakeLevel(float resolution, const std::vector<Vector3> &points,
                   const std::vector<FaceRow> &faces) {
    ModelBuilder builder("tree.p3d");
    builder.Level(resolution);
    for (size_t i = 0; i < points.size(); i++)
      builder.Point(points[i], 0, Vector3(0, 1, 0), float(i % 2), float(i / 2 % 2));
    _model = builder.Build();
    Shape &shape = *_model->LevelShape(0);
    FaceArray list;
    list.Init(int32_t(faces.size()), true);
    for (const FaceRow &face : faces) {
      std::vector<uint16_t> v(face.points.begin(), face.points.end());
      list.AddFace(v.data(), int32_t(v.size()));
      FaceProperties props;
      props.texture = face.texture;
      props.SetMaterial(face.material);
      props.flags = face.flags;
      shape.FaceProps().Add(props);
    }
    shape.SetFaces(list);
    return shape;
  }
  void Build(Shape &shape, float resolution) {
    _model->BuildLevel(&shape, 0, resolution, nullptr, ShapeLoadLimits(),
                       LevelDataClass(resolution));
  }
  static void AddSelection(Shape &shape, const char *name, std::vector<int16_t> vertices,
                           std::vector<int16_t> faces) {
    std::vector<WeightedPoint> points;
    for (int16_t v : vertices)
      points.push_back(WeightedPoint{v, 255, 0});
    shape.AddNamedSelection(NamedSelection(name, points.data(), int32_t(points.size()),
                                           faces.data(), int32_t(faces.size())));
  }

  Ref<LODShapeWithShadow> _model;
};

const std::vector<Vector3> Quad = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
const std::vector<Vector3> Tetrahedron = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

TEST_F(BuildLevelTest, ProxyFaceGetsASectionOfItsOwnFlags) {
  Shape &shape = MakeLevel(1, Tetrahedron, {{{0, 1, 2}, nullptr, nullptr, 0x400000}, {{0, 2, 3}}});
  AddSelection(shape, "proxy:door.02", {0, 1, 2}, {0});
  Build(shape, 1);
  ASSERT_EQ(shape.NSections(), 2);
  EXPECT_EQ(shape.GetSection(0).flags, 0u);
  EXPECT_EQ(shape.GetSection(1).flags, 0x10000000u);
  ASSERT_EQ(shape.NProxies(), 1);
  EXPECT_STREQ(shape.GetProxy(0)->name.Data(), "door");
  EXPECT_EQ(shape.GetProxy(0)->id, 2);
  EXPECT_EQ(shape.GetProxy(0)->section, 1);
  EXPECT_TRUE(Reports().empty());
}

TEST_F(BuildLevelTest, ShadowLevelsLoseTheirTextures) {
  Ref<Texture> plain = NamedTexture("plain.paa");
  Ref<Texture> alpha = NamedTexture("leaves.paa", true);
  Ref<TexMaterial> material = ShaderMaterial("m", 0);
  // A closed tetrahedron as shadow volume: textures, materials and all but 0x10000020 go, and
  // every section takes core material 0 (none until the scene loads the core data).
  Shape &volume = MakeLevel(10000, Tetrahedron,
                            {{{0, 2, 1}, plain, material, 0x4},
                             {{0, 1, 3}, alpha},
                             {{0, 3, 2}, plain, nullptr, 0x1040},
                             {{1, 2, 3}, plain}});
  // As the editable reader leaves it: every vertex names its point.
  for (int16_t v = 0; v < 4; v++)
    volume.VertexToPoint().Add(v);
  Build(volume, 10000);
  EXPECT_EQ(volume.NFaces(), 16);
  EXPECT_TRUE(Reports().empty());
  for (int32_t s = 0; s < volume.NSections(); s++) {
    SCOPED_TRACE(s);
    EXPECT_EQ(volume.GetSection(s).GetTexture(), nullptr);
    EXPECT_EQ(volume.GetSection(s).GetMaterial(), CoreMaterialArray::Get(0));
    EXPECT_EQ(volume.GetSection(s).flags & ~0x10000020u, 0u);
  }

  // A shadow-buffer level keeps only the textures that report alpha, with 0x200.
  Shape &buffer = MakeLevel(11500, Tetrahedron,
                            {{{0, 2, 1}, plain, material, 0x4},
                             {{0, 1, 3}, alpha, material, 0x4},
                             {{0, 3, 2}, nullptr, nullptr, 0x200}});
  Build(buffer, 11500);
  ASSERT_EQ(buffer.NSections(), 3);
  std::vector<std::pair<const Texture *, uint32_t>> got;
  for (int32_t s = 0; s < buffer.NSections(); s++) {
    got.emplace_back(buffer.GetSection(s).GetTexture(), buffer.GetSection(s).flags);
    EXPECT_EQ(buffer.GetSection(s).GetMaterial(), nullptr);
  }
  EXPECT_EQ(got, (std::vector<std::pair<const Texture *, uint32_t>>{
                     {nullptr, 0}, {nullptr, 0x200}, {alpha.GetRef(), 0x200}}));
}

TEST_F(BuildLevelTest, IndexMapsStayOnlyOnCollisionLevelsWithoutIdentity) {
  const struct {
    const char *name;
    float resolution;
    bool identity;
    bool kept;
  } cases[] = {
      {"geometry, identity", ResolutionGeometry, true, false},
      {"geometry, moved", ResolutionGeometry, false, true},
      {"visual, moved", 1, false, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Shape &shape = MakeLevel(c.resolution, Tetrahedron, {{{0, 1, 2}}, {{0, 2, 3}}});
    for (int16_t i = 0; i < 4; i++) {
      shape.PointToVertex().Add(c.identity ? i : int16_t(3 - i));
      shape.VertexToPoint().Add(c.identity ? i : int16_t(3 - i));
    }
    Build(shape, c.resolution);
    EXPECT_EQ(shape.PointToVertex().Size(), c.kept ? 4 : 0);
    EXPECT_EQ(shape.VertexToPoint().Size(), c.kept ? 4 : 0);
  }
}

TEST_F(BuildLevelTest, BackFacesOfTreesMergeIntoTwoSidedFaces) {
  Ref<TexMaterial> tree = ShaderMaterial("tree", 25);
  Ref<TexMaterial> plain = ShaderMaterial("plain", 0);
  Ref<Texture> bark = NamedTexture("bark.paa");
  const struct {
    const char *name;
    TexMaterial *material;
    bool selection;
    int32_t faces;
  } cases[] = {
      {"tree pair", tree, false, 1},
      {"plain pair", plain, false, 2},
      {"tree pair with a selection", tree, true, 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Shape &shape =
        MakeLevel(1, Quad, {{{0, 1, 2, 3}, bark, c.material}, {{3, 2, 1, 0}, bark, c.material}});
    if (c.selection)
      AddSelection(shape, "branch", {0, 1}, {});
    Build(shape, 1);
    EXPECT_EQ(shape.NFaces(), c.faces);
    ASSERT_GE(shape.NSections(), 1);
    EXPECT_EQ((shape.GetSection(0).flags & 0x1000) != 0, c.faces == 1);
  }

  // Corners in the same order with opposite normals and alike properties are a back face too.
  Shape &flipped = MakeLevel(1, Quad, {{{0, 1, 2, 3}, bark, tree}});
  flipped.AddVertex(Vector3(0, 0, 0), Vector3(0, -1, 0), 0, UVPairF{1, 1}, 0, 0);
  flipped.AddVertex(Vector3(1, 0, 0), Vector3(0, -1, 0), 0, UVPairF{1, 1}, 1, 0);
  flipped.AddVertex(Vector3(1, 1, 0), Vector3(0, -1, 0), 0, UVPairF{1, 1}, 0, 1);
  flipped.AddVertex(Vector3(0, 1, 0), Vector3(0, -1, 0), 0, UVPairF{1, 1}, 1, 1);
  const uint16_t back[4] = {4, 5, 6, 7};
  flipped.Faces().AddFace(back, 4);
  flipped.FaceProps().Add(flipped.FaceProps()[0]);
  Build(flipped, 1);
  EXPECT_EQ(flipped.NFaces(), 1);
  EXPECT_EQ(flipped.NVertex(), 4);
}

TEST_F(BuildLevelTest, ReportsMissingSecondUVSetAndReaderWarnings) {
  Ref<TexMaterial> detail = ShaderMaterial("detail", 0);
  detail->texGenCount = 1;
  detail->texGens[0].uvSource = UVTex1;
  Shape &shape = MakeLevel(1, Tetrahedron, {{{0, 1, 2}, nullptr, detail}});
  shape.SetReaderWarnings(true);
  Build(shape, 1);
  EXPECT_EQ(Reports(), (std::vector<std::string>{
                           "Warning: tree.p3d:1: 2nd UV set needed, but not defined",
                           "Warnings in tree.p3d:1",
                       }));
}

TEST_F(BuildLevelTest, CopiesOfLevelsAndModels) {
  Shape &shape = MakeLevel(1, Tetrahedron, {{{0, 1, 2}}, {{0, 2, 3}}});
  AddSelection(shape, "proxy:seat.3", {0, 1, 2}, {0});
  AnimationPhase phase;
  phase.positions.Resize(4);
  shape.InsertPhase(phase);
  Build(shape, 1);
  ASSERT_EQ(shape.NProxies(), 1);
  for (bool full : {false, true}) {
    SCOPED_TRACE(full);
    Shape copy(shape, full, full, true);
    EXPECT_EQ(copy.NPhases(), full ? 1 : 0);
    EXPECT_EQ(copy.NNamedSel(), full ? 1 : 0);
    EXPECT_EQ(copy.NFaces(), shape.NFaces());
    EXPECT_EQ(copy.NSections(), shape.NSections());
    EXPECT_EQ(copy.NVertex(), shape.NVertex());
    ASSERT_EQ(copy.NProxies(), 1);
    EXPECT_NE(copy.GetProxy(0), shape.GetProxy(0));
    EXPECT_EQ(copy.GetProxy(0)->name, shape.GetProxy(0)->name);
    EXPECT_EQ(copy.GetProxy(0)->id, 3);
    EXPECT_EQ(copy.GetProxy(0)->section, shape.GetProxy(0)->section);
    EXPECT_EQ(copy.Min(), shape.Min());
    EXPECT_EQ(copy.Max(), shape.Max());
  }

  Ref<RefCount> shadow(new RefCount);
  _model->SetShadowData(shadow);
  Ref<LODShapeWithShadow> sky = new LODShapeWithShadow(*_model, true);
  EXPECT_EQ(sky->GetShadowData(), shadow.GetRef());
  EXPECT_EQ(sky->NLevels(), 1);
  EXPECT_NE(sky->LevelShape(0), _model->LevelShape(0));
  EXPECT_EQ(sky->LevelShape(0)->NFaces(), shape.NFaces());
  EXPECT_EQ(sky->GetName().GetLength(), 0);
  EXPECT_EQ(sky->LevelShape(0)->NProxies(), 1);
}

} // namespace
