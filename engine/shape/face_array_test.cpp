#include "engine/shape/face_array.h"
#include "engine/texture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/material/material_test_support.h"
#include "engine/shape/poly.h"

namespace {

using materialtest::MaterialFixture;

class FaceArrayTest : public MaterialFixture {
protected:
  void SetUp() override {
    MaterialFixture::SetUp();
    _a.SetMaterial(Ref<TexMaterial>(new TexMaterial()));
    _b.SetMaterial(Ref<TexMaterial>(new TexMaterial()));
    _b.flags = 4;
  }
  void TearDown() override {
    _a.SetMaterial(nullptr);
    _b.SetMaterial(nullptr);
    MaterialFixture::TearDown();
  }
  static void AddTriangles(FaceArray &faces, int count, uint16_t first) {
    for (int i = 0; i < count; ++i) {
      const uint16_t v[3] = {uint16_t(first + i), uint16_t(first + i + 1), uint16_t(first + i + 2)};
      faces.AddFace(v, 3);
    }
  }
  // The first vertex index of every face in order.
  static std::vector<int> FirstVertices(const FaceArray &faces) {
    std::vector<int> out;
    for (int32_t offset = 0; offset < faces.ByteSize(); offset = faces.NextFace(offset))
      out.push_back(Poly(faces.Bytes() + offset).Vertex(0));
    return out;
  }

  ShapeSection _a;
  ShapeSection _b;
};

TEST_F(FaceArrayTest, SectionsCloseTheFacesAddedSinceTheLastOne) {
  FaceArray faces;
  faces.Init(8, true);
  AddTriangles(faces, 2, 0);
  faces.AddSection(_a);
  faces.AddSection(_b);
  ASSERT_EQ(faces.SectionCount(), 1);
  EXPECT_EQ(faces.Section(0).beg, 0);
  EXPECT_EQ(faces.Section(0).end, 16);
  EXPECT_EQ(faces.FaceCount(), 2);

  FaceArray merged;
  merged.Init(8, true);
  AddTriangles(merged, 1, 0);
  merged.AddSectionMerged(_a, false);
  AddTriangles(merged, 2, 10);
  merged.AddSectionMerged(_a, false);
  AddTriangles(merged, 1, 20);
  merged.AddSectionMerged(_b, false);
  ASSERT_EQ(merged.SectionCount(), 2);
  EXPECT_EQ(merged.Section(0).end, 24);
  EXPECT_EQ(merged.Section(1).beg, 24);
  EXPECT_TRUE(merged.CheckSections());
  // 32 bytes of faces and 36 per section slot (the array grew by 32 slots).
  EXPECT_EQ(merged.GetMemoryUsed(), 32 + 36 * 32);
}

TEST_F(FaceArrayTest, SortingGathersTheRunsOfEqualSections) {
  FaceArray faces;
  faces.Init(8, true);
  AddTriangles(faces, 1, 0);
  faces.AddSection(_a);
  AddTriangles(faces, 2, 10);
  faces.AddSection(_b);
  AddTriangles(faces, 1, 20);
  faces.AddSection(_a);
  faces.SortSections(
      [](const ShapeSection *x, const ShapeSection *y) { return int(x->flags) - int(y->flags); });
  ASSERT_EQ(faces.SectionCount(), 2);
  EXPECT_TRUE(faces.Section(0).SameProperties(_a));
  EXPECT_TRUE(faces.Section(1).SameProperties(_b));
  EXPECT_EQ(faces.Section(0).end, 16);
  EXPECT_EQ(FirstVertices(faces), (std::vector<int>{20, 0, 10, 11}));
  EXPECT_EQ(faces.FaceCount(), 4);
  EXPECT_TRUE(faces.CheckSections());

  FaceArray copy(faces);
  EXPECT_NE(copy.Data(), faces.Data());
  EXPECT_EQ(FirstVertices(copy), FirstVertices(faces));
  EXPECT_EQ(copy.Section(1).GetMaterial(), _b.GetMaterial());
}

TEST_F(FaceArrayTest, CheckSectionsReportsAGap) {
  FaceArray faces;
  faces.Init(4, true);
  AddTriangles(faces, 2, 0);
  faces.AddSection(_a);
  EXPECT_TRUE(faces.CheckSections());
  faces.Section(0).beg = 8;
  EXPECT_FALSE(faces.CheckSections());
  ASSERT_EQ(Reports().size(), 1u);
  EXPECT_EQ(Reports()[0], "sec.beg!=lastOffset : 8!=0");
  FaceArray empty;
  EXPECT_TRUE(empty.CheckSections());
}

TEST_F(FaceArrayTest, MergeSectionsJoinsEqualNeighboursFromAnIndex) {
  FaceArray faces;
  faces.Init(8, true);
  for (const ShapeSection *props : {&_a, &_a, &_b, &_b}) {
    AddTriangles(faces, 1, 0);
    faces.AddSectionMerged(*props, true);
  }
  ASSERT_EQ(faces.SectionCount(), 4);
  faces.MergeSections(1);
  ASSERT_EQ(faces.SectionCount(), 3);
  EXPECT_EQ(faces.Section(0).end, 8);
  EXPECT_EQ(faces.Section(1).end, 16);
  EXPECT_EQ(faces.Section(2).beg, 16);
  EXPECT_EQ(faces.Section(2).end, 32);
}

TEST_F(FaceArrayTest, TemporaryArraysOutgrowTheScratchBlockOntoTheHeap) {
  FaceArray first;
  first.Init(10, false);
  FaceArray second;
  second.Init(10, false);
  AddTriangles(first, 9000, 0); // 72,000 bytes: more than the 65,536-byte block
  AddTriangles(second, 100, 0);
  first.AddSection(_a);
  second.AddSection(_b);
  EXPECT_EQ(first.FaceCount(), 9000);
  EXPECT_EQ(first.ByteSize(), 72000);
  EXPECT_EQ(Poly(first.Bytes() + 8 * 8999).Vertex(2), 9001);
  EXPECT_EQ(second.Section(0).end, 800);
  EXPECT_TRUE(first.CheckSections());
}

TEST_F(FaceArrayTest, DebugNamesShowTextureMaterialAndFlags) {
  ShapeSection section;
  Ref<TexMaterial> m(new TexMaterial());
  m->SetName(SharedString("m"));
  section.SetMaterial(m);
  section.flags = 0x2000;
  EXPECT_STREQ(section.GetDebugName().Data(), "<null>,m - 2000");
  section.SetTexture(LoadTextureByName("t.paa"));
  section.flags = 0;
  EXPECT_STREQ(section.GetDebugName().Data(), "t.paa,m");
  section.SetMaterial(nullptr);
  EXPECT_STREQ(section.GetDebugName().Data(), "t.paa");
  EXPECT_EQ(section.GetSurface(), section.GetTexture()->GetSurface());
  m->SetName(SharedString());
}

// Polygons and planes.

std::vector<uint8_t> Record(std::initializer_list<uint16_t> vertices) {
  std::vector<uint8_t> bytes;
  bytes.push_back(uint8_t(vertices.size()));
  bytes.push_back(0);
  for (uint16_t v : vertices) {
    bytes.push_back(uint8_t(v & 0xFF));
    bytes.push_back(uint8_t(v >> 8));
  }
  return bytes;
}

TEST(PolyTest, NormalsAndAreasOfATableOfFaces) {
  const Vector3 p[] = {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}, {0, 2, 0}, {5, 5, 5}};
  struct Case {
    const char *what;
    std::vector<uint8_t> record;
    Vector3 normal;
    float area, areaXZ;
  };
  const Case cases[] = {
      {"square in x-z", Record({0, 3, 2, 1}), {0, -2, 0}, 1, 1},
      {"square the other way", Record({0, 1, 2, 3}), {0, 2, 0}, 1, 0},
      {"triangle in x-z", Record({0, 3, 1}), {0, -1, 0}, 0.5f, 0.5f},
      {"triangle wound the other way", Record({0, 1, 3}), {0, 1, 0}, 0.5f, 0},
      {"wall in x-y", Record({0, 4, 1}), {0, 0, 2}, 1, 0},
      {"edge", Record({0, 1}), {0, 0, 0}, 0, 0},
      {"degenerate", Record({0, 1, 1}), {0, 0, 0}, 0, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Poly poly(c.record.data());
    const Vector3 normal = poly.GetNormal(p);
    EXPECT_FLOAT_EQ(normal.x, c.normal.x);
    EXPECT_FLOAT_EQ(normal.y, c.normal.y);
    EXPECT_FLOAT_EQ(normal.z, c.normal.z);
    EXPECT_FLOAT_EQ(poly.GetArea(p), c.area);
    EXPECT_FLOAT_EQ(poly.GetAreaXZ(p), c.areaXZ);
  }
  const std::vector<uint8_t> square = Record({0, 3, 2, 1});
  Poly poly(square.data());
  const Plane plane = poly.GetPlane(p);
  EXPECT_FLOAT_EQ(plane.normal.y, -1);
  EXPECT_FLOAT_EQ(plane.d, 0);
  Vector3 min, max;
  poly.GetMinMax(min, max, p);
  EXPECT_EQ(min, Vector3(0, 0, 0));
  EXPECT_EQ(max, Vector3(1, 0, 1));
  EXPECT_EQ(poly.GetCentre(p), Vector3(0.5f, 0, 0.5f));
}

TEST(PolyTest, PlanesClipSegmentsIncludingParallelOnes) {
  const Plane floor = Plane::FromPointNormal(Vector3(0, 1, 0), Vector3(0, 2, 0));
  EXPECT_FLOAT_EQ(floor.d, -2);
  struct Case {
    const char *what;
    Vector3 start, end;
    float offset;
    float tMin, tMax, answer;
  };
  const Case cases[] = {
      {"rising", {0, 0, 0}, {0, 4, 0}, 0, 0.5f, 1, 0.5f},
      {"falling", {0, 4, 0}, {0, 0, 0}, 0, 0, 0.5f, 0.5f},
      {"offset moves the plane", {0, 0, 0}, {0, 4, 0}, 1, 0.25f, 1, 0.25f},
      {"parallel above", {0, 3, 0}, {1, 3, 0}, 0, 0, 1, 0},
      {"parallel below", {0, 1, 0}, {1, 1, 0}, 0, 1, 1, 1},
      {"crossing outside the interval", {0, 4, 0}, {0, 3, 0}, 0, 0, 1, 2},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    float tMin = 0, tMax = 1;
    const float answer = floor.ClipSegment(tMin, tMax, c.start, c.end, c.offset);
    EXPECT_FLOAT_EQ(tMin, c.tMin);
    EXPECT_FLOAT_EQ(tMax, c.tMax);
    EXPECT_FLOAT_EQ(answer, c.answer);
  }
  Matrix4P frame;
  frame.SetTranslation(Vector3(0, 5, 0));
  const Plane local = Plane::ToLocal(floor, frame);
  EXPECT_FLOAT_EQ(local.d, 3);
  EXPECT_EQ(local.normal, Vector3(0, 1, 0));
}

} // namespace
