// Level checks and level choice of a model, over levels held by fake references whose face
// counts, load state and load time the tests set; and the vertex-buffer decision and texture
// requests of a level (through a recording engine where buffers matter).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/math/vector3.h"
#include "engine/engine.h"
#include "engine/engine_dummy.h"
#include "engine/material/tex_material.h"
#include "engine/shape/engine_vertex_buffer.h"
#include "engine/shape/level_resolution.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/shape.h"
#include "engine/shape/shape_ref.h"
#include "engine/shape/time_budget.h"
#include "testing/counting_allocator.h"
#include "testing/fake_clock.h"
#include "testing/recording_log.h"

namespace {

using testkit::LogChannel;

// A level with n vertices and n / 3 triangles.
Ref<Shape> MakeLevel(int32_t vertices) {
  Ref<Shape> shape = new Shape();
  for (int32_t i = 0; i < vertices; i++)
    shape->AddVertex(Vector3(float(i), 0, float(i % 2)), Vector3(0, 1, 0), 0, UVPairF{1, 1}, 0, 0);
  return shape;
}

// A level reference that answers its figures from fields and "loads" its shape on request,
// advancing the fake clock by the load time.
class FakeRef final : public ShapeRef {
public:
  FakeRef(int32_t faces, Shape *level, bool loaded) : _faces(faces), _level(level) {
    if (loaded)
      SetShape(level);
  }
  int32_t GetFaceCount() const override { return _faces; }
  int32_t GetVertexCount() const override { return vertices; }
  float GetArea() const override { return area; }
  int32_t GetOrHints() const override { return orHints; }
  uint32_t GetSpecialFlags() const override { return special; }
  void Lock() override { locks++; }
  void Unlock() override { unlocks++; }
  bool IsLocked() const override { return true; }
  bool IsLoaded() const override { return GetShape() != nullptr; }
  bool Request(bool loadNow) override {
    requests++;
    if (clock != nullptr)
      clock->Advance(loadTime);
    if (loadNow)
      SetShape(_level);
    return true;
  }
  void OnGeometryLoaded(Shape *shape) override { (void)shape; }

  int32_t requests = 0, locks = 0, unlocks = 0;
  int32_t vertices = 0;
  float area = 0;
  int32_t orHints = 0;
  uint32_t special = 0;
  testkit::FakeClock *clock = nullptr;
  int64_t loadTime = 0;

private:
  int32_t _faces;
  Ref<Shape> _level;
};

struct LevelSpec {
  float resolution;
  int32_t faces;
  bool loaded;
};

class LevelChoiceTest : public ::testing::Test {
protected:
  void SetUp() override { GlobalTimeBudget().Reset(0.05f); }
  void TearDown() override { GlobalTimeBudget().Reset(0); }

  Ref<LODShapeWithShadow> Model(std::initializer_list<LevelSpec> levels) {
    Ref<LODShapeWithShadow> model = new LODShapeWithShadow();
    refs.clear();
    int32_t i = 0;
    for (const LevelSpec &wanted : levels) {
      FakeRef *ref = new FakeRef(wanted.faces, MakeLevel(6), wanted.loaded);
      ref->clock = &clock;
      refs.push_back(ref);
      model->SetLevelRef(i++, ref, wanted.resolution);
    }
    model->FindSpecialLevels();
    return model;
  }

  testkit::FakeClock clock;
  testkit::RecordingLog log;
  std::vector<FakeRef *> refs;
};

TEST_F(LevelChoiceTest, FindLevelForAreaPicksTheNearestFaceCountWithinTheTolerance) {
  Ref<LODShapeWithShadow> model =
      Model({{1, 100, true}, {2, 60, true}, {3, 40, true}, {4, 5, true}});
  struct Case {
    float wanted, tolerance;
    int32_t first, end, level;
  };
  const Case cases[] = {
      {100, 0, 0, 4, 0},  // at the finest count: the first
      {500, 0, 1, 4, 1},  // above it: the range's first
      {50, 20, 0, 4, 2},  // 60 and 40 equally near: the later, coarser one
      {50, 1, 0, 4, 3},   // none within the tolerance: the last
      {45, 100, 0, 4, 2}, // the nearest
      {50, 20, 2, 2, -1}, // empty range
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.wanted);
    EXPECT_EQ(c.level, model->FindLevelForArea(c.wanted, c.tolerance, c.first, c.end));
  }
}

TEST_F(LevelChoiceTest, CheckLevelLoadedLoadsOnlyWhileTheBudgetLasts) {
  Ref<LODShapeWithShadow> model = Model({{1, 10, false}, {2, 5, true}});
  GlobalTimeBudget().Reset(0);
  EXPECT_FALSE(model->CheckLevelLoaded(0, true));
  EXPECT_EQ(0, refs[0]->requests);
  GlobalTimeBudget().Reset(0.05f);
  EXPECT_FALSE(model->CheckLevelLoaded(0, false));
  EXPECT_EQ(0, refs[0]->requests);
  EXPECT_TRUE(model->CheckLevelLoaded(0, true));
  EXPECT_EQ(1, refs[0]->requests);
  // Out of range or without reference.
  EXPECT_FALSE(model->CheckLevelLoaded(2, true));
  EXPECT_FALSE(model->CheckLevelLoaded(-1, true));
}

TEST_F(LevelChoiceTest, NestedChecksChargeTheLoadingTimeOnce) {
  Ref<LODShapeWithShadow> model = Model({{1, 10, false}});
  refs[0]->loadTime = 2000;
  TimeBudget &budget = GlobalTimeBudget();
  const float before = budget.ownLeft[4];
  {
    TimeBudgetScope outer(4);
    clock.Advance(1000);
    EXPECT_TRUE(model->CheckLevelLoaded(0, true));
  }
  EXPECT_NEAR(before - 0.003f, budget.ownLeft[4], 1e-6f);
  // Alone, the check charges its own load time.
  Ref<LODShapeWithShadow> other = Model({{1, 10, false}});
  refs[0]->loadTime = 1000;
  EXPECT_TRUE(other->CheckLevelLoaded(0, true));
  EXPECT_NEAR(before - 0.004f, budget.ownLeft[4], 1e-6f);
}

TEST_F(LevelChoiceTest, ALevelThatWouldUseABufferWaitsForTheBufferBudget) {
  Ref<LODShapeWithShadow> model = Model({{1, 10, true}, {2000, 5, true}});
  TimeBudget &budget = GlobalTimeBudget();
  budget.Reset(0.05f);
  budget.Consume(0, 1.0f);
  ASSERT_LE(budget.Available(0), 0);
  // Resolution 1 could use a buffer; 2000 could not.
  EXPECT_FALSE(model->CheckLevelLoaded(0, true));
  EXPECT_TRUE(model->CheckLevelLoaded(1, true));
  // A model animated in software never waits for buffers.
  model->SetAnimationKind(1);
  EXPECT_TRUE(model->CheckLevelLoaded(0, true));
  model->SetAnimationKind(0);
  budget.Reset(0.05f);
  EXPECT_TRUE(model->CheckLevelLoaded(0, true));
  EXPECT_TRUE(model->CheckLevelGeometry(0, false));
}

TEST_F(LevelChoiceTest, TheChecksAllocateNothing) {
  Ref<LODShapeWithShadow> model = Model({{1, 10, true}, {2, 5, false}});
  testkit::CountingAllocator counting(testkit::CountingAllocator::Install::ThisThread);
  for (int i = 0; i < 10; i++) {
    model->CheckLevelLoaded(0, true);
    model->CheckLevelGeometry(0, true);
    model->FindLevelForArea(7, 10, 0, 2);
    model->LevelState(0);
  }
  EXPECT_EQ(0, counting.Allocations());
}

TEST_F(LevelChoiceTest, LoadedLevelsNearestByFaceCount) {
  // Levels 1 and 3 are loaded; 0 and 2 are not, and the budget loads nothing.
  Ref<LODShapeWithShadow> model =
      Model({{1, 100, false}, {2, 60, true}, {3, 40, false}, {4, 20, true}});
  model->SetAnimationKind(1); // geometry is enough to draw
  GlobalTimeBudget().Reset(0);
  // Level 2 wanted: 1 (60) and 3 (20) are 20 faces away; the finer one stays on a tie.
  EXPECT_EQ(1, model->FindLoadedLevelInRange(2, false, 0, 4));
  EXPECT_EQ(1, model->FindNearestLoadedLevel(2, false));
  // Level 0 wanted: no finer one; the first ready coarser one.
  EXPECT_EQ(1, model->FindLoadedLevelInRange(0, false, 0, 4));
  // A loaded level is its own answer; outside the range too.
  EXPECT_EQ(3, model->FindLoadedLevelInRange(3, false, 0, 4));
  EXPECT_EQ(2, model->FindLoadedLevelInRange(2, false, 0, 2));
  // Nothing loaded in the range.
  EXPECT_EQ(-1, model->FindLoadedLevelInRange(2, false, 2, 3));
  Ref<LODShapeWithShadow> none = Model({{1, 100, false}, {2, 60, false}});
  none->SetAnimationKind(1);
  EXPECT_EQ(-1, none->FindLoadedLevelInRange(0, false, 0, 2));
  EXPECT_EQ(1, none->FindLoadedLevelInRange(0, true, 0, 2));
  EXPECT_EQ(-1, none->FindNearestLoadedLevel(0, false));
  EXPECT_EQ(1, none->FindNearestLoadedLevel(0, true));
  // The ready choice: level 2 is not usable; the exact candidate is the finer level 1.
  EXPECT_EQ(1, model->SelectReadyLevel(2, false, 0, 4, 1.0f, -1));
  // The previous level, when usable, is kept.
  EXPECT_EQ(3, model->SelectReadyLevel(2, false, 0, 4, 1.0f, 3));
  EXPECT_EQ(1, model->SelectReadyLevel(1, false, 0, 4, 1.0f, -1));
}

// An engine that makes buffers whose readiness the test sets, and that draws shadow buffers.
class RecordingBuffer final : public EngineVertexBuffer {
public:
  explicit RecordingBuffer(bool ready) : _ready(ready) {}
  bool IsReady() const override { return _ready; }

private:
  bool _ready;
};

class BufferEngine final : public EngineDummy {
public:
  BufferEngine() : _previous(GEngine) { GEngine = this; }
  ~BufferEngine() override { GEngine = _previous; }
  bool IsShadowBufferEnabled() override { return shadowBuffers; }
  Ref<EngineVertexBuffer> CreateVertexBuffer(Shape *shape, int32_t kind, uint8_t dynamic) override {
    (void)shape, (void)dynamic;
    kinds.push_back(kind);
    return new RecordingBuffer(true);
  }
  bool CanDrawShapesFromBuffers() override { return true; }
  bool BeginMesh(void *, const AnimationContext *, Shape *, int32_t, int32_t, uint32_t,
                 const void *, int32_t bias) override {
    calls.push_back("mesh " + std::to_string(bias));
    return true;
  }
  void DrawSection(void *, Shape *, int32_t first, int32_t, int32_t bias, const void *) override {
    calls.push_back("section " + std::to_string(first) + " " + std::to_string(bias));
  }
  bool shadowBuffers = false;
  std::vector<int32_t> kinds;
  std::vector<std::string> calls;

private:
  Engine *_previous;
};

TEST_F(LevelChoiceTest, LevelStateCodes) {
  BufferEngine engine;
  Ref<LODShapeWithShadow> model =
      Model({{1, 10, false}, {2, 10, true}, {3, 10, true}, {2000, 10, true}, {4, 10, true}});
  model->LevelShape(2)->SetVertexBuffer(new RecordingBuffer(true));
  model->LevelShape(3)->SetVertexBuffer(new RecordingBuffer(false));
  model->LevelShape(4)->SetVertexBuffer(new RecordingBuffer(false));
  EXPECT_EQ(0, model->LevelState(0));
  EXPECT_EQ(1, model->LevelState(1));
  EXPECT_EQ(9, model->LevelState(2));
  EXPECT_EQ(7, model->LevelState(3)); // could not use a buffer, geometry loaded
  EXPECT_EQ(8, model->LevelState(4)); // would use one
  model->LevelShape(3)->ReleaseData();
  model->LevelShape(3)->KeepVertexCount(6);
  EXPECT_EQ(6, model->LevelState(3));
  EXPECT_EQ(2, model->FindLevelWithVertexBuffer(1));
  EXPECT_EQ(2, model->FindLevelWithVertexBuffer(2));
  EXPECT_EQ(-1, model->FindLevelWithVertexBuffer(7));
}

TEST_F(LevelChoiceTest, BlendFactorRangesAndCost) {
  Ref<LODShapeWithShadow> model = Model({{1, 100, true}, {5, 50, true}, {10000, 50, true}});
  EXPECT_FLOAT_EQ(0.5f, model->LevelBlendFactor(0, 100));
  EXPECT_FLOAT_EQ(1.0f, model->LevelBlendFactor(0, 60));
  EXPECT_FLOAT_EQ(0.0f, model->LevelBlendFactor(0, 120));
  EXPECT_FLOAT_EQ(0.9f, model->LevelBlendFactor(0, 90));
  EXPECT_FLOAT_EQ(1.0f, model->LevelBlendFactor(1, 0)); // no fewer faces next
  EXPECT_FLOAT_EQ(0.0f, model->LevelBlendFactor(2, 0)); // the last level
  int32_t first = -1, end = -1;
  model->FindLevelRangeByResolution(2, 20000, first, end);
  EXPECT_EQ(1, first);
  EXPECT_EQ(3, end);
  model->FindLevelRangeByResolution(20, 30, first, end);
  EXPECT_EQ(0, first);
  EXPECT_EQ(0, end);
  refs[1]->vertices = 7;
  refs[1]->area = 4;
  EXPECT_FLOAT_EQ(700 + 6.25f * 2 * 4, model->LevelCost(1, 2));
}

TEST_F(LevelChoiceTest, ShadowBufferChoices) {
  BufferEngine engine;
  engine.shadowBuffers = true;
  Ref<LODShapeWithShadow> model =
      Model({{1, 100, true}, {2, 50, true}, {11000, 40, true}, {11001, 10, true}});
  ASSERT_EQ(2, model->FirstShadowBufferLevel());
  model->SetShadowBufferSource(4);
  EXPECT_EQ(-1, model->FindShadowBufferLevel(40, 100));
  EXPECT_EQ((std::vector<std::string>{"Error: Unknown shadow buffer source"}),
            log.Lines(LogChannel::Debug));
  model->SetShadowBufferSource(2);
  EXPECT_EQ(3, model->FindShadowBufferLevel(10, 5));
  model->SetShadowBufferSource(1);
  EXPECT_EQ(2, model->FindShadowBufferLevel(10, 5));
  model->SetShadowBufferSource(3);
  EXPECT_EQ(-1, model->FindShadowBufferLevel(10, 5));
  // A level outside the shadow-buffer range is reported and kept.
  model->SetShadowBufferSource(2);
  log.Clear();
  EXPECT_EQ(1, model->UsableShadowBufferLevel(1, false));
  EXPECT_EQ(1u, log.Count(LogChannel::Report));
  EXPECT_EQ(-1, model->UsableShadowBufferLevel(-1, false));
  // No shadow-volume levels: none.
  EXPECT_EQ(-1, model->FindShadowVolumeLevel(10, 5));
}

TEST_F(LevelChoiceTest, TheVertexBufferDecision) {
  Ref<LODShapeWithShadow> model = Model({{1500, 10, true},
                                         {1500.5f, 10, true},
                                         {10000, 10, true},
                                         {11000, 10, true},
                                         {ResolutionShadowVolume1, 10, true}});
  struct Case {
    int32_t level;
    bool yes;
  };
  const Case cases[] = {{0, true}, {1, false}, {2, true}, {3, true}, {4, true}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.level);
    EXPECT_EQ(c.yes, model->CanUseVertexBuffer(refs[size_t(c.level)], c.level));
  }
  refs[0]->orHints = 0x80000;
  EXPECT_FALSE(model->CanUseVertexBuffer(refs[0], 0));
  refs[0]->orHints = 0;
  refs[0]->special = 2;
  model->SetAnimationKind(1);
  EXPECT_FALSE(model->CanUseVertexBuffer(refs[0], 0));
}

TEST_F(LevelChoiceTest, PrepareVertexBufferOnTheDummyAndARecordingEngine) {
  Ref<LODShapeWithShadow> model = Model({{1, 10, true}});
  Shape *level = model->LevelShape(0);
  // The dummy engine makes none: no buffer, the geometry stays.
  model->PrepareLevel(0, false);
  EXPECT_EQ(3, model->VertexBufferKind());
  EXPECT_EQ(nullptr, level->GetVertexBuffer());
  EXPECT_TRUE(level->IsGeometryLoaded());

  BufferEngine engine;
  Ref<Shape> skinned = MakeLevel(3);
  skinned->UsedBones().Add(0);
  skinned->PrepareVertexBuffer(3, nullptr, -1);
  skinned->ReleaseVertexBuffer(false);
  skinned->PrepareVertexBuffer(1, nullptr, -1);
  Ref<Shape> plain = MakeLevel(3);
  plain->PrepareVertexBuffer(5, nullptr, -1);
  EXPECT_EQ((std::vector<int32_t>{5, 1, 3}), engine.kinds);
  // A shape with a buffer is only touched.
  plain->PrepareVertexBuffer(3, nullptr, -1);
  EXPECT_EQ(3u, engine.kinds.size());
}

class ResidentEngine final : public EngineDummy {
public:
  ResidentEngine() : _previous(GEngine) { GEngine = this; }
  ~ResidentEngine() override { GEngine = _previous; }
  bool ShapesAlwaysResident() override { return true; }

private:
  Engine *_previous;
};

TEST_F(LevelChoiceTest, ResidentShapesOnlyReportTheMissingBuffer) {
  Ref<LODShapeWithShadow> model = Model({{1, 10, true}});
  model->SetName("tank.p3d");
  ResidentEngine engine;
  model->LevelShape(0)->PrepareVertexBuffer(3, model, 0);
  EXPECT_EQ((std::vector<std::string>{
                "Vertex buffer needs to be created before rendering. Out of memory? tank.p3d"}),
            log.Lines(LogChannel::Debug));
  model->SetName(RefString());
}

TEST_F(LevelChoiceTest, NoVertexBufferCases) {
  struct Case {
    int32_t vertices;
    int32_t andClip;
    uint32_t special;
    bool none;
  };
  const Case cases[] = {
      {0, 0, 0, true},      {3, 0, 0, false},    {3, 0x80000, 0, true},
      {3, 0x100, 2, false}, {3, 0x200, 2, true}, {3, 0x200, 0, false},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.andClip);
    Ref<Shape> level = new Shape();
    for (int32_t i = 0; i < c.vertices; i++)
      level->AddVertex(Vector3(float(i), 0, 0), Vector3(0, 1, 0), c.andClip, UVPairF{1, 1}, 0, 0);
    level->CalculateHints();
    level->SetSpecialFlags(c.special);
    EXPECT_EQ(c.none, level->NeedsNoVertexBuffer());
  }
}

TEST_F(LevelChoiceTest, TexturesReadyIsRemembered) {
  Ref<Shape> level = MakeLevel(3);
  float factor = 0.5f;
  EXPECT_EQ(0, level->PreloadTextures(10, nullptr, false, &factor));
  EXPECT_FLOAT_EQ(1.0f, factor);
  EXPECT_FALSE(level->TexturesReadyFlag());
  EXPECT_TRUE(level->AreTexturesReady());
  EXPECT_TRUE(level->TexturesReadyFlag());
  EXPECT_TRUE(level->AreTexturesReady());
}

// A texture that records the usage it is given.
class UsageTexture final : public Texture {
public:
  void SetUsageHint(int32_t hint) override { usage = hint; }
  int32_t usage = -1;
};

Ref<TexMaterial> MaterialWithShader(int32_t pixelShader) {
  Ref<TexMaterial> material = new TexMaterial();
  material->pixelShader = pixelShader;
  return material;
}

ShapeSection Section(uint32_t flags, TexMaterial *material = nullptr, Texture *texture = nullptr) {
  ShapeSection section;
  section.flags = flags;
  section.SetMaterial(material);
  section.SetTexture(texture);
  return section;
}

TEST_F(LevelChoiceTest, TextureUsageOfVegetationAndGrass) {
  // Pixel shaders 114 "TreeAdv", 59 "Grass", 0 an ordinary one.
  Ref<UsageTexture> tree = new UsageTexture, stage = new UsageTexture;
  Ref<UsageTexture> grass = new UsageTexture, plain = new UsageTexture;
  Ref<TexMaterial> treeMaterial = MaterialWithShader(114);
  treeMaterial->stages[1].texture = stage.GetRef();
  Ref<Shape> level = MakeLevel(3);
  level->Faces().AppendSection(Section(0, treeMaterial, tree));
  level->Faces().AppendSection(Section(0, MaterialWithShader(59), grass));
  level->Faces().AppendSection(Section(0, MaterialWithShader(0), plain));
  level->SetTextureUsage();
  EXPECT_EQ(100, tree->usage);
  EXPECT_EQ(100, stage->usage);
  EXPECT_EQ(200, grass->usage);
  EXPECT_EQ(-1, plain->usage);
}

TEST_F(LevelChoiceTest, DrawGoesSectionBySectionThroughTheEngine) {
  BufferEngine engine;
  Ref<Shape> level = MakeLevel(3);
  level->Faces().AppendSection(Section(0));
  level->Faces().AppendSection(Section(0x10400000));
  level->Faces().AppendSection(Section(SectionTwoSided, MaterialWithShader(114)));
  level->Faces().AppendSection(Section(2u << DepthBiasShift));
  level->PrepareVertexBuffer(3, nullptr, -1);
  ASSERT_NE(nullptr, level->GetVertexBuffer());
  struct Case {
    uint32_t drawFlags;
    int32_t depthPasses;
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {4, 0, {"mesh 16", "section 0 16", "section 2 16", "section 3 16"}},
      {0, 1, {"mesh 0", "section 0 0", "section 3 10"}},
      {1u << DepthBiasShift, 0, {"mesh 5", "section 0 5", "section 2 5", "section 3 10"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.drawFlags);
    engine.calls.clear();
    ShapeDrawPass pass;
    pass.depthPassCount = c.depthPasses;
    level->Draw(nullptr, nullptr, nullptr, pass, 0, 0, nullptr, 0, c.drawFlags, Matrix4P(),
                nullptr);
    EXPECT_EQ(c.calls, engine.calls);
  }
  // A pass that draws without buffers, or a level without sections, draws nothing.
  engine.calls.clear();
  ShapeDrawPass pass;
  level->Draw(nullptr, nullptr, nullptr, pass, 0, 0, nullptr, 0x40, 0, Matrix4P(), nullptr);
  EXPECT_TRUE(engine.calls.empty());
}

} // namespace
