#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/material/material_test_support.h"
#include "engine/shape/animation_context.h"
#include "engine/shape/section_builder.h"
#include "engine/shape/shape.h"

namespace {

using materialtest::MaterialFixture;

Ref<Texture> NamedTexture(const char *name) {
  Ref<Texture> texture(new Texture);
  texture->Init(SharedString(name));
  return texture;
}

Ref<TexMaterial> ShaderMaterial(const char *name, int32_t vertexShader, int32_t pixelShader) {
  Ref<TexMaterial> material(new TexMaterial());
  material->SetName(SharedString(name));
  material->vertexShader = vertexShader;
  material->pixelShader = pixelShader;
  return material;
}

struct FaceRow {
  Texture *texture = nullptr;
  TexMaterial *material = nullptr;
  uint32_t flags = 0;
};

class SectionBuildTest : public MaterialFixture {
protected:
  // One triangle per row, face i on vertices 3i, 3i + 1, 3i + 2, with its face properties as
  // the editable reader leaves them (no sections yet).
  static void MakeLevel(Shape &shape, const std::vector<FaceRow> &faces) {
    FaceArray list;
    list.Init(int32_t(faces.size()), true);
    for (size_t i = 0; i < faces.size(); i++) {
      const uint16_t v[3] = {uint16_t(3 * i), uint16_t(3 * i + 1), uint16_t(3 * i + 2)};
      list.AddFace(v, 3);
      FaceProperties props;
      props.texture = faces[i].texture;
      props.SetMaterial(faces[i].material);
      props.flags = faces[i].flags;
      shape.FaceProps().Add(props);
    }
    shape.SetFaces(list);
  }
  // The original index of each face, in the level's face order.
  static std::vector<int> FaceOrder(const Shape &shape) {
    std::vector<int> order;
    for (int32_t offset = 0; offset < shape.Faces().ByteSize();
         offset = shape.Faces().NextFace(offset))
      order.push_back(shape.FaceAt(offset).Vertex(0) / 3);
    return order;
  }
  // Per section the original indices of its faces.
  static std::vector<std::vector<int>> SectionFaces(const Shape &shape) {
    std::vector<std::vector<int>> out;
    int32_t expected = 0;
    for (int32_t s = 0; s < shape.NSections(); s++) {
      const ShapeSection &section = shape.GetSection(s);
      EXPECT_EQ(section.beg, expected) << "section " << s;
      expected = section.end;
      std::vector<int> faces;
      for (int32_t offset = section.beg; offset < section.end;
           offset = shape.Faces().NextFace(offset))
        faces.push_back(shape.FaceAt(offset).Vertex(0) / 3);
      out.push_back(faces);
    }
    EXPECT_EQ(expected, shape.Faces().ByteSize());
    return out;
  }
  static NamedSelection FaceSelection(const char *name, std::vector<int16_t> faces) {
    NamedSelection selection(name, nullptr, 0, faces.data(), int32_t(faces.size()));
    selection.SetSectionsFlag(true);
    return selection;
  }

  Ref<Texture> _a = NamedTexture("a.paa");
  Ref<Texture> _b = NamedTexture("b.paa");
  Ref<Texture> _c = NamedTexture("c.paa");
};

using Sections = std::vector<std::vector<int>>;

TEST(FaceRunListTest, AddRemoveAndContains) {
  FaceRunList runs;
  runs.Add(0, 3);
  runs.Add(3, 5); // touching: widened
  runs.Add(8, 10);
  runs.Add(9, 12); // overlapping the second run
  ASSERT_EQ(runs.Size(), 2);
  EXPECT_EQ(runs[0].begin, 0);
  EXPECT_EQ(runs[0].end, 5);
  EXPECT_EQ(runs[1].begin, 8);
  EXPECT_EQ(runs[1].end, 12);
  // The first run that qualifies takes the new run, even when it then overlaps the next.
  runs.Add(4, 9);
  EXPECT_EQ(runs[0].end, 9);
  EXPECT_EQ(runs.Size(), 2);

  FaceRunList cut;
  cut.Add(10, 20);
  cut.Remove(10); // first face
  cut.Remove(19); // last face
  cut.Remove(14); // middle: split, the tail appended
  cut.Remove(30); // in no run
  ASSERT_EQ(cut.Size(), 2);
  EXPECT_EQ(cut[0].begin, 11);
  EXPECT_EQ(cut[0].end, 14);
  EXPECT_EQ(cut[1].begin, 15);
  EXPECT_EQ(cut[1].end, 19);
  const struct {
    int32_t face;
    bool inside;
  } cases[] = {{10, false}, {11, true}, {13, true}, {14, false},
               {15, true},  {18, true}, {19, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.face);
    EXPECT_EQ(cut.Contains(c.face), c.inside);
  }
  FaceRunList single;
  single.Add(5, 6);
  single.Remove(5); // an emptied run goes
  EXPECT_EQ(single.Size(), 0);
  EXPECT_FALSE(single.Contains(5));
}

TEST_F(SectionBuildTest, AlikeFacesKeepOneSectionAndTheirOrder) {
  Shape shape;
  MakeLevel(shape, {{_a, nullptr, 4}, {_a, nullptr, 4}, {_a, nullptr, 4}});
  shape.BuildSections();
  EXPECT_EQ(SectionFaces(shape), (Sections{{0, 1, 2}}));
  EXPECT_EQ(shape.GetSection(0).GetTexture(), _a.GetRef());
  EXPECT_EQ(shape.GetSection(0).flags, 4u);
  EXPECT_FALSE(shape.IsVertexDataKindComputed());
}

TEST_F(SectionBuildTest, GroupsFacesInSectionOrder) {
  Ref<TexMaterial> early = ShaderMaterial("zz", 0, 1);
  Ref<TexMaterial> late = ShaderMaterial("aa", 0, 2);
  const struct {
    const char *name;
    std::vector<FaceRow> faces;
    Sections expected;
  } cases[] = {
      {"A A B A", {{_a}, {_a}, {_b}, {_a}}, {{0, 1, 3}, {2}}},
      {"grouped in the file, sorted anyway", {{_b}, {_b}, {_a}, {_a}}, {{2, 3}, {0, 1}}},
      {"flags before texture", {{_a, nullptr, 2}, {_b, nullptr, 1}}, {{1}, {0}}},
      {"material before flags", {{_a, late, 1}, {_a, early, 2}}, {{1}, {0}}},
      {"no material first", {{_a, late}, {_b, nullptr, 8}}, {{1}, {0}}},
      {"no texture first", {{_a}, {nullptr}}, {{1}, {0}}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Shape shape;
    MakeLevel(shape, c.faces);
    shape.BuildSections();
    EXPECT_EQ(SectionFaces(shape), c.expected);
  }
}

TEST_F(SectionBuildTest, MaterialsAlikeToTheOrderGoByNameThenFirstUse) {
  // Same shaders and stages: the name decides, then the first use in the level.
  Ref<TexMaterial> b = ShaderMaterial("b", 3, 3);
  Ref<TexMaterial> a = ShaderMaterial("a", 3, 3);
  Ref<TexMaterial> a2 = ShaderMaterial("a", 3, 3);
  Shape shape;
  MakeLevel(shape, {{_a, b}, {_a, a2}, {_a, a}, {_a, a2}});
  shape.BuildSections();
  EXPECT_EQ(SectionFaces(shape), (Sections{{1, 3}, {2}, {0}}));
}

TEST_F(SectionBuildTest, OwnSectionSelectionSplitsItsGroups) {
  // Half of the A faces: two sections with A's properties.
  Shape half;
  MakeLevel(half, {{_a}, {_a}, {_a}, {_a}});
  half.AddNamedSelection(FaceSelection("door", {3, 0}));
  half.BuildSections();
  // The split group's runs follow in the order the selection moved them.
  EXPECT_EQ(SectionFaces(half), (Sections{{1, 2}, {3, 0}}));
  EXPECT_TRUE(half.GetSection(0).SameProperties(half.GetSection(1)));
  const IndexSelection &faces = half.NamedSel(0).Faces();
  ASSERT_EQ(faces.Size(), 2);
  EXPECT_EQ(faces[0], 2);
  EXPECT_EQ(faces[1], 3);

  // A selection over faces of two groups refines both.
  Shape both;
  MakeLevel(both, {{_a}, {_b}, {_a}, {_b}, {_a}});
  both.AddNamedSelection(FaceSelection("glass", {4, 1}));
  both.BuildSections();
  EXPECT_EQ(SectionFaces(both), (Sections{{0, 2}, {4}, {3}, {1}}));
  const IndexSelection &glass = both.NamedSel(0).Faces();
  ASSERT_EQ(glass.Size(), 2);
  EXPECT_EQ(glass[0], 2);
  EXPECT_EQ(glass[1], 4);

  // A selection holding all faces of a group takes the group over.
  Shape whole;
  MakeLevel(whole, {{_a}, {_b}});
  whole.AddNamedSelection(FaceSelection("all-b", {1}));
  whole.BuildSections();
  EXPECT_EQ(SectionFaces(whole), (Sections{{0}, {1}}));
}

TEST_F(SectionBuildTest, KeptOrderFacesComeLastAndRegroupBetweenFixedPoints) {
  // Without a 0x100 face the keep-order bit is cleared and has no effect.
  Shape cleared;
  MakeLevel(cleared, {{_b, nullptr, 0x20000}, {_a}, {_b}});
  cleared.BuildSections();
  EXPECT_EQ(SectionFaces(cleared), (Sections{{1}, {0, 2}}));
  for (int32_t s = 0; s < cleared.NSections(); s++)
    EXPECT_EQ(cleared.GetSection(s).flags & 0x20000, 0u);

  // With one: keep-order faces after all others in their read order, except that those
  // without 0x100 are grouped between the fixed points.
  const uint32_t keep = 0x20000, fixed = 0x20100;
  Shape kept;
  MakeLevel(kept, {
                      {_b, nullptr, keep},  // 0
                      {_a},                 // 1
                      {_a, nullptr, keep},  // 2
                      {_c, nullptr, fixed}, // 3
                      {_b, nullptr, keep},  // 4
                      {_a, nullptr, keep},  // 5
                      {_b, nullptr, keep},  // 6
                      {_c},                 // 7
                  });
  kept.BuildSections();
  EXPECT_EQ(FaceOrder(kept), (std::vector<int>{1, 7, 2, 0, 3, 5, 4, 6}));
  EXPECT_EQ(SectionFaces(kept), (Sections{{1}, {7}, {2}, {0}, {3}, {5}, {4, 6}}));
}

TEST_F(SectionBuildTest, LevelWithoutFacesGetsNoSections) {
  Shape shape;
  shape.BuildSections();
  EXPECT_EQ(shape.NSections(), 0);
}

TEST_F(SectionBuildTest, SetSingleSectionCoversTheFaceList) {
  FaceProperties props;
  props.texture = _a;
  props.flags = 0x40;
  props.values[0] = 2.5f;
  Shape empty;
  empty.SetSingleSection(props);
  ASSERT_EQ(empty.NSections(), 1);
  EXPECT_EQ(empty.GetSection(0).beg, 0);
  EXPECT_EQ(empty.GetSection(0).end, 0);
  EXPECT_EQ(empty.GetSection(0).GetTexture(), _a.GetRef());
  EXPECT_EQ(empty.GetSection(0).flags, 0x40u);
  EXPECT_EQ(empty.GetSection(0).areaFactor[0], 2.5f);
  EXPECT_FALSE(empty.IsVertexDataKindComputed());

  Shape faces;
  MakeLevel(faces, {{_a}, {_b}, {_c}});
  faces.BuildSections();
  faces.SetSingleSection(props);
  ASSERT_EQ(faces.NSections(), 1);
  EXPECT_EQ(faces.GetSection(0).end, faces.Faces().ByteSize());
}

class MergeTest : public SectionBuildTest {
protected:
  // A triangle on new vertices with texture coordinates.
  static void Triangle(Shape &shape, float x, const float uv[6], Texture *texture) {
    int32_t v[3];
    for (int32_t k = 0; k < 3; k++)
      v[k] = shape.AddVertex(
          Vector3(x + float(k), 0, float(k % 2)), Vector3(0, 1, 0), 0,
          shape.GetData()->uv.SetRange(shape.GetData()->uv.GetMin(), shape.GetData()->uv.GetMax()),
          uv[2 * k], uv[2 * k + 1]);
    FaceArray &faces = shape.Faces();
    const uint16_t record[3] = {uint16_t(v[0]), uint16_t(v[1]), uint16_t(v[2])};
    faces.AddFace(record, 3);
    ShapeSection properties;
    properties.SetTexture(texture);
    faces.AddSectionMerged(properties, false);
  }
  static void Ranged(Shape &shape, UVPairF minimum, UVPairF maximum) {
    shape.EnsureData();
    shape.GetData()->uv.SetRange(minimum, maximum);
  }
};

TEST_F(MergeTest, WidensTheTextureRangeAndReportsSectionsOfSelectionLevels) {
  Shape target;
  Ranged(target, {0, 0}, {1, 1});
  const float uvA[6] = {0, 0, 1, 0.25f, 0.5f, 1};
  Triangle(target, 0, uvA, _a);
  target.Textures().Add(_a);
  WeightedPoint point{0, 255, 0};
  target.AddNamedSelection(NamedSelection("hull", &point, 1, nullptr, 0));

  Shape other;
  Ranged(other, {-2, -1}, {3, 4});
  const float uvB[6] = {-2, -1, 3, 4, 0.5f, 0.5f};
  const float uvC[6] = {1, 2, 0, 0, -1, 3};
  Triangle(other, 10, uvB, _b);
  Triangle(other, 20, uvC, _c);
  other.Textures().Add(_b);
  other.Textures().Add(_c);
  other.SetSpecialFlags(0x200);
  ASSERT_EQ(other.NSections(), 2);
  const int32_t oldBytes = target.Faces().ByteSize();

  Matrix4P shift = Matrix4PIdentity;
  shift.SetPosition(Vector3(0, 5, 0));
  _log.Clear();
  target.Merge(other, shift);

  EXPECT_EQ(Debugs(), (std::vector<std::string>{"AddSection no longer supports selections",
                                                "AddSection no longer supports selections"}));
  EXPECT_EQ(target.NFaces(), 3);
  EXPECT_EQ(target.Faces().ByteSize(), 3 * oldBytes);
  EXPECT_EQ(target.NSections(), 1);
  EXPECT_EQ(target.NVertex(), 9);
  EXPECT_EQ(target.Pos(3), Vector3(10, 5, 0));
  const UVPairF minimum = target.GetData()->uv.GetMin(), maximum = target.GetData()->uv.GetMax();
  EXPECT_EQ(minimum.u, -2.0f);
  EXPECT_EQ(minimum.v, -1.0f);
  EXPECT_EQ(maximum.u, 3.0f);
  EXPECT_EQ(maximum.v, 4.0f);
  const float tolerance = 5.0f / 65534.0f;
  for (int32_t k = 0; k < 3; k++) {
    SCOPED_TRACE(k);
    EXPECT_NEAR(target.GetData()->uv.GetU(k), uvA[2 * k], tolerance);
    EXPECT_NEAR(target.GetData()->uv.GetV(k), uvA[2 * k + 1], tolerance);
    EXPECT_NEAR(target.GetData()->uv.GetU(3 + k), uvB[2 * k], tolerance);
    EXPECT_NEAR(target.GetData()->uv.GetV(6 + k), uvC[2 * k + 1], tolerance);
  }
  EXPECT_EQ(target.Textures().Size(), 3);
  EXPECT_EQ(target.GetSpecialFlags() & 0x200, 0x200u);
}

TEST_F(MergeTest, LevelsWithoutSelectionsGetTheOtherSections) {
  Shape target;
  Ranged(target, {0, 0}, {1, 1});
  const float uv[6] = {0, 0, 1, 0, 0, 1};
  Triangle(target, 0, uv, _a);
  Shape other;
  Ranged(other, {0, 0}, {1, 1});
  Triangle(other, 0, uv, _a); // the same vertices merge
  Triangle(other, 10, uv, _b);
  target.Merge(other, Matrix4PIdentity);
  EXPECT_TRUE(Debugs().empty());
  EXPECT_EQ(target.NVertex(), 6);
  EXPECT_EQ(target.NFaces(), 3);
  ASSERT_EQ(target.NSections(), 2);
  EXPECT_EQ(target.GetSection(0).GetTexture(), _a.GetRef());
  EXPECT_EQ(target.GetSection(1).GetTexture(), _b.GetRef());
  EXPECT_EQ(target.GetSection(1).end, target.Faces().ByteSize());
  EXPECT_EQ(target.FaceAt(8).Vertex(0), 0);
}

TEST_F(SectionBuildTest, AnimationContextLoadsSectionsOnce) {
  Shape shape;
  MakeLevel(shape, {{_a, nullptr, 1}, {_b, nullptr, 2}});
  shape.BuildSections();
  AnimationContext context;
  context.LoadSections(shape);
  ASSERT_EQ(context.Sections().Size(), 2);
  EXPECT_EQ(context.Sections()[1].section.GetTexture(), _b.GetRef());
  EXPECT_EQ(context.Sections()[1].section.flags, 2u);
  EXPECT_TRUE(context.Sections()[0].present);
  context.Sections()[0].section.flags = 99;
  context.LoadSections(shape);
  EXPECT_EQ(context.Sections()[0].section.flags, 99u);
}

} // namespace
