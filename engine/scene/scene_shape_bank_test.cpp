// The shape bank: keys, the model cache, the map's growth and emptying, the load flags, the
// geometry accounting of streamed levels and the memory sums, over model files of the
// generator's fixtures copied into a working folder.
#include "engine/scene/scene_shape_bank.h"
#include "engine/scene/shape_bank_test_support.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "config/archive/param_class_db.h"
#include "core/containers/shared_string.h"
#include "core/platform/keep_alive.h"
#include "engine/engine.h"
#include "engine/engine_dummy.h"
#include "engine/material/material_bank.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/shape.h"
#include "engine/shape/shape_ref.h"
#include "engine/shape/skeleton.h"
#include "files/fileserver/file_server.h"
#include "settings/global_config.h"
#include "testing/fixtures.h"
#include "testing/recording_log.h"
#include "testing/temp_dir.h"

namespace {

using testkit::LogChannel;

using ShapeBankTest = testkit::ShapeBankFixture;

TEST_F(ShapeBankTest, KeysAreTheLowerCasedNameAndTheFlags) {
  Ref<LODShapeWithShadow> mixed = bank->LoadShape("Data\\Tank.p3d", 0);
  Ref<LODShapeWithShadow> lower = bank->LoadShape("data\\tank.p3d", 0);
  Ref<LODShapeWithShadow> shadow = bank->LoadShape("data\\tank.p3d", 2);
  ASSERT_TRUE(mixed.NotNull());
  EXPECT_EQ(mixed.GetRef(), lower.GetRef());
  EXPECT_NE(mixed.GetRef(), shadow.GetRef());
  EXPECT_EQ(2u, Reads());
  // Every model answers to the one interned block of its name.
  const SharedString interned("data\\tank.p3d");
  EXPECT_EQ(interned.GetRefString().GetBlock(), mixed->GetName().GetBlock());
  EXPECT_EQ(interned.GetRefString().GetBlock(), shadow->GetName().GetBlock());
  EXPECT_EQ(mixed.GetRef(), bank->FindLoaded("data\\tank.p3d", 0));
  EXPECT_EQ(nullptr, bank->FindLoaded("data\\tank.p3d", 6));
  // A missing file gives a model without levels.
  EXPECT_EQ(0, mixed->NLevels());
}

TEST_F(ShapeBankTest, LoadFlagsReachTheModel) {
  Copy("odol52_tri.p3d", "tri.p3d");
  struct Case {
    uint32_t flags;
    bool noShadow;
    bool reversed;
  };
  const Case cases[] = {
      {0, true, false}, {2, false, false}, {3, false, true}, {0x12, false, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.flags);
    Ref<LODShapeWithShadow> model = bank->LoadShape("tri.p3d", c.flags);
    EXPECT_EQ(c.flags, model->BankFlags());
    EXPECT_EQ(c.noShadow, (model->GetSpecialFlags() & SpecialNoShadow) != 0);
    EXPECT_EQ(c.reversed, (model->modelFlags & 1) != 0);
    if ((c.flags & ShapeNotAnimated) != 0) {
      EXPECT_EQ(0, model->AnimationKind());
    }
  }
}

TEST_F(ShapeBankTest, ReleasedModelsWaitInTheCacheUntilTheHandlerFreesThem) {
  LODShapeWithShadow *first = bank->LoadShape("gone.p3d", 2);
  { Ref<LODShapeWithShadow> hold = first; }
  // Count 0: cached, still in the map.
  const FrameStoreList<LODShapeWithShadow> &cache = bank->ModelList();
  EXPECT_EQ(1, cache.Count(2));
  EXPECT_GT(cache.Total(2), 0);
  EXPECT_EQ(uint32_t(cache.Total(2)), bank->LODShapes().BytesHeld());
  // The next load takes it back without reading the file again.
  Ref<LODShapeWithShadow> again = bank->LoadShape("GONE.p3d", 2);
  EXPECT_EQ(first, again.GetRef());
  EXPECT_EQ(0, cache.Count(2));
  EXPECT_EQ(0, cache.Total(2));
  EXPECT_EQ(1u, Reads());
  again = nullptr;
  EXPECT_EQ(1, cache.Count(2));

  // Freed by the handler: its entry goes, the map is empty again, the next load reads anew.
  EXPECT_GT(bank->LODShapes().ReleaseAll(), 0u);
  EXPECT_EQ(0, cache.Count(2));
  EXPECT_EQ(nullptr, bank->FindLoaded("gone.p3d", 2));
  EXPECT_EQ(0, bank->Index().Size());
  EXPECT_EQ(15, bank->Index().BucketCount());
  Ref<LODShapeWithShadow> third = bank->LoadShape("gone.p3d", 2);
  EXPECT_EQ(2u, Reads());
}

TEST_F(ShapeBankTest, AModelWithoutNameDiesOnItsLastReleaseAndLeavesADeadLink) {
  {
    Ref<LODShapeWithShadow> unnamed = bank->LoadShape("", 0);
    ASSERT_TRUE(unnamed.NotNull());
    EXPECT_EQ(0, unnamed->GetName().GetLength());
  }
  EXPECT_EQ(0, bank->ModelList().Count(2));
  EXPECT_EQ(1, bank->Index().Size());
  log.Clear();
  // The dead link is met and reported by a lookup of its key, and never matches.
  EXPECT_EQ(nullptr, bank->Find(RefString(), 0, true));
  EXPECT_EQ(nullptr, bank->Find(RefString(), 0, true));
  EXPECT_EQ(
      (std::vector<std::string>{"Null shape in the hash table", "Null shape in the hash table"}),
      log.Lines(LogChannel::Debug));
  Ref<LODShapeWithShadow> named = bank->LoadShape("named.p3d", 0);
  EXPECT_EQ(named.GetRef(), bank->FindLoaded("named.p3d", 0));
}

TEST_F(ShapeBankTest, TheMapGrowsAtThe241stKeyAndEmptiesToFifteenBuckets) {
  std::vector<Ref<LODShapeWithShadow>> models;
  for (int i = 0; i < 241; i++) {
    models.push_back(bank->LoadShape(("m" + std::to_string(i) + ".p3d").c_str(), 0));
    EXPECT_EQ(i < 240 ? 15 : 31, bank->Index().BucketCount()) << i;
  }
  models.resize(3);
  bank->LODShapes().ReleaseAll();
  EXPECT_EQ(3, bank->Index().Size());
  bank->RefreshShapes();
  EXPECT_EQ(15, bank->Index().BucketCount());
  models.clear();
  bank->ClearCache();
  EXPECT_EQ(0, bank->Index().Size());
  EXPECT_EQ(15, bank->Index().BucketCount());
}

class CountingAlive final : public GlobalAliveInterface {
public:
  void Alive() override { calls++; }
  int calls = 0;
};

int ProgressCalls = 0;
void CountProgress() { ProgressCalls++; }

TEST_F(ShapeBankTest, RefreshShapesChoosesTheBufferKindsAndKeepsAlivePerModel) {
  const int kinds[][2] = {{1, 1}, {2, 5}, {0, 3}};
  std::vector<Ref<LODShapeWithShadow>> models;
  for (const auto &kind : kinds) {
    models.push_back(bank->LoadShape(("k" + std::to_string(kind[0]) + ".p3d").c_str(), 0));
    models.back()->SetAnimationKind(kind[0]);
  }
  CountingAlive alive;
  SetGlobalAliveInterface(&alive);
  ProgressCalls = 0;
  SetShapeBankProgressRefresh(CountProgress);
  bank->RefreshShapes();
  SetShapeBankProgressRefresh(nullptr);
  SetGlobalAliveInterface(nullptr);
  EXPECT_EQ(3, alive.calls);
  EXPECT_EQ(3, ProgressCalls);
  for (size_t i = 0; i < models.size(); i++)
    EXPECT_EQ(kinds[i][1], models[i]->VertexBufferKind()) << i;
}

TEST_F(ShapeBankTest, PreloadOfAMissingFileAnswersAnEmptyModel) {
  Ref<LODShapeWithShadow> out;
  EXPECT_TRUE(bank->Preload(0, "Missing.p3d", 2, out));
  ASSERT_TRUE(out.NotNull());
  EXPECT_EQ(0, out->NLevels());
  EXPECT_EQ(out.GetRef(), bank->FindLoaded("missing.p3d", 2));
  Ref<LODShapeWithShadow> again;
  EXPECT_TRUE(bank->Preload(0, "missing.p3d", 2, again));
  EXPECT_EQ(out.GetRef(), again.GetRef());
}

// The streamed fixture: level 0 is streamed and loads on its first lock with a geometry source.
class GeometryTest : public ShapeBankTest {
protected:
  void SetUp() override {
    ShapeBankTest::SetUp();
    Copy("odol52_lods.p3d", "lods.p3d");
    model = bank->LoadShape("lods.p3d", 2);
    ref = model->LevelRef(0);
    ref->Lock();
    level = ref->GetShape();
  }
  void TearDown() override {
    ref->Unlock();
    model = nullptr;
    ShapeBankTest::TearDown();
  }
  Ref<LODShapeWithShadow> model;
  ShapeRef *ref = nullptr;
  Shape *level = nullptr;
};

TEST_F(GeometryTest, TheLastOfTwoGiveBacksListsTheGeometryWithItsSize) {
  ASSERT_NE(nullptr, level);
  ASSERT_NE(nullptr, level->GetGeometrySource());
  const FrameStoreList<Shape> &list = bank->GeometryList();
  bank->UntrackLevel(level, ref);
  ASSERT_TRUE(level->IsGeometryLoaded());
  bank->UntrackLevel(level, ref);
  bank->TrackLevel(level);
  EXPECT_EQ(0, list.Count(2));
  bank->TrackLevel(level);
  ASSERT_EQ(1, list.Count(2));
  EXPECT_EQ(32 * level->NVertex() + level->GetFaceDataSize(), list.Total(0));
  EXPECT_EQ(0, level->GeometryLockCount());

  // Two frame steps: no longer recent; taking it subtracts from bucket 2 only.
  bank->Geometries().OnFrame();
  bank->Geometries().OnFrame();
  EXPECT_EQ(0u, bank->Geometries().BytesRecentlyUsed());
  EXPECT_GT(bank->Geometries().BytesHeld(), 0u);
  bank->UntrackLevel(level, ref);
  EXPECT_EQ(0, list.Count(2));
  bank->TrackLevel(level);

  // Released by the handler, read again by the next take (once), nothing while it is held.
  EXPECT_GT(bank->Geometries().ReleaseOne(), 0u);
  EXPECT_FALSE(level->IsGeometryLoaded());
  EXPECT_EQ(0u, bank->Geometries().ReleaseOne());
  bank->UntrackLevel(level, ref);
  EXPECT_TRUE(level->IsGeometryLoaded());
  EXPECT_EQ(4, level->NVertex());
  bank->UntrackLevel(level, ref);
  EXPECT_EQ(2, level->GeometryLockCount());
  bank->TrackLevel(level);
  bank->TrackLevel(level);
  EXPECT_EQ(1, list.Count(2));
  // Forgetting takes it out without releasing it.
  bank->ForgetGeometry(level);
  EXPECT_EQ(0, list.Count(2));
  EXPECT_TRUE(level->IsGeometryLoaded());
}

TEST_F(GeometryTest, TheDummyEngineTakesAndGivesBackTheGeometryOnceAndMakesNoBuffer) {
  ASSERT_NE(nullptr, GEngine);
  ASSERT_FALSE(level->IsGeometryLoaded());
  ASSERT_GT(level->NVertex(), 0);
  model->PrepareLevel(0, false);
  EXPECT_EQ(3, model->VertexBufferKind());
  EXPECT_EQ(nullptr, level->GetVertexBuffer());
  // Read for the buffer, given back: releasable from this frame on.
  EXPECT_TRUE(level->IsGeometryLoaded());
  EXPECT_EQ(0, level->GeometryLockCount());
  EXPECT_EQ(1, bank->GeometryList().Count(0));
}

class ResidentEngine final : public EngineDummy {
public:
  bool ShapesAlwaysResident() override { return true; }
};

TEST_F(GeometryTest, NothingIsListedWhileShapesStayResident) {
  Engine *previous = GEngine;
  ResidentEngine resident;
  GEngine = &resident;
  bank->UntrackLevel(level, ref);
  bank->TrackLevel(level);
  EXPECT_EQ(0, bank->GeometryList().Count(2));
  EXPECT_EQ(0, level->GeometryLockCount());
  GEngine = previous;
}

TEST_F(ShapeBankTest, MemoryByLevelKindSumsVisualAndGeometryLevels) {
  Copy("mlod_geometry.p3d", "geo.p3d");
  Ref<LODShapeWithShadow> model = bank->LoadShape("geo.p3d", 2);
  ASSERT_GE(model->GeometryLevel(), 0);
  double sums[ShapeLevelKindCount] = {};
  bank->ShapeMemoryByLevelKind(sums);
  EXPECT_GT(sums[12], 0);
  EXPECT_GT(sums[1], 0);
  double parts = 0;
  for (int32_t i = 0; i < 13; i++)
    parts += sums[i];
  EXPECT_DOUBLE_EQ(parts, sums[13]);
  EXPECT_STREQ("GeometryLevel", ShapeLevelKindName(1));
  EXPECT_STREQ("Visual", ShapeLevelKindName(12));
  EXPECT_EQ(nullptr, ShapeLevelKindName(13));
}

} // namespace
