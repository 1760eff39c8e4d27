#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "config/archive/param_class_db.h"
#include "config/config_test_fixture.h"
#include "config/param_file.h"
#include "config/param_parser.h"
#include "engine/engine_dummy.h"
#include "engine/objects/object.h"
#include "engine/scene/scene_manager.h"
#include "engine/shape/testing/model_builder.h"
#include "engine/shape/time_budget.h"
#include "engine/shape_bank.h"
#include "engine/titles/title_effects.h"
#include "files/streams/input_stream.h"
#include "settings/global_config.h"
#include "settings/mod_files.h"
#include "ui/richtext/richtext.h"
#include "ui/richtext/richtext_test_engine.h"

namespace {

const char *const TitlesText = R"(
class CfgTitles {
  defaultSpeed = 1; defaultIn = 0.5; defaultTime = 2; defaultOut = 0.5;
  class Model1 { model = "\Models\Title"; camera[] = {0, 1, -3}; duration = 3; };
  class Model2 { model = "models\near.p3d"; camera[] = {0, 0, 500}; duration = 1; };
};
class RscTitlesText {
  fontBasic = "fontmain"; sizeExBasic = 0.05;
  class Attributes { color = "#ff0000"; shadow = 2; };
  fontDown = "fontbase"; sizeExDown = 0.03; offsetDown = 0.3;
};
class RscWithFades { idd = 7; duration = 4; fadeIn = 0.25; fadeOut = 0.75; };
class RscPlain { idd = 8; duration = 6; };
)";

// A shape bank that answers one model for any name and records the calls.
class RecordingShapeBank final : public ShapeBank {
public:
  LODShapeWithShadow *LoadShape(const char *name, uint32_t flags) override {
    calls.push_back(std::string(name) + "/" + std::to_string(flags));
    return model.GetRef();
  }
  Ref<LODShapeWithShadow> model;
  std::vector<std::string> calls;
};

class TitleTest : public configtest::ConfigTest {
protected:
  TitleTest() {
    InitStructuredText();
    InstallParamClassDbHook();
    engine.AddFont("fontmain", {true});
    engine.AddFont("fontbase", {true});
    Parse(TitlesText);
  }
  ~TitleTest() override { GetDefaultTextAttributes().Clear(); }

  void Parse(const std::string &text) {
    QIStrStream in(text.data(), int(text.size()));
    ASSERT_EQ(ParamFileParseStream(GlobalConfig(), in, ParamParseOptions()), ParamParseOk);
  }
  void SetDefaultSpeed(const char *speed) {
    std::string text = TitlesText;
    const std::string key = "defaultSpeed = 1";
    text.replace(text.find(key), key.size(), std::string("defaultSpeed = ") + speed);
    Parse(text);
  }

  richtexttest::TestEngine engine;
};

TitleEffectTimed *Timed(TitleEffect *effect) { return static_cast<TitleEffectTimed *>(effect); }

TEST_F(TitleTest, TimingTable) {
  struct Step {
    float dt;
    float alpha;
    bool terminated;
  };
  const struct Case {
    int32_t type;
    const char *text;
    std::vector<Step> steps; // the first entry is the state after creation (dt unused)
  } cases[] = {
      // Fade-in 0.5 s, hold 2 s, fade-out 0.5 s, one phase per step.
      {TitleTypePlain,
       "Hello",
       {{0, 0, false},
        {0.25f, 0.5f, false},
        {1.0f, 1, false}, // ends the fade-in only
        {1.0f, 1, false},
        {1.0f, 1, false},
        {0.25f, 0.5f, false},
        {0.25f, 0, true}}},
      {TitleTypeBlackIn, "", {{0, 1, false}, {0.5f, 0.5f, false}, {0.5f, 0, true}}},
      {TitleTypeWhiteOut,
       "",
       {{0, 0, false}, {0.5f, 0.5f, false}, {0.5f, 1, false}, {100, 1, false}}},
      {TitleTypeBlack, "", {{0, 0, false}, {1, 1, false}, {1000, 1, false}}},
      {TitleTypeBlackOut, "", {{0, 0, false}, {1, 1, false}, {1000, 1, false}}},
      {TitleTypeWhiteIn, "", {{0, 1, false}, {1, 0, true}}},
      // No fades: full strength for its time, then gone.
      {TitleTypeBlackFaded, "", {{0, 1, false}, {1.5f, 1, false}, {1, 1, true}}},
      {TitleTypePlainNoFade, "x", {{0, 1, false}, {2, 1, true}, {0, 0, true}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.type);
    Ref<TitleEffect> effect =
        CreateTitleEffect(c.type, RefString(c.text), -1, RefString(), 0, false);
    ASSERT_TRUE(effect.NotNull());
    for (size_t i = 0; i < c.steps.size(); ++i) {
      SCOPED_TRACE(i);
      if (i > 0)
        effect->Simulate(c.steps[i].dt);
      EXPECT_NEAR(Timed(effect)->GetAlpha(), c.steps[i].alpha, 1e-5f);
      EXPECT_EQ(effect->IsTerminated(), c.steps[i].terminated);
    }
  }
}

TEST_F(TitleTest, CreationByTypeAndName) {
  // Plain types need a text; the colour types do not; unknown types make nothing.
  EXPECT_EQ(CreateTitleEffect(TitleTypePlain, RefString(""), 1, RefString(), 0, false), nullptr);
  EXPECT_EQ(CreateTitleEffect(TitleTypePlainDown, RefString(), 1, RefString(), 0, false), nullptr);
  EXPECT_EQ(CreateTitleEffect(TitleTypePlainNoFade, RefString(""), 1, RefString(), 0, false),
            nullptr);
  EXPECT_EQ(CreateTitleEffect(9, RefString("x"), 1, RefString(), 0, false), nullptr);
  EXPECT_EQ(CreateTitleEffect(-1, RefString("x"), 1, RefString(), 0, false), nullptr);
  EXPECT_EQ(CreateTitleEffectByType(9), nullptr);

  Ref<TitleEffect> black =
      CreateTitleEffect(TitleTypeBlack, RefString(""), 1, RefString(), 0, false);
  ASSERT_TRUE(black.NotNull());
  EXPECT_FLOAT_EQ(Timed(black)->GetFadeInTotal(), 1);
  EXPECT_FLOAT_EQ(Timed(black)->GetTime(), 1e20f);
  EXPECT_FLOAT_EQ(Timed(black)->GetFadeOutTotal(), 1);

  // Types 2 and 4 make the same effect.
  Ref<TitleEffectBasic> two = CreateTitleEffectByType(TitleTypeBlack);
  Ref<TitleEffectBasic> four = CreateTitleEffectByType(TitleTypeBlackOut);
  EXPECT_NE(dynamic_cast<TitleEffectBlackOut *>(two.GetRef()), nullptr);
  EXPECT_NE(dynamic_cast<TitleEffectBlackOut *>(four.GetRef()), nullptr);

  const struct {
    const char *name;
    int32_t type;
  } names[] = {{"PLAIN", 0},        {"plain down", 1}, {"Black", 2},     {"BLACK FADED", 3},
               {"black out", 4},    {"BLACK IN", 5},   {"White Out", 6}, {"WHITE IN", 7},
               {"plain nofade", 8}, {"PLAINDOWN", 9},  {"", 9},          {nullptr, 9}};
  for (const auto &n : names) {
    SCOPED_TRACE(n.name ? n.name : "null");
    EXPECT_EQ(GetTitleEffectType(n.name), n.type);
  }
}

TEST_F(TitleTest, ProlongAndFadeOut) {
  Ref<TitleEffect> effect =
      CreateTitleEffect(TitleTypePlain, RefString("t"), 1, RefString(), 0, false);
  TitleEffectTimed *timed = Timed(effect);
  // Into the fade-out, at alpha 0.3.
  effect->Simulate(0.5f);
  effect->Simulate(2);
  effect->Simulate(0.35f);
  ASSERT_NEAR(timed->GetAlpha(), 0.3f, 1e-5f);
  effect->Prolong(5);
  EXPECT_FLOAT_EQ(timed->GetFadeOutRemaining(), 5);
  EXPECT_FLOAT_EQ(timed->GetAlpha(), 0.5f);
  EXPECT_FLOAT_EQ(timed->GetFadeOutTotal(), 10);
  // A shorter prolongation than the fade-out left changes nothing.
  effect->Prolong(1);
  EXPECT_FLOAT_EQ(timed->GetFadeOutRemaining(), 5);

  // During the hold: a shorter time changes nothing, a longer one replaces the hold.
  Ref<TitleEffect> held =
      CreateTitleEffect(TitleTypePlain, RefString("t"), 1, RefString(), 0, false);
  held->Simulate(0.5f);
  held->Simulate(0.5f);
  ASSERT_FLOAT_EQ(Timed(held)->GetTime(), 1.5f);
  held->Prolong(1);
  EXPECT_FLOAT_EQ(Timed(held)->GetTime(), 1.5f);
  EXPECT_FLOAT_EQ(Timed(held)->GetFadeOutRemaining(), 0.5f);
  held->Prolong(4);
  EXPECT_FLOAT_EQ(Timed(held)->GetTime(), 4);

  // FadeOut(-1) ends the hold and keeps the fade-out length; FadeOut(2) sets it.
  held->FadeOut(-1);
  EXPECT_FLOAT_EQ(Timed(held)->GetTime(), 0);
  EXPECT_FLOAT_EQ(Timed(held)->GetFadeOutTotal(), 0.5f);
  EXPECT_FLOAT_EQ(Timed(held)->GetFadeOutRemaining(), 0.5f);
  held->FadeOut(2);
  EXPECT_FLOAT_EQ(Timed(held)->GetFadeOutTotal(), 2);
  EXPECT_FLOAT_EQ(Timed(held)->GetFadeOutRemaining(), 2);
}

TEST_F(TitleTest, FullStrength) {
  Ref<TitleEffect> text =
      CreateTitleEffect(TitleTypePlain, RefString("t"), 1, RefString(), 0, false);
  EXPECT_TRUE(text->IsFullStrength()); // fading in, alpha 0
  Ref<TitleEffect> faded =
      CreateTitleEffect(TitleTypeBlackFaded, RefString(""), 1, RefString(), 0, false);
  EXPECT_TRUE(faded->IsFullStrength());
  Ref<TitleEffect> out =
      CreateTitleEffect(TitleTypeBlackOut, RefString(""), 1, RefString(), 0, false);
  out->Simulate(0.985f);
  EXPECT_FALSE(out->IsFullStrength());
  out->Simulate(0.01f);
  EXPECT_TRUE(out->IsFullStrength());
}

TEST_F(TitleTest, SpeedAndZeroSpeed) {
  EXPECT_FLOAT_EQ(GetTitleSpeed(-1), 1);
  EXPECT_FLOAT_EQ(GetTitleSpeed(0), 1);
  EXPECT_FLOAT_EQ(GetTitleSpeed(2), 2);
  // At speed 2 a fade-in of 0.5 s takes 1 s.
  Ref<TitleEffect> slow =
      CreateTitleEffect(TitleTypePlain, RefString("t"), 2, RefString(), 0, false);
  slow->Simulate(0.5f);
  EXPECT_FLOAT_EQ(Timed(slow)->GetAlpha(), 0.5f);

  SetDefaultSpeed("0");
  EXPECT_FLOAT_EQ(GetTitleSpeed(-1), 0);
  for (int32_t type : {TitleTypePlain, TitleTypeBlackOut, TitleTypeBlackIn}) {
    SCOPED_TRACE(type);
    Ref<TitleEffect> effect = CreateTitleEffect(type, RefString("t"), -1, RefString(), 0, false);
    ASSERT_TRUE(effect.NotNull());
    for (int32_t i = 0; i < 3 && !effect->IsTerminated(); ++i) {
      effect->Simulate(0.02f);
      const float alpha = Timed(effect)->GetAlpha();
      EXPECT_TRUE(alpha >= 0 && alpha <= 1) << alpha;
    }
    EXPECT_TRUE(effect->IsTerminated());
    EXPECT_FLOAT_EQ(Timed(effect)->GetAlpha(), 0);
  }
}

TEST_F(TitleTest, TextAttributes) {
  Ref<TitleEffect> effect =
      CreateTitleEffect(TitleTypePlain, RefString("Hello"), 1, RefString(), 0, false);
  auto *basic = static_cast<TitleEffectBasic *>(effect.GetRef());
  INode *text = basic->GetText();
  ASSERT_NE(text, nullptr);
  auto *align = static_cast<AttrAlign *>(text->attributes.Get(AttrIdAlign));
  ASSERT_NE(align, nullptr);
  EXPECT_EQ(align->GetValue(), 1);
  auto *font = static_cast<AttrFont *>(text->attributes.Get(AttrIdFont));
  ASSERT_NE(font, nullptr);
  ASSERT_NE(font->GetValue(), nullptr);
  EXPECT_STREQ(font->GetValue()->GetName().Data(), "fontmain");
  auto *color = static_cast<AttrColor *>(text->attributes.Get(AttrIdColor));
  ASSERT_NE(color, nullptr);
  EXPECT_EQ(color->GetColor(), 0xFFFF0000u);
  auto *shadow = static_cast<AttrInt *>(text->attributes.Get(AttrIdShadow));
  ASSERT_NE(shadow, nullptr);
  EXPECT_EQ(shadow->GetValue(), 2);
  EXPECT_FLOAT_EQ(basic->GetTextSize(), 0.05f);
  EXPECT_FLOAT_EQ(basic->GetTextOffset(), 0);
  EXPECT_TRUE(effect->IsReady());

  Ref<TitleEffect> down =
      CreateTitleEffect(TitleTypePlainDown, RefString("Down"), 1, RefString(), 0, false);
  auto *downBasic = static_cast<TitleEffectBasic *>(down.GetRef());
  font = static_cast<AttrFont *>(downBasic->GetText()->attributes.Get(AttrIdFont));
  ASSERT_NE(font->GetValue(), nullptr);
  EXPECT_STREQ(font->GetValue()->GetName().Data(), "fontbase");
  EXPECT_FLOAT_EQ(downBasic->GetTextSize(), 0.03f);
  EXPECT_FLOAT_EQ(downBasic->GetTextOffset(), 0.3f);

  // A font given to the creator overrides the text's font and size.
  Ref<TitleEffect> given =
      CreateTitleEffect(TitleTypePlain, RefString("x"), 1, RefString("fontbase"), 0.08f, false);
  auto *givenBasic = static_cast<TitleEffectBasic *>(given.GetRef());
  font = static_cast<AttrFont *>(givenBasic->GetText()->attributes.Get(AttrIdFont));
  EXPECT_STREQ(font->GetValue()->GetName().Data(), "fontbase");
  EXPECT_FLOAT_EQ(givenBasic->GetTextSize(), 0.08f);

  // A structured text is parsed as markup.
  Ref<TitleEffect> structured =
      CreateTitleEffect(TitleTypePlain, RefString("a<br/>b"), 1, RefString(), 0, true);
  auto *group = dynamic_cast<NodeStructured *>(
      static_cast<TitleEffectBasic *>(structured.GetRef())->GetText());
  ASSERT_NE(group, nullptr);
  EXPECT_GE(group->children.Size(), 1);
}

TEST_F(TitleTest, ResourceTitle) {
  const struct {
    const char *cls;
    float duration, fadeIn, fadeOut;
  } cases[] = {{"RscWithFades", 4, 0.25f, 0.75f}, {"RscPlain", 6, 0.5f, 0.5f}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.cls);
    Ref<TitleEffect> effect = CreateTitleEffectRsc(TitleTypePlain, *(GlobalConfig() >> c.cls), 1);
    ASSERT_TRUE(effect.NotNull());
    auto *basic = static_cast<TitleEffectBasic *>(effect.GetRef());
    EXPECT_FLOAT_EQ(basic->GetTime(), c.duration);
    EXPECT_FLOAT_EQ(basic->GetFadeInTotal(), c.fadeIn);
    EXPECT_FLOAT_EQ(basic->GetFadeOutTotal(), c.fadeOut);
    ASSERT_NE(basic->GetDisplay(), nullptr);
    EXPECT_STREQ(basic->GetDisplay()->GetResourceName().Data(), c.cls);
    EXPECT_TRUE(basic->GetDisplay()->GetCursor().IsNull());
    EXPECT_EQ(basic->GetText(), nullptr);
    EXPECT_TRUE(effect->IsReady());
  }
  // An effect without parts is ready.
  Ref<TitleEffect> bare =
      CreateTitleEffect(TitleTypeBlack, RefString(""), 1, RefString(), 0, false);
  EXPECT_TRUE(bare->IsReady());
  EXPECT_EQ(CreateTitleEffectRsc(9, *(GlobalConfig() >> "RscPlain"), 1), nullptr);
}

TEST_F(TitleTest, ModelTitle) {
  RecordingShapeBank bank;
  ShapeBank *previous = SetShapeBank(&bank);
  bank.model = ModelBuilder()
                   .Level(1)
                   .Point({0, 0, 0})
                   .Point({1, 0, 0})
                   .Point({0, 1, 0})
                   .Face({0, 1, 2})
                   .Build();
  {
    Ref<TitleEffect> effect =
        CreateTitleEffectObj(TitleTypePlain, *(GlobalConfig() >> "CfgTitles" >> "Model1"), 1);
    ASSERT_TRUE(effect.NotNull());
    ASSERT_EQ(bank.calls.size(), 1u);
    EXPECT_EQ(bank.calls[0], std::string(GetShapeName("\\Models\\Title").Data()) + "/0");
    EXPECT_EQ(bank.model->GetSpecialFlags() & 0x280100u, 0x280100u);
    auto *basic = static_cast<TitleEffectBasic *>(effect.GetRef());
    ASSERT_NE(basic->GetModel(), nullptr);
    EXPECT_EQ(basic->GetModel()->GetShape(), bank.model.GetRef());
    EXPECT_FLOAT_EQ(basic->GetCamera()[0], 0);
    EXPECT_FLOAT_EQ(basic->GetCamera()[1], 1);
    EXPECT_FLOAT_EQ(basic->GetCamera()[2], -3);
    EXPECT_FLOAT_EQ(basic->GetTime(), 3);
    EXPECT_FLOAT_EQ(basic->GetAlpha(), 0);
    // Held by the test's holder and the model object only.
    EXPECT_EQ(bank.model->RefCounter(), 2);
    // Level 0 loads only while the frame's time budget lasts.
    GlobalTimeBudget().Reset(0);
    EXPECT_FALSE(effect->IsReady());
    GlobalTimeBudget().Reset(0.05f);
    EXPECT_TRUE(effect->IsReady());
    GlobalTimeBudget().Reset(0);

    // Drawing colours the model white at the effect's alpha and leaves the scene's camera as
    // it was.
    SceneManager scene;
    SceneManager *const previousScene = GScene;
    GScene = &scene;
    scene.GetCamera().SetPosition(Vector3(5, 6, 7));
    const float far = scene.GetCamera().Far();
    effect->Simulate(0.25f);
    effect->Draw();
    const Color color = basic->GetModel()->GetConstantColor();
    EXPECT_FLOAT_EQ(color.r, 1);
    EXPECT_FLOAT_EQ(color.a, 128.0f / 255.0f);
    EXPECT_EQ(scene.GetCamera().Position(), Vector3(5, 6, 7));
    EXPECT_FLOAT_EQ(scene.GetCamera().Far(), far);
    GScene = previousScene;
  }
  EXPECT_EQ(bank.model->RefCounter(), 1);
  // No effect for an unknown type: the model is still loaded, and not kept.
  EXPECT_EQ(CreateTitleEffectObj(9, *(GlobalConfig() >> "CfgTitles" >> "Model2"), 1), nullptr);
  EXPECT_EQ(bank.calls.size(), 2u);
  EXPECT_EQ(bank.model->RefCounter(), 1);
  bank.model.Release();
  SetShapeBank(previous);
}

// Records the 2-D quads.
class QuadEngine final : public EngineDummy {
public:
  int GetWidth() override { return 160; }
  int GetHeight() override { return 120; }
  void Draw2D(const Draw2DParameters &pars, const Rect &rect, const Rect &clip) override {
    quads.push_back({pars, rect, clip});
  }
  struct Quad {
    Draw2DParameters pars;
    Rect rect, clip;
  };
  std::vector<Quad> quads;
};

TEST_F(TitleTest, ColourQuad) {
  QuadEngine quads;
  Engine *previous = GEngine;
  GEngine = &quads;
  const struct {
    int32_t type;
    float dt;
    uint32_t color;
  } cases[] = {{TitleTypeBlack, 0.5f, 0x80000000u},
               {TitleTypeWhiteOut, 1, 0xFFFFFFFFu},
               {TitleTypeWhiteIn, 0.25f, 0xBFFFFFFFu},
               {TitleTypeBlackIn, 1, 0x00000000u}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.type);
    quads.quads.clear();
    Ref<TitleEffect> effect = CreateTitleEffect(c.type, RefString(""), 1, RefString(), 0, false);
    effect->Simulate(c.dt);
    effect->Draw();
    ASSERT_EQ(quads.quads.size(), 1u);
    const auto &q = quads.quads[0];
    EXPECT_EQ(q.pars.colorTL, c.color);
    EXPECT_EQ(q.pars.colorBR, c.color);
    EXPECT_EQ(q.pars.flags, 0x82108);
    EXPECT_EQ(q.pars.mip.texture, nullptr);
    EXPECT_FLOAT_EQ(q.pars.uBR, 1);
    EXPECT_FLOAT_EQ(q.pars.vBR, 1);
    EXPECT_FLOAT_EQ(q.rect.x, 0);
    EXPECT_FLOAT_EQ(q.rect.y, 0);
    EXPECT_FLOAT_EQ(q.rect.w, 160);
    EXPECT_FLOAT_EQ(q.rect.h, 120);
    EXPECT_FLOAT_EQ(q.clip.w, 1000000);
  }
  // A text title draws no quad.
  quads.quads.clear();
  Ref<TitleEffect> text =
      CreateTitleEffect(TitleTypePlain, RefString("t"), 1, RefString(), 0, false);
  text->Draw();
  EXPECT_TRUE(quads.quads.empty());
  GEngine = previous;
}

} // namespace
