#include "engine/shape/shape.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/material/material_names.h"
#include "engine/material/material_test_support.h"
#include "engine/shape/animation_context.h"

namespace {

using materialtest::MaterialFixture;

const UVPairF UnitInverse{1.0f, 1.0f};

Ref<Texture> NamedTexture(const char *name) {
  Ref<Texture> texture(new Texture);
  texture->Init(SharedString(name));
  return texture;
}

class ShapeTest : public MaterialFixture {
protected:
  // Adds a vertex at (x, y, z) with texture coordinates (u, v) on [0, 1] ranges widened to
  // [-4, 4] so that wrapping coordinates encode.
  static int32_t AddPoint(Shape &shape, Vector3 p, float u = 0, float v = 0) {
    if (shape.NVertex() == 0) {
      shape.EnsureData();
      shape.GetData()->uv.SetRange({-4, -4}, {4, 4});
    }
    return shape.AddVertex(p, {0, 1, 0}, 0, {0.125f, 0.125f}, u, v);
  }
  static void AddFace(FaceArray &faces, std::vector<uint16_t> vertices) {
    faces.AddFace(vertices.data(), int32_t(vertices.size()));
  }
  static ShapeSection Section(Texture *texture, TexMaterial *material, uint32_t flags) {
    ShapeSection s;
    s.SetTexture(texture);
    s.SetMaterial(material);
    s.flags = flags;
    return s;
  }
  // One triangle per section, on points 0, 1, 2.
  static void BuildSections(Shape &shape, const std::vector<ShapeSection> &sections) {
    if (shape.NVertex() == 0) {
      AddPoint(shape, {0, 0, 0});
      AddPoint(shape, {1, 0, 0});
      AddPoint(shape, {0, 0, 1});
    }
    FaceArray faces;
    faces.Init(int32_t(sections.size()), true);
    for (size_t i = 0; i < sections.size(); i++) {
      AddFace(faces, {0, 1, 2});
      faces.AddSection(sections[i]);
    }
    shape.SetFaces(faces);
  }
};

TEST_F(ShapeTest, StartsEmptyWithItsDefaults) {
  Shape shape;
  EXPECT_EQ(shape.GetVertexDataKind(), 2);
  EXPECT_EQ(shape.TextureFlags(), 0u);
  EXPECT_TRUE(shape.IsDrawable());
  EXPECT_TRUE(shape.IsMergeable());
  EXPECT_EQ(shape.GetColor(), 0xff000000u);
  EXPECT_EQ(shape.GetTopColor(), 0xff000000u);
  EXPECT_EQ(shape.GetSpecialFlags(), 0u);
  EXPECT_FALSE(shape.ArePlanesValid());
  EXPECT_EQ(shape.GetOwner(), nullptr);
  // Without a reload source the geometry is never lock-counted.
  EXPECT_FALSE(shape.LockGeometry());
  EXPECT_FALSE(shape.UnlockGeometry());
  EXPECT_TRUE(shape.IsGeometryResident());
  // A level without sections.
  shape.VertexDataKind();
  shape.UpdateTextureFlags();
  EXPECT_EQ(shape.GetVertexDataKind(), 2);
  EXPECT_EQ(shape.TextureFlags(), 0u);
  EXPECT_TRUE(shape.IsValid());
  EXPECT_EQ(shape.MemoryEstimate(true), shape.VertexTable::GetMemoryUsed() - 80 + 348);
  EXPECT_EQ(shape.MemoryEstimate(false), shape.VertexTable::GetMemoryUsed() - 80 + 348);
}

TEST_F(ShapeTest, MemoryEstimateCountsAllocatedEntries) {
  Shape shape;
  BuildSections(shape, {Section(nullptr, nullptr, 0)});
  shape.Compact();
  const double base = shape.VertexTable::GetMemoryUsed() - 80 + 348;
  EXPECT_EQ(shape.MemoryEstimate(false), base);
  EXPECT_EQ(shape.MemoryEstimate(true), base + 36 + 8);
  const WeightedPoint points[] = {{0, 255, 0}, {1, 7, 0}};
  shape.AddNamedSelection(NamedSelection("a", points, 2, nullptr, 0));
  shape.NamedSelections().Realloc(1);
  shape.InitPlanes();
  shape.Planes().Realloc(1);
  EXPECT_EQ(shape.MemoryEstimate(false), base + 88 + 6 + 16);
}

TEST_F(ShapeTest, VertexDataKindIsTheFirstCoveringMask) {
  const struct {
    int32_t needs;
    int32_t kind;
  } cases[] = {{0, 2}, {7, 2}, {15, 4}, {39, 3}, {1063, 6}, {64, 11}, {128, 12}, {0x1000, 2}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.needs);
    EXPECT_EQ(Shape::VertexDataKindFor(c.needs), c.kind);
  }
  // Sections without material need 7; a terrain material needs 1063; together kind 6.
  Ref<TexMaterial> terrain(new TexMaterial());
  terrain->vertexShader = VSTerrain;
  Shape shape;
  BuildSections(shape, {Section(nullptr, nullptr, 0), Section(nullptr, terrain, 0)});
  shape.VertexDataKind();
  EXPECT_EQ(shape.GetVertexDataKind(), 6);
  EXPECT_TRUE(shape.IsVertexDataKindComputed());
  BuildSections(shape, {Section(nullptr, nullptr, 0)});
  shape.VertexDataKind();
  EXPECT_EQ(shape.GetVertexDataKind(), 2);
}

TEST_F(ShapeTest, PlanesOfShortFacesAndDistancesOnly) {
  Shape shape;
  AddPoint(shape, {0, 0, 0});
  AddPoint(shape, {1, 0, 0});
  AddPoint(shape, {0, 0, 1});
  FaceArray faces;
  AddFace(faces, {0, 1, 2});
  AddFace(faces, {0, 1});
  faces.AddSection(Section(nullptr, nullptr, 0));
  shape.SetFaces(faces);

  // Without planes or when valid and not asked for all, nothing happens.
  shape.CalculatePlanes(true);
  EXPECT_EQ(shape.Planes().Size(), 0);
  shape.InitPlanes();
  ASSERT_EQ(shape.Planes().Size(), 2);
  EXPECT_TRUE(shape.ArePlanesValid());
  EXPECT_EQ(shape.Planes()[0].normal, (Vector3{0, 1, 0}));
  EXPECT_EQ(shape.Planes()[0].d, 0);
  EXPECT_EQ(shape.Planes()[1].normal, (Vector3{0, 0, 0}));
  EXPECT_TRUE(shape.PlanesUpToDate());

  // The face of two vertices keeps its normal when only distances are recalculated.
  shape.Planes()[1].normal = {1, 0, 0};
  for (int32_t i = 0; i < 3; i++)
    shape.SetPos(i, shape.Pos(i) + Vector3{0, 2, 0});
  EXPECT_FALSE(shape.PlanesUpToDate());
  // Not valid and not all: nothing.
  shape.SetPlanesValid(false);
  shape.CalculatePlanes(false);
  EXPECT_EQ(shape.Planes()[0].d, 0);
  EXPECT_FALSE(shape.ArePlanesValid());
  shape.SetPlanesValid(true);
  shape.CalculatePlanes(false);
  EXPECT_EQ(shape.Planes()[0].normal, (Vector3{0, 1, 0}));
  EXPECT_EQ(shape.Planes()[0].d, -2);
  EXPECT_EQ(shape.Planes()[1].normal, (Vector3{1, 0, 0}));
  EXPECT_EQ(shape.Planes()[1].d, -0.5f);
  shape.CalculatePlanes(true);
  EXPECT_EQ(shape.Planes()[1].normal, (Vector3{0, 0, 0}));
  EXPECT_EQ(shape.Planes()[1].d, 0);
}

TEST_F(ShapeTest, FaceOffsetsAndIndices) {
  Shape shape;
  BuildSections(shape, {Section(nullptr, nullptr, 0), Section(nullptr, nullptr, 4)});
  EXPECT_EQ(shape.FaceIndexFromOffset(0), 0);
  EXPECT_EQ(shape.FaceIndexFromOffset(8), 1);
  EXPECT_EQ(shape.FaceIndexFromOffset(4), -1);
  EXPECT_EQ(shape.FaceIndexFromOffset(16), -1);
  shape.UpdateFaceOffsets();
  ASSERT_EQ(shape.FaceOffsets().Size(), 2);
  EXPECT_EQ(shape.FaceOffsets()[1], 8);
  AutoArray<int32_t> withEnd;
  shape.FaceOffsetsWithEnd(withEnd);
  EXPECT_EQ((std::vector<int>(withEnd.begin(), withEnd.end())), (std::vector<int>{0, 8, 16}));
  Shape empty;
  EXPECT_EQ(empty.FaceIndexFromOffset(0), -1);
}

TEST_F(ShapeTest, IsValidChecksOffsetsSectionsAndSelections) {
  const struct {
    const char *name;
    int32_t section;
    int32_t beg;
    int32_t end;
    int32_t selectionSection;
    bool valid;
  } cases[] = {
      {"sound", -1, 0, 0, 0, true},
      {"negative face offset", -2, 0, 0, 0, false},
      {"section begin at the end", 1, 16, 16, 0, false},
      {"last section short of the end", 1, 8, 12, 0, false},
      {"section end beyond the faces", 1, 8, 20, 0, false},
      {"selection names a section out of range", -1, 0, 0, 2, false},
      {"selection names a negative section", -1, 0, 0, -1, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Shape shape;
    BuildSections(shape, {Section(nullptr, nullptr, 0), Section(nullptr, nullptr, 4)});
    shape.UpdateFaceOffsets();
    NamedSelection selection("sel", nullptr, 0, nullptr, 0);
    selection.Sections().Resize(1);
    selection.Sections()[0] = c.selectionSection;
    shape.AddNamedSelection(selection);
    if (c.section >= 0) {
      shape.GetSection(c.section).beg = c.beg;
      shape.GetSection(c.section).end = c.end;
    }
    if (c.section == -2)
      const_cast<int32_t &>(shape.FaceOffsets()[1]) = -8;
    EXPECT_EQ(shape.IsValid(), c.valid);
  }
}

TEST_F(ShapeTest, SectionRangeCheckReportsItsLines) {
  const struct {
    std::vector<SectionRange> ranges;
    bool ok;
    const char *line;
  } cases[] = {
      {{{0, 8}, {8, 16}}, true, nullptr},
      {{{0, 8}, {8, 8}}, false, "ii.beg>=ii.end: 8,8"},
      {{{0, 8}, {12, 14}, {4, 10}}, false, "Overlapping 2 and 0 (4..10, 0..8)"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.ok);
    _log.Clear();
    AutoArray<SectionRange> ranges;
    for (const SectionRange &r : c.ranges)
      ranges.Add(r);
    EXPECT_EQ(Shape::CheckSectionRanges(ranges), c.ok);
    if (c.line)
      EXPECT_EQ(Debugs(), (std::vector<std::string>{c.line}));
    else
      EXPECT_TRUE(Debugs().empty());
  }
}

TEST_F(ShapeTest, SortSectionsOrdersByClassMaterialFlagsAndTexture) {
  Ref<Texture> texA = NamedTexture("a.paa");
  Ref<Texture> texB = NamedTexture("b.paa");
  Ref<Texture> stageX = NamedTexture("x_nohq.paa");
  Ref<Texture> stageY = NamedTexture("y_nohq.paa");
  // Equal shaders, different stage textures: the one with "x" first whatever the names.
  Ref<TexMaterial> m1(new TexMaterial());
  m1->SetName(SharedString("zz.rvmat"));
  m1->stages[1].texture = stageY;
  Ref<TexMaterial> m2(new TexMaterial());
  m2->SetName(SharedString("aa.rvmat"));
  m2->stages[1].texture = stageX;

  Shape shape;
  BuildSections(shape, {
                           Section(texA, nullptr, 0x20000),  // 0: last
                           Section(texA, nullptr, 0x10),     // 1
                           Section(texB, nullptr, 0x40000),  // 2
                           Section(texA, nullptr, 0x80),     // 3
                           Section(texB, m1, 0),             // 4
                           Section(texA, m2, 0),             // 5
                           Section(texB, nullptr, 0x100000), // 6: first
                           Section(texA, nullptr, 0x20001),  // 7: last, after 0
                       });
  for (int32_t i = 0; i < shape.NSections(); i++) {
    // Mark each section's face by its first vertex to follow it.
    shape.GetSection(i).engineWords[0] = uint32_t(i);
  }
  shape.SortSections();
  std::vector<int> order;
  for (int32_t i = 0; i < shape.NSections(); i++)
    order.push_back(int(shape.GetSection(i).engineWords[0]));
  // m2 (stage x) before m1 (stage y) although its name sorts first.
  EXPECT_EQ(order, (std::vector<int>{6, 5, 4, 3, 2, 1, 0, 7}));
  EXPECT_EQ(shape.NFaces(), 8);
  EXPECT_EQ(shape.GetSection(7).end, shape.Faces().ByteSize());
}

TEST_F(ShapeTest, SortSectionsPutsTexturesByNameWithNoneFirst) {
  Ref<Texture> texA = NamedTexture("a.paa");
  Ref<Texture> texB = NamedTexture("b.paa");
  Shape shape;
  BuildSections(
      shape, {Section(texB, nullptr, 0), Section(nullptr, nullptr, 0), Section(texA, nullptr, 0)});
  for (int32_t i = 0; i < shape.NSections(); i++)
    shape.GetSection(i).engineWords[0] = uint32_t(i);
  shape.SortSections();
  ASSERT_EQ(shape.NSections(), 3);
  EXPECT_EQ(shape.GetSection(0).GetTexture(), nullptr);
  EXPECT_EQ(shape.GetSection(1).GetTexture(), texA.GetRef());
  EXPECT_EQ(shape.GetSection(2).GetTexture(), texB.GetRef());
}

class TextureAddressingTest : public ShapeTest {
protected:
  // One triangle per entry with the given texture coordinates, face properties set.
  void Build(Shape &shape, const std::vector<std::pair<Texture *, std::vector<float>>> &faces) {
    FaceArray list;
    for (const auto &face : faces) {
      const std::vector<float> &uv = face.second;
      std::vector<uint16_t> vertices;
      for (size_t i = 0; i + 1 < uv.size(); i += 2)
        vertices.push_back(
            uint16_t(AddPoint(shape, {float(i), 0, float(i % 4)}, uv[i], uv[i + 1])));
      AddFace(list, vertices);
      FaceProperties props;
      props.texture = face.first;
      shape.FaceProps().Add(props);
    }
    list.AddSection(Section(nullptr, nullptr, 0));
    shape.SetFaces(list);
  }
};

TEST_F(TextureAddressingTest, FacesGetClampOrWrapBitsPerTexture) {
  Ref<Texture> clamp = NamedTexture("clamp.paa");
  Ref<Texture> wrapU = NamedTexture("wrapu.paa");
  Ref<Texture> wrapV = NamedTexture("wrapv.paa");
  Ref<Texture> wrapBoth = NamedTexture("wrapboth.paa");
  Ref<Texture> missing = NamedTexture("missing.paa");
  Shape shape;
  shape.Textures().Add(clamp);
  shape.Textures().Add(wrapU);
  shape.Textures().Add(wrapV);
  shape.Textures().Add(wrapBoth);
  Build(shape, {
                   {clamp, {-0.0077f, 0, 1.0077f, 1, 0.5f, 0.5f}},
                   {clamp, {0, 0, 1, 1, 0, 1}},
                   {wrapU, {0, 0, 2, 0, 0, 1}},
                   {wrapV, {0, 0, 1, 0, 0, -1}},
                   {wrapBoth, {0, 0, 1.5f, 0, 0, 1}},
                   {wrapBoth, {0, 0, 0, 3, 0, 1}},
                   {nullptr, {0, 0, 3, 3, 0, 1}},
                   {missing, {0, 0, 1, 1, 0, 1}},
                   {clamp, {0, 0, 5, 5, 0, 1}},
               });
  // A face that has its bits already keeps them and marks nothing.
  shape.FaceProps()[8].flags = 0x8000;
  shape.UpdateTextureAddressing();
  const uint32_t expected[] = {0xc000, 0xc000, 0x8000, 0x4000, 0x2000, 0x2000, 0x2000, 0, 0x8000};
  for (int32_t i = 0; i < 9; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(shape.FaceProps()[i].flags, expected[i]);
  }
  EXPECT_EQ(Debugs(), (std::vector<std::string>{"Texture?", "Texture?"}));
}

TEST_F(ShapeTest, UnifyTextureAddressingKeepsCommonBits) {
  Ref<Texture> shared = NamedTexture("shared.paa");
  Ref<Texture> other = NamedTexture("other.paa");
  const struct {
    uint32_t a, b, result;
  } cases[] = {
      {0x4000, 0x8000, 0x2000},
      {0xc000, 0x4000, 0x4000},
      {0xc000 | 1, 0xc000 | 2, 0xc000},
      {0x2000, 0x2000, 0x2000},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.result);
    Shape shape;
    BuildSections(shape, {Section(shared, nullptr, c.a), Section(other, nullptr, 0x4000),
                          Section(shared, nullptr, c.b)});
    shape.UnifyTextureAddressing();
    EXPECT_EQ(shape.GetSection(0).flags & 0xe000, c.result);
    EXPECT_EQ(shape.GetSection(2).flags & 0xe000, c.result);
    EXPECT_EQ(shape.GetSection(0).flags & ~0xe000u, c.a & ~0xe000u);
    EXPECT_EQ(shape.GetSection(1).flags, 0x4000u);
  }
}

TEST_F(ShapeTest, MergeableWithManySectionsAndMultiStageMaterials) {
  Ref<TexMaterial> multi(new TexMaterial());
  multi->lastStage = 1;
  const struct {
    int32_t sections;
    bool selectionIsSection;
    bool mergeable;
  } cases[] = {{17, false, false}, {16, false, true}, {16, true, false}, {17, false, false}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.sections);
    Shape shape;
    std::vector<ShapeSection> sections;
    for (int32_t i = 0; i < c.sections; i++)
      sections.push_back(Section(nullptr, i == 3 ? multi.GetRef() : nullptr, uint32_t(i)));
    BuildSections(shape, sections);
    NamedSelection selection("part", nullptr, 0, nullptr, 0);
    selection.SetSectionsFlag(c.selectionIsSection);
    shape.AddNamedSelection(selection);
    shape.UpdateMergeable();
    EXPECT_EQ(shape.IsMergeable(), c.mergeable);
  }
}

TEST_F(ShapeTest, TotalAreaSkipsHiddenAndDoublesTwoSided) {
  Shape shape;
  BuildSections(shape, {Section(nullptr, nullptr, 0), Section(nullptr, nullptr, 0x1000),
                        Section(nullptr, nullptr, 0x10000000)});
  shape.CalculateTotalArea();
  EXPECT_FLOAT_EQ(shape.TotalArea(), 0.5f * 3);
}

TEST_F(ShapeTest, SpecialFlagsReachEverySection) {
  Shape shape;
  BuildSections(shape, {Section(nullptr, nullptr, 1), Section(nullptr, nullptr, 2)});
  shape.SetSpecialFlags(0x100);
  shape.OrSpecialFlags(0x280000);
  shape.AndSpecialFlags(~0x100u);
  EXPECT_EQ(shape.GetSpecialFlags(), 0x280000u);
  EXPECT_EQ(shape.GetSection(0).flags, 0x280000u);
  EXPECT_EQ(shape.GetSection(1).flags, 0x280000u);
}

TEST_F(ShapeTest, AddSectionRefusesLevelsWithSelections) {
  Shape shape;
  BuildSections(shape, {Section(nullptr, nullptr, 0)});
  shape.Faces().AddFace(std::vector<uint16_t>{0, 1, 2}.data(), 3);
  EXPECT_TRUE(shape.AddSection(Section(nullptr, nullptr, 5)));
  EXPECT_EQ(shape.NSections(), 2);
  shape.AddNamedSelection(NamedSelection("a", nullptr, 0, nullptr, 0));
  EXPECT_FALSE(shape.AddSection(Section(nullptr, nullptr, 6)));
  EXPECT_EQ(shape.NSections(), 2);
  EXPECT_EQ(Debugs(), (std::vector<std::string>{"AddSection no longer supports selections"}));
}

TEST_F(ShapeTest, NamedSelectionsFoundRemovedAndKept) {
  Shape shape;
  const char *names[] = {"component01", "Component01", "proxy:a", "zbytek", "otvor"};
  for (const char *name : names)
    shape.AddNamedSelection(NamedSelection(name, nullptr, 0, nullptr, 0));
  EXPECT_EQ(shape.FindNamedSelection("Component01"), 0);
  EXPECT_EQ(shape.FindNamedSelection(""), -1);
  EXPECT_EQ(shape.FindNamedSelection("missing", "OTVOR"), 4);
  EXPECT_EQ(shape.FindNamedSelection("", ""), -1);
  EXPECT_EQ(shape.FindNamedSelection("zbytek", "otvor"), 3);

  const RefString remove[] = {RefString("COMPONENT01"), RefString("otvor")};
  EXPECT_EQ(shape.RemoveSelections(remove, 2), 3);
  ASSERT_EQ(shape.NNamedSel(), 2);
  EXPECT_STREQ(shape.NamedSel(0).Name(), "proxy:a");
  const RefString keep[] = {RefString("zbytek")};
  EXPECT_EQ(shape.KeepSelections(keep, 1), 1);
  ASSERT_EQ(shape.NNamedSel(), 1);
  EXPECT_STREQ(shape.NamedSel(0).Name(), "zbytek");
  shape.PointToVertex().Add(0);
  shape.ClearSelections();
  EXPECT_EQ(shape.NNamedSel(), 0);
  EXPECT_EQ(shape.PointToVertex().Size(), 0);
}

TEST_F(ShapeTest, PropertiesAndTexturesByExactName) {
  Shape shape;
  shape.AddProperty("Class", "House");
  EXPECT_STREQ(shape.GetPropertyValue("class"), "house");
  EXPECT_STREQ(shape.GetPropertyValue("Class"), "");
  shape.Textures().Add(NamedTexture("data\\a.paa"));
  EXPECT_NE(shape.FindTexture("data\\a.paa"), nullptr);
  EXPECT_EQ(shape.FindTexture("DATA\\a.paa"), nullptr);
}

TEST_F(ShapeTest, PhasesInsertInTimeOrder) {
  Shape shape;
  for (float time : {0.5f, 0.0f, 1.0f, 0.5f, 0.25f}) {
    AnimationPhase phase;
    phase.time = time;
    phase.positions.Add(Vector3{time, 0, 0});
    shape.InsertPhase(phase);
  }
  std::vector<float> times;
  for (int32_t i = 0; i < shape.NPhases(); i++)
    times.push_back(shape.GetPhase(i).time);
  EXPECT_EQ(times, (std::vector<float>{0, 0.25f, 0.5f, 0.5f, 1}));
}

TEST_F(ShapeTest, CopyTakesArraysAndNewProxiesButPhasesAndSelectionsOnlyWhenAsked) {
  Shape source;
  BuildSections(source, {Section(nullptr, nullptr, 0x10)});
  source.InitPlanes();
  source.SetSpecialFlags(0x10);
  source.SetColor(0xff102030);
  source.AddProperty("a", "b");
  source.RecalculateBounds();
  source.AddNamedSelection(NamedSelection("sel", nullptr, 0, nullptr, 0));
  AnimationPhase phase;
  phase.time = 0.5f;
  source.InsertPhase(phase);
  Ref<ProxyObject> proxy(new ProxyObject);
  proxy->name = "crew";
  source.Proxies().Add(proxy);
  source.UpdateFaceOffsets();

  for (bool deep : {false, true}) {
    SCOPED_TRACE(deep);
    Shape copy(source, deep, deep, deep);
    EXPECT_EQ(copy.NVertex(), 3);
    EXPECT_EQ(copy.NFaces(), 1);
    EXPECT_EQ(copy.NSections(), 1);
    EXPECT_EQ(copy.Planes().Size(), 1);
    EXPECT_TRUE(copy.ArePlanesValid());
    EXPECT_EQ(copy.GetSpecialFlags(), 0x10u);
    EXPECT_EQ(copy.GetColor(), 0xff102030u);
    EXPECT_EQ(copy.Max(), source.Max());
    EXPECT_STREQ(copy.GetPropertyValue("a"), "b");
    EXPECT_EQ(copy.NPhases(), deep ? 1 : 0);
    EXPECT_EQ(copy.NNamedSel(), deep ? 1 : 0);
    EXPECT_EQ(copy.FaceOffsets().Size(), 0);
    ASSERT_EQ(copy.NProxies(), 1);
    EXPECT_NE(copy.GetProxy(0), proxy.GetRef());
    EXPECT_EQ(copy.GetProxy(0)->name, proxy->name);
    copy.GetSection(0).flags = 0;
    EXPECT_EQ(source.GetSection(0).flags, 0x10u);
  }
}

TEST_F(ShapeTest, ReverseTwiceGivesTheLevelBack) {
  Shape shape;
  AddPoint(shape, {1, 2, 3});
  AddPoint(shape, {-4, 0.5f, 2});
  AddPoint(shape, {0, 1, -7});
  FaceArray faces;
  AddFace(faces, {0, 1, 2});
  faces.AddSection(Section(nullptr, nullptr, 0));
  shape.SetFaces(faces);
  const Vector3 normal{0.6f, 0, 0.8f};
  shape.GetData()->normals.Set(1) = PackNormal(&normal);
  shape.ReserveTangents(3)->Resize(3);
  for (TangentPair &pair : shape.GetData()->tangents)
    pair = {PackNormal(&normal), PackedUpNormal};
  shape.RecalculateBounds();
  shape.InitPlanes();
  AnimationPhase phase;
  phase.positions.Add(Vector3{5, 6, 7});
  shape.InsertPhase(phase);
  Ref<ProxyObject> proxy(new ProxyObject);
  Matrix4P m;
  m.SetRotationY(0.3f);
  m.SetPosition({1, 2, 3});
  proxy->SetTransform(m);
  shape.Proxies().Add(proxy);

  const Vector3 min = shape.Min(), max = shape.Max(), centre = shape.BoundingCenter();
  const Plane plane = shape.Planes()[0];
  const uint32_t packed = shape.GetData()->normals[1];
  const Matrix4P inverse = proxy->invTransform;

  shape.Reverse();
  EXPECT_EQ(shape.Pos(0), (Vector3{-1, 2, -3}));
  EXPECT_EQ(shape.Min(), (Vector3{-max.x, min.y, -max.z}));
  EXPECT_EQ(shape.Max(), (Vector3{-min.x, max.y, -min.z}));
  EXPECT_EQ(shape.BoundingCenter(), (Vector3{-centre.x, centre.y, -centre.z}));
  EXPECT_EQ(shape.Planes()[0].normal, (Vector3{-plane.normal.x, plane.normal.y, -plane.normal.z}));
  EXPECT_EQ(shape.Planes()[0].d, plane.d);
  EXPECT_EQ(shape.GetPhase(0).positions[0], (Vector3{-5, 6, -7}));
  EXPECT_EQ(proxy->transform.Position(), (Vector3{-1, 2, -3}));
  EXPECT_NEAR(shape.Normal(1).x, -0.6f, 0.002f);
  EXPECT_NEAR(shape.Normal(1).z, -0.8f, 0.002f);

  shape.Reverse();
  EXPECT_EQ(shape.Pos(0), (Vector3{1, 2, 3}));
  EXPECT_EQ(shape.Pos(2), (Vector3{0, 1, -7}));
  EXPECT_EQ(shape.Min(), min);
  EXPECT_EQ(shape.Max(), max);
  EXPECT_EQ(shape.BoundingCenter(), centre);
  EXPECT_EQ(shape.Planes()[0].normal, plane.normal);
  EXPECT_EQ(shape.GetData()->normals[1], packed);
  EXPECT_EQ(shape.GetData()->tangents[2].s, PackNormal(&normal));
  EXPECT_EQ(shape.GetData()->tangents[2].t, PackedUpNormal);
  EXPECT_TRUE(proxy->transform == m);
  EXPECT_TRUE(proxy->invTransform == inverse);
  EXPECT_EQ(shape.GetPhase(0).positions[0], (Vector3{5, 6, 7}));
}

TEST_F(ShapeTest, ShapeMaterialKindTestKnowsTheTreeShaders) {
  Ref<TexMaterial> m(new TexMaterial());
  const std::vector<int> trees = {11, 18, 19, 20, 25, 26, 27, 28, 31, 32};
  for (int vs = 0; vs < VertexShaderCount; ++vs) {
    SCOPED_TRACE(vs);
    m->vertexShader = vs;
    EXPECT_EQ(ShapeMaterialKindTest(m), std::find(trees.begin(), trees.end(), vs) != trees.end());
  }
  EXPECT_FALSE(ShapeMaterialKindTest(nullptr));
}

TEST_F(ShapeTest, ClearEmptiesTheLevel) {
  Shape shape;
  BuildSections(shape, {Section(nullptr, nullptr, 0)});
  shape.InitPlanes();
  shape.Textures().Add(NamedTexture("t.paa"));
  shape.AddNamedSelection(NamedSelection("a", nullptr, 0, nullptr, 0));
  shape.Clear();
  EXPECT_EQ(shape.NVertex(), 0);
  EXPECT_EQ(shape.NFaces(), 0);
  EXPECT_EQ(shape.NSections(), 0);
  EXPECT_EQ(shape.Planes().Size(), 0);
  EXPECT_EQ(shape.Textures().Size(), 0);
  EXPECT_EQ(shape.NNamedSel(), 0);
  EXPECT_FALSE(shape.IsGeometryLoaded());
}

TEST_F(ShapeTest, NamedTextureRecordLoadsTheMappedFileName) {
  NamedTextureRecord record;
  record.name = "data\\wall.tga";
  record.Load();
  ASSERT_TRUE(record.texture.NotNull());
  EXPECT_STREQ(record.texture->GetName(), "data\\wall.paa");
}

TEST_F(ShapeTest, ContextSphereFromItsCornersOverItsOwnOrTheLevelsPositions) {
  Shape shape;
  AddPoint(shape, {0, 0, 0});
  AddPoint(shape, {4, 0, 0});
  AnimationContext context;
  context.SetBounds({0, 0, 0}, {2, 0, 0}, {9, 9, 9}, 9);
  context.CalculateBoundingSphere(shape);
  EXPECT_EQ(context.BoundingCenter(), (Vector3{1, 0, 0}));
  EXPECT_EQ(context.BoundingRadius(), 3);
  context.InitVertices(shape);
  context.Positions()[1] = {1, 0, 5};
  context.CalculateBoundingSphere(shape);
  EXPECT_EQ(context.BoundingRadius(), 5);
}

TEST_F(ShapeTest, SelectionsMarkedAsSectionsListTheSectionsTheyCover) {
  Shape shape;
  AddPoint(shape, {0, 0, 0});
  AddPoint(shape, {1, 0, 0});
  AddPoint(shape, {0, 0, 1});
  FaceArray faces;
  for (uint32_t s = 0; s < 3; s++) {
    AddFace(faces, {0, 1, 2});
    AddFace(faces, {0, 2, 1});
    faces.AddSection(Section(nullptr, nullptr, s));
  }
  shape.SetFaces(faces);
  const int16_t coverFirstAndPartOfSecond[] = {0, 1, 2};
  const int16_t coverLast[] = {5, 4};
  NamedSelection a("a", nullptr, 0, coverFirstAndPartOfSecond, 3);
  a.SetSectionsFlag(true);
  NamedSelection b("b", nullptr, 0, coverLast, 2);
  b.SetSectionsFlag(true);
  NamedSelection unmarked("c", nullptr, 0, coverLast, 2);
  shape.AddNamedSelection(a);
  shape.AddNamedSelection(b);
  shape.AddNamedSelection(unmarked);
  shape.UpdateSelectionSections();
  auto list = [&](int32_t i) {
    const Buffer<int32_t> &sections = shape.NamedSel(i).Sections();
    return std::vector<int>(sections.begin(), sections.end());
  };
  EXPECT_EQ(list(0), (std::vector<int>{0}));
  EXPECT_EQ(list(1), (std::vector<int>{2}));
  EXPECT_EQ(list(2), (std::vector<int>{}));
}

} // namespace
