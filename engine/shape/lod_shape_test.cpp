#include "engine/shape/lod_shape.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "engine/engine_dummy.h"
#include "engine/shape/convex_component.h"
#include "engine/shape/shape.h"
#include "engine/shape/shape_ref.h"
#include "engine/shape/skeleton.h"
#include "engine/shape/time_budget.h"
#include "engine/shape_bank.h"
#include "files/streams/input_stream.h"
#include "files/streams/serialize_bin_stream.h"
#include "settings/global_config.h"
#include "testing/recording_log.h"

namespace {

using testkit::LogChannel;
using testkit::RecordingLog;

// A level with the given points and, optionally, named selections of single points.
Ref<Shape> MakeLevel(const std::vector<Vector3> &points = {Vector3(0, 0, 0)}) {
  Ref<Shape> shape = new Shape();
  for (const Vector3 &p : points)
    shape->AddVertex(p, Vector3(0, 1, 0), 0, UVPairF{1, 1}, 0, 0);
  return shape;
}

void AddSelection(Shape *shape, const char *name, std::vector<int16_t> points) {
  std::vector<WeightedPoint> weighted;
  for (int16_t p : points)
    weighted.push_back(WeightedPoint{p, 255, 0});
  shape->AddNamedSelection(
      NamedSelection(name, weighted.data(), int32_t(weighted.size()), nullptr, 0));
}

// Two faces in two sections.
void AddTwoSections(Shape *shape) {
  FaceArray faces;
  faces.Init(2, true);
  const uint16_t face[3] = {0, 0, 0};
  ShapeSection properties;
  faces.AddFace(face, 3);
  faces.AddSection(properties);
  properties.flags = 0x4;
  faces.AddFace(face, 3);
  faces.AddSection(properties);
  shape->SetFaces(faces);
}

Ref<LODShapeWithShadow> MakeModel(const std::vector<float> &resolutions) {
  Ref<LODShapeWithShadow> model = new LODShapeWithShadow();
  for (float r : resolutions)
    model->AddShape(MakeLevel(), r);
  return model;
}

struct SpecialCase {
  const char *what;
  std::vector<float> resolutions;
  const char *geometryProperty; // set to "1" on the geometry level before classifying
  // first special, geometry, memory, view, fire, land contact, roadway, paths, hit points,
  // view pilot, view gunner, view cargo, wreck, shadow volume first/count, buffer first/count
  std::vector<int32_t> expected;
};

std::vector<int32_t> SpecialIndices(const LODShape &m) {
  return {m.FirstSpecialLevel(),
          m.GeometryLevel(),
          m.MemoryLevel(),
          m.ViewGeometryLevel(),
          m.FireGeometryLevel(),
          m.LandContactLevel(),
          m.RoadwayLevel(),
          m.PathsLevel(),
          m.HitPointsLevel(),
          m.ViewPilotGeometryLevel(),
          m.ViewGunnerGeometryLevel(),
          m.ViewCargoGeometryLevel(),
          m.WreckLevel(),
          m.FirstShadowVolumeLevel(),
          m.ShadowVolumeCount(),
          m.FirstShadowBufferLevel(),
          m.ShadowBufferCount()};
}

TEST(LODShape, FindSpecialLevels) {
  const SpecialCase cases[] = {
      {"visual only",
       {1, 2, 5},
       nullptr,
       {3, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, -1, 0}},
      {"each code once",
       {1, 1e13f, 1e15f, 2e15f, 3e15f, 4e15f, 5e15f, 6e15f, 7e15f, 8e15f, 1.3e16f, 1.5e16f,
        2.1e16f},
       nullptr,
       {1, 1, 2, 7, 8, 3, 4, 5, 6, 10, 11, 9, 12, -1, 0, -1, 0}},
      {"two geometries: the later is kept, and serves as view and fire geometry",
       {1, 1e13f, 1e13f * 1.0005f},
       nullptr,
       {1, 2, -1, 2, 2, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, -1, 0}},
      {"no fire geometry: the view geometry serves",
       {1, 1e13f, 6e15f},
       nullptr,
       {1, 1, -1, 2, 2, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, -1, 0}},
      {"viewgeometry on the geometry level wins over a view geometry level",
       {1, 1e13f, 6e15f},
       "viewgeometry",
       {1, 1, -1, 1, 2, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, -1, 0}},
      {"firegeometry on the geometry level wins over a fire geometry level",
       {1, 1e13f, 7e15f},
       "firegeometry",
       {1, 1, -1, 1, 1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, -1, 0}},
      {"inside views only move the first special level",
       {1, 2, 1000, 1100, 1200, 1e13f},
       nullptr,
       {2, 5, -1, 5, 5, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, -1, 0}},
      {"shadow runs",
       {1, 10000, 10010, 10999, 11000, 11010, 11999, 1e13f},
       nullptr,
       {1, 7, -1, 7, 7, -1, -1, -1, -1, -1, -1, -1, -1, 1, 3, 4, 3}},
  };
  for (const SpecialCase &c : cases) {
    SCOPED_TRACE(c.what);
    Ref<LODShapeWithShadow> model = new LODShapeWithShadow();
    for (float r : c.resolutions) {
      Ref<Shape> level = MakeLevel();
      if (c.geometryProperty != nullptr && ResolutionMatchesCode(r, ResolutionGeometry))
        level->AddProperty(c.geometryProperty, "1");
      model->AddShape(level, r);
    }
    EXPECT_EQ(c.expected, SpecialIndices(*model));
    // The collision levels carry the collision flags.
    for (int32_t level :
         {model->GeometryLevel(), model->ViewGeometryLevel(), model->FireGeometryLevel()}) {
      if (level >= 0) {
        EXPECT_EQ(SpecialCollisionLevel,
                  model->LevelShape(level)->GetSpecialFlags() & SpecialCollisionLevel);
      }
    }
    EXPECT_EQ(0u, model->LevelShape(0)->GetSpecialFlags());
  }
}

TEST(LODShape, FindLevelAndByResolution) {
  Ref<LODShapeWithShadow> model = MakeModel({0.4f, 1.0f, 5.0f, 1e13f, 1e15f});
  struct Case {
    float resolution;
    int32_t level, byResolution;
  };
  const Case cases[] = {
      {0.5f, 0, -1},   {0.1f, 0, -1}, {1.0f, 1, 1},   {1.005f, 1, 1}, {4.9f, 1, -1},
      {100.0f, 2, -1}, {1e13f, 3, 3}, {2e15f, 4, -1}, {5e14f, 3, -1}, {1e15f * 1.005f, 4, 4},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.resolution);
    EXPECT_EQ(c.level, model->FindLevel(c.resolution));
    EXPECT_EQ(c.byResolution, model->FindLevelByResolution(c.resolution));
  }
  EXPECT_FALSE(model->ResolutionMatches(-1, 0.4f));
  Ref<LODShape> empty = new LODShape();
  EXPECT_EQ(-1, empty->FindLevel(1.0f));
  EXPECT_EQ(-1, empty->FindLevel(1e13f));
}

TEST(LODShape, FindLevelSkipsVertexAnimatedLevels) {
  // Levels 2 and 3 are animated (hint 0x1000 on every vertex); level 1 has no reference.
  auto animated = [] {
    Ref<Shape> level = MakeLevel();
    level->OrClipFlags(0x1000);
    level->CalculateHints();
    return level;
  };
  Ref<LODShape> model = new LODShape();
  model->AddShape(MakeLevel(), 1);
  model->AddShape(MakeLevel(), 2);
  model->AddShape(animated(), 3);
  model->AddShape(animated(), 4);
  EXPECT_EQ(3, model->FindLevel(4.5f, false));
  EXPECT_EQ(1, model->FindLevel(4.5f, true));
  model->SetLevelRef(1, nullptr, 2);
  EXPECT_EQ(2, model->FindLevel(4.5f, true));
  EXPECT_EQ(0, model->FindLevel(1.5f, true));
}

TEST(LODShape, LevelKindsAndNames) {
  Ref<LODShapeWithShadow> model = MakeModel({1, 1000, 10000, 11000, 1.8e16f, 1e13f});
  model->SetName("data\\tank.p3d");
  const bool shadowVolume[] = {false, false, true, false, true, false};
  const bool view[] = {false, true, false, false, false, false};
  for (int32_t i = 0; i < 6; i++) {
    SCOPED_TRACE(i);
    EXPECT_EQ(shadowVolume[i], model->IsShadowVolumeLevel(i));
    EXPECT_EQ(view[i], model->IsViewLevel(i));
  }
  EXPECT_FALSE(model->IsViewLevel(127));

  int32_t count = 0;
  EXPECT_EQ(2, model->CountLevelsInRange(count, 10000, 11999));
  EXPECT_EQ(2, count);

  EXPECT_STREQ("geometry", model->LevelName(model->LevelShape(5)));
  EXPECT_STREQ("VIEW_GUNNER", model->LevelName(model->LevelShape(1)));
  Ref<Shape> stranger = MakeLevel();
  EXPECT_STREQ("Error", model->LevelName(stranger));

  Ref<Shape> withFaces = MakeLevel();
  AddTwoSections(withFaces);
  model->SetLevelShape(0, withFaces);
  EXPECT_STREQ("data\\tank.p3d 2|2", model->LevelDebugText(0).Data());
  EXPECT_STREQ("data\\tank.p3d SV 0|0", model->LevelDebugText(2).Data());
  EXPECT_STREQ("data\\tank.p3d S 0|0", model->LevelDebugText(5).Data());
}

TEST(LODShape, NamedAndMemoryPoints) {
  RecordingLog log;
  // The memory level at index 0 is never searched by MemoryPoint.
  Ref<LODShapeWithShadow> first = new LODShapeWithShadow();
  Ref<Shape> memory = MakeLevel({Vector3(0, 0, 0), Vector3(1, 2, 3)});
  AddSelection(memory, "Zamerny", {1});
  first->AddShape(memory, ResolutionMemory);
  EXPECT_EQ(0, first->MemoryLevel());
  EXPECT_EQ(Vector3(0, 0, 0), first->MemoryPoint("zamerny"));
  EXPECT_TRUE(first->MemoryPointExists("ZAMERNY"));

  Ref<LODShapeWithShadow> model = new LODShapeWithShadow();
  model->AddShape(MakeLevel(), 1);
  Ref<Shape> points = MakeLevel({Vector3(0, 0, 0), Vector3(1, 2, 3), Vector3(4, 5, 6)});
  AddSelection(points, "zamerny", {1});
  AddSelection(points, "spare", {2, 1});
  AddSelection(points, "nothing", {});
  model->AddShape(points, ResolutionMemory);
  EXPECT_EQ(Vector3(1, 2, 3), model->MemoryPoint("Zamerny"));
  EXPECT_EQ(Vector3(4, 5, 6), model->MemoryPoint("missing", "spare"));
  EXPECT_EQ(Vector3(0, 0, 0), model->MemoryPoint("missing", "other"));
  EXPECT_TRUE(model->MemoryPointExists("spare"));
  EXPECT_FALSE(model->MemoryPointExists("missing"));
  EXPECT_TRUE(log.Lines(LogChannel::Debug).empty());

  EXPECT_EQ(-1, model->PointIndex(points, "nothing"));
  EXPECT_EQ(Vector3(0, 0, 0), model->MemoryPoint("nothing"));
  EXPECT_EQ((std::vector<std::string>{"No point in selection nothing.",
                                      "No point in selection nothing."}),
            log.Lines(LogChannel::Debug));
  EXPECT_EQ(-1, model->PointIndex(nullptr, "zamerny"));

  // No memory level: zero, nothing reported.
  Ref<LODShapeWithShadow> none = MakeModel({1, 2});
  EXPECT_EQ(Vector3(0, 0, 0), none->MemoryPoint("zamerny"));
  EXPECT_FALSE(none->MemoryPointExists("zamerny"));
}

TEST(LODShape, SpecialFlagsReachEveryLevelAndSection) {
  Ref<LODShapeWithShadow> model = new LODShapeWithShadow();
  for (float r : {1.0f, 2.0f, 1e13f}) {
    Ref<Shape> level = MakeLevel();
    AddTwoSections(level);
    model->AddShape(level, r);
  }
  auto expectLevels = [&](uint32_t visual, uint32_t geometry) {
    for (int32_t i = 0; i < model->NLevels(); i++) {
      SCOPED_TRACE(i);
      const Shape *level = model->LevelShape(i);
      const uint32_t expected = i == model->GeometryLevel() ? geometry : visual;
      EXPECT_EQ(expected, level->GetSpecialFlags());
      for (int32_t s = 0; s < level->NSections(); s++)
        EXPECT_EQ(expected, level->GetSection(s).flags & ~0x4u);
    }
  };
  model->OrSpecialFlags(0x10);
  EXPECT_EQ(0x10u, model->GetSpecialFlags());
  expectLevels(0x10, SpecialCollisionLevel | 0x10);
  model->AndSpecialFlags(~0x100u);
  expectLevels(0x10, 0x280010);
  model->SetSpecialFlags(0x8);
  EXPECT_EQ(0x8u, model->GetSpecialFlags());
  expectLevels(0x8, 0x8);

  // The bank's mark reaches the model only.
  model->MarkFromBank();
  EXPECT_EQ(0x28u, model->GetSpecialFlags());
  expectLevels(0x8, 0x8);

  model->LevelShape(1)->OrSpecialFlags(0x200);
  model->LevelShape(2)->OrSpecialFlags(0x400);
  model->LevelsSpecialFlags();
  EXPECT_EQ(0x208u, model->GetSpecialFlags());
}

// A source read from a binary definition (version 40) of count pairs.
template <size_t N>
Ref<SkeletonSource> BinarySkeletonSource(const char *name, const char (&text)[N], int32_t count) {
  const std::string_view pairs(text, N - 1);
  std::string bytes("\x28\0\0\0\0", 5);
  bytes.append(reinterpret_cast<const char *>(&count), 4);
  bytes.append(pairs);
  QIStrStream in(bytes.data(), int(bytes.size()));
  SerializeBinStream f(&in);
  f.TransferMagic(0, 100);
  return new SkeletonSource(name, f);
}

class OneSkeletonBank final : public SkeletonBank {
public:
  OneSkeletonBank() : _previous(SetSkeletonBank(this)) {}
  ~OneSkeletonBank() override { SetSkeletonBank(_previous); }
  Skeleton *FindOrCreate(const SharedString &name) override {
    asked++;
    if (skeleton.IsNull() || !(skeleton->GetName() == name))
      return nullptr;
    return skeleton;
  }
  Ref<Skeleton> skeleton;
  int32_t asked = 0;

private:
  SkeletonBank *_previous;
};

TEST(LODShape, SkeletonUsers) {
  InitGlobalConfig();
  Ref<LODShape> model = new LODShape();
  EXPECT_TRUE(model->ModelConfigFlag());
  EXPECT_EQ(nullptr, model->GetSkeleton());
  model->ReleaseSkeleton();
  EXPECT_EQ(0, model->SkeletonUsers());

  Ref<ModelConfigRecord> config = new ModelConfigRecord();
  config->skeletonName = "manskeleton";
  config->flag = 0;
  model->SetModelConfig(config);
  EXPECT_FALSE(model->ModelConfigFlag());
  EXPECT_STREQ("manskeleton", model->SkeletonName());

  // Without the skeleton banks made, no skeleton is found.
  EXPECT_EQ(nullptr, model->GetSkeleton());
  model->ReleaseSkeleton();

  OneSkeletonBank bank;
  bank.skeleton = new Skeleton(SharedString("manskeleton"));
  bank.skeleton->SetSource(BinarySkeletonSource("manskeleton", "pelvis\0\0spine\0pelvis\0", 2));
  EXPECT_EQ(bank.skeleton.GetRef(), model->GetSkeleton());
  EXPECT_EQ(bank.skeleton.GetRef(), model->GetSkeleton());
  EXPECT_EQ(1, bank.asked);
  EXPECT_EQ(2, model->SkeletonUsers());
  EXPECT_EQ(1, model->FindBone("spine"));
  EXPECT_EQ(-1, model->FindBone("head"));
  EXPECT_EQ(2, bank.skeleton->RefCounter());
  model->ReleaseSkeleton();
  EXPECT_EQ(2, bank.skeleton->RefCounter());
  model->ReleaseSkeleton();
  EXPECT_EQ(1, bank.skeleton->RefCounter());
  EXPECT_EQ(-1, model->FindBone("spine"));

  // Only the first user stores its skeleton.
  Ref<Skeleton> other = new Skeleton("other");
  model->AddSkeletonUser(other);
  model->AddSkeletonUser(bank.skeleton);
  EXPECT_EQ(other.GetRef(), model->GetSkeleton());
  EXPECT_EQ(3, model->SkeletonUsers());
  ExitGlobalConfig();
}

TEST(LODShape, CopyFromDeepAndShallow) {
  Ref<LODShapeWithShadow> source = new LODShapeWithShadow();
  source->SetName("data\\house.p3d");
  Ref<Shape> visual = MakeLevel({Vector3(1, 0, 0), Vector3(2, 0, 0)});
  AddSelection(visual, "door", {1});
  source->AddShape(visual, 1);
  source->AddShape(MakeLevel({Vector3(0, 1, 0)}), ResolutionGeometry);
  Ref<ConvexComponents> components = new ConvexComponents();
  Ref<ConvexComponent> component = new ConvexComponent(1);
  component->center = Vector3(1, 2, 3);
  components->Items().Add(component);
  source->SetComponents(components, components, components);
  source->PointMasses().Add(5.0f);
  source->SetMass(5);
  source->SetBankFlags(2);
  source->SetMinMax(Vector3(-1, -2, -3), Vector3(1, 2, 3));

  for (bool deep : {true, false}) {
    SCOPED_TRACE(deep ? "deep" : "shallow");
    Ref<LODShapeWithShadow> copy = new LODShapeWithShadow();
    copy->CopyFrom(*source, deep, true, deep, true);
    EXPECT_STREQ("", copy->GetName().Data());
    EXPECT_FALSE(copy->IsStreamed());
    ASSERT_EQ(2, copy->NLevels());
    EXPECT_EQ(1, copy->GeometryLevel());
    EXPECT_EQ(2u, copy->BankFlags());
    EXPECT_EQ(5.0f, copy->Mass());
    EXPECT_EQ(Vector3(1, 2, 3), copy->Max());
    for (int32_t i = 0; i < 2; i++) {
      SCOPED_TRACE(i);
      EXPECT_NE(source->LevelShape(i), copy->LevelShape(i));
      EXPECT_EQ(nullptr, copy->LevelRef(i)->GetManaged());
      EXPECT_EQ(copy->LevelRef(i), copy->LevelShape(i)->GetOwner());
      EXPECT_EQ(source->LevelRef(i), source->LevelShape(i)->GetOwner());
      EXPECT_EQ(source->LevelShape(i)->NVertex(), copy->LevelShape(i)->NVertex());
    }
    EXPECT_EQ(deep ? 1 : 0, copy->LevelShape(0)->NNamedSel());
    ASSERT_NE(nullptr, copy->GeometryComponents());
    EXPECT_NE(components.GetRef(), copy->GeometryComponents());
    if (deep) {
      ASSERT_EQ(1, copy->GeometryComponents()->Size());
      EXPECT_NE(component.GetRef(), (*copy->GeometryComponents())[0]);
      EXPECT_EQ(Vector3(1, 2, 3), (*copy->GeometryComponents())[0]->center);
      EXPECT_EQ(1, copy->PointMasses().Size());
    } else {
      EXPECT_EQ(0, copy->GeometryComponents()->Size());
      EXPECT_EQ(0, copy->PointMasses().Size());
    }
  }
  // The source is untouched.
  EXPECT_STREQ("data\\house.p3d", source->GetName().Data());
  EXPECT_EQ(1, source->LevelShape(0)->NNamedSel());
  EXPECT_EQ(components.GetRef(), source->GeometryComponents());
  EXPECT_EQ(1, source->PointMasses().Size());
}

class ShadowBufferEngine final : public EngineDummy {
public:
  explicit ShadowBufferEngine(bool enabled) : _enabled(enabled), _previous(GEngine) {
    GEngine = this;
  }
  ~ShadowBufferEngine() override { GEngine = _previous; }
  bool IsShadowBufferEnabled() override { return _enabled; }

private:
  bool _enabled;
  Engine *_previous;
};

TEST(LODShape, ShadowBufferOrVolume) {
  struct Case {
    bool engineBuffers;
    bool shadowVolumes; // the model has a shadow-volume level
    int32_t source;
    bool prefer;
    int32_t kind;
    bool buffer, volume;
  };
  const Case cases[] = {
      // Without shadow buffers: the unusable flag (set when the model has no volumes).
      {false, false, 0, true, 0, true, false},
      {false, true, 0, true, 0, false, true},
      {false, true, 3, false, 3, false, true},
      // With shadow buffers.
      {true, false, 0, true, 0, false, false},
      {true, false, 0, false, 0, true, false},
      {true, false, 3, false, 0, false, false},
      {true, true, 0, false, 3, false, true},
      {true, true, 0, false, 0, true, false},
      {true, true, 0, true, 0, false, true},
      {true, true, 3, true, 1, false, true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.engineBuffers << c.shadowVolumes << c.source << c.prefer << c.kind);
    ShadowBufferEngine engine(c.engineBuffers);
    Ref<LODShapeWithShadow> model =
        c.shadowVolumes ? MakeModel({1, 10000, 1e13f}) : MakeModel({1, 1e13f});
    model->SetShadowBufferSource(c.source);
    model->SetPreferShadowVolume(c.prefer);
    EXPECT_EQ(!c.shadowVolumes, model->ShadowVolumeUnusable());
    EXPECT_EQ(c.buffer, model->UsesShadowBuffer(c.kind));
    EXPECT_EQ(c.volume, model->UsesShadowVolume(c.kind));
  }
}

class RecordingHandler final : public LODShapeLoadHandler {
public:
  void ShapeLoaded(LODShape *shape) override { (void)shape, calls.push_back("shape loaded"); }
  void ShapeUnloaded(LODShape *shape) override { (void)shape, calls.push_back("shape unloaded"); }
  void LevelLoaded(LODShape *shape, int32_t level) override {
    (void)shape, calls.push_back("level loaded " + std::to_string(level));
  }
  void LevelUnloaded(LODShape *shape, int32_t level) override {
    (void)shape, calls.push_back("level unloaded " + std::to_string(level));
  }
  std::vector<std::string> calls;
};

TEST(LODShape, LoadHandlersAndRelease) {
  RecordingLog log;
  RecordingHandler handler, other;
  Ref<LODShapeWithShadow> model = MakeModel({1, 2, 1e13f});
  model->AddLoadHandler(&handler);
  model->AddLoadHandler(&handler);
  model->AddLoadHandler(&other);
  EXPECT_TRUE(model->HasLoadHandler(&handler));
  EXPECT_EQ((std::vector<std::string>{"shape loaded", "level loaded 0", "level loaded 1",
                                      "level loaded 2"}),
            handler.calls);

  model->RemoveLoadHandler(&other);
  EXPECT_FALSE(model->HasLoadHandler(&other));
  model->RemoveLoadHandler(&other);
  EXPECT_EQ((std::vector<std::string>{"Handler not present"}), log.Lines(LogChannel::Debug));

  handler.calls.clear();
  Ref<Shape> kept = model->LevelShape(1);
  model.Release();
  EXPECT_EQ((std::vector<std::string>{"level unloaded 0", "level unloaded 1", "level unloaded 2",
                                      "shape unloaded"}),
            handler.calls);
  // The level references went; a level held elsewhere survives without owner.
  EXPECT_EQ(1, kept->RefCounter());
  EXPECT_EQ(nullptr, kept->GetOwner());
}

TEST(LODShape, ThirtyThirdLevelIsRefused) {
  RecordingLog log;
  Ref<LODShapeWithShadow> model = new LODShapeWithShadow();
  model->SetName("data\\big.p3d");
  for (int32_t i = 0; i < MaxLevels; i++)
    ASSERT_EQ(i, model->AddShape(MakeLevel(), float(i + 1)));
  Ref<Shape> extra = MakeLevel();
  EXPECT_EQ(-1, model->AddShape(extra, 40));
  EXPECT_EQ(MaxLevels, model->NLevels());
  EXPECT_EQ(nullptr, extra->GetOwner());
  EXPECT_EQ((std::vector<std::string>{"Too many levels in data\\big.p3d"}),
            log.Lines(LogChannel::Report));
}

TEST(LODShape, ResetDefaultsAndEngineProperties) {
  RecordingLog log;
  Ref<LODShapeWithShadow> model = new LODShapeWithShadow();
  EXPECT_EQ(-1, model->engineWords[0]);
  EXPECT_EQ(-1, model->engineWords[1]);
  EXPECT_FALSE(model->IsTree());
  // The model answers the engine's queries itself: the offset stays unset until worked out,
  // the crown is worked out on first use (the model's box).
  EXPECT_EQ(3.4028235e38f, model->GetShadowOffset());
  Vector3 minimum(1, 1, 1), maximum(2, 2, 2);
  model->GetTreeCrown(minimum, maximum);
  EXPECT_EQ(Vector3(0, 0, 0), minimum);
  EXPECT_EQ(Vector3(0, 0, 0), maximum);
  EXPECT_EQ((std::vector<std::string>{"Tree crown?"}), log.Lines(LogChannel::Debug));
  EXPECT_EQ(1e10f, model->InvMass());
  EXPECT_EQ(-100.0f, model->viewDensity);
  EXPECT_EQ(22, model->mapType);
  EXPECT_TRUE(model->autoCenter);
  EXPECT_TRUE(model->PreferShadowVolume());
  EXPECT_EQ(0, model->FirstSpecialLevel());
  ASSERT_NE(nullptr, model->GeometryComponents());
  EXPECT_EQ(0, model->GeometryComponents()->Size());
  model->SetMass(0);
  EXPECT_EQ(1.0f, model->InvMass());
}

} // namespace

namespace {

TEST(LODShape, KeepAndRemoveSelections) {
  // Levels: visual, visual, geometry, memory, paths.
  Ref<LODShapeWithShadow> model = new LODShapeWithShadow();
  for (float r : {1.0f, 2.0f, 1e13f, 1e15f, 4e15f}) {
    Ref<Shape> level = MakeLevel({Vector3(0, 0, 0), Vector3(1, 0, 0)});
    AddSelection(level, "door", {0});
    AddSelection(level, "wheel", {1});
    AddSelection(level, "gun", {1});
    model->AddShape(level, r);
  }
  auto names = [&](int32_t level) {
    std::string text;
    const Shape *shape = model->LevelShape(level);
    for (int32_t i = 0; i < shape->NNamedSel(); i++)
      text += std::string(shape->NamedSel(i).Name().Data()) + " ";
    return text;
  };
  const RefString keep[] = {"Door"};
  model->KeepSelections(keep, 1);
  EXPECT_EQ("door ", names(0));
  EXPECT_EQ("door ", names(1));
  for (int32_t special : {2, 3, 4})
    EXPECT_EQ("door wheel gun ", names(special)) << special;

  const RefString remove[] = {"GUN", "door"};
  RecordingLog log;
  model->RemoveSelections(remove, 2);
  EXPECT_EQ("", names(0));
  EXPECT_EQ("wheel ", names(3));
  EXPECT_TRUE(log.Lines(LogChannel::Report).empty());
  const RefString wheel[] = {"wheel"};
  model->RemoveSelectionsAlways(wheel, 1);
  EXPECT_EQ("", names(4));
}

TEST(LODShape, RequestLevelWithinTheLoadingBudget) {
  Ref<LODShapeWithShadow> model = MakeModel({1, 10000, 1e13f});
  GlobalTimeBudget().Reset(0);
  EXPECT_FALSE(model->RequestLevel(0, 0));
  GlobalTimeBudget().Reset(0.05f);
  EXPECT_TRUE(model->RequestLevel(2, 0));
  EXPECT_TRUE(model->RequestShadowVolume(0));
  EXPECT_TRUE(model->CheckLevelLoaded(0, true));
  EXPECT_FALSE(model->RequestLevel(7, 0));
  GlobalTimeBudget().Reset(0);

  // Without shadow volumes there is nothing to wait for.
  EXPECT_TRUE(MakeModel({1})->RequestShadowVolume(0));
}

} // namespace

namespace {

TEST(LODShape, InsideGeometryComponents) {
  Ref<LODShapeWithShadow> model = new LODShapeWithShadow();
  model->AddShape(MakeLevel(), 1);
  // One face in the plane y = 0; its normal points up.
  Ref<Shape> geometry = MakeLevel({Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 0, 1)});
  FaceArray faces;
  faces.Init(1, true);
  const uint16_t face[3] = {0, 1, 2};
  faces.AddFace(face, 3);
  faces.AddSection(ShapeSection());
  geometry->SetFaces(faces);
  model->AddShape(geometry, ResolutionGeometry);
  const Vector3 above(0.2f, 1, 0.2f), below(0.2f, -1, 0.2f);
  EXPECT_FALSE(model->IsInsideGeometry(above));

  Ref<ConvexComponents> components = new ConvexComponents();
  Ref<ConvexComponent> bounded = new ConvexComponent(1);
  bounded->faces.Init(1);
  components->Items().Add(bounded);
  model->SetComponents(components, components, components);
  EXPECT_TRUE(model->IsInsideGeometry(above));
  EXPECT_FALSE(model->IsInsideGeometry(below));
  EXPECT_EQ(1, geometry->Planes().Size());

  // A component without faces holds every point.
  components->Items().Add(new ConvexComponent(2));
  EXPECT_TRUE(model->IsInsideGeometry(below));
}

TEST(LODShape, FireComponentsOfASelection) {
  Ref<LODShapeWithShadow> model = new LODShapeWithShadow();
  model->AddShape(MakeLevel(), 1);
  Ref<Shape> fire =
      MakeLevel({Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(2, 0, 0), Vector3(3, 0, 0)});
  AddSelection(fire, "turret", {1, 2});
  model->AddShape(fire, ResolutionFireGeometry);
  Ref<ConvexComponents> components = new ConvexComponents();
  for (std::vector<int16_t> points : {std::vector<int16_t>{0}, {2, 3}, {1}}) {
    Ref<ConvexComponent> component = new ConvexComponent(components->Size() + 1);
    component->points.Copy(points.data(), int32_t(points.size()));
    components->Items().Add(component);
  }
  model->SetComponents(new ConvexComponents(), new ConvexComponents(), components);

  AutoArray<int32_t> found;
  found.Add(99);
  model->FindFireComponents(found, "Turret");
  ASSERT_EQ(2, found.Size());
  EXPECT_EQ(1, found[0]);
  EXPECT_EQ(2, found[1]);
  model->FindFireComponents(found, "hull");
  EXPECT_EQ(0, found.Size());

  found.Add(99);
  MakeModel({1, 2})->FindFireComponents(found, "turret");
  EXPECT_EQ(0, found.Size());
}

} // namespace
