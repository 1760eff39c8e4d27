#include "engine/animation/animation_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/animation/animation_holder.h"
#include "engine/animation/animation_model_test_support.h"
#include "engine/shape/shape.h"
#include "engine/shape/testing/model_builder.h"
#include "landscape/clock/clock.h"

namespace {

using animmodel::ModelAnimationTest;

// The clock's time of day for the test, put back afterwards.
class ClockAt {
public:
  // The clock's network record takes the time of day exactly as given.
  explicit ClockAt(float timeOfDay) : _saved(GClock) {
    uint8_t record[ClockRecordSize] = {};
    std::memcpy(record + 12, &timeOfDay, sizeof timeOfDay);
    int32_t pos = 0;
    EXPECT_TRUE(GClock.ReadFrom(record, ClockRecordSize, pos));
  }
  ~ClockAt() { GClock = _saved; }

private:
  Clock _saved;
};

float DayFraction(double hours, double minutes, double seconds) {
  return float((hours * 3600 + minutes * 60 + seconds) / 86400);
}

float Phase(const char *name) {
  AnimatedType type;
  Ref<AnimationSource> source = type.CreateAnimationSource(nullptr, SharedString(name));
  EXPECT_TRUE(source.NotNull()) << name;
  return source.NotNull() ? source->GetPhase(nullptr) : -1.0f;
}

TEST(AnimationSources, ClockHands) {
  struct Case {
    const char *name;
    float timeOfDay;
    const char *source;
    float phase;
  };
  const Case cases[] = {
      // A 12-hour dial: three o'clock is a quarter turn, six o'clock half.
      {"15:00 hour", DayFraction(15, 0, 0), "clockHour", 0.25f},
      {"18:00 hour", DayFraction(18, 0, 0), "clockHour", 0.5f},
      {"06:00 hour", DayFraction(6, 0, 0), "clockHour", 0.5f},
      {"15:00 minute", DayFraction(15, 0, 0), "clockMinute", 0.0f},
      {"15:45 minute", DayFraction(15, 45, 0), "clockMinute", 0.75f},
      {"10:20:30.9 second", DayFraction(10, 20, 30.9), "clockSecond", 30 * 0.016666668f},
      {"end of day hour", 1.0f, "clockHour", 0.0f},
      {"end of day minute", 1.0f, "clockMinute", 0.0f},
      {"end of day second", 1.0f, "clockSecond", 0.0f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    ClockAt clock(c.timeOfDay);
    EXPECT_NEAR(Phase(c.source), c.phase, 2e-5f);
  }
}

TEST(AnimationSources, SecondHandTiesToEven) {
  // A time of day whose fraction of the minute times 60 is exactly 31: the half-second shift
  // lands on 30.5, which rounds to the even 30.
  float t = DayFraction(0, 0, 31);
  for (int i = 0; i < 100; i++)
    t = std::nextafter(t, 0.0f);
  float exact = -1;
  for (int i = 0; i < 200 && exact < 0; i++, t = std::nextafter(t, 1.0f))
    if (float(std::fmod(1440 * double(t), 1.0)) * 60.0f == 31.0f)
      exact = t;
  ASSERT_GT(exact, 0.0f);
  {
    ClockAt clock(exact);
    EXPECT_EQ(Phase("clockSecond"), 30 * 0.016666668f);
  }
  float after = exact;
  while (float(std::fmod(1440 * double(after), 1.0)) * 60.0f <= 31.0f)
    after = std::nextafter(after, 1.0f);
  ClockAt clock(after);
  EXPECT_EQ(Phase("clockSecond"), 31 * 0.016666668f);
}

TEST(AnimationSources, GameTimeInSeconds) {
  SetAnimationGameTime([]() { return int32_t(2500); });
  EXPECT_EQ(Phase("time"), 2.5f);
  SetAnimationGameTime(nullptr);
  EXPECT_EQ(Phase("time"), 0.0f);
}

class Door : public Animated {
public:
  float Opening() { return opening; }
  float opening = 0.7f;
};

TEST(AnimationSources, MemberFunctionSource) {
  Door door;
  Ref<AnimationSource> source =
      AnimationSourceMemberFunc::Create(new MembFunc0<Door>(&Door::Opening));
  EXPECT_EQ(source->GetPhase(&door), 0.7f);
  door.opening = 0.25f;
  EXPECT_EQ(source->GetPhase(&door), 0.25f);
  EXPECT_EQ(source->name.GetLength(), 0);
  EXPECT_EQ(source->GetStateIndex(), -1);
  EXPECT_FALSE(source->Simulate(&door, 0.1f));
}

// Records the names asked, then answers as the base does.
class RecordingType : public AnimatedType {
public:
  AnimationSource *CreateAnimationSource(const AnimationType *type,
                                         const SharedString &name) override {
    asked.push_back(name.Data() != nullptr ? name.Data() : "");
    return AnimatedType::CreateAnimationSource(type, name);
  }
  std::vector<std::string> asked;
};

TEST(AnimationSources, FillingAndFindingByName) {
  AnimatedType base;
  for (const char *name : {"CLOCKHOUR", "clockhour", "ClockHour"}) {
    SCOPED_TRACE(name);
    Ref<AnimationSource> source = base.CreateAnimationSource(nullptr, SharedString(name));
    ASSERT_TRUE(source.NotNull());
    EXPECT_NE(dynamic_cast<AnimationSourceClockHour *>(source.GetRef()), nullptr);
    EXPECT_STREQ(source->name.Data(), name);
  }
  EXPECT_EQ(base.CreateAnimationSource(nullptr, SharedString("user")), nullptr);

  AnimationHolder holder;
  const char *sources[] = {"Time", "", "clockMinute", "turret"};
  for (const char *source : sources) {
    Ref<AnimationType> type = new AnimationHideType();
    type->source = source;
    holder.animations.Add(type);
  }
  RecordingType type;
  AnimationSources filled;
  int32_t companion = 17;
  InitAnimationSources(filled, type, holder, &companion);
  EXPECT_EQ(companion, 0);
  EXPECT_EQ(type.asked, (std::vector<std::string>{"Time", "user", "clockMinute", "turret"}));
  ASSERT_EQ(filled.Size(), 4);
  EXPECT_TRUE(filled[0].NotNull());
  EXPECT_TRUE(filled[1].IsNull());
  EXPECT_TRUE(filled[3].IsNull());
  EXPECT_EQ(FindAnimationSource(filled, "TIME"), 0);
  EXPECT_EQ(FindAnimationSource(filled, "clockminute"), 2);
  EXPECT_EQ(FindAnimationSource(filled, "user"), -1);
  EXPECT_EQ(FindAnimationSource(filled, "turret"), -1);
  // Filling again replaces everything.
  holder.animations.Resize(1);
  InitAnimationSources(filled, type, holder);
  EXPECT_EQ(filled.Size(), 1);
}

// A source of a fixed value.
class Fixed : public AnimationSource {
public:
  explicit Fixed(float value) : _value(value) {}
  float GetPhase(Animated *) const override { return _value; }
  void SetPhaseWanted(Animated *, float) override {}

private:
  float _value;
};

class AnimateSkeletonTest : public ModelAnimationTest {};

void ExpectMatrix(const Matrix4P &actual, const Matrix4P &expected) {
  for (const Vector3 &p :
       {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0), Vector3(0, 0, 1)}) {
    const Vector3 a = actual.FastTransform(p), e = expected.FastTransform(p);
    EXPECT_NEAR(a.x, e.x, 1e-5f);
    EXPECT_NEAR(a.y, e.y, 1e-5f);
    EXPECT_NEAR(a.z, e.z, 1e-5f);
  }
}

TEST_F(AnimateSkeletonTest, ProductsPerBoneThenParent) {
  ModelBuilder builder("m");
  builder.Level(1).Point(Vector3(0, 0, 0));
  Ref<LODShapeWithShadow> model = builder.Build();
  MakeSkeletal(*model, MakeSkeleton({{"root", ""}, {"arm", "root"}, {"hand", "arm"}}));
  Shape *level = model->LevelShape(0);
  // The level uses root and arm (matrices 0 and 1, arm also at 2); hand is not in it.
  level->UsedBones().Add(0);
  level->UsedBones().Add(1);
  level->BoneSubSkeletons().Resize(2);
  level->BoneSubSkeletons()[0].Add(0);
  level->BoneSubSkeletons()[1].Add(1);
  level->BoneSubSkeletons()[1].Add(2);

  AnimationHolder holder;
  auto *moveRoot = new AnimationTranslationXType();
  auto *turnArm = new AnimationRotationZType();
  turnArm->angle0 = 0;
  turnArm->angle1 = 1;
  turnArm->rotation.center[0] = Vector3(1, 0, 0);
  turnArm->rotation.selection[0] = 1;
  auto *liftArm = new AnimationTranslationYType();
  auto *unsourced = new AnimationTranslationZType();
  holder.animations.Add(moveRoot);
  holder.animations.Add(turnArm);
  holder.animations.Add(liftArm);
  holder.animations.Add(unsourced);
  holder.levelBones.Resize(1);
  holder.levelBones[0].Resize(2);
  holder.levelBones[0][0].Add(0);
  holder.levelBones[0][1].Add(1);
  holder.levelBones[0][1].Add(2);
  holder.levelBones[0][1].Add(3);

  AnimationSources sources;
  sources.Add(new Fixed(0.5f));
  sources.Add(new Fixed(0.75f));
  sources.Add(new Fixed(0.25f));
  sources.Add(Ref<AnimationSource>());

  AutoArray<Matrix4P> matrices;
  matrices.Resize(3);
  for (Matrix4P &m : matrices)
    m.SetZero();
  EXPECT_TRUE(AnimateSkeleton(sources, matrices, model, 0, nullptr, holder));

  const Matrix4P root = moveRoot->GetTransform(0, 0.5f);
  const Matrix4P t1 = turnArm->GetTransform(0, 0.75f);
  const Matrix4P t2 = liftArm->GetTransform(0, 0.25f);
  ExpectMatrix(matrices[0], root);
  ExpectMatrix(matrices[1], root * (t2 * t1));
  ExpectMatrix(matrices[2], root * (t2 * t1));
  // The order matters: T1 x T2 differs.
  const Vector3 probe(2, 0, 0);
  EXPECT_GT((matrices[1].FastTransform(probe) - (root * (t1 * t2)).FastTransform(probe)).Size(),
            1e-3f);

  // Without animations the matrices stay.
  AnimationHolder empty;
  matrices[0].SetZero();
  EXPECT_TRUE(AnimateSkeleton(sources, matrices, model, 0, nullptr, empty));
  Matrix4P zero;
  zero.SetZero();
  EXPECT_TRUE(matrices[0] == zero);
}

} // namespace
