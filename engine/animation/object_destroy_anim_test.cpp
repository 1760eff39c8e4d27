#include "engine/animation/object_destroy_anim.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "config/param_bin_test_util.h"
#include "config/param_file.h"
#include "engine/animation/animation_rt_cache.h"
#include "engine/animation/animation_test_support.h"
#include "engine/animation/keyframe_test_access.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/shape.h"
#include "engine/shape/skeleton.h"
#include "engine/shape/testing/model_builder.h"
#include "settings/global_config.h"
#include "testing/recording_log.h"

namespace {

using testkit::LogChannel;
using testkit::RecordingLog;

constexpr int32_t AnimTypeSoftware = 1;
constexpr int32_t AnimTypeHardware = 2;

// Skeleton sources look for their pivots model in the global configuration.
class GlobalConfigOn {
public:
  GlobalConfigOn() { InitGlobalConfig(); }
  ~GlobalConfigOn() { ExitGlobalConfig(); }
};

class ObjectDestroyAnimTest : public ::testing::Test {
protected:
  ObjectDestroyAnimTest() {
    files.AddFixture("walk.rtm");
    ModelBuilder builder("house.p3d");
    builder.Level(1)
        .Point(Vector3(0, 0, 0))
        .Point(Vector3(1, 0, 0))
        .Point(Vector3(0, 1, 0))
        .Face({0, 1, 2});
    model = builder.Build();
  }
  ~ObjectDestroyAnimTest() override {
    model = nullptr;
    config.reset();
  }

  // The list from a class "destruction" holding the text.
  Ref<ObjectDestroyAnim> FromConfig(const std::string &body, bool withSkeleton = true) {
    config = std::make_unique<ParamFile>();
    EXPECT_EQ(0, configtest::ParseText(*config, "class destruction {" + body + "};"));
    if (withSkeleton && model->SkeletonUsers() == 0)
      model->AddSkeletonUser(skeleton);
    return new ObjectDestroyAnim(model, config->FindEntry("destruction").GetEntry());
  }
  // A list of entries with the weights, filled in code.
  Ref<ObjectDestroyAnim> Weights(const std::vector<float> &weights) {
    Ref<ObjectDestroyAnim> list = new ObjectDestroyAnim(nullptr, nullptr);
    for (size_t i = 0; i < weights.size(); i++)
      KeyframeTestAccess::AddDestroyEntry(*list, nullptr, weights[i], float(i + 1));
    return list;
  }

  GlobalConfigOn global;
  animtest::MemoryFiles files;
  Ref<Skeleton> skeleton = animtest::WalkSkeleton();
  Ref<LODShapeWithShadow> model;
  std::unique_ptr<ParamFile> config;
  RecordingLog log;
};

TEST_F(ObjectDestroyAnimTest, TheWeightsChooseTheEntry) {
  struct Case {
    const char *name;
    std::vector<float> weights;
    float v;
    int entry;
  } cases[] = {
      {"inside the first", {0.25f, 0.75f}, 0.2f, 0},
      {"at the first's end", {0.25f, 0.75f}, 0.25f, 0},
      {"beyond the first", {0.25f, 0.75f}, 0.3f, 1},
      {"the last takes the rest", {0.1f, 0.1f, 0.1f}, 0.9f, 2},
      {"one entry, below", {0.2f}, -3.0f, 0},
      {"one entry, above", {0.2f}, 7.0f, 0},
      {"empty", {}, 0.5f, -1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Ref<ObjectDestroyAnim> list = Weights(c.weights);
    EXPECT_EQ(c.entry, list->SelectEntry(c.v));
    EXPECT_FLOAT_EQ(c.entry < 0 ? 0.0f : float(c.entry + 1), list->GetTime(c.v));
  }
}

TEST_F(ObjectDestroyAnimTest, TheListComesFromTheConfiguration) {
  model->SetAnimationKind(AnimTypeSoftware);
  Ref<ObjectDestroyAnim> list = FromConfig(R"(animations[] = {"plain.rtm", {"walk.rtm", 1, 5}};)");
  EXPECT_EQ(AnimTypeHardware, model->AnimationKind());
  // Once, with the class's path (the file's unknown bone is reported by the loader).
  const std::string bad =
      "Bad animation in " + std::string(config->FindEntry("destruction")->GetContext().Data());
  const std::vector<std::string> lines = log.Lines(LogChannel::Report);
  EXPECT_EQ(1, std::count(lines.begin(), lines.end(), bad));
  ASSERT_EQ(1, list->GetEntries().Size());
  const ObjectDestroyAnim::Entry &entry = list->GetEntries()[0];
  EXPECT_FLOAT_EQ(1, entry.weight);
  EXPECT_FLOAT_EQ(5, entry.time);
  ASSERT_TRUE(entry.animation.NotNull());
  EXPECT_STREQ("walk.rtm", entry.animation->GetName());
  EXPECT_EQ(skeleton.GetRef(), entry.animation->GetSkeleton());
  EXPECT_EQ(0, entry.animation->GetLooped());
  EXPECT_FALSE(entry.animation->IsReversed());
  EXPECT_FALSE(entry.animation->IsStreamingEnabled());
  EXPECT_EQ(4, entry.animation->GetPhaseCountInFile());

  // Short items read the missing weight and time as 0.
  log.Clear();
  list = FromConfig(R"(animations[] = {{"walk.rtm"}, {}};)");
  ASSERT_EQ(2, list->GetEntries().Size());
  EXPECT_FLOAT_EQ(0, list->GetEntries()[0].weight);
  EXPECT_FLOAT_EQ(0, list->GetEntries()[0].time);
  EXPECT_FLOAT_EQ(0, list->GetEntries()[1].time);
}

TEST_F(ObjectDestroyAnimTest, AnimationsComeFromTheBank) {
  InitAnimationRTCache();
  {
    Ref<ObjectDestroyAnim> list =
        FromConfig(R"(animations[] = {{"walk.rtm", 0.5, 1}, {"WALK.rtm", 0.5, 2}};)");
    ASSERT_EQ(2, list->GetEntries().Size());
    EXPECT_EQ(list->GetEntries()[0].animation, list->GetEntries()[1].animation);
    EXPECT_EQ(1, static_cast<int>(files.opened.size()));
  }
  ExitAnimationRTCache();
}

TEST_F(ObjectDestroyAnimTest, WithoutASkeletonTheListStaysEmpty) {
  model->SetAnimationKind(AnimTypeSoftware);
  Ref<ObjectDestroyAnim> list = FromConfig(R"(animations[] = {{"walk.rtm", 1, 5}};)", false);
  EXPECT_EQ(std::vector<std::string>{"No skeleton given for house.p3d destruction"},
            log.Lines(LogChannel::Report));
  EXPECT_EQ(0, list->GetEntries().Size());
  EXPECT_EQ(AnimTypeHardware, model->AnimationKind());
  EXPECT_EQ(-1, list->SelectEntry(0.5f));
  EXPECT_EQ(0, list->GetTime(0.5f));
}

TEST_F(ObjectDestroyAnimTest, ApplyPlaysTheChosenEntry) {
  Ref<ObjectDestroyAnim> list = FromConfig(R"(animations[] = {{"walk.rtm", 1, 5}};)");
  ASSERT_EQ(1, list->GetEntries().Size());
  Shape *level = model->LevelShape(0);
  // pelvis -> spine -> head, one matrix each.
  KeyframeTestAccess::SetBones(*level, {0, 1, 2}, {{0}, {1}, {2}}, {1, 1, 1, 0}, {0, 1, 2}, true);
  AutoArray<Matrix4P> played, expected;
  list->Apply(played, 0, 0.4f, 0.5f, level, skeleton);
  list->GetEntries()[0].animation->PrepareMatrices(expected, 0.4f, 1, level, skeleton);
  ASSERT_EQ(3, played.Size());
  for (int32_t i = 0; i < 3; i++)
    EXPECT_EQ(expected[i], played[i]);

  // Nothing to play: the level's identities.
  Ref<ObjectDestroyAnim> empty = Weights({});
  AutoArray<Matrix4P> rest;
  empty->Apply(rest, 0, 0.4f, 0.5f, level, skeleton);
  ASSERT_EQ(3, rest.Size());
  for (const Matrix4P &m : rest)
    EXPECT_EQ(Matrix4PIdentity, m);
}

} // namespace
