#include "engine/shape/shape_properties.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_statics.h"
#include "config/param_file.h"
#include "config/param_parser.h"
#include "core/containers/ref_string.h"
#include "core/containers/shared_string.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/shape.h"
#include "engine/shape/testing/model_builder.h"
#include "files/streams/input_stream.h"
#include "settings/global_config.h"
#include "testing/recording_log.h"

namespace {

using testkit::LogChannel;
using testkit::RecordingLog;

void Parse(ParamFile &file, const std::string &text) {
  QIStrStream in(text.data(), int(text.size()));
  ASSERT_EQ(ParamFileParseStream(file, in, ParamParseOptions()), ParamParseOk);
}

// A level of three points and the given number of faces over them.
ModelBuilder &LevelWithFaces(ModelBuilder &builder, float resolution, int32_t faces,
                             int32_t clipFlags = 0) {
  builder.Level(resolution)
      .Point(Vector3(0, 0, 0), clipFlags)
      .Point(Vector3(1, 0, 0), clipFlags)
      .Point(Vector3(0, 0, 1), clipFlags);
  for (int32_t i = 0; i < faces; i++)
    builder.Face({0, 1, 2});
  return builder;
}

std::vector<float> Resolutions(const LODShape &model) {
  std::vector<float> out;
  for (int32_t i = 0; i < model.NLevels(); i++)
    out.push_back(model.Resolution(i));
  return out;
}

class ShapePropertiesTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitConfigStatics();
    InitGlobalConfig();
  }
  void TearDown() override { ExitGlobalConfig(); }
};

TEST_F(ShapePropertiesTest, PropertyValueReadsGeometryElseLevelZero) {
  RecordingLog log;
  ModelBuilder withGeometry("m");
  withGeometry.Level(1).Point(Vector3(0, 0, 0)).Property("armor", "50");
  withGeometry.Level(ResolutionGeometry).Point(Vector3(0, 0, 0)).Property("mass", "1");
  Ref<LODShapeWithShadow> model = withGeometry.Build();
  // The geometry level answers alone, even when it lacks the property.
  EXPECT_STREQ(model->PropertyValue("armor").Data(), "");
  EXPECT_STREQ(model->PropertyValue("mass").Data(), "1");
  EXPECT_STREQ(model->PropertyValueReport(SharedString("mass")).Data(), "1");

  ModelBuilder visualOnly("v");
  visualOnly.Level(1).Point(Vector3(0, 0, 0)).Property("armor", "50");
  EXPECT_STREQ(visualOnly.Build()->PropertyValue("armor").Data(), "50");

  Ref<LODShapeWithShadow> empty = new LODShapeWithShadow();
  empty->SetName(RefString("empty.p3d"));
  EXPECT_STREQ(empty->PropertyValue("armor").Data(), "");
  EXPECT_STREQ(empty->PropertyValueReport(SharedString("armor")).Data(), "");
  EXPECT_EQ(log.Transcript(),
            (std::vector<std::string>{"Debug: No geometry and no shape",
                                      "Report: empty.p3d: No geometry and no visual shape"}));
}

TEST_F(ShapePropertiesTest, ConfigPropertiesGoToTheGeometryLevel) {
  ParamFile config;
  Parse(config, "class Base { properties[] = {\"firegeometry\", \"1\", \"Armor\", \"300\", "
                "\"odd\"}; };"
                "class m : Base {};");
  ModelBuilder builder("m.p3d");
  builder.Level(1).Point(Vector3(0, 0, 0));
  builder.Level(ResolutionGeometry).Point(Vector3(0, 0, 0));
  builder.Level(ResolutionViewGeometry).Point(Vector3(0, 0, 0));
  Ref<LODShapeWithShadow> model = builder.Build();
  EXPECT_EQ(model->FireGeometryLevel(), 2);
  model->ApplyConfigProperties(*(config >> "m"));
  const Shape *geometry = model->LevelShape(1);
  ASSERT_EQ(geometry->Properties().Size(), 2);
  EXPECT_STREQ(geometry->GetPropertyValue("firegeometry").Data(), "1");
  EXPECT_STREQ(geometry->GetPropertyValue("armor").Data(), "300");
  EXPECT_EQ(model->LevelShape(0)->Properties().Size(), 0);
  // The special levels were found again: the geometry is also the fire geometry now.
  EXPECT_EQ(model->FireGeometryLevel(), 1);

  // Without geometry level, level 0 takes them; a model without name takes none.
  ModelBuilder visual("v.p3d");
  visual.Level(1).Point(Vector3(0, 0, 0));
  Ref<LODShapeWithShadow> plain = visual.Build();
  plain->ApplyConfigProperties(*(config >> "m"));
  EXPECT_EQ(plain->LevelShape(0)->Properties().Size(), 2);
  ModelBuilder unnamed;
  unnamed.Level(1).Point(Vector3(0, 0, 0));
  Ref<LODShapeWithShadow> anonymous = unnamed.Build();
  anonymous->ApplyConfigProperties(*(config >> "m"));
  EXPECT_EQ(anonymous->LevelShape(0)->Properties().Size(), 0);
}

TEST_F(ShapePropertiesTest, PruningDropsLevelsTheModelDoesNotKeep) {
  ModelBuilder builder("m.p3d");
  LevelWithFaces(builder, 1, 1);
  LevelWithFaces(builder, 2, 1).Property("notl", "1");
  LevelWithFaces(builder, 3, 1, 0x3000);
  LevelWithFaces(builder, 4, 1);
  builder.Level(5);
  builder.Level(20000.5f).Point(Vector3(0, 0, 0));
  builder.Level(20999).Point(Vector3(0, 0, 0));
  builder.Level(ResolutionGeometry).Point(Vector3(0, 0, 0)).Property("notl", "0");
  Ref<LODShapeWithShadow> model = builder.Build();
  const Shape *geometry = model->LevelShape(7);
  model->ChooseShadowLevel();
  EXPECT_EQ(Resolutions(*model), (std::vector<float>{1, 4, 5, 20999, ResolutionGeometry}));
  EXPECT_EQ(model->GeometryLevel(), 4);
  EXPECT_EQ(model->LevelShape(4), geometry);
  for (int32_t i = model->NLevels(); i < MaxLevels; i++)
    EXPECT_EQ(model->LevelRef(i), nullptr) << i;

  // Level 0 stays animated; a streamed model keeps every level.
  ModelBuilder animated("a.p3d");
  LevelWithFaces(animated, 1, 1, 0x3000);
  LevelWithFaces(animated, 2, 1).Property("notl", "1");
  Ref<LODShapeWithShadow> first = animated.Build();
  Ref<LODShapeWithShadow> streamed = new LODShapeWithShadow();
  streamed->CopyFrom(*first, true, true, true, true);
  streamed->SetStreamed(true);
  first->ChooseShadowLevel();
  EXPECT_EQ(Resolutions(*first), std::vector<float>{1});
  streamed->ChooseShadowLevel();
  EXPECT_EQ(Resolutions(*streamed), (std::vector<float>{1, 2}));
}

TEST_F(ShapePropertiesTest, ShadowLevel) {
  struct Level {
    float resolution;
    int32_t faces;
    bool noShadow;
  };
  struct Case {
    const char *name;
    std::vector<Level> levels;
    int32_t shadow;
    bool tooDetailed;
    bool unusable; // the shadow-volume-unusable flag
  };
  const float G = ResolutionGeometry;
  const float SV = 10000;
  const Case cases[] = {
      {"first level light enough",
       {{1, 2000, false}, {2, 1000, false}, {G, 1, false}},
       1,
       false,
       true},
      {"all too fine: the last visual level",
       {{1, 1500, false}, {2, 1024, false}, {G, 1, false}},
       1,
       false,
       true},
      {"all too fine, no special level", {{1, 1500, false}, {2, 1024, false}}, 1, false, true},
      {"the last visual level too detailed",
       {{1, 3000, false}, {2, 2000, false}, {G, 1, false}},
       3,
       true,
       false},
      {"lodnoshadow moves past the level",
       {{1, 10, true}, {2, 10, false}, {G, 1, false}},
       1,
       false,
       true},
      {"lodnoshadow on the last visual level", {{1, 10, false}, {2, 10, true}}, 2, false, false},
      {"lodnoshadow before a special level",
       {{1, 10, false}, {2, 10, true}, {G, 1, false}},
       3,
       false,
       false},
      {"the last lodnoshadow decides",
       {{1, 10, true}, {2, 10, true}, {3, 10, false}},
       2,
       false,
       true},
      {"shadow volume present", {{1, 10, false}, {SV, 10, false}, {G, 1, false}}, 0, false, false},
      {"level 0 special", {{G, 10, false}}, 0, false, false},
      {"no levels", {}, 0, false, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RecordingLog log;
    ModelBuilder builder("m.p3d");
    for (const Level &level : c.levels) {
      LevelWithFaces(builder, level.resolution, level.faces);
      if (level.noShadow)
        builder.Property("lodnoshadow", "1");
    }
    Ref<LODShapeWithShadow> model = builder.Build();
    model->CalculateCanDrawShadows();
    EXPECT_EQ(model->ShadowLevel(), 0) << "left unchanged";
    EXPECT_EQ(model->canDrawShadows, c.shadow < int32_t(c.levels.size()));
    model->ChooseShadowLevel();
    EXPECT_EQ(model->ShadowLevel(), c.shadow);
    EXPECT_EQ(model->ShadowVolumeUnusable(), c.unusable);
    std::vector<std::string> lines;
    if (c.tooDetailed)
      lines.push_back("Too detailed shadow lod in m.p3d (1:2.000000 : 2000) - shadows disabled");
    EXPECT_EQ(log.Lines(LogChannel::Report), lines);
  }
}

TEST_F(ShapePropertiesTest, ShadowVolumeUsability) {
  struct Case {
    const char *name;
    bool shadowVolume;  // a shadow-volume level
    const char *shadow; // the geometry's "shadow" property
    uint32_t special;   // model flags
    bool unusable;
  };
  const Case cases[] = {
      {"hybrid", true, "hybrid", 0, true},
      {"other shadow value", true, "other", 0, false},
      {"no shadow volume", false, "", 0, true},
      {"no shadow volume, flag 4", false, "", 4, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ModelBuilder builder("m.p3d");
    LevelWithFaces(builder, 1, 10);
    if (c.shadowVolume)
      LevelWithFaces(builder, 10000, 10);
    LevelWithFaces(builder, ResolutionGeometry, 1).Property("shadow", c.shadow);
    Ref<LODShapeWithShadow> model = builder.Build();
    model->OrSpecialFlags(c.special);
    model->ChooseShadowLevel();
    EXPECT_EQ(model->ShadowLevel(), 0);
    EXPECT_EQ(model->ShadowVolumeUnusable(), c.unusable);
  }
}

TEST_F(ShapePropertiesTest, SectionsAndTheirInheritance) {
  ParamFile config;
  Parse(config, "class CfgModels {"
                "  class Base { sections[] = {\"hatch\", \"Missing\"}; };"
                "  class Middle { sections[] = {\"wheel\"}; sectionsInherit = \"Base\"; };"
                "  class m { sections[] = {\"turret\"}; sectionsInherit = \"Middle\"; };"
                "  class LoopA { sections[] = {\"hatch\"}; sectionsInherit = \"LoopB\"; };"
                "  class LoopB { sections[] = {\"wheel\"}; sectionsInherit = \"LoopA\"; };"
                "  class Lost { sections[] = {\"turret\"}; sectionsInherit = \"Nowhere\"; };"
                "};");
  const ParamEntryRef models = config >> "CfgModels";
  struct Case {
    const char *model;
    std::vector<bool> marked; // hatch, wheel, turret, other
    std::vector<std::string> lines;
  };
  const Case cases[] = {
      {"m", {true, true, true, false}, {}},
      {"LoopA", {true, true, false, false}, {"sectionsInherit chain stopped at LoopA"}},
      {"Lost", {false, false, true, false}, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.model);
    RecordingLog log;
    ModelBuilder builder("m.p3d");
    builder.Level(1).Point(Vector3(0, 0, 0));
    for (const char *name : {"hatch", "wheel", "turret", "other"})
      builder.Selection(name, {0});
    Ref<LODShapeWithShadow> model = builder.Build();
    Shape *level = model->LevelShape(0);
    level->MarkSectionSelections(*models, *(*models >> c.model));
    std::vector<bool> marked;
    for (int32_t i = 0; i < level->NNamedSel(); i++)
      marked.push_back(level->NamedSel(i).SectionsFlag());
    EXPECT_EQ(marked, c.marked);
    EXPECT_EQ(log.Lines(LogChannel::Report), c.lines);
  }

  // A chain longer than sixteen classes stops after the sixteenth.
  std::string chain = "class CfgModels {";
  for (int32_t i = 0; i < 20; i++)
    chain += "class C" + std::to_string(i) + " { sectionsInherit = \"C" + std::to_string(i + 1) +
             "\"; };";
  chain += "class C20 { sections[] = {\"hatch\"}; }; };";
  ParamFile longConfig;
  Parse(longConfig, chain);
  RecordingLog log;
  ModelBuilder builder("m.p3d");
  builder.Level(1).Point(Vector3(0, 0, 0)).Selection("hatch", {0});
  Ref<LODShapeWithShadow> model = builder.Build();
  const ParamEntryRef classes = longConfig >> "CfgModels";
  model->LevelShape(0)->MarkSectionSelections(*classes, *(*classes >> "C0"));
  EXPECT_FALSE(model->LevelShape(0)->NamedSel(0).SectionsFlag());
  EXPECT_EQ(log.Lines(LogChannel::Report),
            std::vector<std::string>{"sectionsInherit chain stopped at C16"});
}

TEST(ReadZeroTerminatedTextTest, ReadsUpToTheZeroByte) {
  struct Case {
    const char *name;
    std::string bytes;
    std::string text;
    bool fails;
    std::vector<std::string> transcript;
  };
  const std::string kept(4095, 'a');
  const Case cases[] = {
      {"two texts", std::string("abc\0def\0", 8), "abc", false, {}},
      {"empty", std::string("\0x", 2), "", false, {}},
      {"ends early", "abc", "abc", true, {"Debug: File read error"}},
      {"longest", kept + std::string(1, '\0'), kept, false, {}},
      {"too long",
       kept + "bcd" + std::string(1, '\0'),
       kept,
       false,
       {"Report: String overflow: " + kept}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    RecordingLog log;
    QIStrStream in(c.bytes.data(), int(c.bytes.size()));
    RefString text("previous");
    ReadZeroTerminatedText(in, text);
    EXPECT_EQ(std::string(text.Data()), c.text);
    EXPECT_EQ(text.IsNull(), c.text.empty());
    EXPECT_EQ(in.fail(), c.fails);
    EXPECT_EQ(log.Transcript(), c.transcript);
    if (!c.fails) {
      EXPECT_EQ(in.TellG(), int(c.bytes.find('\0')) + 1);
    }
  }
}

} // namespace
