#include "engine/animation/animation_type.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "config/config_statics.h"
#include "config/param_file.h"
#include "config/param_parser.h"
#include "engine/animation/animation_def.h"
#include "files/streams/input_stream.h"
#include "settings/global_config.h"
#include "testing/counting_allocator.h"
#include "testing/recording_log.h"

namespace {

using testkit::LogChannel;
using testkit::RecordingLog;

constexpr float Pi = 3.14159265f;

void ExpectNear(const Vector3 &actual, const Vector3 &expected, float tolerance = 1e-5f) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
  EXPECT_NEAR(actual.z, expected.z, tolerance);
}

bool IsIdentity(const Matrix4P &m) {
  Matrix4P identity;
  identity.SetIdentity();
  return m == identity;
}

bool IsZero(const Matrix4P &m) {
  Matrix4P zero;
  zero.SetZero();
  return m == zero;
}

class AnimationTypeTest : public ::testing::Test {
protected:
  void SetUp() override {
    InitConfigStatics();
    InitGlobalConfig();
  }
  void TearDown() override {
    TearDownFiles();
    ExitGlobalConfig();
  }

  // The animation class "a" of an "Animations" class with the given body.
  ParamEntryRef Parse(const std::string &body) {
    const std::string text = "class Animations { class a { " + body + " }; };";
    QIStrStream in(text.data(), int(text.size()));
    files.push_back(std::make_unique<ParamFile>());
    ParamFile &file = *files.back();
    EXPECT_EQ(ParamFileParseStream(file, in, ParamParseOptions()), ParamParseOk);
    return file >> "Animations" >> "a";
  }

  Ref<AnimationType> Create(const std::string &body) {
    return AnimationType::CreateFromConfig(*Parse(body), nullptr);
  }

  // Torn down before the global configuration.
  void TearDownFiles() { files.clear(); }
  std::vector<std::unique_ptr<ParamFile>> files;
};

// A rotation type with the given range and address, angles 0 and 1 (the mapped value itself).
class Mapping : public AnimationRotationType {
public:
  Mapping(float min, float max, AnimationAddress address) {
    minValue = min;
    maxValue = max;
    phaseBeg = min;
    phaseEnd = max;
    sourceAddress = address;
  }
};

TEST(AnimationMapSourceValue, AddressClampAndMap) {
  struct Case {
    const char *what;
    AnimationAddress address;
    float min, max, phaseBeg, phaseEnd;
    float value;
    float expected;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  (void)nan;
  const Case cases[] = {
      {"clamp below", AnimationAddress::Clamp, 0, 1, 0, 1, -3, 10},
      {"clamp above", AnimationAddress::Clamp, 0, 1, 0, 1, 7, 20},
      {"clamp inside", AnimationAddress::Clamp, 0, 1, 0, 1, 0.25f, 12.5f},
      {"phase holds low", AnimationAddress::Clamp, 0, 1, 0.2f, 0.6f, 0.1f, 12},
      {"phase holds high", AnimationAddress::Clamp, 0, 1, 0.2f, 0.6f, 0.9f, 16},
      {"loop above", AnimationAddress::Loop, 0, 1, 0, 1, 2.25f, 12.5f},
      {"loop below", AnimationAddress::Loop, 0, 1, 0, 1, -0.25f, 17.5f},
      {"mirror up", AnimationAddress::Mirror, 0, 1, 0, 1, 0.25f, 12.5f},
      {"mirror down", AnimationAddress::Mirror, 0, 1, 0, 1, 1.25f, 17.5f},
      {"mirror next period", AnimationAddress::Mirror, 0, 1, 0, 1, 1.75f, 12.5f},
      {"phaseEnd wins", AnimationAddress::Clamp, 0, 1, 0.8f, 0.4f, 0.1f, 14},
      {"empty loop range low", AnimationAddress::Loop, 2, 2, 2, 2, 1, 10},
      {"empty loop range high", AnimationAddress::Loop, 2, 2, 2, 2, 3, 10},
      {"empty mirror range", AnimationAddress::Mirror, 2, 2, 0, 5, 3, 20},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    Mapping type(c.min, c.max, c.address);
    type.phaseBeg = c.phaseBeg;
    type.phaseEnd = c.phaseEnd;
    const float result = type.MapSourceValue(c.value, 10, 20);
    EXPECT_FALSE(std::isnan(result));
    EXPECT_NEAR(result, c.expected, 1e-4f);
  }
}

TEST(AnimationTransform, HideAndAxisAlignedTranslation) {
  AnimationHideType hide;
  hide.hideValue = 0.5f;
  EXPECT_TRUE(IsIdentity(hide.GetTransform(0, 0.49f)));
  EXPECT_TRUE(IsZero(hide.GetTransform(0, 0.5f)));
  EXPECT_TRUE(IsZero(hide.GetTransform(0, std::numeric_limits<float>::quiet_NaN())));
  hide.hideValue = std::numeric_limits<float>::quiet_NaN();
  EXPECT_TRUE(IsZero(hide.GetTransform(0, 0.1f)));

  AnimationTranslationXType moveX;
  moveX.offset0 = 5;
  moveX.offset1 = -7;
  const Matrix4P m = moveX.GetTransform(3, 0.3f);
  ExpectNear(m.Position(), Vector3(0.3f, 0, 0));
  ExpectNear(m.Orientation().Aside(), Vector3(1, 0, 0));
  AnimationTranslationZType moveZ;
  ExpectNear(moveZ.GetTransform(0, 0.3f).Position(), Vector3(0, 0, 0.3f));
}

TEST(AnimationTransform, Rotations) {
  const Vector3 c(2, 3, 4);
  AnimationRotationType rotation;
  rotation.angle0 = 0;
  rotation.angle1 = 1;
  rotation.rotation.selection[1] = 0;
  rotation.rotation.center[1] = c;
  rotation.rotation.axis[1] = Vector3(0, 0, 1);
  const float theta = 0.7f;
  const Matrix4P m = rotation.GetTransform(1, theta);
  ExpectNear(m.FastTransform(c + Vector3(1, 0, 0)),
             c + Vector3(std::cos(theta), std::sin(theta), 0));
  ExpectNear(m.FastTransform(c), c);
  // A general axis: the right-hand rule about (1, 1, 1).
  rotation.rotation.axis[1] = Vector3(2, 2, 2);
  rotation.maxValue = rotation.phaseEnd = rotation.angle1 = 10;
  const Matrix4P third = rotation.GetTransform(1, 2 * Pi / 3);
  ExpectNear(third.FastTransform(c + Vector3(1, 0, 0)), c + Vector3(0, 1, 0));
  // No part in a level, or a zero axis: the identity.
  EXPECT_TRUE(IsIdentity(rotation.GetTransform(0, theta)));
  rotation.rotation.axis[1] = Vector3(0, 0, 0);
  EXPECT_TRUE(IsIdentity(rotation.GetTransform(1, theta)));

  AnimationRotationXType rotationX;
  rotationX.angle0 = 0;
  rotationX.angle1 = Pi / 2;
  rotationX.rotation.selection[0] = 2;
  rotationX.rotation.center[0] = c;
  ExpectNear(rotationX.GetTransform(0, 1).FastTransform(c + Vector3(0, 1, 0)),
             c + Vector3(0, 0, -1));
  EXPECT_TRUE(IsIdentity(rotationX.GetTransform(5, 1)));
  EXPECT_EQ(rotationX.GetTypeId(), AnimationType::TypeId::RotationX);
  AnimationRotationZType rotationZ;
  rotationZ.angle1 = Pi / 2;
  rotationZ.rotation.selection[0] = 0;
  rotationZ.rotation.center[0] = Vector3(0, 0, 0);
  ExpectNear(rotationZ.GetTransform(0, 1).FastTransform(Vector3(1, 0, 0)), Vector3(0, -1, 0));

  AnimationTranslationType translation;
  translation.offset0 = 0;
  translation.offset1 = 4;
  translation.translation.selection[2] = 1;
  translation.translation.axis[2] = Vector3(0, 0.5f, 0);
  ExpectNear(translation.GetTransform(2, 0.5f).Position(), Vector3(0, 1, 0));
  EXPECT_TRUE(IsIdentity(translation.GetTransform(1, 0.5f)));
}

TEST(AnimationTransform, DirectScrewMotion) {
  AnimationGenericType direct;
  direct.angle = Pi / 2;
  direct.axisDir = Vector3(0, 1, 0);
  direct.axisPos = Vector3(0, 0, 0);
  direct.axisOffset = 2;
  ExpectNear(direct.GetTransform(7, 1).FastTransform(Vector3(1, 0, 0)), Vector3(0, 2, 1));
  // About an axis through another point, parallel to (0, 1, 1).
  direct.axisPos = Vector3(1, 0, 0);
  direct.axisDir = Vector3(0, 3, 3);
  direct.axisOffset = 0;
  ExpectNear(direct.GetTransform(0, 1).FastTransform(Vector3(1, 0, 0)), Vector3(1, 0, 0));
  direct.axisDir = Vector3(0, 0, 0);
  EXPECT_TRUE(IsIdentity(direct.GetTransform(0, 1)));
}

TEST(AnimationCenters, FirstBoundLevelAndUnsupported) {
  AnimationRotationType rotation;
  EXPECT_EQ(rotation.GetCenter(), Vector3(0, 0, 0));
  rotation.rotation.selection[3] = 4;
  rotation.rotation.center[3] = Vector3(1, 2, 3);
  EXPECT_EQ(rotation.GetCenter(0), Vector3(1, 2, 3));
  EXPECT_EQ(rotation.GetCenter(3), Vector3(1, 2, 3));
  EXPECT_EQ(rotation.GetCenter(), Vector3(1, 2, 3));

  RecordingLog log;
  AnimationHideType hide;
  AnimationGenericType direct;
  EXPECT_EQ(hide.GetCenter(0), Vector3(0, 0, 0));
  EXPECT_EQ(direct.GetCenter(), Vector3(0, 0, 0));
  EXPECT_EQ(
      log.Lines(LogChannel::Debug),
      (std::vector<std::string>{"No center supported", "No center for generic matrix animation"}));
}

TEST_F(AnimationTypeTest, CreateFromConfigKinds) {
  struct Case {
    const char *body;
    bool created;
    AnimationType::TypeId id;
  };
  const Case cases[] = {
      {"type = \"rotation\"; selection = s; axis = a; angle0 = 0; angle1 = 1;", true,
       AnimationType::TypeId::Rotation},
      {"type = \"rotationx\"; selection = s; axis = a; angle0 = 0; angle1 = 1;", true,
       AnimationType::TypeId::RotationX},
      {"type = \"ROTATIONY\"; selection = s; axis = a; angle0 = 0; angle1 = 1;", true,
       AnimationType::TypeId::RotationY},
      {"type = \"rotationZ\"; selection = s; axis = a; angle0 = 0; angle1 = 1;", true,
       AnimationType::TypeId::RotationZ},
      {"type = \"translation\"; selection = s; axis = a; offset0 = 0; offset1 = 1;", true,
       AnimationType::TypeId::Translation},
      {"type = \"translationX\"; selection = s;", true, AnimationType::TypeId::TranslationX},
      {"type = \"translationY\"; selection = s;", true, AnimationType::TypeId::TranslationY},
      {"type = \"translationZ\"; selection = s;", true, AnimationType::TypeId::TranslationZ},
      {"type = \"direct\"; selection = s; axisDir[] = {0,1,0}; axisPos[] = {0,0,0}; "
       "axisOffset = 0; angle = 0;",
       true, AnimationType::TypeId::Direct},
      {"type = \"hide\"; selection = s;", true, AnimationType::TypeId::Hide},
      {"type = \"DISABLED\";", false, AnimationType::TypeId::Rotation},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.body);
    RecordingLog log;
    Ref<AnimationType> type = Create(c.body);
    ASSERT_EQ(type.NotNull(), c.created);
    if (c.created) {
      EXPECT_EQ(type->GetTypeId(), c.id);
      EXPECT_STREQ(type->name.Data(), "a");
      EXPECT_GE(type->GetSize(), sizeof(AnimationType));
    }
    EXPECT_TRUE(log.Transcript().empty());
  }
  RecordingLog log;
  EXPECT_TRUE(Create("type = \"spin\";").IsNull());
  EXPECT_EQ(log.Lines(LogChannel::Debug),
            (std::vector<std::string>{"Unknown animation type spin"}));
}

TEST_F(AnimationTypeTest, LoadCommonKeys) {
  RecordingLog log;
  Ref<AnimationType> type = Create("type = \"hide\"; selection = \"Door\"; source = \"Door\"; "
                                   "minValue = -1; maxValue = 3;");
  ASSERT_TRUE(type.NotNull());
  EXPECT_STREQ(type->source.Data(), "Door");
  EXPECT_FLOAT_EQ(type->phaseBeg, -1);
  EXPECT_FLOAT_EQ(type->phaseEnd, 3);
  EXPECT_EQ(type->sourceAddress, AnimationAddress::Clamp);
  auto *hide = static_cast<AnimationHideType *>(type.GetRef());
  EXPECT_STREQ(hide->animation.def.selection.Data(), "door");
  EXPECT_TRUE(hide->animation.definitionChanged);
  EXPECT_EQ(hide->animation.GetSelection(0), -1);

  type = Create("type = \"hide\"; selection = s; sourceAddress = \"mirror\";");
  EXPECT_EQ(type->sourceAddress, AnimationAddress::Mirror);
  type = Create("type = \"hide\"; selection = s; sourceAddress = \"bounce\";");
  EXPECT_EQ(type->sourceAddress, AnimationAddress::Clamp);

  // The hide value defaults to the phase end: hidden from the source value 0.25 on.
  type = Create("type = \"hide\"; selection = s; maxValue = 0.5;");
  EXPECT_FLOAT_EQ(static_cast<AnimationHideType *>(type.GetRef())->hideValue, 0.5f);
  EXPECT_TRUE(IsIdentity(type->GetTransform(0, 0.24f)));
  EXPECT_TRUE(IsZero(type->GetTransform(0, 0.25f)));
  EXPECT_TRUE(log.Transcript().empty());
}

TEST_F(AnimationTypeTest, LoadTypeKeys) {
  RecordingLog log;
  Ref<AnimationType> type =
      Create("type = \"direct\"; selection = s; axisDir[] = {0, 1, 0}; axisPos[] = {1, 2}; "
             "axisOffset = 2; angle = 90;");
  auto *direct = static_cast<AnimationGenericType *>(type.GetRef());
  EXPECT_NEAR(direct->angle, 1.5707963f, 1e-6f);
  EXPECT_EQ(direct->axisDir, Vector3(0, 1, 0));
  EXPECT_EQ(direct->axisPos, Vector3(0, 0, 0));
  EXPECT_FLOAT_EQ(direct->axisOffset, 2);

  type = Create("type = \"translationY\"; selection = s; offset0 = 5; offset1 = 6;");
  auto *moveY = static_cast<AnimationTranslationYType *>(type.GetRef());
  EXPECT_EQ(moveY->offset0, 0);
  EXPECT_EQ(moveY->offset1, 0);
  ASSERT_NE(dynamic_cast<const AnimationTranslationAxisAlignedAxisDef *>(
                moveY->translation.axisDef.get()),
            nullptr);

  // "axis" wins; "begin" is never read (a missing "end" would otherwise be reported).
  type = Create("type = \"rotation\"; selection = \"Wheel\"; axis = \"Wheel_Axis\"; "
                "begin = b; angle0 = 0.5; angle1 = 1.5; memory = 0;");
  auto *rotation = static_cast<AnimationRotationType *>(type.GetRef());
  const auto *axisDef =
      dynamic_cast<const AnimationRotationAxisDef *>(rotation->rotation.axisDef.get());
  ASSERT_NE(axisDef, nullptr);
  EXPECT_STREQ(axisDef->selection.Data(), "wheel");
  EXPECT_TRUE(axisDef->altSelection.IsNull());
  EXPECT_STREQ(axisDef->axis.Data(), "wheel_axis");
  EXPECT_FALSE(axisDef->memory);
  EXPECT_EQ(rotation->rotation.GetSelectionNames(), axisDef);
  EXPECT_FLOAT_EQ(rotation->angle1, 1.5f);
  EXPECT_TRUE(log.Transcript().empty());

  // A missing required key is reported once and reads as 0.
  type = Create("type = \"rotation\"; selection = s; begin = \"B\"; end = e; angle0 = 1;");
  rotation = static_cast<AnimationRotationType *>(type.GetRef());
  const auto *oriented =
      dynamic_cast<const AnimationRotationOrientedAxisDef *>(rotation->rotation.axisDef.get());
  ASSERT_NE(oriented, nullptr);
  EXPECT_STREQ(oriented->begin.Data(), "b");
  EXPECT_TRUE(oriented->memory);
  EXPECT_EQ(rotation->angle1, 0);
  EXPECT_EQ(log.Lines(LogChannel::WarningLevel),
            (std::vector<std::string>{"No entry '/Animations/a.angle1'."}));
}

TEST(AnimationDefinitions, LowerCaseNamesAndOwnership) {
  EXPECT_STREQ(MakeLowerCaseName("AxisUp").Data(), "axisup");
  const SharedString lower = MakeLowerCaseName("axisup");
  EXPECT_TRUE(lower == SharedString("axisup"));
  EXPECT_TRUE(MakeLowerCaseName(nullptr).IsNull());
  EXPECT_TRUE(MakeLowerCaseName("").IsNull());

  AnimationRotation rotation;
  EXPECT_EQ(rotation.GetSelectionNames(), nullptr);
  EXPECT_FALSE(rotation.definitionChanged);
  testkit::CountingAllocator counter(testkit::CountingAllocator::Install::ThisThread);
  const int64_t before = counter.LiveBlocks();
  rotation.SetAxisDef(new AnimationRotationAxisDef("S", nullptr, "A", nullptr, true));
  const int64_t one = counter.LiveBlocks();
  rotation.SetAxisDef(new AnimationRotationAxisAlignedAxisDef("S", nullptr, "A", nullptr, true));
  rotation.SetAxisDef(new AnimationRotationAxisDef("S", nullptr, "A", nullptr, true));
  EXPECT_GT(one, before);
  EXPECT_EQ(counter.LiveBlocks(), one);
  EXPECT_TRUE(rotation.definitionChanged);
  rotation.axisDef.reset();
  EXPECT_EQ(counter.LiveBlocks(), before);

  AnimationTranslationAxisAlignedAxisDef aligned("s", nullptr, "", true);
  EXPECT_TRUE(aligned.AxisPresent(nullptr, 0));
}

} // namespace
