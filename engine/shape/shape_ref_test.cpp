#include "engine/shape/shape_ref.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "engine/engine_dummy.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/shape.h"
#include "engine/shape_bank.h"

namespace {

// A level with n vertices on the x axis.
Ref<Shape> MakeLevel(int32_t n) {
  Ref<Shape> shape = new Shape();
  for (int32_t i = 0; i < n; i++)
    shape->AddVertex(Vector3(float(i), 0, 0), Vector3(0, 1, 0), 0, UVPairF{1, 1}, 0, 0);
  return shape;
}

// A streamed level reference that "loads" a level it was given.
class FakeLoadable final : public ShapeRefManaged {
public:
  explicit FakeLoadable(Shape *level) : _level(level) {}

  bool IsLoaded() const override { return GetShape() != nullptr; }
  bool Request(bool loadNow) override {
    if (loadNow && LockCount() == 0) {
      OnFirstLock();
      OnLastUnlock();
    }
    return true;
  }
  void OnGeometryLoaded(Shape *shape) override { (void)shape; }
  void Load() override {
    loads++;
    SetShape(_level);
  }
  void Unload() override { SetShape(nullptr); }
  double GetMemoryUsed() const override { return 100; }

  int32_t loads = 0;

private:
  Ref<Shape> _level;
};

// Records what the level references ask of the bank.
class RecordingBank final : public ShapeBank {
public:
  RecordingBank() : _previous(SetShapeBank(this)) {}
  ~RecordingBank() override { SetShapeBank(_previous); }

  void UseLevel(ShapeRefManaged *ref) override { (void)ref, used++; }
  void AddLevel(ShapeRefManaged *ref) override { (void)ref, listed++; }
  void RemoveLevel(ShapeRefManaged *ref) override { (void)ref, removed++; }
  void ForgetGeometry(Shape *level) override { (void)level, forgotten++; }

  int32_t used = 0, listed = 0, removed = 0, forgotten = 0;

private:
  ShapeBank *_previous;
};

TEST(ShapeRef, HoldsItsLevelAndIsItsOwner) {
  Ref<Shape> level = MakeLevel(3);
  {
    Ref<ShapeRef> ref = new ShapeRefPermanent(level);
    EXPECT_EQ(2, level->RefCounter());
    EXPECT_EQ(ref.GetRef(), level->GetOwner());
    EXPECT_EQ(3, ref->GetVertexCount());
    EXPECT_EQ(0, ref->GetFaceCount());
    EXPECT_TRUE(ref->AreCountsExact());
    EXPECT_FALSE(ref->HasBoneList());
    EXPECT_EQ(0xff000000u, ref->GetColor());
    EXPECT_EQ(nullptr, ref->GetManaged());
    EXPECT_TRUE(ref->IsLocked() && ref->IsLoaded() && ref->Request(false));

    // The same level again changes nothing.
    ref->SetShape(level);
    EXPECT_EQ(2, level->RefCounter());
    EXPECT_EQ(ref.GetRef(), level->GetOwner());
  }
  // The last release deleted the reference; the level, held here, lost its owner.
  EXPECT_EQ(1, level->RefCounter());
  EXPECT_EQ(nullptr, level->GetOwner());
}

TEST(ShapeRef, SetShapeMovesOwnership) {
  Ref<Shape> first = MakeLevel(1);
  Ref<Shape> second = MakeLevel(2);
  Ref<ShapeRef> ref = new ShapeRefPermanent(first);
  ref->SetShape(second);
  EXPECT_EQ(nullptr, first->GetOwner());
  EXPECT_EQ(1, first->RefCounter());
  EXPECT_EQ(ref.GetRef(), second->GetOwner());
  EXPECT_EQ(2, ref->GetVertexCount());
  ref->SetShape(nullptr);
  EXPECT_EQ(nullptr, second->GetOwner());
  EXPECT_EQ(0, ref->GetVertexCount());
}

TEST(ShapeRef, PermanentRefOfALevelIsItsOwnReference) {
  RecordingBank bank;
  Ref<Shape> level = MakeLevel(4);
  Ref<FakeLoadable> loadable = new FakeLoadable(level);
  loadable->Lock();
  ASSERT_EQ(loadable.GetRef(), level->GetOwner());
  // The level's own (loadable) reference, not a new permanent one.
  EXPECT_EQ(loadable.GetRef(), GetPermanentRef(level));
  GetPermanentRef(level)->Unlock();
  EXPECT_EQ(0, loadable->LockCount());

  // A level without owner gets a permanent reference that owns it from then on.
  Ref<Shape> loose = MakeLevel(1);
  Ref<ShapeRef> made = GetPermanentRef(loose);
  ASSERT_NE(nullptr, made.GetRef());
  EXPECT_EQ(nullptr, made->GetManaged());
  EXPECT_EQ(made.GetRef(), loose->GetOwner());
  EXPECT_EQ(made.GetRef(), GetPermanentRef(loose));
  EXPECT_EQ(nullptr, GetPermanentRef(nullptr));
}

TEST(ShapeRef, ManagedLocksLoadOnceAndListOnLastUnlock) {
  RecordingBank bank;
  Ref<Shape> level = MakeLevel(2);
  Ref<FakeLoadable> ref = new FakeLoadable(level);
  EXPECT_FALSE(ref->IsLocked());
  EXPECT_EQ(ref.GetRef(), ref->GetManaged());

  ref->Lock();
  ref->Lock();
  ref->Unlock();
  EXPECT_TRUE(ref->IsLocked());
  EXPECT_EQ(1, ref->loads);
  EXPECT_EQ(1, bank.used);
  EXPECT_EQ(0, bank.listed);

  ref->Unlock();
  EXPECT_FALSE(ref->IsLocked());
  EXPECT_EQ(1, bank.listed);

  // Loaded already: a new first lock only takes it off the list.
  ref->Lock();
  ref->Unlock();
  EXPECT_EQ(1, ref->loads);
  EXPECT_EQ(2, bank.used);
  EXPECT_EQ(2, bank.listed);

  ref.Release();
  EXPECT_EQ(1, bank.removed);
  EXPECT_EQ(nullptr, level->GetOwner());
}

class ResidentEngine final : public EngineDummy {
public:
  ResidentEngine() : _previous(GEngine) { GEngine = this; }
  ~ResidentEngine() override { GEngine = _previous; }
  bool ShapesAlwaysResident() override { return true; }

private:
  Engine *_previous;
};

TEST(ShapeRef, ManagedLevelsAreNotCountedWhileTheEngineKeepsThemResident) {
  RecordingBank bank;
  ResidentEngine engine;
  Ref<Shape> level = MakeLevel(2);
  Ref<FakeLoadable> ref = new FakeLoadable(level);
  EXPECT_TRUE(ref->IsLocked());
  ref->Lock();
  EXPECT_EQ(0, ref->LockCount());
  ref->Unlock();
  EXPECT_EQ(0, ref->LockCount());
  EXPECT_EQ(0, ref->loads);
  EXPECT_EQ(0, bank.used + bank.listed);
}

TEST(ShapeRef, MakeLevelsPermanent) {
  RecordingBank bank;
  Ref<Shape> visual = MakeLevel(3);
  Ref<Shape> geometry = MakeLevel(5);

  // A model that is not streamed keeps its references.
  Ref<LODShape> plain = new LODShape();
  plain->AddShape(visual, 1.0f);
  ShapeRef *before = plain->LevelRef(0);
  plain->MakeLevelsPermanent(false);
  EXPECT_EQ(before, plain->LevelRef(0));
  EXPECT_EQ(0, bank.forgotten);

  // A streamed one gets permanent references to the same levels, loading what is missing.
  Ref<Shape> streamedVisual = MakeLevel(3);
  Ref<LODShape> model = new LODShape();
  Ref<FakeLoadable> first = new FakeLoadable(streamedVisual);
  Ref<FakeLoadable> second = new FakeLoadable(geometry);
  model->SetLevelRef(0, first, 1.0f);
  model->SetLevelRef(1, second, ResolutionGeometry);
  model->SetStreamed(true);
  first.Release();
  second->Lock();
  second->Unlock();
  second.Release();

  model->MakeLevelsPermanent(false);
  EXPECT_FALSE(model->IsStreamed());
  for (int32_t i = 0; i < 2; i++) {
    SCOPED_TRACE(i);
    ASSERT_NE(nullptr, model->LevelRef(i));
    EXPECT_EQ(nullptr, model->LevelRef(i)->GetManaged());
    EXPECT_EQ(model->LevelRef(i), model->LevelShape(i)->GetOwner());
  }
  EXPECT_EQ(streamedVisual.GetRef(), model->LevelShape(0));
  EXPECT_EQ(geometry.GetRef(), model->LevelShape(1));
  // Each managed reference left the bank's lists and each level its accounting.
  EXPECT_EQ(2, bank.forgotten);
  EXPECT_GE(bank.removed, 2);
  EXPECT_EQ(2, streamedVisual->RefCounter());
}

// Two threads add and release one reference while a third reads the level under lock; the
// count ends where it began.
TEST(ShapeRefConcurrency, CountsUnderTheReferenceMutex) {
  Ref<Shape> level = MakeLevel(7);
  Ref<ShapeRef> ref = new ShapeRefPermanent(level);
  const int32_t start = ref->RefCounter();
  constexpr int32_t Rounds = 100000;
  std::atomic<bool> done{false};
  std::atomic<int64_t> reads{0};

  auto churn = [&] {
    for (int32_t i = 0; i < Rounds; i++) {
      ref->AddRef();
      ref->Release();
    }
  };
  std::thread reader([&] {
    int64_t bad = 0;
    for (int32_t i = 0; i < 10 * Rounds && !done.load(); i++) {
      ref->Lock();
      if (ref->GetVertexCount() != 7)
        bad++;
      ref->Unlock();
      reads++;
    }
    EXPECT_EQ(0, bad);
  });
  std::thread a(churn);
  std::thread b(churn);
  a.join();
  b.join();
  done = true;
  reader.join();
  EXPECT_EQ(start, ref->RefCounter());
  EXPECT_GT(reads.load(), 0);
  EXPECT_EQ(ref.GetRef(), level->GetOwner());
}

} // namespace
