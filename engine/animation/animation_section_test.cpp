#include "engine/animation/animation_section.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/animation/animation_type.h"
#include "engine/material/tex_material.h"
#include "engine/shape/animation_context.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/shape.h"
#include "engine/shape/shape_ref.h"
#include "engine/shape/testing/model_builder.h"
#include "engine/texture.h"
#include "testing/recording_log.h"

namespace {

// A level of three points and two faces in two sections (their flags differ); selection 0
// ("door") covers section 1, selection 1 ("none") covers no section.
Ref<LODShapeWithShadow> TwoSectionModel(int32_t levels) {
  ModelBuilder builder("m");
  for (int32_t i = 0; i < levels; i++) {
    builder.Level(float(i + 1))
        .Point(Vector3(0, 0, 0))
        .Point(Vector3(1, 0, 0))
        .Point(Vector3(0, 0, 1))
        .Face({0, 1, 2}, "", "", 0)
        .Face({0, 2, 1}, "", "", 4)
        .Selection("door", {0, 1})
        .Selection("none", {2});
  }
  Ref<LODShapeWithShadow> model = builder.Build();
  for (int32_t i = 0; i < levels; i++) {
    Shape *level = model->LevelShape(i);
    const int32_t covered[] = {1};
    level->NamedSel(level->FindNamedSelection("door")).Sections() = Buffer<int32_t>(covered, 1);
    level->NamedSel(level->FindNamedSelection("none")).Sections() = Buffer<int32_t>();
  }
  return model;
}

TEST(AnimationPerLevel, TurnHalfAroundOnlyBoundLevels) {
  Ref<LODShapeWithShadow> model = TwoSectionModel(3);
  ASSERT_EQ(model->NLevels(), 3);
  AnimationRotationType rotation;
  for (int i = 0; i < 3; i++) {
    rotation.rotation.center[i] = Vector3(1.5f + float(i), 2, -3.25f);
    rotation.rotation.axis[i] = Vector3(0.1f, 0.2f, -0.3f * float(i + 1));
  }
  rotation.rotation.selection[0] = 0;
  rotation.rotation.selection[2] = 5;
  rotation.TurnHalfAround(model);
  EXPECT_EQ(rotation.rotation.center[0], Vector3(-1.5f, 2, 3.25f));
  EXPECT_EQ(rotation.rotation.axis[0], Vector3(-0.1f, 0.2f, 0.3f));
  EXPECT_EQ(rotation.rotation.center[1], Vector3(2.5f, 2, -3.25f));
  EXPECT_EQ(rotation.rotation.axis[1], Vector3(0.1f, 0.2f, -0.6f));
  EXPECT_EQ(rotation.rotation.center[2], Vector3(-3.5f, 2, 3.25f));
  EXPECT_EQ(rotation.rotation.axis[2], Vector3(-0.1f, 0.2f, 0.3f * 3.0f));
  rotation.TurnHalfAround(model);
  for (int i = 0; i < 3; i++) {
    EXPECT_EQ(rotation.rotation.center[i], Vector3(1.5f + float(i), 2, -3.25f));
    EXPECT_EQ(rotation.rotation.axis[i], Vector3(0.1f, 0.2f, -0.3f * float(i + 1)));
  }

  AnimationGenericType direct;
  direct.axisPos = Vector3(1, 2, 3);
  direct.axisDir = Vector3(0, 1, -1);
  direct.TurnHalfAround(model);
  EXPECT_EQ(direct.axisPos, Vector3(-1, 2, -3));
  EXPECT_EQ(direct.axisDir, Vector3(0, 1, 1));
}

TEST(AnimationPerLevel, SectionOperationsActOnTheContextOnly) {
  Ref<LODShapeWithShadow> model = TwoSectionModel(1);
  const Shape &level = *model->LevelShape(0);
  ASSERT_EQ(level.NSections(), 2);
  Ref<TexMaterial> material = new TexMaterial();

  struct Case {
    const char *what;
    int32_t selection;
  };
  const Case unchanged[] = {{"no selection in the level", -1}, {"selection without sections", 1}};
  for (const Case &c : unchanged) {
    SCOPED_TRACE(c.what);
    AnimationSection section;
    section.selection[0] = c.selection;
    AnimationContext context;
    section.Hide(context, model, 0);
    section.Unhide(context, model, 0);
    section.SetMaterial(context, model, 0, material);
    EXPECT_FALSE(context.sectionsLoaded);
    EXPECT_EQ(context.Sections().Size(), 0);
  }

  AnimationSection section;
  section.selection[0] = 0;
  AnimationContext context;
  section.Hide(context, model, 0);
  ASSERT_EQ(context.Sections().Size(), 2);
  EXPECT_EQ(context.Sections()[0].section.flags & AnimationSectionBase::HiddenFlag, 0u);
  EXPECT_NE(context.Sections()[1].section.flags & AnimationSectionBase::HiddenFlag, 0u);
  EXPECT_EQ(level.GetSection(1).flags & AnimationSectionBase::HiddenFlag, 0u);
  section.SetMaterial(context, model, 0, material);
  EXPECT_EQ(context.Sections()[1].section.GetMaterial(), material.GetRef());
  EXPECT_EQ(context.Sections()[0].section.GetMaterial(), level.GetSection(0).GetMaterial());
  EXPECT_NE(level.GetSection(1).GetMaterial(), material.GetRef());
  section.Unhide(context, model, 0);
  EXPECT_EQ(context.Sections()[1].section.flags, level.GetSection(1).flags);

  // An unloaded level forgets its selection; levels out of range have none.
  {
    testkit::RecordingLog log;
    EXPECT_EQ(section.GetSelectionNames(), nullptr);
    EXPECT_EQ(log.Lines(testkit::LogChannel::Debug), (std::vector<std::string>{"No def"}));
  }
  section.DeinitLevel(model, 0);
  EXPECT_EQ(section.GetSelection(0), -1);
  EXPECT_EQ(section.GetSelection(40), -1);
}

// A texture that is never ready and counts how often it was asked.
class PendingTexture : public Texture {
public:
  int32_t IsReady() override {
    asked++;
    return 0;
  }
  int32_t asked = 0;
};

// A level reference whose data are not in memory.
class UnloadedRef : public ShapeRef {
public:
  void Lock() override {}
  void Unlock() override {}
  bool IsLocked() const override { return false; }
  bool IsLoaded() const override { return false; }
  bool Request(bool) override { return false; }
  void OnGeometryLoaded(Shape *) override {}
};

TEST(AnimationPerLevel, AnimatedTextureFrames) {
  Ref<LODShapeWithShadow> model = TwoSectionModel(2);
  Ref<PendingTexture> texture = new PendingTexture();
  AnimationAnimatedTexture animated;
  animated.textures[1].Add(Ref<Texture>(texture.GetRef()));

  // No level with a selection, then a selection only in an unloaded level: nothing asked.
  EXPECT_TRUE(animated.RequestTextures(model, 1));
  animated.selection[1] = 0;
  model->SetLevelRef(0, new UnloadedRef(), model->Resolution(0));
  animated.selection[0] = 0;
  model->SetLevelRef(1, new UnloadedRef(), model->Resolution(1));
  EXPECT_TRUE(animated.RequestTextures(model, 1));
  EXPECT_EQ(texture->asked, 0);

  Ref<LODShapeWithShadow> loaded = TwoSectionModel(2);
  AnimationAnimatedTexture frames;
  frames.selection[1] = 0;
  frames.textures[1].Add(Ref<Texture>(texture.GetRef()));
  EXPECT_FALSE(frames.RequestTextures(loaded, 1));
  EXPECT_EQ(texture->asked, 1);
  // A frame beyond the texture's frames counts as loaded; a level without selection too.
  EXPECT_FALSE(frames.IsFrameLoaded(loaded, 1, 0));
  EXPECT_TRUE(frames.IsFrameLoaded(loaded, 1, 1));
  EXPECT_TRUE(frames.IsFrameLoaded(loaded, 0, 0));
}

} // namespace
