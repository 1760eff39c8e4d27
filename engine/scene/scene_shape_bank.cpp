#include "engine/scene/scene_shape_bank.h"

#include <cstring>

#include "core/containers/auto_array.h"
#include "core/containers/map_string_to_class.h"
#include "core/containers/ref_string.h"
#include "core/containers/shared_string.h"
#include "core/containers/shared_string_bank.h"
#include "core/platform/keep_alive.h"
#include "engine/engine.h"
#include "engine/shape/convex_component.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/shape.h"
#include "engine/shape/shape_ref.h"

namespace {

SceneShapeBank *InstalledBank = nullptr;
void (*ProgressRefreshHook)() = nullptr;

const char *const LevelKindNames[] = {
    "MemoryLevel",
    "GeometryLevel",
    "FireGeometryLevel",
    "ViewGeometryLevel",
    "ViewPilotGeometryLevel",
    "ViewGunnerGeometryLevel",
    "ViewCommanderGeometryLevel",
    "ViewCargoGeometryLevel",
    "LandContactLevel",
    "RoadwayLevel",
    "Paths",
    "Hitpoints",
    "Visual",
};
constexpr int32_t VisualKind = 12;
constexpr int32_t AllKinds = 13;

bool ShapesResident() { return GEngine != nullptr && GEngine->ShapesAlwaysResident(); }

uint32_t ClampBytes(int64_t bytes) {
  if (bytes <= 0)
    return 0;
  return bytes > int64_t(UINT32_MAX) ? UINT32_MAX : uint32_t(bytes);
}

int32_t ClampSize(double bytes) {
  if (!(bytes > 0))
    return 0;
  return bytes >= double(INT32_MAX) ? INT32_MAX : int32_t(bytes);
}

// Names longer than this take the slow path of LoadShape.
constexpr size_t FastNameLength = 256;

// Lower-cases the name into out (A-Z only) and hashes it as HashTextExact does; false when it
// does not fit.
bool LowerAndHash(const char *name, char *out, size_t &length, uint32_t &hash) {
  uint32_t h = 0;
  size_t n = 0;
  for (const char *c = name; *c != 0; ++c, ++n) {
    if (n + 1 >= FastNameLength)
      return false;
    char ch = *c;
    if (ch >= 'A' && ch <= 'Z')
      ch = char(ch - 'A' + 'a');
    out[n] = ch;
    h = h * 33 + static_cast<unsigned char>(ch);
  }
  out[n] = 0;
  length = n;
  hash = h;
  return true;
}

// The interned, lower-cased form of a name (the empty string for null or "").
SharedString InternLowerCase(const char *name) {
  const char *text = name != nullptr ? name : "";
  bool upper = false;
  for (const char *c = text; *c != 0 && !upper; ++c)
    upper = *c >= 'A' && *c <= 'Z';
  if (!upper)
    return SharedString(text);
  AutoArray<char> lower;
  lower.Resize(int32_t(std::strlen(text)) + 1);
  std::memcpy(lower.Data(), text, size_t(lower.Size()));
  StrLwr(lower.Data());
  return SharedString(lower.Data());
}

// The interned block of a lower-cased text, without entering it: null when the text is not in
// the string bank (then no model can have it as its name).
const RefString *FindInterned(const char *text, size_t length, uint32_t hash) {
  const SharedStringBank *strings = GetSharedStringBank();
  if (strings == nullptr)
    return nullptr;
  return strings->FindMeasured(text, int32_t(length), hash);
}

// The kind of a model's level for the memory sums.
int32_t LevelKind(const LODShape &shape, int32_t level) {
  int32_t ordinary = 0;
  while (ordinary < shape.NLevels() && shape.Resolution(ordinary) <= ResolutionLastVisual)
    ordinary++;
  if (level < ordinary)
    return VisualKind;
  const int32_t special[][2] = {
      {shape.MemoryLevel(), 0},
      {shape.GeometryLevel(), 1},
      {shape.FireGeometryLevel(), 2},
      {shape.ViewGeometryLevel(), 3},
      {shape.ViewPilotGeometryLevel(), 4},
      {shape.ViewGunnerGeometryLevel(), 5},
      {shape.ViewCargoGeometryLevel(), 7},
      {shape.LandContactLevel(), 8},
      {shape.RoadwayLevel(), 9},
      {shape.PathsLevel(), 10},
      {shape.HitPointsLevel(), 11},
  };
  for (const auto &entry : special)
    if (entry[0] == level)
      return entry[1];
  return AllKinds;
}

} // namespace

const char *ShapeLevelKindName(int32_t kind) {
  return kind >= 0 && kind <= VisualKind ? LevelKindNames[kind] : nullptr;
}

// Handlers

uint32_t SceneShapeBank::Handler::ReleaseOne() {
  switch (_grain) {
  case Grain::Geometries:
    return _bank.GeomFreeOneItem();
  case Grain::ShapeLevels:
    return _bank.ShapeFreeOneItem();
  case Grain::LODShapes:
    return _bank.LODShapeFreeOneItem();
  }
  return 0;
}

float SceneShapeBank::Handler::Weight() const {
  switch (_grain) {
  case Grain::Geometries:
    return GeometriesWeight;
  case Grain::ShapeLevels:
    return ShapeLevelsWeight;
  case Grain::LODShapes:
    return LODShapesWeight;
  }
  return 1;
}

RefString SceneShapeBank::Handler::Label() const {
  switch (_grain) {
  case Grain::Geometries:
    return RefString("Geometries");
  case Grain::ShapeLevels:
    return RefString("ShapeLevels");
  case Grain::LODShapes:
    return RefString("LODShapes");
  }
  return RefString();
}

uint32_t SceneShapeBank::Handler::BytesHeld() const {
  switch (_grain) {
  case Grain::Geometries:
    return ClampBytes(_bank._geometries.Total(2));
  case Grain::ShapeLevels:
    return ClampBytes(_bank._levels.Total(2));
  case Grain::LODShapes:
    return ClampBytes(_bank._models.Total(2));
  }
  return 0;
}

uint32_t SceneShapeBank::Handler::BytesRecentlyUsed() const {
  switch (_grain) {
  case Grain::Geometries:
    return ClampBytes(_bank._geometries.Total(1));
  case Grain::ShapeLevels:
    return ClampBytes(_bank._levels.Total(1));
  case Grain::LODShapes:
    return ClampBytes(_bank._models.Total(1));
  }
  return 0;
}

void SceneShapeBank::Handler::OnFrame() {
  switch (_grain) {
  case Grain::Geometries:
    _bank._geometries.FrameStep();
    break;
  case Grain::ShapeLevels:
    _bank._levels.FrameStep();
    break;
  case Grain::LODShapes:
    _bank._models.FrameStep();
    break;
  }
}

// The bank

SceneShapeBank::SceneShapeBank()
    : _levels(FreeOnDemandFrameID), _geometries(FreeOnDemandFrameID), _models(FreeOnDemandFrameID) {
  _index.Reset(ShapeBankIndex::InitialBucketCount);
  RegisterFreeOnDemandMemory(&_geometriesHandler);
  RegisterFreeOnDemandMemory(&_levelsHandler);
  RegisterFreeOnDemandMemory(&_modelsHandler);
}

SceneShapeBank::~SceneShapeBank() {
  _models.Clear();
  _geometries.Clear();
  _levels.Clear();
  _geometriesHandler.Unlink();
  _levelsHandler.Unlink();
  _modelsHandler.Unlink();
  _index.Reset(ShapeBankIndex::InitialBucketCount);
}

LODShapeWithShadow *SceneShapeBank::LoadShape(const char *name, uint32_t flags) {
  // The hit path: the name lower-cased on the stack and looked up by its interned block, which
  // every model's name is.
  char lower[FastNameLength];
  size_t length = 0;
  uint32_t hash = 0;
  if (name != nullptr && LowerAndHash(name, lower, length, hash)) {
    if (const RefString *interned = FindInterned(lower, length, hash)) {
      LODShapeWithShadow *shape = _index.Get(_index.FindHashed(hash, interned->GetBlock(), flags));
      if (shape != nullptr) {
        if (shape->IsInFrameStore())
          _models.Remove(shape);
        return shape;
      }
    }
  }

  const SharedString key = InternLowerCase(name);
  if (LODShapeWithShadow *shape = Find(key.GetRefString(), flags, true))
    return shape;
  LODShapeWithShadow *shape = new LODShapeWithShadow(key.Data(), (flags & ShapeReversed) != 0);
  // The model answers to the interned name, the one block every lookup compares.
  shape->SetName(key.GetRefString());
  shape->SetBankFlags(flags);
  if ((flags & ShapeShadow) == 0)
    shape->MarkFromBank();
  if ((flags & ShapeNotAnimated) != 0)
    shape->SetAnimationKind(0);
  _index.Add(shape);
  TrackLoadedLevels(*shape);
  return shape;
}

void SceneShapeBank::TrackLoadedLevels(LODShapeWithShadow &shape) {
  for (int32_t i = 0; i < shape.NLevels(); i++) {
    ShapeRef *ref = shape.LevelRef(i);
    if (ref == nullptr || !ref->IsLoaded())
      continue;
    ref->Lock();
    Shape *level = ref->GetShape();
    if (level == nullptr) {
      ref->Unlock();
      continue;
    }
    if (level->GetGeometrySource() != nullptr) {
      UntrackLevel(level, ref);
      TrackLevel(level);
    }
    ::GetPermanentRef(level)->Unlock();
  }
}

bool SceneShapeBank::Preload(int32_t priority, const char *name, uint32_t flags,
                             Ref<LODShapeWithShadow> &out) {
  const SharedString key = InternLowerCase(name);
  out = Find(key.GetRefString(), flags, true);
  if (out.NotNull())
    return true;
  if (!LODShape::Preload(priority, key.Data()))
    return false;
  out = LoadShape(key.Data(), flags);
  return true;
}

LODShapeWithShadow *SceneShapeBank::Find(const RefString &name, uint32_t flags, bool take) {
  LODShapeWithShadow *shape = _index.Get(_index.Find(name, flags));
  if (shape != nullptr && take && shape->IsInFrameStore())
    _models.Remove(shape);
  return shape;
}

LODShapeWithShadow *SceneShapeBank::FindLoaded(const char *name, uint32_t flags) {
  const char *text = name != nullptr ? name : "";
  const size_t length = std::strlen(text);
  const uint32_t hash = HashTextExact(text, length);
  const RefString *interned = FindInterned(text, length, hash);
  if (interned == nullptr)
    return length == 0 ? _index.Get(_index.Find(RefString(), flags)) : nullptr;
  return _index.Get(_index.FindHashed(hash, interned->GetBlock(), flags));
}

bool SceneShapeBank::Remove(const RefString &name, uint32_t flags) {
  const bool removed = _index.Remove(name, flags);
  ResetWhenEmpty();
  return removed;
}

void SceneShapeBank::ResetWhenEmpty() {
  if (_index.Size() == 0)
    _index.Reset(ShapeBankIndex::InitialBucketCount);
}

bool SceneShapeBank::CacheUnused(LODShapeWithShadow *shape) {
  if (shape == nullptr || shape->GetName().GetLength() == 0)
    return false;
  // Only the model the map holds under its key is cached: another copy (its entry given to a
  // later load, or the map emptied) could never be found again.
  if (_index.Get(_index.Find(shape->GetName(), shape->BankFlags())) != shape)
    return false;
  _models.Remove(shape);
  _models.Append(shape, ClampSize(UnusedModelMemory(*shape)));
  return true;
}

double SceneShapeBank::UnusedModelMemory(const LODShapeWithShadow &shape) {
  double size = sizeof(LODShapeWithShadow);
  for (int32_t i = 0; i < shape.NLevels(); i++) {
    const ShapeRef *ref = shape.LevelRef(i);
    if (ref == nullptr || const_cast<ShapeRef *>(ref)->GetManaged() != nullptr)
      continue;
    if (const Shape *level = ref->GetShape())
      size += level->GetMemoryUsed();
  }
  // The collision sets may be shared between the three levels: each set counts once.
  const ConvexComponents *shared[3] = {shape.GeometryComponents(), shape.ViewComponents(),
                                       shape.FireComponents()};
  for (int32_t i = 0; i < 3; i++) {
    if (shared[i] == nullptr)
      continue;
    bool seen = false;
    for (int32_t j = 0; j < i; j++)
      seen = seen || shared[j] == shared[i];
    if (!seen)
      size += shared[i]->GetMemoryUsed();
  }
  const ConvexComponents *views[3] = {shape.ViewPilotComponents(), shape.ViewGunnerComponents(),
                                      shape.ViewCargoComponents()};
  for (const ConvexComponents *set : views)
    if (set != nullptr)
      size += set->GetMemoryUsed();
  return size;
}

void SceneShapeBank::RefreshShapes() {
  _index.Shrink();
  for (int32_t b = 0; b < _index.BucketCount(); b++) {
    for (int32_t i = 0; i < _index.BucketSize(b); i++) {
      ShapeBankIndex::Slot slot;
      slot.bucket = b;
      slot.index = i;
      LODShapeWithShadow *shape = _index.Get(slot);
      if (shape == nullptr)
        continue;
      GlobalAlive();
      if (ProgressRefreshHook != nullptr)
        ProgressRefreshHook();
      const int32_t animation = shape->AnimationKind();
      shape->SetVertexBufferKind(animation == 1 ? 1 : animation == 2 ? 5 : 3);
    }
  }
}

void SceneShapeBank::ClearMap() {
  AutoArray<LODShapeWithShadow *> models;
  _index.CollectModels(models);
  _index.Reset(ShapeBankIndex::InitialBucketCount);
  for (LODShapeWithShadow *shape : models) {
    // Its destructor finds no entry left to take out of the map.
    if (shape->RefCounter() == 0 && !shape->IsInFrameStore())
      delete shape;
  }
}

void SceneShapeBank::ClearCache() {
  _geometriesHandler.ReleaseAll();
  _levelsHandler.ReleaseAll();
  _modelsHandler.ReleaseAll();
}

// Geometry accounting

void SceneShapeBank::UntrackLevel(Shape *shape, ShapeRef *ref) {
  if (shape == nullptr || !shape->LockGeometry())
    return;
  if (shape->IsInFrameStore())
    _geometries.Remove(shape);
  else if (!shape->IsGeometryLoaded())
    shape->LoadGeometry(ref);
}

void SceneShapeBank::TrackLevel(Shape *shape) {
  if (shape == nullptr || !shape->UnlockGeometry())
    return;
  shape->LockGeometry();
  _geometries.Remove(shape);
  _geometries.Append(shape, 32 * shape->NVertex() + shape->GetFaceDataSize());
  shape->UnlockGeometry();
}

void SceneShapeBank::ForgetGeometry(Shape *shape) {
  if (shape != nullptr)
    _geometries.Remove(shape);
}

void SceneShapeBank::DropGeometry(Shape *shape) {
  if (shape == nullptr || !shape->IsInFrameStore())
    return;
  _geometries.Remove(shape);
  shape->ReleaseGeometry();
}

uint32_t SceneShapeBank::GeomFreeOneItem() {
  Shape *shape = _geometries.Oldest();
  if (shape == nullptr)
    return 0;
  const int32_t size = shape->FrameStoreSize();
  _geometries.Remove(shape);
  if (shape->CanReleaseGeometry())
    shape->ReleaseGeometry();
  return ClampBytes(size);
}

// Streamed levels

void SceneShapeBank::AddLevel(ShapeRefManaged *ref) {
  if (ref == nullptr || ShapesResident())
    return;
  _levels.Remove(ref);
  _levels.Append(ref, ClampSize(ref->GetMemoryUsed()));
}

void SceneShapeBank::UseLevel(ShapeRefManaged *ref) {
  if (ref == nullptr)
    return;
  if (ref->IsInFrameStore())
    _levels.Remove(ref);
  else if (!ref->IsLoaded())
    ref->Load();
}

void SceneShapeBank::RemoveLevel(ShapeRefManaged *ref) {
  if (ref != nullptr)
    _levels.Remove(ref);
}

uint32_t SceneShapeBank::ShapeFreeOneItem() {
  ShapeRefManaged *ref = _levels.Oldest();
  if (ref == nullptr || ref->GetShape() == nullptr)
    return 0;
  const int32_t size = ref->FrameStoreSize();
  ForgetGeometry(ref->GetShape());
  _levels.Remove(ref);
  ref->Unload();
  return ClampBytes(size);
}

// Unreferenced models

uint32_t SceneShapeBank::LODShapeFreeOneItem() {
  LODShapeWithShadow *shape = _models.Oldest();
  if (shape == nullptr)
    return 0;
  const int32_t size = shape->FrameStoreSize();
  _models.Remove(shape);
  // Nobody references it: its destructor takes its entry out of the map.
  delete shape;
  return ClampBytes(size);
}

double SceneShapeBank::ShapeMemoryByLevelKind(double sums[ShapeLevelKindCount]) const {
  double reloadable = 0;
  for (int32_t b = 0; b < _index.BucketCount(); b++) {
    for (int32_t i = 0; i < _index.BucketSize(b); i++) {
      ShapeBankIndex::Slot slot;
      slot.bucket = b;
      slot.index = i;
      const LODShapeWithShadow *shape = _index.Get(slot);
      if (shape == nullptr)
        continue;
      for (int32_t level = 0; level < shape->NLevels(); level++) {
        const ShapeRef *ref = shape->LevelRef(level);
        const Shape *data = ref != nullptr ? ref->GetShape() : nullptr;
        if (data == nullptr)
          continue;
        const double memory = data->GetMemoryUsed();
        if (data->GetGeometrySource() != nullptr) {
          reloadable += memory;
          continue;
        }
        const int32_t kind = LevelKind(*shape, level);
        if (kind < AllKinds)
          sums[kind] += memory;
        sums[AllKinds] += memory;
      }
    }
  }
  return reloadable;
}

// Installation

void InitShapeBank() {
  if (InstalledBank != nullptr)
    return;
  InstalledBank = new SceneShapeBank;
  SetShapeBank(InstalledBank);
}

void ExitShapeBank() {
  if (InstalledBank == nullptr)
    return;
  // What the cache still holds goes first: nobody else would free it.
  InstalledBank->ClearCache();
  if (GetShapeBank() == InstalledBank)
    SetShapeBank(nullptr);
  delete InstalledBank;
  InstalledBank = nullptr;
}

SceneShapeBank *GetSceneShapeBank() { return InstalledBank; }

void SetShapeBankProgressRefresh(void (*refresh)()) { ProgressRefreshHook = refresh; }

void RefreshShapeBankProgress() {
  if (ProgressRefreshHook != nullptr)
    ProgressRefreshHook();
}
