#include "engine/animation/animation_holder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "engine/animation/animation_binary.h"
#include "engine/animation/animation_model_test_support.h"
#include "engine/shape/model_animations.h"
#include "engine/shape/shape_ref.h"
#include "engine/shape/testing/model_builder.h"
#include "files/streams/input_stream.h"
#include "files/streams/output_stream.h"
#include "files/streams/serialize_bin_stream.h"
#include "testing/fixtures.h"

namespace {

using animmodel::ModelAnimationTest;

std::string Fixture(const std::string &name) {
  std::ifstream in(testkit::FixturePath("models/" + name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<int32_t> List(const AutoArray<int32_t> &list) {
  return std::vector<int32_t>(list.begin(), list.end());
}

// A level that is not loaded: no shape, never locked.
class UnloadedRef final : public ShapeRef {
public:
  void Lock() override {}
  void Unlock() override {}
  bool IsLocked() const override { return false; }
  bool IsLoaded() const override { return false; }
  bool Request(bool) override { return false; }
  void OnGeometryLoaded(Shape *) override {}
};

class AnimationHolderTest : public ModelAnimationTest {
protected:
  void SetUp() override {
    ModelAnimationTest::SetUp();
    InitModelAnimations();
  }
  void TearDown() override {
    SetModelAnimationsFactory(nullptr);
    ModelAnimationTest::TearDown();
  }

  // Levels of the parts "door" (bone 0) and "lid" (bone 1), each with an axis "osa".
  Ref<LODShapeWithShadow> DoorModel(int32_t levels) {
    ModelBuilder builder("m");
    for (int32_t i = 0; i < levels; i++)
      builder.Level(float(i + 1))
          .Point(Vector3(0, 0, 0))
          .Point(Vector3(0, 1, 0))
          .Point(Vector3(1, 0, 0))
          .Selection("door", {0})
          .Selection("lid", {2})
          .Selection("osa", {0, 1});
    Ref<LODShapeWithShadow> model = builder.Build();
    MakeSkeletal(*model, MakeSkeleton({{"door", ""}, {"lid", "door"}, {"spare", ""}}));
    return model;
  }

  // A holder loaded from "Animations" of the text.
  void Load(AnimationHolder &holder, LODShape *model, const std::string &text) {
    holder.Load(model, *(*Parse(text) >> "Animations"));
  }
};

constexpr char Three[] =
    "class Animations {"
    " class a { type = \"rotation\"; selection = \"door\"; axis = \"osa\"; angle0 = 0; angle1 = 1; "
    "};"
    " class b { type = \"hide\"; selection = \"nothing\"; };"
    " class c { type = \"rotationY\"; selection = \"door\"; axis = \"\"; angle0 = 0; angle1 = 1; };"
    " class d { type = \"translationX\"; selection = \"lid\"; };"
    "};";

TEST_F(AnimationHolderTest, LoadsInheritedEntriesFirst) {
  AnimationHolder holder;
  Load(holder, nullptr,
       "class Base { class x { type = \"hide\"; selection = \"x\"; };"
       " class a { type = \"hide\"; selection = \"a\"; }; };"
       "class Animations : Base { class a { type = \"translationX\"; selection = \"a\"; };"
       " class off { type = \"Disabled\"; }; class b { type = \"hide\"; selection = \"b\"; }; };");
  ASSERT_EQ(holder.animations.Size(), 3);
  EXPECT_STREQ(holder.animations[0]->name.Data(), "x");
  EXPECT_STREQ(holder.animations[1]->name.Data(), "a");
  EXPECT_EQ(holder.animations[1]->GetTypeId(), AnimationType::TypeId::TranslationX);
  EXPECT_STREQ(holder.animations[2]->name.Data(), "b");
  EXPECT_EQ(holder.Find("B"), 2);
  EXPECT_EQ(holder.Find("off"), -1);
}

TEST_F(AnimationHolderTest, EmptyClassLeavesBothTablesEmpty) {
  Ref<LODShapeWithShadow> model = DoorModel(2);
  AnimationHolder holder;
  Load(holder, model, "class Animations {};");
  EXPECT_EQ(holder.animations.Size(), 0);
  EXPECT_EQ(holder.levelBones.Size(), 0);
  holder.LevelLoaded(model, 0);
  EXPECT_EQ(holder.levelBones.Size(), 0);
}

TEST_F(AnimationHolderTest, LevelTablesAndDelete) {
  Ref<LODShapeWithShadow> model = DoorModel(1);
  AnimationHolder holder;
  Load(holder, model, Three);
  ASSERT_EQ(holder.animations.Size(), 4);
  ASSERT_EQ(holder.levelBones.Size(), 1);
  EXPECT_EQ(holder.levelBones[0].Size(), 0);
  holder.LevelLoaded(model, 0);
  // One list per bone, ascending animation numbers.
  ASSERT_EQ(holder.levelBones[0].Size(), 3);
  EXPECT_EQ(List(holder.levelBones[0][0]), (std::vector<int32_t>{0, 2}));
  EXPECT_EQ(List(holder.levelBones[0][1]), (std::vector<int32_t>{3}));
  EXPECT_TRUE(holder.levelBones[0][2].Size() == 0);

  holder.Delete(1);
  ASSERT_EQ(holder.animations.Size(), 3);
  EXPECT_STREQ(holder.animations[1]->name.Data(), "c");
  EXPECT_EQ(List(holder.levelBones[0][0]), (std::vector<int32_t>{0, 1}));
  EXPECT_EQ(List(holder.levelBones[0][1]), (std::vector<int32_t>{2}));

  holder.DeinitLevel(model, 0);
  EXPECT_EQ(holder.levelBones[0].Size(), 0);
  EXPECT_GT(holder.GetMemoryUsed(), double(sizeof(AnimationHolder)));
  holder.Clear();
  EXPECT_EQ(holder.animations.Size(), 0);
}

TEST_F(AnimationHolderTest, RegisteringBindsTheLoadedLevels) {
  Ref<LODShapeWithShadow> model = DoorModel(4);
  model->SetLevelRef(2, new UnloadedRef(), 3);
  model->SetLevelRef(3, new UnloadedRef(), 4);
  AnimationHolder *holder = new AnimationHolder();
  Load(*holder, model, Three);
  model->SetAnimations(holder);
  for (int32_t level = 0; level < 4; level++) {
    SCOPED_TRACE(level);
    const bool loaded = level < 2;
    EXPECT_EQ(holder->animations[0]->GetSelection(level), loaded ? 0 : -1);
    EXPECT_EQ(holder->levelBones[level].Size(), loaded ? 3 : 0);
  }
  EXPECT_TRUE(model->HasAnimations());
  // The hide of a part no level has is bound nowhere.
  holder->DropUnbound(model);
  EXPECT_EQ(holder->animations.Size(), 3);
  EXPECT_EQ(holder->Find("b"), -1);
  EXPECT_EQ(List(holder->levelBones[0][1]), (std::vector<int32_t>{2}));
  model->SetAnimations(nullptr);
}

TEST_F(AnimationHolderTest, ModelClassMakesTheModelsAnimations) {
  Ref<LODShapeWithShadow> model = DoorModel(2);
  const ParamEntry *root = Parse(std::string("class M { ") + Three + " };");
  model->InitAnimations(*(*root >> "M"));
  ASSERT_NE(model->GetAnimations(), nullptr);
  // "b" names a part that no level has.
  EXPECT_EQ(model->GetAnimations()->AnimationCount(), 3);
  EXPECT_TRUE(model->HasLoadHandler(model->GetAnimations()));

  SetModelAnimationsFactory(nullptr);
  Ref<LODShapeWithShadow> plain = DoorModel(1);
  plain->InitAnimations(*(*root >> "M"));
  EXPECT_EQ(plain->GetAnimations(), nullptr);
}

// ---- Binary form ----

std::string Written(const std::function<void(SerializeBinStream &)> &write, int32_t version) {
  QOStrStream out;
  SerializeBinStream f(&out);
  f.SetVersion(version);
  f.SetUseLZO(true);
  write(f);
  return std::string(out.GetData() ? out.GetData() : "", size_t(out.GetLength()));
}

TEST_F(AnimationHolderTest, PerLevelRecordsByVersion) {
  struct Case {
    int32_t version;
    int32_t selection;
    size_t rotationBytes;
    size_t hideBytes;
  };
  const Case cases[] = {{31, -1, 8, 8}, {32, -1, 4, 4}, {31, 2, 32, 8}, {32, 2, 28, 4}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.version * 10 + c.selection);
    AnimationRotationType rotation;
    rotation.rotation.selection[5] = c.selection;
    rotation.rotation.center[5] = Vector3(1, 2, 3);
    rotation.rotation.axis[5] = Vector3(0, 0, 1);
    const std::string bytes =
        Written([&](SerializeBinStream &f) { rotation.SerializeBinLevel(f, 5); }, c.version);
    ASSERT_EQ(bytes.size(), c.rotationBytes);
    AnimationHideType hide;
    hide.animation.selection[5] = c.selection;
    EXPECT_EQ(
        Written([&](SerializeBinStream &f) { hide.SerializeBinLevel(f, 5); }, c.version).size(),
        c.hideBytes);

    QIStrStream in(bytes.data(), int(bytes.size()));
    SerializeBinStream f(&in);
    f.SetVersion(c.version);
    AnimationRotationType back;
    back.SerializeBinLevel(f, 5);
    EXPECT_EQ(f.GetError(), LSOK);
    EXPECT_EQ(back.GetSelection(5), c.selection);
    if (c.selection >= 0) {
      EXPECT_EQ(back.rotation.center[5], Vector3(1, 2, 3));
      EXPECT_EQ(back.rotation.axis[5], Vector3(0, 0, 1));
    }
  }
}

TEST_F(AnimationHolderTest, TypeRecordsRoundTrip) {
  Ref<AnimationType> made[] = {new AnimationRotationType(),     new AnimationRotationXType(),
                               new AnimationRotationYType(),    new AnimationRotationZType(),
                               new AnimationTranslationType(),  new AnimationTranslationXType(),
                               new AnimationTranslationYType(), new AnimationTranslationZType(),
                               new AnimationGenericType(),      new AnimationHideType()};
  for (int32_t id = 0; id < 10; id++) {
    SCOPED_TRACE(id);
    AnimationType &type = *made[id];
    ASSERT_EQ(int32_t(type.GetTypeId()), id);
    type.name = "Part";
    type.source = "clockMinute";
    type.phaseBeg = -1;
    type.phaseEnd = 2;
    type.minValue = 0.25f;
    type.maxValue = 0.75f;
    type.sourceAddress = AnimationAddress::Mirror;
    if (auto *r = dynamic_cast<AnimationRotationType *>(&type)) {
      r->angle0 = 0.5f;
      r->angle1 = -1.5f;
    }
    if (auto *t = dynamic_cast<AnimationTranslationType *>(&type)) {
      t->offset0 = 3;
      t->offset1 = 4;
    }
    if (auto *g = dynamic_cast<AnimationGenericType *>(&type)) {
      g->axisPos = Vector3(1, 2, 3);
      g->axisDir = Vector3(0, 1, 0);
      g->angle = 1.25f;
      g->axisOffset = 0.5f;
    }
    if (auto *h = dynamic_cast<AnimationHideType *>(&type))
      h->hideValue = 0.125f;
    const std::string bytes = Written([&](SerializeBinStream &f) { type.SerializeBin(f); }, 52);
    int32_t first = -1;
    std::memcpy(&first, bytes.data(), 4);
    EXPECT_EQ(first, id);

    QIStrStream in(bytes.data(), int(bytes.size()));
    SerializeBinStream f(&in);
    Ref<AnimationType> back = AnimationType::CreateFromStream(f);
    ASSERT_TRUE(back.NotNull());
    back->SerializeBin(f);
    EXPECT_EQ(f.GetError(), LSOK);
    EXPECT_EQ(in.TellG(), int(bytes.size()));
    EXPECT_EQ(back->GetTypeId(), type.GetTypeId());
    EXPECT_STREQ(back->name.Data(), "Part");
    EXPECT_STREQ(back->source.Data(), "clockMinute");
    EXPECT_EQ(back->phaseBeg, -1);
    EXPECT_EQ(back->phaseEnd, 2);
    EXPECT_EQ(back->minValue, 0.25f);
    EXPECT_EQ(back->maxValue, 0.75f);
    EXPECT_EQ(back->sourceAddress, AnimationAddress::Mirror);
    // The whole record again from the copy: the same bytes.
    EXPECT_EQ(Written([&](SerializeBinStream &g) { back->SerializeBin(g); }, 52), bytes);
  }
}

TEST_F(AnimationHolderTest, IntArrayCompressedFrom256Items) {
  for (int32_t count : {255, 256}) {
    SCOPED_TRACE(count);
    Buffer<int32_t> items(count);
    for (int32_t i = 0; i < count; i++)
      items[i] = 7;
    const std::string bytes =
        Written([&](SerializeBinStream &f) { TransferIntArray(f, items); }, 52);
    if (count == 255)
      EXPECT_EQ(bytes.size(), size_t(4 + 4 * 255));
    else
      EXPECT_LT(bytes.size(), size_t(4 + 4 * 256));
    QIStrStream in(bytes.data(), int(bytes.size()));
    SerializeBinStream f(&in);
    f.SetUseLZO(true);
    Buffer<int32_t> back;
    TransferIntArray(f, back);
    ASSERT_EQ(back.Size(), count);
    EXPECT_EQ(back[count - 1], 7);
    QIStrStream again(bytes.data(), int(bytes.size()));
    SerializeBinStream g(&again);
    g.SetUseLZO(true);
    SkipIntArray(g);
    EXPECT_EQ(g.GetError(), LSOK);
    EXPECT_EQ(again.TellG(), int(bytes.size()));
  }
  testkit::RecordingLog recording;
  Written([](SerializeBinStream &f) { SkipIntArray(f); }, 52);
  ASSERT_EQ(recording.Entries().size(), 1u);
  EXPECT_EQ(recording.Entries()[0].text, "Skip canout be used when saving");
}

// Reads the block and the records of two levels of a generated file.
void ReadHolder(AnimationHolder &holder, const std::string &bytes, int32_t version,
                int32_t &error) {
  QIStrStream in(bytes.data(), int(bytes.size()));
  SerializeBinStream f(&in);
  f.SetVersion(version);
  holder.SerializeBin(f);
  for (int32_t level = 0; level < 2 && f.GetError() == LSOK; level++)
    holder.SerializeBinLevel(f, level);
  error = f.GetError();
}

TEST_F(AnimationHolderTest, GoldenBlockReadsToTheExpectedHolder) {
  for (int32_t version : {31, 32}) {
    SCOPED_TRACE(version);
    const std::string bytes = Fixture("anim_holder_v" + std::to_string(version) + ".bin");
    ASSERT_FALSE(bytes.empty());
    AnimationHolder holder;
    int32_t error = -1;
    ReadHolder(holder, bytes, version, error);
    ASSERT_EQ(error, LSOK);
    ASSERT_EQ(holder.animations.Size(), 2);
    auto *door = dynamic_cast<AnimationRotationType *>(holder.animations[0].GetRef());
    auto *lamp = dynamic_cast<AnimationHideType *>(holder.animations[1].GetRef());
    ASSERT_NE(door, nullptr);
    ASSERT_NE(lamp, nullptr);
    EXPECT_STREQ(door->name.Data(), "door");
    EXPECT_STREQ(door->source.Data(), "time");
    EXPECT_EQ(door->sourceAddress, AnimationAddress::Loop);
    EXPECT_EQ(door->angle1, 1.5f);
    EXPECT_EQ(door->GetSelection(0), 0);
    EXPECT_EQ(door->rotation.center[0], Vector3(1, 2, 3));
    EXPECT_EQ(door->rotation.axis[0], Vector3(0, 0, 1));
    EXPECT_EQ(door->GetSelection(1), -1);
    EXPECT_STREQ(lamp->source.Data(), "clockHour");
    EXPECT_EQ(lamp->phaseBeg, 0.25f);
    EXPECT_EQ(lamp->hideValue, 0.5f);
    EXPECT_EQ(lamp->GetSelection(0), 1);
    ASSERT_EQ(holder.levelBones.Size(), 2);
    EXPECT_EQ(List(holder.levelBones[0][0]), (std::vector<int32_t>{0}));
    EXPECT_EQ(List(holder.levelBones[0][1]), (std::vector<int32_t>{1}));
    EXPECT_EQ(holder.levelBones[1][0].Size(), 0);

    // Written back it gives the same bytes.
    const std::string again = Written(
        [&](SerializeBinStream &f) {
          holder.SerializeBin(f);
          holder.SerializeBinLevel(f, 0);
          holder.SerializeBinLevel(f, 1);
        },
        version);
    EXPECT_EQ(again, bytes);
  }
}

TEST_F(AnimationHolderTest, DamagedBlocksLeaveAnEmptyHolder) {
  const char *names[] = {"anim_holder_bad_type.bin", "anim_holder_bad_negative.bin",
                         "anim_holder_bad_count.bin", "anim_holder_bad_number.bin",
                         "anim_holder_bad_levels.bin"};
  for (const char *name : names) {
    SCOPED_TRACE(name);
    const std::string bytes = Fixture(name);
    ASSERT_FALSE(bytes.empty());
    log.Clear();
    AnimationHolder holder;
    int32_t error = LSOK;
    ReadHolder(holder, bytes, 32, error);
    EXPECT_EQ(error, LSUnsupportedFormat);
    EXPECT_EQ(holder.animations.Size(), 0);
    EXPECT_EQ(holder.levelBones.Size(), 0);
    int32_t unknown = 0;
    for (const testkit::LogEntry &entry : log.Entries())
      unknown += entry.text == "Unknown animation type 10";
    EXPECT_EQ(unknown, std::strcmp(name, "anim_holder_bad_type.bin") == 0 ? 1 : 0);
  }
}

TEST_F(AnimationHolderTest, BinarizedModelCarriesItsAnimations) {
  const std::string bytes = Fixture("odol52_anim.p3d");
  ASSERT_FALSE(bytes.empty());
  {
    QIStrStream in(bytes.data(), int(bytes.size()));
    Ref<LODShapeWithShadow> model = new LODShapeWithShadow();
    EXPECT_TRUE(model->LoadBinarized(in));
    EXPECT_EQ(model->NLevels(), 1);
    // Its one rotation acts in no level: dropped.
    ASSERT_NE(model->GetAnimations(), nullptr);
    EXPECT_EQ(model->GetAnimations()->AnimationCount(), 0);
    EXPECT_FALSE(model->HasAnimations());
  }
  SetModelAnimationsFactory(nullptr);
  QIStrStream in(bytes.data(), int(bytes.size()));
  Ref<LODShapeWithShadow> model = new LODShapeWithShadow();
  EXPECT_TRUE(model->LoadBinarized(in));
  EXPECT_EQ(model->NLevels(), 0);
}

} // namespace
