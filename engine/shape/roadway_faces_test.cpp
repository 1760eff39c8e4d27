#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "engine/shape/roadway_faces.h"
#include "engine/shape/shape.h"
#include "engine/shape/testing/model_builder.h"
#include "testing/recording_log.h"

namespace {

RoadwayFace Rect(float minX, float maxX, float minZ, float maxZ, int32_t face = 0) {
  RoadwayFace item;
  item.minX = minX;
  item.maxX = maxX;
  item.minZ = minZ;
  item.maxZ = maxZ;
  item.face = face;
  return item;
}

std::vector<int32_t> Query(const RoadwayFaces &tree, float x1, float z1, float x2, float z2) {
  AutoArray<RoadwayFace> out;
  tree.QueryRegion(out, x1, z1, x2, z2);
  std::vector<int32_t> faces;
  for (const RoadwayFace &item : out)
    faces.push_back(item.face);
  return faces;
}

// The child path of every item, by face: "" at the root, else one digit per level.
std::vector<std::string> Paths(const RoadwayFaces &tree, int32_t count) {
  std::vector<std::string> paths(size_t(count), "none");
  tree.ForEachItem([&](const int8_t *path, int32_t depth, const RoadwayFace &item) {
    std::string text;
    for (int32_t i = 0; i < depth; i++)
      text += char('0' + path[i]);
    paths[size_t(item.face)] = text;
  });
  return paths;
}

TEST(RoadwayFacesTest, InsertionPlacesItemsInTheDeepestHoldingNode) {
  // Region 0..20: halves [-1, 11] and [9, 21] on both axes.
  Ref<RoadwayFaces> tree = new RoadwayFaces();
  tree->Init(0, 0, 20);
  tree->Add(Rect(3, 15, 1, 2, 0));        // across the middle beyond the margin: the root
  tree->Add(Rect(9.5f, 10.5f, 1, 2, 1));  // fits both x halves, equal slack: upper x
  tree->Add(Rect(9.25f, 10.5f, 1, 2, 2)); // fits both, more slack below: lower x
  tree->Add(Rect(1, 2, 9.5f, 10.5f, 3));  // the same in z: upper z
  tree->Add(Rect(-5, -4, 1, 2, 4));       // outside the region: the root
  tree->Add(Rect(0, 0, 0, 0, 5));         // a point at the origin fits every lower half
  const std::vector<std::string> paths = Paths(*tree, 6);
  EXPECT_EQ(paths[0], "");
  EXPECT_EQ(paths[1].substr(0, 1), "2");
  EXPECT_EQ(paths[2].substr(0, 1), "0");
  EXPECT_EQ(paths[3].substr(0, 1), "1");
  EXPECT_EQ(paths[4], "");
  // ... down to the depth limit, where it stays.
  EXPECT_EQ(paths[5], std::string(size_t(RoadwayFaces::MaxDepth), '0'));
  EXPECT_EQ(tree->ItemCount(), 6);
  EXPECT_EQ(tree->RootItemCount(), 2);
}

TEST(RoadwayFacesTest, QueriesAreStrictClippedAndRepeatable) {
  Ref<RoadwayFaces> tree = new RoadwayFaces();
  tree->Init(0, 0, 16);
  tree->Add(Rect(0, 1, 0, 1, 0));
  tree->Add(Rect(3, 15, 3, 4, 1));
  tree->Add(Rect(0.5f, 2, 0.5f, 2, 2));
  tree->Add(Rect(14, 16, 14, 16, 3));
  struct Case {
    const char *name;
    float x1, z1, x2, z2;
    std::vector<int32_t> faces;
  };
  const Case cases[] = {
      {"touching an edge in x", 1, 0, 2, 0.4f, {}},
      {"touching an edge in z", 0, 1, 0.4f, 2, {}},
      {"overlapping", 0.9f, 0.9f, 1.5f, 1.5f, {0, 2}},
      {"outside the region", 20, 20, 30, 30, {}},
      {"left of the region", -10, -10, -1, 20, {}},
      {"the whole plane", -1e30f, -1e30f, 1e30f, 1e30f, {1, 0, 2, 3}},
      {"a point", 0.7f, 0.7f, 0.7f, 0.7f, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<int32_t> first = Query(*tree, c.x1, c.z1, c.x2, c.z2);
    std::vector<int32_t> sorted = first, expected = c.faces;
    std::sort(sorted.begin(), sorted.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sorted, expected);
    EXPECT_EQ(Query(*tree, c.x1, c.z1, c.x2, c.z2), first);
  }
  // The root's items come first, then the children in their order.
  EXPECT_EQ(Query(*tree, -1e30f, -1e30f, 1e30f, 1e30f).front(), 1);
}

class RoadwayModelTest : public ::testing::Test {
protected:
  testkit::RecordingLog _log;
};

TEST_F(RoadwayModelTest, InitRoadwayIndexesTheRoadwayLevel) {
  ModelBuilder builder("bridge");
  builder.Level(1)
      .Point(Vector3(0, 0, 0))
      .Point(Vector3(1, 0, 0))
      .Point(Vector3(0, 0, 1))
      .Face({0, 1, 2});
  builder.Level(ResolutionRoadway)
      .Point(Vector3(0, 0, 0))
      .Point(Vector3(4, 0, 0))
      .Point(Vector3(0, 1, 4))
      .Point(Vector3(4, 1, 4))
      .Point(Vector3(2, 0, 0))
      .Point(Vector3(2, 3, 4))
      .Face({0, 1, 2})
      .Face({4, 5, 4}) // flat in x: left out, but counted
      .Face({1, 3, 2}, "", "", 0x2)
      .Face({0, 1, 3, 2}, "", "", 0x2);
  Ref<LODShapeWithShadow> model = builder.Build();
  RoadwayFaces *tree = model->GetRoadway();
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(model->GetRoadway(), tree); // built once, kept
  const Shape *level = model->LevelShape(model->RoadwayLevel());
  ASSERT_EQ(level->NSections(), 2);
  // Region: the level's box widened by 0.1 % of its larger side.
  EXPECT_FLOAT_EQ(tree->OriginX(), -0.004f);
  EXPECT_FLOAT_EQ(tree->OriginZ(), -0.004f);
  EXPECT_FLOAT_EQ(tree->Size(), 4.008f);
  EXPECT_EQ(tree->ItemCount(), 3);

  AutoArray<RoadwayFace> out;
  tree->QueryRegion(out, -100, -100, 100, 100);
  std::vector<RoadwayFace> items(out.Data(), out.Data() + out.Size());
  std::sort(items.begin(), items.end(),
            [](const RoadwayFace &a, const RoadwayFace &b) { return a.face < b.face; });
  ASSERT_EQ(items.size(), 3u);
  const int32_t expectedFaces[] = {0, 2, 3};
  const int32_t expectedSections[] = {0, 1, 1};
  const int32_t expectedOffsets[] = {0, 16, 24};
  for (size_t i = 0; i < 3; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(items[i].face, expectedFaces[i]);
    EXPECT_EQ(items[i].section, expectedSections[i]);
    EXPECT_EQ(items[i].offset, expectedOffsets[i]);
    EXPECT_EQ(items[i].minX, 0.0f);
    EXPECT_EQ(items[i].maxX, 4.0f);
    EXPECT_EQ(items[i].minZ, 0.0f);
    EXPECT_EQ(items[i].maxZ, 4.0f);
  }

  // A rebuild makes a new tree; a holder of the old one keeps it whole.
  Ref<RoadwayFaces> old = tree;
  model->InitRoadway();
  EXPECT_NE(model->GetRoadway(), old.GetRef());
  EXPECT_EQ(old->ItemCount(), 3);
  EXPECT_TRUE(_log.Entries().empty());

  // A model without a roadway level has no tree.
  ModelBuilder plain("box");
  plain.Level(1)
      .Point(Vector3(0, 0, 0))
      .Point(Vector3(1, 0, 0))
      .Point(Vector3(0, 0, 1))
      .Face({0, 1, 2});
  Ref<LODShapeWithShadow> box = plain.Build();
  EXPECT_EQ(box->GetRoadway(), nullptr);
}

TEST_F(RoadwayModelTest, QueriesFindWhatAScanOverAllFacesFinds) {
  constexpr unsigned Seed = 7623;
  SCOPED_TRACE("seed " + std::to_string(Seed));
  std::mt19937 random(Seed);
  std::uniform_real_distribution<float> place(0, 1000), small(0, 20), big(0, 400);
  ModelBuilder builder("town");
  builder.Level(ResolutionRoadway);
  std::vector<RoadwayFace> expected;
  for (int32_t f = 0; f < 2000; f++) {
    const float x = place(random), z = place(random);
    const bool large = random() % 20 == 0;
    const float w = large ? big(random) : small(random), d = large ? big(random) : small(random);
    // Some faces have no width in x or no depth in z.
    const float width = random() % 50 == 0 ? 0 : w, depth = random() % 50 == 0 ? 0 : d;
    builder.Point(Vector3(x, 0, z))
        .Point(Vector3(x + width, 1, z))
        .Point(Vector3(x + width * 0.5f, 2, z + depth));
    builder.Face({3 * f, 3 * f + 1, 3 * f + 2});
    if (x + width > x && z + depth > z)
      expected.push_back(Rect(x, x + width, z, z + depth, f));
  }
  Ref<LODShapeWithShadow> model = builder.Build();
  RoadwayFaces *tree = model->GetRoadway();
  ASSERT_NE(tree, nullptr);
  EXPECT_EQ(tree->ItemCount(), int32_t(expected.size()));
  for (int32_t q = 0; q < 500; q++) {
    SCOPED_TRACE("query " + std::to_string(q));
    const float x = place(random) - 50, z = place(random) - 50;
    const float w = q % 10 == 0 ? big(random) : small(random), d = small(random) * 2;
    std::vector<int32_t> scan;
    for (const RoadwayFace &item : expected)
      if (std::min(item.maxX, x + w) > std::max(item.minX, x) &&
          std::min(item.maxZ, z + d) > std::max(item.minZ, z))
        scan.push_back(item.face);
    const std::vector<int32_t> found = Query(*tree, x, z, x + w, z + d);
    std::vector<int32_t> sorted = found;
    std::sort(sorted.begin(), sorted.end());
    ASSERT_EQ(sorted, scan);
    ASSERT_EQ(Query(*tree, x, z, x + w, z + d), found);
  }
}

} // namespace
