#include <gtest/gtest.h>

#include <memory>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "config/param_bin_test_util.h"
#include "config/param_file.h"
#include "engine/material/material_test_support.h"
#include "engine/shape/shape.h"
#include "engine/shape/skeleton.h"
#include "engine/shape/testing/model_builder.h"

namespace {

using materialtest::MaterialFixture;

Ref<Texture> NamedTexture(const char *name) {
  Ref<Texture> texture(new Texture);
  texture->Init(SharedString(name));
  return texture;
}

struct Weight {
  int vertex;
  int weight;
};

class SkeletonBindingTest : public MaterialFixture {
protected:
  void SetUp() override {
    MaterialFixture::SetUp();
    InitSkeletonBanks();
  }
  void TearDown() override {
    _model = nullptr;
    _skeletons.clear();
    _sources.clear();
    _configs.clear();
    ExitSkeletonBanks();
    MaterialFixture::TearDown();
  }

  // A skeleton of bones "b0".."b<n-1>", bone i's parent given by parents (root when absent).
  Skeleton &MakeSkeleton(int count, std::vector<int> parents = {}, bool discrete = false) {
    std::string text = "class CfgSkeletons { class S { isDiscrete = ";
    text += discrete ? "1" : "0";
    text += "; skeletonBones[] = {";
    for (int i = 0; i < count; i++) {
      const int parent = i < int(parents.size()) ? parents[size_t(i)] : -1;
      text += (i ? ", \"b" : "\"b") + std::to_string(i) + "\", \"" +
              (parent >= 0 ? "b" + std::to_string(parent) : std::string()) + "\"";
    }
    text += "}; }; };";
    _configs.push_back(std::make_unique<ParamFile>());
    ParamFile &config = *_configs.back();
    EXPECT_EQ(0, configtest::ParseText(config, text));
    Ref<SkeletonSource> source =
        new SkeletonSource(config.FindEntry("CfgSkeletons").GetEntry(), "S");
    _sources.push_back(source);
    _skeletons.push_back(std::make_unique<Skeleton>());
    _skeletons.back()->SetSource(source);
    return *_skeletons.back();
  }

  // A level of the test model builder with vertexCount points; faces given as vertex lists with
  // the texture group of each (faces of one group that follow each other share a section).
  Ref<Shape> MakeLevel(int vertexCount, const std::vector<std::vector<uint16_t>> &faces,
                       const std::vector<int> &groups, float resolution = 1) {
    ModelBuilder builder("rig.p3d");
    builder.Level(resolution);
    for (int i = 0; i < vertexCount; i++)
      builder.Point(Vector3(float(i % 10), float(i / 10), float((i * 7) % 5)));
    _model = builder.Build();
    Ref<Shape> shape = _model->LevelShape(0);
    FaceArray list;
    list.Init(int32_t(faces.size()), true);
    for (size_t f = 0; f < faces.size(); f++) {
      list.AddFace(faces[f].data(), int32_t(faces[f].size()));
      ShapeSection properties;
      properties.SetTexture(groups[f] ? _b : _a);
      list.AddSectionMerged(properties, false);
    }
    shape->SetFaces(list);
    return shape;
  }

  static void AddBone(Shape &shape, int bone, const std::vector<Weight> &weights) {
    std::vector<WeightedPoint> points;
    for (const Weight &w : weights)
      points.push_back(WeightedPoint{int16_t(w.vertex), uint8_t(w.weight), 0});
    shape.AddNamedSelection(NamedSelection(("b" + std::to_string(bone)).c_str(), points.data(),
                                           int32_t(points.size()), nullptr, 0));
  }

  static std::vector<int> Map(const Shape &shape) {
    return std::vector<int>(shape.UsedBones().begin(), shape.UsedBones().end());
  }
  static std::vector<std::pair<int, int>> Windows(const Shape &shape) {
    std::vector<std::pair<int, int>> out;
    for (int32_t s = 0; s < shape.NSections(); s++)
      out.emplace_back(int(shape.GetSection(s).engineWords[0]),
                       int(shape.GetSection(s).engineWords[1]));
    return out;
  }
  static std::vector<std::pair<int, int>> Refs(const VertexBoneRef &ref) {
    std::vector<std::pair<int, int>> out;
    for (int32_t i = 0; i < ref.count; i++)
      out.emplace_back(ref.bones[i][0], ref.bones[i][1]);
    return out;
  }
  // Every face corner's weights name bones of the skeleton through the map, and lie in the
  // window of the face's section.
  static void ExpectCornersInWindows(const Shape &shape) {
    for (int32_t s = 0; s < shape.NSections(); s++) {
      const ShapeSection &section = shape.GetSection(s);
      const int first = int(section.engineWords[0]), count = int(section.engineWords[1]);
      for (int32_t offset = section.beg; offset < section.end;
           offset = shape.Faces().NextFace(offset)) {
        const Poly face = shape.FaceAt(offset);
        for (int32_t k = 0; k < face.N(); k++) {
          const VertexBoneRef &ref = shape.GetBoneRef(face.Vertex(k));
          for (int32_t i = 0; i < ref.count; i++) {
            EXPECT_GE(ref.bones[i][0], first) << "section " << s;
            EXPECT_LT(ref.bones[i][0], first + count) << "section " << s;
          }
        }
      }
    }
  }

  std::vector<std::unique_ptr<ParamFile>> _configs;
  std::vector<Ref<SkeletonSource>> _sources;
  std::vector<std::unique_ptr<Skeleton>> _skeletons;
  Ref<LODShapeWithShadow> _model;
  Ref<Texture> _a = NamedTexture("a.paa");
  Ref<Texture> _b = NamedTexture("b.paa");
};

TEST(VertexBoneRefsTest, NormalizeSumsTo255) {
  testkit::RecordingLog log;
  struct Case {
    const char *name;
    std::vector<int> in;
    std::vector<int> out;
    bool sumZero;
  } cases[] = {
      {"none", {}, {}, false},
      {"one", {17}, {255}, false},
      {"already 255", {200, 55}, {200, 55}, false},
      {"first takes the rest", {20, 30, 40, 50}, {36, 55, 73, 91}, false},
      {"ties to even", {1, 1}, {127, 128}, false},
      {"sum zero", {0, 0}, {0, 0}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    VertexBoneRefs ref;
    ref.count = int32_t(c.in.size());
    for (size_t i = 0; i < c.in.size(); i++) {
      ref.bones[i][0] = uint8_t(i);
      ref.bones[i][1] = uint8_t(c.in[i]);
    }
    ref.Normalize();
    std::vector<int> got;
    for (int32_t i = 0; i < ref.count; i++)
      got.push_back(ref.bones[i][1]);
    EXPECT_EQ(got, c.out);
    EXPECT_EQ(log.Lines(testkit::LogChannel::Debug),
              c.sumZero ? std::vector<std::string>{"Sum zero"} : std::vector<std::string>{});
  }
}

TEST_F(SkeletonBindingTest, HierarchyWalkVisitsChildrenInBoneOrder) {
  MakeSkeleton(4, {-1, 2, -1, 0});
  const SkeletonSource &source = *_sources.back();
  std::vector<std::string> bones;
  for (int32_t i = 0; i < source.NBones(); i++)
    bones.push_back(source.GetBone(i).bone.Data());
  EXPECT_EQ(bones, (std::vector<std::string>{"b0", "b3", "b2", "b1"}));
  std::vector<int> code(source.GetHierarchy().begin(), source.GetHierarchy().end());
  EXPECT_EQ(code, (std::vector<int>{2, 1, 0, 1, 0}));
  // A second walk over the ordered bones keeps the order.
  AutoArray<SkeletonBonePair> again;
  AutoArray<uint8_t> bytes;
  AutoArray<int32_t> order;
  Skeleton::EncodeHierarchy(source, -1, again, bytes, &order);
  EXPECT_EQ(std::vector<int>(order.begin(), order.end()), (std::vector<int>{0, 1, 2, 3}));
  EXPECT_EQ(std::vector<int>(bytes.begin(), bytes.end()), code);
}

TEST_F(SkeletonBindingTest, FortyBonesShareOneWindowInOrderOfFirstUse) {
  Skeleton &skeleton = MakeSkeleton(40);
  // Ten quads on their own vertices, one bone per vertex, bones used in the order 7i mod 40.
  std::vector<std::vector<uint16_t>> faces;
  std::vector<int> groups;
  for (uint16_t f = 0; f < 10; f++) {
    faces.push_back(
        {uint16_t(4 * f), uint16_t(4 * f + 1), uint16_t(4 * f + 2), uint16_t(4 * f + 3)});
    groups.push_back(f < 5 ? 0 : 1);
  }
  Ref<Shape> shape = MakeLevel(40, faces, groups);
  std::vector<int> firstUse;
  for (int v = 0; v < 40; v++) {
    firstUse.push_back(7 * v % 40);
    AddBone(*shape, 7 * v % 40, {{v, 255}});
  }
  shape->BindSkeleton(skeleton, false, 55, _model, 1);
  EXPECT_EQ(Map(*shape), firstUse);
  EXPECT_EQ(Windows(*shape), (std::vector<std::pair<int, int>>{{0, 40}, {0, 40}}));
  EXPECT_EQ(shape->NVertex(), 40);
  EXPECT_EQ(Refs(shape->GetBoneRef(9)), (std::vector<std::pair<int, int>>{{9, 255}}));
  ExpectCornersInWindows(*shape);
  EXPECT_TRUE(Reports().empty());
  EXPECT_TRUE(shape->OneBonePerVertex());
}

TEST_F(SkeletonBindingTest, SixtyBonesSplitAtTheFaceThatBringsFiftySix) {
  Skeleton &skeleton = MakeSkeleton(60);
  // Quad f uses bones f..f+3: four per face, one new per face.
  std::vector<std::vector<uint16_t>> faces;
  std::vector<int> groups;
  std::vector<std::vector<Weight>> bones(60);
  for (int f = 0; f < 57; f++) {
    faces.push_back(
        {uint16_t(4 * f), uint16_t(4 * f + 1), uint16_t(4 * f + 2), uint16_t(4 * f + 3)});
    groups.push_back(0);
    for (int j = 0; j < 4; j++)
      bones[size_t(f + j)].push_back({4 * f + j, 255});
  }
  Ref<Shape> shape = MakeLevel(4 * 57, faces, groups);
  for (int b = 0; b < 60; b++)
    AddBone(*shape, b, bones[size_t(b)]);
  shape->BindSkeleton(skeleton, false, 55, _model, 1);
  ASSERT_EQ(shape->NSections(), 2);
  EXPECT_EQ(shape->GetSection(0).end, 52 * 10);
  EXPECT_EQ(shape->GetSection(1).beg, 52 * 10);
  EXPECT_EQ(Windows(*shape), (std::vector<std::pair<int, int>>{{0, 55}, {5, 55}}));
  std::vector<int> all(60);
  std::iota(all.begin(), all.end(), 0);
  EXPECT_EQ(Map(*shape), all);
  ExpectCornersInWindows(*shape);
}

TEST_F(SkeletonBindingTest, SharedVertexIsDuplicatedForAnotherWindow) {
  Skeleton &skeleton = MakeSkeleton(5);
  // Limit 2: section A uses bones 0 and 1, section B bones 0 and 2, so B gets a window of its
  // own and vertex 2 (bone 0 in both) is copied for it. Bone 4's selection holds only vertex
  // 5, which no face uses.
  Ref<Shape> shape = MakeLevel(6, {{0, 1, 2}, {2, 3, 4}}, {0, 1});
  AddBone(*shape, 0, {{0, 255}, {2, 255}});
  AddBone(*shape, 1, {{1, 255}});
  AddBone(*shape, 2, {{3, 255}, {4, 255}});
  AddBone(*shape, 4, {{5, 255}});
  shape->BindSkeleton(skeleton, false, 2, _model, 1);
  EXPECT_EQ(Map(*shape), (std::vector<int>{0, 1, 0, 2, 4}));
  EXPECT_EQ(Windows(*shape), (std::vector<std::pair<int, int>>{{0, 2}, {2, 2}}));
  ASSERT_EQ(shape->NVertex(), 7);
  EXPECT_EQ(shape->FaceAt(shape->GetSection(1).beg).Vertex(0), 6);
  EXPECT_EQ(shape->Pos(6), shape->Pos(2));
  EXPECT_EQ(Refs(shape->GetBoneRef(2)), (std::vector<std::pair<int, int>>{{0, 255}}));
  EXPECT_EQ(Refs(shape->GetBoneRef(6)), (std::vector<std::pair<int, int>>{{2, 255}}));
  EXPECT_EQ(Refs(shape->GetBoneRef(5)), (std::vector<std::pair<int, int>>{{4, 255}}));
  // The copy joins the bone's selection.
  EXPECT_TRUE(shape->NamedSel(0).Vertices().Contains(6));
  ExpectCornersInWindows(*shape);
  // The reverse map lists every index of a bone.
  EXPECT_EQ(
      std::vector<int>(shape->BoneSubSkeletons()[0].begin(), shape->BoneSubSkeletons()[0].end()),
      (std::vector<int>{0, 2}));
  // A face that meets the same window again shares the copy.
  Ref<Shape> twice = MakeLevel(6, {{0, 1, 2}, {2, 3, 4}, {4, 3, 2}}, {0, 1, 1});
  AddBone(*twice, 0, {{0, 255}, {2, 255}});
  AddBone(*twice, 1, {{1, 255}});
  AddBone(*twice, 2, {{3, 255}, {4, 255}});
  twice->BindSkeleton(skeleton, false, 2, _model, 1);
  EXPECT_EQ(twice->NVertex(), 7);
}

TEST_F(SkeletonBindingTest, WeightsKeepTheFourLargestOrTheHighestBone) {
  for (bool discrete : {false, true}) {
    SCOPED_TRACE(discrete);
    Skeleton &skeleton = MakeSkeleton(5, {}, discrete);
    Ref<Shape> shape = MakeLevel(3, {{0, 1, 2}}, {0});
    AddBone(*shape, 0, {{0, 10}, {1, 100}});
    AddBone(*shape, 1, {{0, 50}});
    AddBone(*shape, 2, {{0, 40}, {1, 100}});
    AddBone(*shape, 3, {{0, 30}});
    AddBone(*shape, 4, {{0, 20}});
    shape->BindSkeleton(skeleton, false, 55, _model, 1);
    // The map holds bones in the order the face first uses them (vertex 0's pairs first).
    std::vector<std::pair<int, int>> got;
    for (const auto &pair : Refs(shape->GetBoneRef(0)))
      got.emplace_back(shape->UsedBones()[pair.first], pair.second);
    if (discrete) {
      EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{4, 255}}));
      EXPECT_EQ(Refs(shape->GetBoneRef(1)).size(), 1u);
      EXPECT_EQ(shape->UsedBones()[Refs(shape->GetBoneRef(1))[0].first], 2);
      EXPECT_TRUE(shape->OneBonePerVertex());
    } else {
      EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{4, 36}, {3, 55}, {2, 73}, {1, 91}}));
      int sum = 0;
      for (const auto &pair : got)
        sum += pair.second;
      EXPECT_EQ(sum, 255);
      EXPECT_FALSE(shape->OneBonePerVertex());
    }
  }
}

TEST_F(SkeletonBindingTest, ShadowVolumeVerticesCarryTheirNeighboursWeights) {
  Skeleton &skeleton = MakeSkeleton(3);
  Ref<Shape> shape = MakeLevel(4, {{0, 1, 2}}, {0}, 10000);
  AddBone(*shape, 0, {{0, 255}});
  AddBone(*shape, 1, {{1, 255}});
  AddBone(*shape, 2, {{2, 255}});
  shape->BindSkeleton(skeleton, true, 55, _model, 10000);
  const VertexTableData &data = *shape->GetData();
  ASSERT_EQ(data.shadowNeighbours.Size(), 4);
  const ShadowNeighbours &n0 = data.shadowNeighbours[0];
  EXPECT_EQ(n0.vertexA, 1);
  EXPECT_EQ(n0.vertexB, 2);
  EXPECT_EQ(shape->UsedBones()[n0.bonesA.bones[0][0]], 1);
  EXPECT_EQ(shape->UsedBones()[n0.bonesB.bones[0][0]], 2);
  // Vertex 3 is in no face: neighbours are vertex 0, said once.
  EXPECT_EQ(data.shadowNeighbours[3].vertexA, 0);
  EXPECT_EQ(Reports(),
            (std::vector<std::string>{"Warning: Degenerated faces found in model rig.p3d:10000 "}));
}

TEST_F(SkeletonBindingTest, BonesBeyondTheByteAreSkippedOncePerBone) {
  Skeleton &skeleton = MakeSkeleton(260);
  Ref<Shape> shape = MakeLevel(3, {{0, 1, 2}}, {0});
  AddBone(*shape, 3, {{0, 255}});
  AddBone(*shape, 255, {{0, 255}, {1, 255}});
  AddBone(*shape, 259, {{1, 255}, {2, 255}});
  shape->BindSkeleton(skeleton, false, 55, _model, 1);
  EXPECT_EQ(Reports(),
            (std::vector<std::string>{"SubSkeletonIndex: 259", "SubSkeletonIndex: 255"}));
  EXPECT_EQ(Debugs(), (std::vector<std::string>{"Error: SubSkeletonIndex out of bounds",
                                                "Error: SubSkeletonIndex out of bounds"}));
  EXPECT_EQ(Map(*shape), (std::vector<int>{3}));
  EXPECT_EQ(Refs(shape->GetBoneRef(0)), (std::vector<std::pair<int, int>>{{0, 255}}));
  EXPECT_EQ(shape->GetBoneRef(1).count, 0);
}

TEST_F(SkeletonBindingTest, FaceBeyondTheLimitGetsAWindowOfItsOwn) {
  Skeleton &skeleton = MakeSkeleton(80);
  // A triangle on bones 70..72, then one 18-corner face on bones 0..69.
  std::vector<uint16_t> big;
  for (uint16_t v = 3; v < 21; v++)
    big.push_back(v);
  Ref<Shape> shape = MakeLevel(21, {{0, 1, 2}, big}, {0, 0});
  for (int b = 0; b < 70; b++)
    AddBone(*shape, b, {{3 + b / 4, 255}});
  for (int b = 70; b < 73; b++)
    AddBone(*shape, b, {{b - 70, 255}});
  shape->BindSkeleton(skeleton, false, 55, _model, 1);
  EXPECT_EQ(Reports(),
            (std::vector<std::string>{"Warning: rig.p3d:1: section uses 70 bones, limit 55"}));
  ASSERT_EQ(shape->NSections(), 2);
  EXPECT_EQ(Windows(*shape), (std::vector<std::pair<int, int>>{{0, 3}, {3, 70}}));
  EXPECT_EQ(shape->UsedBones().Size(), 73);
  ExpectCornersInWindows(*shape);
  for (int32_t v = 3; v < 21; v++)
    for (int32_t i = 0; i < shape->GetBoneRef(v).count; i++)
      EXPECT_NE(shape->GetBoneRef(v).bones[i][0], 255);
}

TEST_F(SkeletonBindingTest, UsedBonesFormATreeWithTheirAncestors) {
  Skeleton &skeleton = MakeSkeleton(6, {-1, 0, 1, 0, -1, 4});
  Ref<Shape> shape = MakeLevel(3, {{0, 1, 2}}, {0});
  AddBone(*shape, 2, {{0, 255}});
  AddBone(*shape, 3, {{1, 255}});
  shape->BindSkeleton(skeleton, false, 55, _model, 1);
  // Bones 2 and 3 and their ancestors 1 and 0; the second root and its child are not used.
  EXPECT_EQ(std::vector<int>(shape->UsedBoneTree().begin(), shape->UsedBoneTree().end()),
            (std::vector<int>{1, 2, 1, 0, 0}));
  EXPECT_EQ(std::vector<int>(shape->UsedBoneTreeBones().begin(), shape->UsedBoneTreeBones().end()),
            (std::vector<int>{0, 1, 2, 3}));
}

} // namespace
