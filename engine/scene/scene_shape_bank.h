// The shape bank of the program: every model comes from `LoadShape`, found by {lower-cased
// name, load flags} in the bank's index or read once, shared by its users and cached when the
// last one lets go. Memory goes back at three grains through three free-on-demand handlers,
// each with its own release list: level geometry ("Geometries"), streamed levels
// ("ShapeLevels") and unreferenced models ("LODShapes"). Made by `InitShapeBank` at start-up
// and destroyed by `ExitShapeBank`; main thread only.
#pragma once

#include <cstdint>

#include "core/containers/frame_store_list.h"
#include "core/memory/free_on_demand.h"
#include "engine/shape/shape_bank_index.h"
#include "engine/shape_bank.h"

class LODShape;
class LODShapeWithShadow;
class Shape;
class ShapeRefManaged;

// The kinds of model levels by which `SceneShapeBank::ShapeMemoryByLevelKind` sums memory:
// 0 "MemoryLevel" to 12 "Visual"; 13 collects every level counted.
inline constexpr int32_t ShapeLevelKindCount = 14;
// The name of a kind ("MemoryLevel" ... "Visual"); null for a number outside 0..12.
const char *ShapeLevelKindName(int32_t kind);

class SceneShapeBank final : public ShapeBank {
public:
  // Weights of the three handlers (the smaller, the sooner asked).
  static constexpr float GeometriesWeight = 0.3f;
  static constexpr float ShapeLevelsWeight = 0.4f;
  static constexpr float LODShapesWeight = 0.06f;

  // An empty map of 15 buckets; the handlers are registered, the lists start at the
  // free-on-demand frame counter.
  SceneShapeBank();
  // Unlinks every listed item without releasing it, unregisters the handlers, frees the map.
  ~SceneShapeBank() override;

  LODShapeWithShadow *LoadShape(const char *name, uint32_t flags) override;
  bool Preload(int32_t priority, const char *name, uint32_t flags,
               Ref<LODShapeWithShadow> &out) override;
  LODShapeWithShadow *Find(const RefString &name, uint32_t flags, bool take) override;
  LODShapeWithShadow *FindLoaded(const char *name, uint32_t flags) override;
  bool Remove(const RefString &name, uint32_t flags) override;
  bool CacheUnused(LODShapeWithShadow *shape) override;
  void RefreshShapes() override;
  void ClearCache() override;
  // Exit: the map is emptied (every link released, 15 buckets). A model nobody references that
  // is not in the cache (a load nobody took) is deleted with it; models with holders live on
  // outside the map, cached ones wait for ClearCache.
  void ClearMap();

  void UntrackLevel(Shape *shape, ShapeRef *ref = nullptr) override;
  void TrackLevel(Shape *shape) override;
  void ForgetGeometry(Shape *shape) override;
  void DropGeometry(Shape *shape) override;
  void AddLevel(ShapeRefManaged *ref) override;
  void UseLevel(ShapeRefManaged *ref) override;
  void RemoveLevel(ShapeRefManaged *ref) override;

  // Adds the memory of every loaded level of every model to sums[kind] and sums[13]; answers
  // the memory of the levels whose geometry can be read again (not added to the sums).
  double ShapeMemoryByLevelKind(double sums[ShapeLevelKindCount]) const;
  // The memory a model costs while it sits unreferenced in the cache.
  static double UnusedModelMemory(const LODShapeWithShadow &shape);

  MemoryFreeOnDemandHelper &Geometries() { return _geometriesHandler; }
  MemoryFreeOnDemandHelper &ShapeLevels() { return _levelsHandler; }
  MemoryFreeOnDemandHelper &LODShapes() { return _modelsHandler; }
  const FrameStoreList<Shape> &GeometryList() const { return _geometries; }
  const FrameStoreList<ShapeRefManaged> &LevelList() const { return _levels; }
  const FrameStoreList<LODShapeWithShadow> &ModelList() const { return _models; }
  const ShapeBankIndex &Index() const { return _index; }

private:
  // One handler per release list; each forwards to the bank.
  class Handler : public MemoryFreeOnDemandHelper {
  public:
    enum class Grain { Geometries, ShapeLevels, LODShapes };
    Handler(SceneShapeBank &bank, Grain grain) : _bank(bank), _grain(grain) {}
    uint32_t ReleaseOne() override;
    float Weight() const override;
    RefString Label() const override;
    uint32_t BytesHeld() const override;
    uint32_t BytesRecentlyUsed() const override;
    void OnFrame() override;

  private:
    SceneShapeBank &_bank;
    Grain _grain;
  };

  uint32_t GeomFreeOneItem();
  uint32_t ShapeFreeOneItem();
  uint32_t LODShapeFreeOneItem();
  // The map is emptied when its last entry goes.
  void ResetWhenEmpty();
  // The levels of a model just read: each loaded level's geometry enters the release list.
  void TrackLoadedLevels(LODShapeWithShadow &shape);

  ShapeBankIndex _index;
  FrameStoreList<ShapeRefManaged> _levels;
  FrameStoreList<Shape> _geometries;
  FrameStoreList<LODShapeWithShadow> _models;
  Handler _geometriesHandler{*this, Handler::Grain::Geometries};
  Handler _levelsHandler{*this, Handler::Grain::ShapeLevels};
  Handler _modelsHandler{*this, Handler::Grain::LODShapes};
};

// Start-up: makes the bank and installs it (nothing when one is installed already). Exit: frees
// what the cache holds, takes the bank out and destroys it.
void InitShapeBank();
void ExitShapeBank();
// The installed scene bank, null outside Init/Exit.
SceneShapeBank *GetSceneShapeBank();
// The loading display's refresh that `RefreshShapes` calls once per model (start-up installs
// the progress display's; null: none).
void SetShapeBankProgressRefresh(void (*refresh)());
// Runs that refresh (the scene's set-up between groups of core models); nothing without one.
void RefreshShapeBankProgress();
