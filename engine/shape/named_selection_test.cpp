#include "engine/shape/named_selection.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/shape/animation_context.h"
#include "engine/shape/convex_component.h"
#include "engine/shape/proxy_object.h"
#include "engine/shape/shape.h"
#include "engine/shape/testing/model_builder.h"
#include "engine/shape/vertex_table.h"
#include "testing/counting_allocator.h"

namespace {

std::vector<int> Items(const Buffer<int16_t> &b) { return {b.begin(), b.end()}; }
std::vector<int> Items(const Buffer<uint8_t> &b) { return {b.begin(), b.end()}; }

TEST(IndexSelectionTest, KeepsWeightsOnlyWhenOneIsBelowFull) {
  const struct {
    std::vector<uint8_t> weights;
    std::vector<int> kept;
  } cases[] = {
      {{255, 254, 255}, {}},
      {{255, 253}, {255, 253}},
      {{}, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.weights.size());
    std::vector<WeightedPoint> points;
    for (size_t i = 0; i < c.weights.size(); i++)
      points.push_back({int16_t(10 + i), c.weights[i], 0x77});
    IndexSelection s(points.data(), int32_t(points.size()));
    EXPECT_EQ(s.Size(), int32_t(points.size()));
    EXPECT_EQ(Items(s.Weights()), c.kept);
    EXPECT_EQ(s.GetMemoryUsedInt(), int32_t(2 * points.size() + c.kept.size()));
    for (int32_t i = 0; i < s.Size(); i++) {
      EXPECT_EQ(s[i], 10 + i);
      EXPECT_EQ(s.Weight(i), c.kept.empty() ? 255 : c.kept[size_t(i)]);
    }
  }
}

TEST(IndexSelectionTest, CopiesAssignsAndClears) {
  const WeightedPoint points[] = {{3, 100, 0}, {1, 255, 0}};
  IndexSelection a(points, 2);
  IndexSelection b;
  b = a;
  IndexSelection c(a);
  a.Clear();
  EXPECT_EQ(a.Size(), 0);
  EXPECT_EQ(a.Weights().Size(), 0);
  EXPECT_EQ(Items(b), (std::vector<int>{3, 1}));
  EXPECT_EQ(Items(c.Weights()), (std::vector<int>{100, 255}));
  b = a;
  EXPECT_EQ(b.Size(), 0);
  EXPECT_EQ(b.Weights().Size(), 0);
  const int16_t plain[] = {7, 8};
  IndexSelection d(plain, 2);
  EXPECT_FALSE(d.HasWeights());
  IndexSelection e(plain, -1);
  EXPECT_EQ(e.Size(), 0);
}

IndexSelection Indices(std::vector<int16_t> items) {
  return IndexSelection(items.data(), int32_t(items.size()));
}

TEST(IndexSelectionTest, FindsIndicesAndSortedSubsets) {
  const IndexSelection s = Indices({4, 7, 7, 2});
  EXPECT_EQ(s.Find(7), 1);
  EXPECT_EQ(s.Find(2), 3);
  EXPECT_EQ(s.Find(5), -1);
  EXPECT_TRUE(s.Contains(4));
  EXPECT_FALSE(s.Contains(0));
  EXPECT_FALSE(IndexSelection().Contains(0));

  const struct {
    std::vector<int16_t> mine, other;
    bool all;
  } cases[] = {
      {{1, 3, 5}, {3, 5}, true},  {{1, 3, 5}, {2}, false}, {{1, 3, 5}, {3, 3}, false},
      {{1, 3, 5}, {}, true},      {{3, 3}, {3, 3}, true},  {{1, 3, 5}, {1, 3, 5}, true},
      {{1, 3, 5}, {5, 6}, false}, {{}, {}, true},          {{}, {1}, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.mine) + " / " + testing::PrintToString(c.other));
    EXPECT_EQ(Indices(c.mine).ContainsAll(Indices(c.other)), c.all);
  }
}

TEST(IndexSelectionTest, EmptyCountsAndMemory) {
  std::vector<int16_t> ten(10, 3);
  const IndexSelection s(ten.data(), 10);
  EXPECT_EQ(s.GetMemoryUsedInt(), 20);
  EXPECT_EQ(s.GetMemoryUsed(), 20.0);
  EXPECT_EQ(IndexSelection().GetMemoryUsedInt(), 0);
  const WeightedPoint points[] = {{1, 10, 0}};
  for (int32_t count : {0, -3}) {
    SCOPED_TRACE(count);
    const IndexSelection plain(ten.data(), count);
    const IndexSelection weighted(points, count);
    EXPECT_EQ(plain.Data(), nullptr);
    EXPECT_EQ(weighted.Data(), nullptr);
    EXPECT_EQ(weighted.Weights().Data(), nullptr);
  }

  // Assigning an empty selection frees the target's arrays through the allocator.
  testkit::CountingAllocator allocator(testkit::CountingAllocator::Install::ThisThread);
  IndexSelection target(points, 1);
  EXPECT_EQ(allocator.LiveBlocks(), 2);
  target = IndexSelection();
  EXPECT_EQ(target.Data(), nullptr);
  EXPECT_EQ(target.Weights().Data(), nullptr);
  EXPECT_EQ(allocator.LiveBlocks(), 0);
  {
    // A selection without indices frees nothing.
    IndexSelection none(points, 0);
  }
  EXPECT_EQ(allocator.Frees(), 2);
}

TEST(NamedSelectionTest, ShrinkingALevelsListFreesEveryBlockOfTheRemovedEntries) {
  testkit::CountingAllocator allocator(testkit::CountingAllocator::Install::ThisThread);
  {
    Shape level;
    const WeightedPoint points[] = {{1, 10, 0}, {2, 255, 0}};
    const int16_t faces[] = {0, 1};
    for (int i = 0; i < 3; i++) {
      NamedSelection s("Part", points, 2, faces, 2);
      s.Sections().Resize(2);
      EXPECT_EQ(level.AddNamedSelection(s), i);
    }
    const int64_t beforeShrink = allocator.LiveBlocks();
    level.NamedSelections().Resize(1);
    // Points, weights, faces and sections of two entries.
    EXPECT_EQ(beforeShrink - allocator.LiveBlocks(), 8);
    EXPECT_EQ(level.NamedSel(0).Vertices().Weight(0), 10);
    level.NamedSelections().Clear();
  }
  EXPECT_EQ(allocator.LiveBlocks(), 0);
}

TEST(NamedSelectionTest, AddVertexKeepsTheOrderAndTheWeights) {
  const WeightedPoint weighted[] = {{2, 255, 0}, {5, 255, 0}, {9, 100, 0}};
  NamedSelection s("a", weighted, 3, nullptr, 0);
  s.AddVertex(5, 200);
  EXPECT_EQ(Items(s.Vertices()), (std::vector<int>{2, 5, 5, 9}));
  EXPECT_EQ(Items(s.Vertices().Weights()), (std::vector<int>{255, 255, 200, 100}));
  s.AddVertex(1, 7);
  s.AddVertex(12, 8);
  EXPECT_EQ(Items(s.Vertices()), (std::vector<int>{1, 2, 5, 5, 9, 12}));
  EXPECT_EQ(Items(s.Vertices().Weights()), (std::vector<int>{7, 255, 255, 200, 100, 8}));

  const WeightedPoint full[] = {{2, 255, 0}, {9, 255, 0}};
  NamedSelection plain("b", full, 2, nullptr, 0);
  plain.AddVertex(5, 200);
  EXPECT_EQ(Items(plain.Vertices()), (std::vector<int>{2, 5, 9}));
  EXPECT_FALSE(plain.Vertices().HasWeights());
  NamedSelection empty;
  empty.AddVertex(3, 1);
  EXPECT_EQ(Items(empty.Vertices()), (std::vector<int>{3}));
  EXPECT_FALSE(empty.Vertices().HasWeights());
}

// Faces 0 and 1 (a triangle and a quad) form section 0, faces 2 and 3 section 1.
Ref<LODShapeWithShadow> TwoSectionLevel() {
  ModelBuilder builder;
  builder.Level(1)
      .Point({0, 0, 0})
      .Point({1, 0, 0})
      .Point({1, 0, 1})
      .Point({0, 0, 1})
      .Face({0, 1, 2})
      .Face({0, 1, 2, 3})
      .Face({0, 2, 3}, "", "", 0x20)
      .Face({1, 2, 3}, "", "", 0x20);
  return builder.Build();
}

TEST(NamedSelectionTest, FaceOffsetsAndCoveredSections) {
  Ref<LODShapeWithShadow> model = TwoSectionLevel();
  Shape &level = *model->LevelShape(0);
  ASSERT_EQ(level.NFaces(), 4);
  ASSERT_EQ(level.NSections(), 2);

  const int16_t faces[] = {3, 0, 1};
  NamedSelection s("s", nullptr, 0, faces, 3);
  AutoArray<int32_t> offsets;
  offsets.Resize(7);
  s.GetFaceOffsets(level, offsets);
  EXPECT_EQ(std::vector<int>(offsets.begin(), offsets.end()), (std::vector<int>{26, 0, 8}));

  const struct {
    const char *name;
    std::vector<int16_t> faces;
    std::vector<int> sections;
  } cases[] = {
      {"first whole, second in part", {0, 1, 2}, {0}},
      {"both whole", {3, 2, 1, 0}, {0, 1}},
      {"none", {}, {}},
      {"second in part only", {3}, {}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    s.SetSectionsFlag(true);
    s.ComputeSections(level, Indices(c.faces));
    EXPECT_EQ(std::vector<int>(s.Sections().begin(), s.Sections().end()), c.sections);
    EXPECT_TRUE(s.SectionsFlag());
  }

  // A section without faces counts as covered.
  level.GetSection(1).end = level.GetSection(1).beg;
  s.ComputeSections(level, Indices({0, 1}));
  EXPECT_EQ(std::vector<int>(s.Sections().begin(), s.Sections().end()), (std::vector<int>{0, 1}));
  s.ClearSections();
  EXPECT_TRUE(s.Sections().Empty());
  EXPECT_FALSE(s.SectionsFlag());
}

TEST(NamedSelectionTest, LevelLookupsByNameAndAlternative) {
  Shape level;
  EXPECT_EQ(level.AddNamedSelection(NamedSelection("Wheel", nullptr, 0, nullptr, 0)), 0);
  EXPECT_EQ(level.AddNamedSelection(NamedSelection("hatch", nullptr, 0, nullptr, 0)), 1);
  EXPECT_EQ(level.FindNamedSelection("door", "Hatch"), 1);
  EXPECT_EQ(level.FindNamedSelection("WHEEL", "hatch"), 0);
  EXPECT_EQ(level.FindNamedSelection("", ""), -1);
  EXPECT_EQ(level.FindNamedSelection(nullptr, nullptr), -1);
  EXPECT_EQ(level.FindNamedSelection("door", "gun"), -1);
  EXPECT_STREQ(level.NamedSel(0).Name(), "wheel");
}

TEST(NamedSelectionTest, PropertiesAreSetLowerCaseAndReplaced) {
  Shape level;
  level.SetProperty("Class", "House");
  level.SetProperty("map", "Tree");
  EXPECT_STREQ(level.Properties()[0].name, "class");
  EXPECT_STREQ(level.Properties()[0].value, "house");
  EXPECT_STREQ(level.GetPropertyValue("Class"), "");
  EXPECT_STREQ(level.GetPropertyValue("class"), "house");
  level.SetProperty("CLASS", "Church");
  EXPECT_EQ(level.Properties().Size(), 2);
  EXPECT_STREQ(level.GetPropertyValue(SharedString("class")), "church");
  EXPECT_EQ(level.FindProperty(SharedString("map")), 1);
  EXPECT_EQ(level.FindProperty("Map"), -1);
  EXPECT_STREQ(level.GetPropertyValue(SharedString("none")), "");
}

TEST(NamedSelectionTest, LowersItsNameAndCopiesEveryField) {
  const WeightedPoint points[] = {{2, 255, 0}, {5, 10, 0}};
  const int16_t faces[] = {0, 4};
  NamedSelection s("Proxy:Crew.01", points, 2, faces, 2);
  EXPECT_STREQ(s.Name(), "proxy:crew.01");
  EXPECT_EQ(s.Size(), 2);
  EXPECT_EQ(s.Weight(1), 10);
  EXPECT_FALSE(s.SectionsFlag());
  EXPECT_EQ(s.GetMemoryUsed(), 2 * 2 + 2 + 2 * 2);
  s.Sections().Resize(1);
  s.Sections()[0] = 3;
  s.SetSectionsFlag(true);

  NamedSelection copy;
  copy = s;
  s.Clear();
  EXPECT_EQ(s.Size(), 0);
  EXPECT_EQ(s.Faces().Size(), 0);
  EXPECT_STREQ(s.Name(), "proxy:crew.01");
  EXPECT_EQ(s.Sections().Size(), 1);
  EXPECT_EQ(copy.Size(), 2);
  EXPECT_EQ(copy.Faces().Size(), 2);
  EXPECT_EQ(copy.Sections()[0], 3);
  EXPECT_TRUE(copy.SectionsFlag());
  EXPECT_EQ(copy.Name(), SharedString("proxy:crew.01"));

  NamedSelection empty(nullptr, nullptr, 0, nullptr, 0);
  EXPECT_STREQ(empty.Name(), "");
}

TEST(NamedSelectionTest, FindsByNameWithoutRegardToCase) {
  AutoArray<NamedSelection> list;
  list.Add(NamedSelection());
  list.Add(NamedSelection("component01", nullptr, 0, nullptr, 0));
  list.Add(NamedSelection("Component01", nullptr, 0, nullptr, 0));
  // The names are stored lower-case; force a differing case on the last one.
  list[2].SetName("zz");
  EXPECT_EQ(FindNamedSelection(list, "Component01"), 1);
  EXPECT_EQ(FindNamedSelection(list, "COMPONENT01"), 1);
  EXPECT_EQ(FindNamedSelection(list, ""), -1);
  EXPECT_EQ(FindNamedSelection(list, nullptr), -1);
  EXPECT_EQ(FindNamedSelection(list, "component02"), -1);
}

TEST(ShapePropertyListTest, LooksUpExactlyAndKeepsDuplicates) {
  ShapePropertyList list;
  list.AddProperty("ViewGeometry", "1");
  list.AddProperty("class", "House");
  list.AddProperty("class", "Tank");
  list.AddProperty(nullptr, nullptr);
  EXPECT_EQ(list.Size(), 4);
  EXPECT_STREQ(list[0].name, "viewgeometry");
  EXPECT_STREQ(list.GetPropertyValue("viewgeometry"), "1");
  EXPECT_STREQ(list.GetPropertyValue("ViewGeometry"), "");
  EXPECT_STREQ(list.GetPropertyValue("class"), "house");
  EXPECT_EQ(list.FindProperty("class"), 1);
  EXPECT_EQ(list.FindProperty(SharedString("class")), 1);
  EXPECT_EQ(list.FindProperty("missing"), -1);
  EXPECT_STREQ(list.GetPropertyValue(SharedString("missing")), "");
  EXPECT_EQ(list.FindProperty(""), 3);
}

TEST(ConvexComponentTest, TurnHalfAroundMirrorsPositionsAndIsItsOwnInverse) {
  Ref<ConvexComponent> c = new ConvexComponent(3);
  c->minPoint = {1, 2, 3};
  c->maxPoint = {4, 5, 7};
  c->center = {2, 3, 5};
  c->rectCenter = {2, 2, 5};
  c->rectHalfSize[0] = 1.5f;
  c->rectAngle = 0.25f;
  c->TurnHalfAround();
  EXPECT_EQ(c->minPoint, (Vector3{-4, 2, -7}));
  EXPECT_EQ(c->maxPoint, (Vector3{-1, 5, -3}));
  EXPECT_EQ(c->center, (Vector3{-2, 3, -5}));
  EXPECT_EQ(c->rectCenter, (Vector3{-2, 2, -5}));
  EXPECT_EQ(c->rectHalfSize[0], 1.5f);
  EXPECT_EQ(c->rectAngle, 0.25f);
  c->TurnHalfAround();
  EXPECT_EQ(c->minPoint, (Vector3{1, 2, 3}));
  EXPECT_EQ(c->maxPoint, (Vector3{4, 5, 7}));
  EXPECT_EQ(c->number, 3);
}

TEST(ProxyObjectTest, StartsUnboundAndCopiesEveryField) {
  Ref<ProxyObject> p = new ProxyObject;
  EXPECT_EQ(p->section, -1);
  EXPECT_EQ(p->bone, -1);
  EXPECT_TRUE(p->name.IsNull());
  Matrix4P m;
  m.SetRotationY(0.5f);
  m.SetPosition({1, 2, 3});
  p->SetTransform(m);
  p->name = "crew";
  p->id = 2;
  Ref<ProxyObject> q = new ProxyObject(*p);
  EXPECT_EQ(q->name, p->name);
  EXPECT_EQ(q->id, 2);
  EXPECT_TRUE(q->transform == m);
  const Vector3 back = q->invTransform.FastTransform(m.FastTransform({5, 6, 7}));
  EXPECT_NEAR(back.x, 5, 1e-5);
  EXPECT_NEAR(back.z, 7, 1e-5);
}

TEST(AnimationContextTest, CopiesVerticesOnceAndTracksBounds) {
  VertexTable table;
  table.Resize(2);
  table.SetPos(0, {1, 0, 0});
  table.SetPos(1, {0, 2, 0});
  // A run of normals is expanded into items.
  table.GetData()->normals.SetRun(PackedUpNormal, 2);
  table.RecalculateBounds();

  AnimationContext context;
  EXPECT_TRUE(context.BoundsChanged());
  context.InitVertices(table);
  EXPECT_TRUE(context.HasPositions());
  ASSERT_EQ(context.Positions().Size(), 2);
  ASSERT_EQ(context.Normals().Size(), 2);
  EXPECT_EQ(context.Normals()[1], PackedUpNormal);
  table.SetPos(0, {9, 9, 9});
  context.InitVertices(table);
  EXPECT_EQ(context.Positions()[0], (Vector3{1, 0, 0}));

  context.CopyBounds(table);
  EXPECT_FALSE(context.BoundsChanged());
  EXPECT_TRUE(context.BoundsFromTable());
  EXPECT_EQ(context.Max(), table.Max());
  EXPECT_EQ(context.BoundingRadius(), table.BoundingRadius());
  context.SetBounds({-1, -1, -1}, {1, 1, 1}, {0, 0, 0}, 1.7f);
  EXPECT_EQ(context.Min(), (Vector3{-1, -1, -1}));
  EXPECT_EQ(context.BoundingRadius(), 1.7f);

  VertexTable empty;
  AnimationContext second;
  second.InitVertices(empty);
  EXPECT_TRUE(second.VerticesInitialised());
  EXPECT_FALSE(second.HasPositions());
}

} // namespace
