#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/animation/animation_section.h"
#include "engine/shape/animated_texture_slot.h"
#include "engine/shape/animation_context.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/shape.h"
#include "engine/shape/testing/model_builder.h"
#include "engine/texture.h"

namespace {

// A frame whose loaded state the test sets.
class FrameTexture : public Texture {
public:
  int32_t IsReady() override { return ready ? 1 : 0; }
  bool ready = true;
};

// An animated texture: its frames.
class FramesTexture : public Texture {
public:
  explicit FramesTexture(int32_t count) {
    for (int32_t i = 0; i < count; i++)
      frames.push_back(new FrameTexture());
  }
  std::vector<Ref<FrameTexture>> frames;
};

int32_t FrameCount(const Texture *texture) {
  const auto *animated = dynamic_cast<const FramesTexture *>(texture);
  return animated != nullptr ? int32_t(animated->frames.size()) : 0;
}

Texture *FrameOf(Texture *texture, int32_t frame) {
  auto *animated = dynamic_cast<FramesTexture *>(texture);
  if (animated == nullptr || frame < 0 || frame >= int32_t(animated->frames.size()))
    return texture;
  return animated->frames[size_t(frame)];
}

class SectionTextures : public ::testing::Test {
protected:
  void SetUp() override {
    AnimatedTextureFrames frames;
    frames.frameCount = &FrameCount;
    frames.frameOf = &FrameOf;
    SetAnimatedTextureFrames(frames);
    animated = new FramesTexture(4);
    still = new FrameTexture();
    // Two levels of two sections; "screen" covers both sections of level 1 and none of level 0,
    // "blank" covers none anywhere.
    ModelBuilder builder("m");
    for (int32_t i = 0; i < 2; i++)
      builder.Level(float(i + 1))
          .Point(Vector3(0, 0, 0))
          .Point(Vector3(1, 0, 0))
          .Point(Vector3(0, 0, 1))
          .Face({0, 1, 2}, "", "", 0)
          .Face({0, 2, 1}, "", "", 4)
          .Selection("Screen", {0, 1})
          .Selection("blank", {2});
    model = builder.Build();
    for (int32_t i = 0; i < 2; i++) {
      Shape *level = model->LevelShape(i);
      level->GetSection(0).SetTexture(still);
      level->GetSection(1).SetTexture(animated);
      const int32_t both[] = {1, 0};
      level->NamedSel(level->FindNamedSelection("screen")).Sections() =
          i == 1 ? Buffer<int32_t>(both, 2) : Buffer<int32_t>();
      level->NamedSel(level->FindNamedSelection("blank")).Sections() = Buffer<int32_t>();
    }
  }
  void TearDown() override {
    model = nullptr;
    SetAnimatedTextureFrames(AnimatedTextureFrames());
  }

  // The texture the context shows on section s of level 1.
  static Texture *Shown(const AnimationContext &context, int32_t s) {
    return context.Sections()[s].section.GetTexture();
  }

  Ref<FramesTexture> animated;
  Ref<FrameTexture> still;
  Ref<LODShapeWithShadow> model;
};

TEST_F(SectionTextures, NamesAndLevelBinding) {
  AnimationSection section;
  section.selection[0] = 5;
  section.Init("SCREEN", nullptr);
  EXPECT_EQ(section.GetSelection(0), -1);
  EXPECT_STREQ(section.selectionName.Data(), "screen");
  EXPECT_TRUE(section.definitionChanged);
  section.InitLevel(model, 1);
  EXPECT_EQ(section.GetSelection(1), 0);
  section.SetSelectionNames("gone", "Blank");
  EXPECT_EQ(section.GetSelection(1), 0);
  section.InitLevel(model, 1);
  EXPECT_EQ(section.GetSelection(1), 1);
  section.SetSelectionNames(nullptr, nullptr);
  section.InitLevel(model, 1);
  EXPECT_EQ(section.GetSelection(1), -1);
}

TEST_F(SectionTextures, LevelTexturesAndGetTexture) {
  AnimationAnimatedTexture texture;
  const SharedString screen("screen"), none;
  texture.InitLevel(model, 1, screen, none);
  texture.InitLevel(model, 1, screen, none);
  ASSERT_EQ(texture.textures[1].Size(), 2);
  EXPECT_EQ(texture.textures[1][0].GetRef(), animated.GetRef());
  EXPECT_EQ(texture.textures[1][1].GetRef(), still.GetRef());
  // The model's two sections and the one array hold the texture, nothing more.
  EXPECT_EQ(animated->RefCounter(), 2 + 1 + 1);
  texture.InitLevel(model, 0, screen, none);
  EXPECT_EQ(texture.textures[0].Size(), 0);
  // Level 0 covers no section: the first texture comes from level 1.
  EXPECT_EQ(texture.GetTexture(model), animated.GetRef());

  AnimationSection blank;
  blank.Init("blank", nullptr);
  blank.InitLevel(model, 0);
  blank.InitLevel(model, 1);
  EXPECT_EQ(blank.GetTexture(model), nullptr);

  texture.DeinitLevel(model, 1);
  EXPECT_EQ(texture.textures[1].Size(), 0);
  EXPECT_EQ(texture.GetSelection(1), -1);
  EXPECT_EQ(animated->RefCounter(), 2 + 1);

  AnimationContext context;
  AnimationSection section;
  section.Init("screen", nullptr);
  section.InitLevel(model, 1);
  section.SetTexture(context, model, 1, still);
  EXPECT_EQ(Shown(context, 1), still.GetRef());
  EXPECT_EQ(model->LevelShape(1)->GetSection(1).GetTexture(), animated.GetRef());
}

TEST_F(SectionTextures, PhasesAndFrames) {
  AnimationAnimatedTexture texture;
  texture.InitLevel(model, 1, SharedString("screen"), SharedString());
  struct PhaseCase {
    float phase;
    int32_t frame;
  };
  const PhaseCase phases[] = {{0.3f, 1}, {0.5f, 2}, {0.75f, 2}, {1.0f, 3}, {0.0f, 0}, {-0.5f, 0}};
  for (const PhaseCase &c : phases) {
    SCOPED_TRACE(c.phase);
    AnimationContext context;
    texture.SetPhase(context, model, 1, c.phase);
    EXPECT_EQ(Shown(context, 1), animated->frames[size_t(c.frame)].GetRef());
    // A still texture stays.
    EXPECT_EQ(Shown(context, 0), still.GetRef());
  }

  struct FrameCase {
    int32_t frame;
    bool changed;
  };
  const FrameCase frames[] = {{2, true}, {4, false}, {-1, false}};
  for (const FrameCase &c : frames) {
    SCOPED_TRACE(c.frame);
    AnimationContext context;
    texture.SetFrame(context, model, 1, c.frame);
    EXPECT_EQ(Shown(context, 1), c.changed ? animated->frames[size_t(c.frame)].GetRef()
                                           : static_cast<Texture *>(animated.GetRef()));
    // A still texture counts as one frame: itself.
    EXPECT_EQ(Shown(context, 0), still.GetRef());
  }

  struct NearestCase {
    std::vector<int32_t> loaded;
    int32_t frame;
    int32_t shown;
  };
  const NearestCase nearest[] = {
      {{0, 3}, 2, 3}, {{1, 3}, 2, 1}, {{2}, 2, 2}, {{}, 2, 2}, {{0, 1}, 3, 1}};
  for (const NearestCase &c : nearest) {
    SCOPED_TRACE(c.frame * 100 + c.shown);
    for (size_t f = 0; f < animated->frames.size(); f++)
      animated->frames[f]->ready = false;
    for (int32_t f : c.loaded)
      animated->frames[size_t(f)]->ready = true;
    AnimationContext context;
    texture.SetFrameOrNearestLoaded(context, model, 1, c.frame);
    EXPECT_EQ(Shown(context, 1), animated->frames[size_t(c.shown)].GetRef());
  }
  AnimationContext context;
  texture.SetFrameOrNearestLoaded(context, model, 1, 4);
  texture.SetFrameOrNearestLoaded(context, model, 1, -1);
  EXPECT_EQ(Shown(context, 1), animated.GetRef());
  // A level without the part changes nothing.
  AnimationContext untouched;
  texture.SetPhase(untouched, model, 0, 0.5f);
  EXPECT_EQ(untouched.Sections().Size(), 0);
}

} // namespace
