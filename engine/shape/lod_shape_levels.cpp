// The level checks and the level choice of a model: whether a level is usable now (starting its
// loading while the frame's budget lasts) and which level suits a wanted face count. Asked many
// times per frame by entities, proxies and the world: nothing here allocates. Main thread.

#include <climits>
#include <cmath>
#include <cstdlib>
#include <optional>

#include "core/log/frame_functions.h"
#include "engine/engine.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/shape.h"
#include "engine/shape/shape_ref.h"
#include "engine/shape/time_budget.h"
#include "engine/shape_bank.h"

namespace {

// Time budget categories: vertex-buffer creation and level loading.
constexpr int32_t BufferCategory = 0;
constexpr int32_t LoadingCategory = 4;

bool ShadowBuffersDrawn() { return GEngine != nullptr && GEngine->IsShadowBufferEnabled(); }

bool BufferReady(const Shape *shape) {
  const EngineVertexBuffer *buffer = shape->GetVertexBuffer();
  return buffer != nullptr && buffer->IsReady();
}

// A level without vertices has all the geometry it will ever have.
bool GeometryPresent(const Shape *shape) {
  return shape->NVertex() == 0 || shape->IsGeometryLoaded();
}

int32_t NearestInt(float value) { return int32_t(std::lrint(value)); }

// A held use of a level's owning reference, given back when it goes.
class HeldUse {
public:
  explicit HeldUse(Shape *shape) : _ref(GetPermanentRef(shape)) { _ref->AddRef(); }
  ~HeldUse() { _ref->Release(); }
  HeldUse(const HeldUse &) = delete;
  HeldUse &operator=(const HeldUse &) = delete;

private:
  ShapeRef *_ref;
};

// The geometry of a loaded level is used once more, so that it counts as recently used.
void ReenterGeometry(Shape *shape, ShapeRef *ref) {
  if (shape == nullptr || shape->GetGeometrySource() == nullptr)
    return;
  GetShapeBank()->UntrackLevel(shape, ref);
  GetShapeBank()->TrackLevel(shape);
}

// The level's shape, read now when asked and the loading budget allows (the read is charged to
// `scope`, which the caller keeps open for the rest of its check); null when it is not there.
Shape *LoadLevelWithinBudget(ShapeRef *ref, bool request, TimeBudget &budget,
                             std::optional<TimeBudgetScope> &scope) {
  if (!ref->IsLoaded()) {
    if (!request || budget.Available(LoadingCategory) <= 0)
      return nullptr;
    scope.emplace(LoadingCategory, budget);
    if (!ref->Request(true))
      return nullptr;
  }
  return ref->GetShape();
}

} // namespace

bool LODShape::CheckLevelLoaded(int32_t level, bool request) {
  if (level < 0 || level >= _nLods || _lods[level] == nullptr)
    return false;
  ShapeRef *ref = _lods[level];
  TimeBudget &budget = GlobalTimeBudget();
  std::optional<TimeBudgetScope> scope;
  Shape *shape = LoadLevelWithinBudget(ref, request, budget, scope);
  if (shape == nullptr)
    return false;
  if (!BufferReady(shape)) {
    bool usable = false;
    {
      HeldUse use(shape);
      if (CanUseVertexBuffer(ref, level) && budget.Available(BufferCategory) <= 0 &&
          _animationKind != 1) {
        usable = false;
      } else if (GeometryPresent(shape)) {
        usable = true;
      } else if (request && shape->RequestGeometry()) {
        ReenterGeometry(shape, ref);
        usable = true;
      }
    }
    if (!usable)
      return false;
  }
  return shape->AreTexturesReady();
}

bool LODShape::CheckLevelGeometry(int32_t level, bool request) {
  if (level < 0 || level >= _nLods || _lods[level] == nullptr)
    return false;
  ShapeRef *ref = _lods[level];
  TimeBudget &budget = GlobalTimeBudget();
  std::optional<TimeBudgetScope> scope;
  Shape *shape = LoadLevelWithinBudget(ref, request, budget, scope);
  if (shape == nullptr)
    return false;
  if (GeometryPresent(shape))
    return true;
  if (!request || !shape->RequestGeometry())
    return false;
  ReenterGeometry(shape, ref);
  return true;
}

int32_t LODShape::FindLevelForArea(float wanted, float tolerance, int32_t first,
                                   int32_t end) const {
  if (first >= end)
    return -1;
  auto faces = [this](int32_t i) { return _lods[i] != nullptr ? _lods[i]->GetFaceCount() : 0; };
  if (wanted >= float(faces(first)))
    return first;
  int32_t limit = NearestInt(tolerance + 0.5f);
  const int32_t n = NearestInt(wanted);
  int32_t candidate = -1;
  for (int32_t i = first; i < end; i++) {
    const int32_t d = std::abs(n - faces(i));
    if (d <= limit) {
      limit = d;
      candidate = i;
    }
  }
  return candidate >= 0 ? candidate : end - 1;
}

int32_t LODShape::FindShadowVolumeLevel(float wanted, float tolerance) const {
  if (_shadowVolume < 0 || _shadowVolumeCount <= 0)
    return -1;
  return FindLevelForArea(wanted, tolerance, _shadowVolume, _shadowVolume + _shadowVolumeCount);
}

int32_t LODShape::FindShadowBufferLevel(float wanted, float tolerance) const {
  if (ShadowBuffersDrawn() && _sbSource != 0) {
    switch (_sbSource) {
    case 1:
      return _shadowBuffer;
    case 2:
      return FindLevelForArea(wanted, tolerance, _shadowBuffer, _shadowBuffer + _shadowBufferCount);
    case 3:
      return -1;
    default:
      DebugLog("Error: Unknown shadow buffer source");
      return -1;
    }
  }
  if (_minShadow >= _nLods)
    return -1;
  const int32_t level = FindLevelForArea(wanted, tolerance, 0, _nLods);
  return level >= 0 && level < _minShadow ? _minShadow : level;
}

namespace {

// The level's data can be drawn now without loading anything.
bool LevelReady(const LODShape &model, int32_t level) {
  ShapeRef *ref = model.LevelRef(level);
  Shape *shape = ref != nullptr ? ref->GetShape() : nullptr;
  if (shape == nullptr)
    return false;
  if (BufferReady(shape))
    return true;
  return (!model.CanUseVertexBuffer(ref, level) || model.AnimationKind() == 1) &&
         GeometryPresent(shape);
}

int32_t Faces(const LODShape &model, int32_t level) {
  const ShapeRef *ref = model.LevelRef(level);
  return ref != nullptr ? ref->GetFaceCount() : 0;
}

// Locks the chosen level, uses its geometry once more when it has no buffer, unlocks.
void TakeLevel(LODShape &model, int32_t level, bool onlyWithoutBuffer) {
  ShapeRef *ref = model.LevelRef(level);
  if (ref == nullptr)
    return;
  ref->Lock();
  Shape *shape = ref->GetShape();
  if (shape != nullptr && (!onlyWithoutBuffer || shape->GetVertexBuffer() == nullptr))
    ReenterGeometry(shape, ref);
  ref->Unlock();
}

} // namespace

int32_t LODShape::FindLoadedLevelInRange(int32_t level, bool allowLast, int32_t first,
                                         int32_t end) {
  if (level < first || level >= end || CheckLevelLoaded(level, true))
    return level;
  if (end - first >= 2) {
    const int32_t wanted = Faces(*this, level);
    int32_t candidate = -1;
    int32_t distance = INT_MAX;
    if (level - 1 >= first && LevelReady(*this, level - 1)) {
      candidate = level - 1;
      distance = std::abs(Faces(*this, level - 1) - wanted);
    }
    // Each step of the scan may take a nearer coarser level; the first step that leaves a
    // candidate ends it (an equally near finer level stays).
    for (int32_t i = level + 1; i < end; i++) {
      if (LevelReady(*this, i)) {
        const int32_t d = std::abs(Faces(*this, i) - wanted);
        if (d < distance) {
          candidate = i;
          distance = d;
        }
      }
      if (candidate >= 0)
        break;
    }
    if (candidate >= 0) {
      TakeLevel(*this, candidate, true);
      return candidate;
    }
  }
  return allowLast ? end - 1 : -1;
}

int32_t LODShape::FindNearestLoadedLevel(int32_t level, bool allowLast) {
  if (level < 0 || level >= _nLods || CheckLevelGeometry(level, true))
    return level;
  const int32_t wanted = Faces(*this, level);
  int32_t best = -1;
  int32_t distance = INT_MAX;
  for (int32_t i = 0; i < _nLods; i++) {
    if (i == level || !CheckLevelGeometry(i, false))
      continue;
    const int32_t d = std::abs(Faces(*this, i) - wanted);
    if (d < distance) {
      distance = d;
      best = i;
    }
  }
  if (best >= 0) {
    TakeLevel(*this, best, false);
    return best;
  }
  return allowLast ? _nLods - 1 : -1;
}

int32_t LODShape::UsableShadowVolumeLevel(int32_t level) {
  if (_shadowVolumeCount > 0 && level >= _shadowVolume &&
      level < _shadowVolume + _shadowVolumeCount)
    return FindLoadedLevelInRange(level, false, _shadowVolume, _shadowVolume + _shadowVolumeCount);
  return level;
}

int32_t LODShape::UsableShadowBufferLevel(int32_t level, bool allowLast) {
  const int32_t first = _sbSource != 0 ? _shadowBuffer : 0;
  const int32_t end = _sbSource != 0 ? _shadowBuffer + _shadowBufferCount : _nLods;
  if (level >= first && level < end)
    return FindLoadedLevelInRange(level, allowLast, first, end);
  if (level >= 0)
    ReportLog("Error: %s : %f SB shadow lod expected in this level", GetName().Data(),
              double(level < _nLods ? _resolutions[level] : 0.0f));
  return level;
}

int32_t LODShape::SelectReadyLevel(int32_t level, bool allowLast, int32_t first, int32_t end,
                                   float distanceFactor, int32_t previous) {
  if (level < first || level >= end || level == previous)
    return level;
  const float distance = (distanceFactor + 1) * 2;
  int32_t best = -1;
  float bestScore = 0;
  if (CheckLevelLoaded(level, true)) {
    float fraction = 1;
    if (LevelShape(level)->PreloadTextures(distance, nullptr, false, &fraction) == 0)
      return level;
    best = level;
    bestScore = fraction;
  }
  if (end - first >= 2) {
    if (previous >= first && previous < end && CheckLevelLoaded(previous, false))
      return previous;
    const int32_t wanted = Faces(*this, level);
    int32_t exact = -1;
    int32_t exactDistance = INT_MAX;
    for (int32_t i = level - 1 >= first ? level - 1 : level + 1; i < end && exact < 0;
         i = i < level ? level + 1 : i + 1) {
      if (!LevelReady(*this, i))
        continue;
      const int32_t d = std::abs(Faces(*this, i) - wanted);
      if (d >= exactDistance)
        continue;
      float fraction = 1;
      LevelShape(i)->PreloadTextures(distance, nullptr, false, &fraction);
      if (fraction >= 1) {
        exact = i;
        exactDistance = d;
        continue;
      }
      float score = fraction;
      if (i > level) {
        const float quotient = wanted > 0 ? float(Faces(*this, i)) / float(wanted) : 1.0f;
        score *= 0.8f * quotient + 0.2f;
      }
      if (score > bestScore) {
        bestScore = score;
        best = i;
      }
    }
    if (exact >= 0) {
      TakeLevel(*this, exact, true);
      return exact;
    }
  }
  if (best >= 0) {
    TakeLevel(*this, best, true);
    return best;
  }
  return allowLast ? end - 1 : -1;
}

int32_t LODShape::FindLevelWithVertexBuffer(int32_t level) const {
  auto hasBuffer = [this](int32_t i) {
    const Shape *shape = _lods[i] != nullptr ? _lods[i]->GetShape() : nullptr;
    return shape != nullptr && shape->GetVertexBuffer() != nullptr;
  };
  if (level < 0 || level >= _nLods)
    return -1;
  if (hasBuffer(level))
    return level;
  for (int32_t i = level + 1; i < _nLods; i++)
    if (hasBuffer(i))
      return i;
  for (int32_t i = level - 1; i >= 0; i--)
    if (hasBuffer(i))
      return i;
  return -1;
}

float LODShape::LevelBlendFactor(int32_t level, float value) const {
  if (level < 0 || level >= _nLods - 1)
    return 0;
  const float a = float(Faces(*this, level));
  const float b = float(Faces(*this, level + 1));
  if (b >= a)
    return 1;
  const float factor = ((value - a) / (b - a) * 4 + 1) * 0.5f;
  return factor < 0 ? 0 : factor > 1 ? 1 : factor;
}

int32_t LODShape::LevelState(int32_t level) const {
  if (level < 0 || level >= _nLods || _lods[level] == nullptr)
    return 0;
  const Shape *shape = _lods[level]->GetShape();
  if (shape == nullptr)
    return 0;
  if (shape->GetVertexBuffer() == nullptr)
    return 1;
  if (shape->GetVertexBuffer()->IsReady())
    return 9;
  if (CanUseVertexBuffer(_lods[level], level) && _animationKind != 1)
    return 8;
  return GeometryPresent(shape) ? 7 : 6;
}

void LODShape::FindLevelRangeByResolution(float low, float high, int32_t &first,
                                          int32_t &end) const {
  first = 0;
  end = 0;
  bool found = false;
  for (int32_t i = 0; i < _nLods; i++) {
    if (_resolutions[i] < low || _resolutions[i] > high)
      continue;
    if (!found)
      first = i;
    found = true;
    end = i + 1;
  }
}

float LODShape::LevelCost(int32_t level, float factor) const {
  if (level < 0 || level >= _nLods || _lods[level] == nullptr)
    return 0;
  const ShapeRef *ref = _lods[level];
  return 100.0f * float(ref->GetVertexCount()) + ref->GetArea() * 0.25f * factor * 25.0f;
}
