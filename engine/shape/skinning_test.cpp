#include "engine/shape/skinning.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/animation/keyframe_test_access.h"
#include "engine/shape/animation_context.h"
#include "engine/shape/level_resolution.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/shape.h"
#include "engine/shape/skeleton.h"
#include "engine/shape/testing/model_builder.h"
#include "files/streams/input_stream.h"
#include "files/streams/serialize_bin_stream.h"
#include "settings/global_config.h"
#include "testing/recording_log.h"

namespace {

using testkit::LogChannel;
using testkit::RecordingLog;

const std::vector<std::string> UndefinedReferences{
    "Error: Accessing undefined vertex bone references"};

struct Ref4 {
  int count;
  std::vector<std::pair<int, int>> pairs; // (sub-skeleton index, weight)
};

VertexBoneRefs MakeRefs(const Ref4 &r) {
  VertexBoneRefs refs;
  refs.count = r.count;
  for (size_t i = 0; i < r.pairs.size() && i < 4; i++) {
    refs.bones[i][0] = uint8_t(r.pairs[i].first);
    refs.bones[i][1] = uint8_t(r.pairs[i].second);
  }
  return refs;
}

// Bones b0, b1, b2, all roots, from the binary definition; discrete as asked.
Ref<Skeleton> ThreeBones(bool discrete) {
  std::string bytes;
  const int32_t version = 41;
  bytes.append(reinterpret_cast<const char *>(&version), 4);
  bytes.push_back(discrete ? 1 : 0);
  const int32_t count = 3;
  bytes.append(reinterpret_cast<const char *>(&count), 4);
  for (const char *bone : {"b0", "b1", "b2"}) {
    bytes.append(bone, 3);
    bytes.push_back(0);
  }
  bytes.push_back(0);
  QIStrStream in(bytes.data(), int(bytes.size()));
  SerializeBinStream f(&in);
  f.TransferMagic(0, 1000);
  Ref<SkeletonSource> source = new SkeletonSource("three", f);
  Ref<Skeleton> skeleton = new Skeleton();
  skeleton->SetSource(source);
  return skeleton;
}

Matrix4P Translation(const Vector3 &offset) {
  Matrix4P m;
  m.SetTranslation(offset);
  return m;
}

void ExpectNear(const Vector3 &expected, const Vector3 &actual, float tolerance = 1e-5f) {
  EXPECT_NEAR(expected.x, actual.x, tolerance);
  EXPECT_NEAR(expected.y, actual.y, tolerance);
  EXPECT_NEAR(expected.z, actual.z, tolerance);
}

class SkinningTest : public ::testing::Test {
protected:
  // Skeleton sources look for their pivots model in the global configuration.
  void SetUp() override { InitGlobalConfig(); }
  void TearDown() override { ExitGlobalConfig(); }

  // A visual level and a geometry level with the same four points (normals up), each with the
  // given references and two bone matrices (skeleton bones 0 and 1).
  void Build(const std::vector<Ref4> &refs, bool discrete) {
    ModelBuilder builder("rig.p3d");
    for (float resolution : {1.0f, ResolutionGeometry}) {
      builder.Level(resolution)
          .Point(Vector3(0, 0, 0))
          .Point(Vector3(1, 0, 0))
          .Point(Vector3(0, 1, 0))
          .Point(Vector3(0, 0, 1))
          .Face({0, 1, 2})
          .Face({0, 2, 3});
    }
    model = builder.Build();
    for (int32_t l = 0; l < model->NLevels(); l++) {
      Shape *level = model->LevelShape(l);
      KeyframeTestAccess::SetBones(*level, {0, 1}, {{0}, {1}, {}}, {2, 0, 0}, {0, 1}, discrete);
      level->GetData()->boneRefs.Resize(0);
      for (const Ref4 &r : refs)
        level->GetData()->boneRefs.Add(MakeRefs(r));
    }
  }
  Shape &Level(int32_t l = 0) { return *model->LevelShape(l); }
  Vector3 Rest(int32_t v) { return Level().Pos(v); }

  Ref<LODShapeWithShadow> model;
  RecordingLog log;
};

TEST(VertexBoneRefsNormalizeTest, WeightsSumTo255) {
  RecordingLog log;
  struct Case {
    const char *name;
    std::vector<int> in, out;
    bool sumZero;
  } cases[] = {
      {"two", {100, 50}, {170, 85}, false},
      {"three with ties to even", {0, 1, 1}, {0, 128, 128}, false},
      {"one", {30}, {255}, false},
      {"sum zero", {0, 0}, {0, 0}, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    log.Clear();
    VertexBoneRefs refs;
    refs.count = int32_t(c.in.size());
    for (size_t i = 0; i < c.in.size(); i++)
      refs.bones[i][1] = uint8_t(c.in[i]);
    refs.Normalize();
    std::vector<int> got;
    for (int32_t i = 0; i < refs.count; i++)
      got.push_back(refs.bones[i][1]);
    EXPECT_EQ(c.out, got);
    EXPECT_EQ(c.sumZero ? std::vector<std::string>{"Sum zero"} : std::vector<std::string>{},
              log.Lines(LogChannel::Debug));
  }
}

TEST_F(SkinningTest, IdentityMatrices) {
  const AutoArray<Matrix4P> identities = [] {
    AutoArray<Matrix4P> m;
    m.Add(Matrix4PIdentity);
    m.Add(Matrix4PIdentity);
    return m;
  }();
  Build({{1, {{0, 255}}}, {1, {{1, 255}}}, {1, {{0, 255}}}, {1, {{1, 255}}}}, true);
  AnimationContext discrete;
  discrete.Skin(*model, 0, identities);
  EXPECT_FALSE(discrete.HasPositions()) << "no writable copy";

  Build({{2, {{0, 128}, {1, 127}}}, {1, {{1, 255}}}, {0, {}}, {2, {{0, 55}, {1, 200}}}}, false);
  AnimationContext weighted;
  weighted.Skin(*model, 0, identities);
  ASSERT_TRUE(weighted.HasPositions());
  ASSERT_EQ(4, weighted.Positions().Size());
  for (int32_t v = 0; v < 4; v++)
    ExpectNear(Rest(v), weighted.Positions()[v]);
  EXPECT_TRUE(weighted.BoundsChanged());
}

TEST_F(SkinningTest, SharesOfNoBoneStayUnmoved) {
  AutoArray<Matrix4P> matrices;
  matrices.Add(Translation(Vector3(1, 0, 0)));
  matrices.Add(Translation(Vector3(0, 2, 0)));
  // Discrete: by the first reference; 255 and an index beyond the matrices move nothing.
  Build({{1, {{0, 255}}}, {1, {{1, 255}}}, {1, {{255, 255}}}, {1, {{7, 255}}}}, true);
  AnimationContext discrete;
  discrete.Skin(*model, 0, matrices);
  ASSERT_TRUE(discrete.HasPositions());
  ExpectNear(Rest(0) + Vector3(1, 0, 0), discrete.Positions()[0]);
  ExpectNear(Rest(1) + Vector3(0, 2, 0), discrete.Positions()[1]);
  ExpectNear(Rest(2), discrete.Positions()[2]);
  ExpectNear(Rest(3), discrete.Positions()[3]);

  Build({{2, {{0, 102}, {1, 153}}}, {2, {{0, 204}, {255, 51}}}, {0, {}}, {2, {{1, 51}, {9, 204}}}},
        false);
  AnimationContext weighted;
  weighted.Skin(*model, 0, matrices);
  ASSERT_TRUE(weighted.HasPositions());
  ExpectNear(Rest(0) + Vector3(0.4f, 1.2f, 0), weighted.Positions()[0]);
  ExpectNear(Rest(1) + Vector3(0.8f, 0, 0), weighted.Positions()[1]);
  ExpectNear(Rest(2), weighted.Positions()[2]);
  ExpectNear(Rest(3) + Vector3(0, 0.4f, 0), weighted.Positions()[3]);
  EXPECT_TRUE(log.Lines(LogChannel::Debug).empty());
}

TEST_F(SkinningTest, NormalsTurnOnVisualLevelsOnly) {
  Matrix4P turn;
  turn.SetRotationZ(1.5707963f);
  AutoArray<Matrix4P> matrices;
  matrices.Add(turn);
  matrices.Add(turn);
  for (bool discrete : {true, false}) {
    SCOPED_TRACE(discrete ? "discrete" : "weighted");
    Build({{1, {{0, 255}}}, {1, {{1, 255}}}, {1, {{0, 255}}}, {1, {{1, 255}}}}, discrete);
    const int32_t geometry = model->GeometryLevel();
    ASSERT_GE(geometry, 0);
    EXPECT_TRUE(SkinsNormals(*model, 0));
    EXPECT_FALSE(SkinsNormals(*model, geometry));
    AnimationContext visual, collision;
    visual.Skin(*model, 0, matrices);
    collision.Skin(*model, geometry, matrices);
    ASSERT_TRUE(visual.HasPositions());
    ASSERT_TRUE(collision.HasPositions());
    const Vector3 up = Level(0).Normal(1);
    ExpectNear(turn.Rotate(up), UnpackNormal(visual.Normals()[1]), 3e-3f);
    EXPECT_EQ(Level(geometry).GetData()->normals.Get(1), collision.Normals()[1]);
    ExpectNear(turn.FastTransform(Level(geometry).Pos(1)), collision.Positions()[1]);
  }
}

TEST_F(SkinningTest, LevelWithoutReferencesIsLeftAlone) {
  AutoArray<Matrix4P> matrices;
  matrices.Add(Translation(Vector3(1, 0, 0)));
  for (bool discrete : {true, false}) {
    SCOPED_TRACE(discrete ? "discrete" : "weighted");
    log.Clear();
    Build({}, discrete);
    AnimationContext context;
    context.Skin(*model, 0, matrices);
    EXPECT_FALSE(context.HasPositions());
    EXPECT_EQ(UndefinedReferences, log.Lines(LogChannel::Debug));
    log.Clear();
    EXPECT_EQ(Vector3(0, 0, 0), GetSkinnedPoint(*model, 0, matrices, 1));
    EXPECT_EQ(UndefinedReferences, log.Lines(LogChannel::Debug));
  }
  // No matrices: nothing at all, not even the check.
  log.Clear();
  AnimationContext context;
  context.Skin(*model, 0, AutoArray<Matrix4P>());
  EXPECT_TRUE(log.Lines(LogChannel::Debug).empty());
}

TEST_F(SkinningTest, SinglePoints) {
  AutoArray<Matrix4P> matrices;
  matrices.Add(Translation(Vector3(1, 0, 0)));
  matrices.Add(Translation(Vector3(0, 2, 0)));
  Build({{1, {{1, 30}}}, {2, {{0, 102}, {1, 153}}}, {0, {}}, {1, {{255, 255}}}}, false);
  // One reference: its weight is not applied.
  ExpectNear(Rest(0) + Vector3(0, 2, 0), GetSkinnedPoint(*model, 0, matrices, 0));
  ExpectNear(Rest(1) + Vector3(0.4f, 1.2f, 0), GetSkinnedPoint(*model, 0, matrices, 1));
  ExpectNear(Rest(2), GetSkinnedPoint(*model, 0, matrices, 2));
  ExpectNear(Rest(3), GetSkinnedPoint(*model, 0, matrices, 3));
  EXPECT_EQ(Vector3(0, 0, 0), GetSkinnedPoint(*model, 0, matrices, 4)) << "no such vertex";
  EXPECT_EQ(Vector3(0, 0, 0), GetSkinnedPoint(*model, 5, matrices, 0)) << "no such level";

  // One transform applied by bone: bone 1 takes half of it, bone 0 none.
  const BlendAnimInfo factors[] = {{1, 0.5f}, {1, 1.0f}};
  Vector3 point(0, 0, 1);
  SkinPointBySelection(point, Level(), Translation(Vector3(0, 0, 4)), factors, 2, 1);
  ExpectNear(Vector3(0, 0, 1 + 4 * 0.5f * 153 / 255.0f), point);
  point = Vector3(0, 0, 1);
  SkinPointBySelection(point, Level(), Translation(Vector3(0, 0, 4)), factors, 0, 1);
  ExpectNear(Vector3(0, 0, 1), point); // empty list
  SkinPointBySelection(point, Level(), Translation(Vector3(0, 0, 4)), factors, 2, -1);
  SkinPointBySelection(point, Level(), Translation(Vector3(0, 0, 4)), factors, 2, 2);
  // A negative vertex and a vertex without references move nothing.
  ExpectNear(Vector3(0, 0, 1), point);
  EXPECT_TRUE(log.Lines(LogChannel::Debug).empty());
}

TEST_F(SkinningTest, ProxiesFollowTheHighestBoneInside) {
  for (bool discrete : {false, true}) {
    SCOPED_TRACE(discrete ? "discrete" : "weighted");
    log.Clear();
    ModelBuilder builder("rig.p3d");
    builder.Level(1)
        .Point(Vector3(0, 0, 0))
        .Point(Vector3(1, 0, 0))
        .Point(Vector3(0, 1, 0))
        .Point(Vector3(0, 0, 1))
        .Face({0, 1, 2})
        .Selection("gunplace", {0, 1, 2})
        .Selection("b0", {0, 1})
        .Selection("b1", {2})
        .Selection("b2", {2, 3})
        .Proxy("gun", Matrix4PIdentity);
    model = builder.Build();
    ProxyObject *proxy = Level().GetProxy(0);
    proxy->selection = Level().FindNamedSelection("gunplace");
    Ref<Skeleton> skeleton = ThreeBones(discrete);
    BindProxiesToBones(*skeleton, *model, 0);
    EXPECT_EQ(1, proxy->bone);
    EXPECT_EQ(discrete ? std::vector<std::string>{}
                       : std::vector<std::string>{"No weigting supported"},
              log.Lines(LogChannel::Debug));
    ClearProxyBones(Level());
    EXPECT_EQ(-1, proxy->bone);
  }
}

} // namespace
