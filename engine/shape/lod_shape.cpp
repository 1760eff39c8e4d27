#include "engine/shape/lod_shape.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/log/frame_functions.h"
#include "engine/engine.h"
#include "engine/shape/convex_component.h"
#include "engine/shape/model_animations.h"
#include "engine/shape/roadway_faces.h"
#include "engine/shape/shape.h"
#include "engine/shape/shape_ref.h"
#include "engine/shape/skeleton.h"
#include "engine/shape/time_budget.h"
#include "engine/shape_bank.h"

namespace {

// The special-level index fields hold signed bytes.
int8_t LevelIndex(int32_t level) { return int8_t(level); }

bool ShadowBufferEnabled() { return GEngine != nullptr && GEngine->IsShadowBufferEnabled(); }

// A property value read as a decimal integer (0 when empty or not a number).
int32_t PropertyNumber(const char *value) { return int32_t(std::strtol(value, nullptr, 10)); }

Ref<ConvexComponents> CopyComponents(const ConvexComponents *source) {
  Ref<ConvexComponents> copy = new ConvexComponents();
  if (source == nullptr)
    return copy;
  copy->valid = source->valid;
  for (int32_t i = 0; i < source->Size(); i++) {
    const ConvexComponent *from = (*source)[i];
    Ref<ConvexComponent> to = new ConvexComponent(from->number);
    to->name = from->name;
    to->points = from->points;
    to->faces = from->faces;
    to->minPoint = from->minPoint;
    to->maxPoint = from->maxPoint;
    to->center = from->center;
    to->radius = from->radius;
    to->rectCenter = from->rectCenter;
    to->rectHalfSize[0] = from->rectHalfSize[0];
    to->rectHalfSize[1] = from->rectHalfSize[1];
    to->rectAngle = from->rectAngle;
    to->SetTexture(from->GetTexture());
    to->SetSurface(from->GetSurface());
    copy->Items().Add(to);
  }
  return copy;
}

// A level read between its reference's lock and unlock.
class LevelLock {
public:
  explicit LevelLock(ShapeRef *ref) : _ref(ref) {
    if (_ref != nullptr)
      _ref->Lock();
  }
  ~LevelLock() {
    if (_ref != nullptr)
      _ref->Unlock();
  }
  LevelLock(const LevelLock &) = delete;
  LevelLock &operator=(const LevelLock &) = delete;
  Shape *GetShape() const { return _ref ? _ref->GetShape() : nullptr; }

private:
  ShapeRef *_ref;
};

} // namespace

LODShape::LODShape() {
  _inertia.SetIdentity();
  _invInertia.SetIdentity();
  Reset();
}

LODShape::~LODShape() {
  ReleaseLevels();
  _loadHandlers.Clear();
  delete _animations;
  for (int32_t i = MaxLevels - 1; i >= 0; i--)
    ReleaseLevelRef(i);
}

LODShape &LODShape::operator=(const LODShape &other) {
  if (this != &other) {
    ReleaseLevels();
    // The roadway index is built again from the new levels on first use.
    _roadwayFaces = nullptr;
    CopyFrom(other, true, true, true, true);
  }
  return *this;
}

void LODShape::OnUnused() const { RefCount::OnUnused(); }

double LODShape::GetMemoryUsed() const {
  double total = sizeof(LODShape);
  for (int32_t i = 0; i < _nLods; i++) {
    const Shape *shape = LevelShape(i);
    if (shape != nullptr)
      total += shape->GetMemoryUsed();
  }
  if (_animations != nullptr)
    total += _animations->GetMemoryUsed();
  return total;
}

void LODShape::Reset() {
  _modelConfig.Release();
  autoCenter = true;
  lockAutoCenter = false;
  canOcclude = false;
  canBeOccluded = false;
  forceNotAlpha = false;
  canDrawShadows = false;
  _sbSource = 0;
  _preferShadowVolume = true;
  _special = 0;
  orHints = 0;
  andHints = 0;
  _bankFlags = 0;
  _nLods = 0;
  _boundingCenter = _loadBoundingCenter = _geometryCenter = Vector3(0, 0, 0);
  _minMax[0] = _minMax[1] = Vector3(0, 0, 0);
  _minMaxVisual[0] = _minMaxVisual[1] = Vector3(0, 0, 0);
  _centerOfMass = Vector3(0, 0, 0);
  _boundingSphere = 0;
  _geometrySphere = 0;
  _memory = _geometry = _geometryFire = _geometryView = -1;
  _geometryViewPilot = _geometryViewGunner = _geometryViewCargo = -1;
  _landContact = _roadway = _paths = _hitpoints = _wreck = -1;
  _shadowVolume = _shadowBuffer = -1;
  _shadowVolumeCount = _shadowBufferCount = 0;
  _shadowVolumeUnusable = false;
  _nGraphical = 0;
  _minShadow = 0;
  _inertia.SetIdentity();
  _invInertia.SetIdentity();
  _mass = 0;
  _invMass = 1e10f;
  _aimingCenter = Vector3(0, 0, 0);
  ClearComponents();
  _massArray.Clear();
  _viewEdges.Clear();
  _hasTreeCrown = false;
  _hasComponentBox = false;
  viewDensity = -100.0f;
  color = 0xff000000;
  colorTop = 0xff000000;
  _streamed = false;
  mapType = 22;
}

void LODShape::ClearComponents() {
  _geomComponents = new ConvexComponents();
  _viewComponents = new ConvexComponents();
  _fireComponents = new ConvexComponents();
}

void LODShape::SetComponents(ConvexComponents *geometry, ConvexComponents *view,
                             ConvexComponents *fire) {
  _geomComponents = geometry;
  _viewComponents = view;
  _fireComponents = fire;
}

void LODShape::SetMass(float mass) {
  _mass = mass;
  _invMass = mass != 0 ? 1.0f / mass : 1.0f;
}

// Level slots

void LODShape::StoreLevelRef(int32_t level, ShapeRef *ref) {
  if (ref != nullptr)
    ref->AddRef();
  ShapeRef *old = _lods[level];
  _lods[level] = ref;
  if (old != nullptr)
    old->Release();
}

void LODShape::ReleaseLevelRef(int32_t level) { StoreLevelRef(level, nullptr); }

Shape *LODShape::LevelShape(int32_t level) const {
  if (level < 0 || level >= _nLods || _lods[level] == nullptr)
    return nullptr;
  return _lods[level]->GetShape();
}

int32_t LODShape::AddShape(Shape *shape, float resolution) {
  if (_nLods >= MaxLevels) {
    ReportLog("Too many levels in %s", _name.Data());
    return -1;
  }
  const int32_t level = _nLods;
  StoreLevelRef(level, new ShapeRefPermanent(shape));
  _resolutions[level] = resolution;
  _nLods++;
  FindSpecialLevels();
  return level;
}

void LODShape::SetLevelShape(int32_t level, Shape *shape) {
  StoreLevelRef(level, new ShapeRefPermanent(shape));
}

void LODShape::SetLevelRef(int32_t level, ShapeRef *ref, float resolution) {
  if (level < 0 || level >= MaxLevels)
    return;
  StoreLevelRef(level, ref);
  _resolutions[level] = resolution;
  if (_nLods <= level)
    _nLods = LevelIndex(level + 1);
}

// Level lookup

void LODShape::FindSpecialLevels() {
  _memory = _geometry = _geometryFire = _geometryView = -1;
  _geometryViewPilot = _geometryViewGunner = _geometryViewCargo = -1;
  _landContact = _roadway = _paths = _hitpoints = _wreck = -1;
  _shadowVolume = _shadowBuffer = -1;
  _shadowVolumeCount = _shadowBufferCount = 0;
  _minShadow = _nLods;

  struct SingleKind {
    float code;
    int8_t LODShape::*index;
  };
  // Looked for in this order; the shadow ranges come between hit points and view geometry.
  static const SingleKind before[] = {
      {ResolutionGeometry, &LODShape::_geometry},
      {ResolutionMemory, &LODShape::_memory},
      {ResolutionLandContact, &LODShape::_landContact},
      {ResolutionRoadway, &LODShape::_roadway},
      {ResolutionPaths, &LODShape::_paths},
      {ResolutionHitPoints, &LODShape::_hitpoints},
  };
  static const SingleKind after[] = {
      {ResolutionViewGeometry, &LODShape::_geometryView},
      {ResolutionFireGeometry, &LODShape::_geometryFire},
      {ResolutionViewPilotGeometry, &LODShape::_geometryViewPilot},
      {ResolutionViewGunnerGeometry, &LODShape::_geometryViewGunner},
      {ResolutionViewCargoGeometry, &LODShape::_geometryViewCargo},
      {ResolutionWreck, &LODShape::_wreck},
  };

  for (int32_t i = 0; i < _nLods; i++) {
    const float resolution = _resolutions[i];
    if (resolution <= ResolutionLastVisual)
      continue;
    if (i < _minShadow)
      _minShadow = LevelIndex(i);
    bool found = false;
    for (const SingleKind &kind : before) {
      if (ResolutionMatchesCode(resolution, kind.code)) {
        this->*kind.index = LevelIndex(i);
        found = true;
        break;
      }
    }
    if (found)
      continue;
    if (IsShadowVolumeRange(resolution)) {
      if (_shadowVolumeCount++ == 0)
        _shadowVolume = LevelIndex(i);
      continue;
    }
    if (IsShadowBufferRange(resolution)) {
      if (_shadowBufferCount++ == 0)
        _shadowBuffer = LevelIndex(i);
      continue;
    }
    for (const SingleKind &kind : after) {
      if (ResolutionMatchesCode(resolution, kind.code)) {
        this->*kind.index = LevelIndex(i);
        break;
      }
    }
  }

  UpdateShadowVolumeUsable();

  for (int32_t level : {int32_t(_geometry), int32_t(_geometryView), int32_t(_geometryFire)}) {
    Shape *shape = LevelShape(level);
    if (shape != nullptr)
      shape->OrSpecialFlags(SpecialCollisionLevel);
  }

  if (_geometryView < 0)
    _geometryView = _geometry;
  if (_geometryFire < 0)
    _geometryFire = _geometryView;

  if (_geometry >= 0) {
    LevelLock lock(_lods[_geometry]);
    Shape *shape = lock.GetShape();
    if (shape != nullptr) {
      if (PropertyNumber(shape->GetPropertyValue("firegeometry")) > 0)
        _geometryFire = _geometry;
      if (PropertyNumber(shape->GetPropertyValue("viewgeometry")) > 0)
        _geometryView = _geometry;
    }
  }
}

void LODShape::UpdateShadowVolumeUsable() {
  _shadowVolumeUnusable = false;
  if ((_special & 4) != 0 || _nGraphical >= _minShadow)
    return;
  if (_shadowVolumeCount <= 0) {
    _shadowVolumeUnusable = true;
    return;
  }
  // A binarized model's special indices come before its levels are read; its reader asks
  // again once the geometry level is in.
  if (_geometry < 0 || LevelShape(_geometry) == nullptr)
    return;
  if (std::strcmp(PropertyValue("shadow").Data(), "hybrid") == 0)
    _shadowVolumeUnusable = true;
}

int32_t LODShape::FindLevel(float resolution, bool skipAnimated) const {
  if (_nLods <= 0)
    return -1;
  if (resolution < ResolutionLastVisual) {
    int32_t level = 0;
    for (int32_t i = 1; i < _nLods && i < _minShadow; i++) {
      if (_resolutions[i] > resolution)
        break;
      level = i;
    }
    if (!skipAnimated)
      return level;
    while (level > 0) {
      const Shape *shape = LevelShape(level);
      if (shape == nullptr || (shape->AndHints() & 0x3000) == 0)
        return level;
      if (_lods[level - 1] == nullptr)
        return level;
      level--;
    }
    return level;
  }
  int32_t best = 0;
  float bestDistance = std::fabs(_resolutions[0] - resolution);
  for (int32_t i = 1; i < _nLods; i++) {
    const float distance = std::fabs(_resolutions[i] - resolution);
    if (distance < bestDistance) {
      best = i;
      bestDistance = distance;
    }
  }
  return best;
}

bool LODShape::ResolutionMatches(int32_t level, float resolution) const {
  if (level < 0 || level >= _nLods)
    return false;
  return _resolutions[level] > resolution * 0.99f && _resolutions[level] < resolution * 1.01f;
}

int32_t LODShape::FindLevelByResolution(float resolution) const {
  const int32_t level = FindLevel(resolution, false);
  return ResolutionMatches(level, resolution) ? level : -1;
}

int32_t LODShape::CountLevelsInRange(int32_t &count, float low, float high) const {
  return CountResolutionsInRange(_resolutions, _nLods, count, low, high);
}

bool LODShape::IsShadowVolumeLevel(int32_t level) const {
  if (_shadowVolumeCount > 0 && level >= _shadowVolume &&
      level < _shadowVolume + _shadowVolumeCount)
    return true;
  if (level < _minShadow || level >= _nLods)
    return false;
  return IsShadowVolumeCode(_resolutions[level]);
}

bool LODShape::IsViewLevel(int32_t level) const {
  if (level == 127 || level < _minShadow || level >= _nLods)
    return false;
  return IsViewResolution(_resolutions[level]);
}

LevelResolutionText LODShape::LevelName(const Shape *shape) const {
  for (int32_t i = 0; i < _nLods; i++) {
    if (LevelShape(i) == shape)
      return LevelResolutionName(_resolutions[i]);
  }
  return LevelResolutionText("Error");
}

RefString LODShape::LevelDebugText(int32_t level) const {
  if (level < 0 || level >= _nLods)
    return RefString();
  const char *kind = IsShadowVolumeLevel(level) ? "SV " : level < _minShadow ? "" : "S ";
  ShapeRef *ref = _lods[level];
  const int32_t faces = ref != nullptr ? ref->GetFaceCount() : 0;
  const Shape *shape = LevelShape(level);
  char counts[64];
  if (shape != nullptr)
    std::snprintf(counts, sizeof(counts), "%s%d|%d", kind, faces, shape->NSections());
  else
    std::snprintf(counts, sizeof(counts), "%s%d", kind, faces);
  const int32_t size = _name.GetLength() + int32_t(sizeof(counts)) + 2;
  AutoArray<char> text;
  text.Resize(size);
  char *out = text.Data();
  if (out == nullptr)
    return RefString(counts);
  std::snprintf(out, size_t(size), "%s %s", _name.Data(), counts);
  return RefString(out);
}

ConvexComponents *LODShape::GetConvexComponents(int32_t level) const {
  if (level < 0)
    return nullptr;
  if (level == _geometry)
    return _geomComponents;
  if (level == _geometryFire)
    return _fireComponents;
  if (level == _geometryView)
    return _viewComponents;
  if (level == _geometryViewPilot)
    return _viewPilotComponents;
  if (level == _geometryViewGunner)
    return _viewGunnerComponents;
  if (level == _geometryViewCargo)
    return _viewCargoComponents;
  return nullptr;
}

bool LODShape::IsInsideGeometry(const Vector3 &point) {
  if (_geomComponents.IsNull() || _geomComponents->Size() == 0 || _geometry < 0)
    return false;
  LevelLock lock(_lods[_geometry]);
  Shape *shape = lock.GetShape();
  if (shape == nullptr)
    return false;
  shape->InitPlanes();
  // A moved model is tested against current bounds.
  _geomComponents->RecalculateIfNeeded(*shape);
  const AutoArray<Plane> &planes = shape->Planes();
  for (int32_t c = 0; c < _geomComponents->Size(); c++) {
    const ConvexComponent *component = (*_geomComponents)[c];
    bool inside = true;
    for (int32_t f = 0; f < component->faces.Size() && inside; f++) {
      const int32_t face = component->faces[f];
      if (face < 0 || face >= planes.Size())
        continue;
      inside = planes[face].normal.Dot(point) + planes[face].d >= 0;
    }
    if (inside)
      return true;
  }
  return false;
}

void LODShape::FindFireComponents(AutoArray<int32_t> &components, const char *selection) const {
  components.Clear();
  if (_geometryFire < 0 || _fireComponents.IsNull())
    return;
  LevelLock lock(_lods[_geometryFire]);
  const Shape *shape = lock.GetShape();
  if (shape == nullptr)
    return;
  const int32_t index = shape->FindNamedSelection(selection);
  if (index < 0)
    return;
  const NamedSelection &named = shape->NamedSel(index);
  for (int32_t c = 0; c < _fireComponents->Size(); c++) {
    const ConvexComponent *component = (*_fireComponents)[c];
    bool shared = false;
    for (int32_t i = 0; i < component->points.Size() && !shared; i++) {
      for (int32_t j = 0; j < named.Size() && !shared; j++)
        shared = component->points[i] == named[j];
    }
    if (shared)
      components.Add(c);
  }
}

// Named points

int32_t LODShape::PointIndex(const Shape *level, const char *name) const {
  if (level == nullptr)
    return -1;
  const int32_t index = level->FindNamedSelection(name);
  if (index < 0)
    return -1;
  const NamedSelection &selection = level->NamedSel(index);
  if (selection.Size() <= 0) {
    DebugLog("No point in selection %s.", selection.Name().Data());
    return -1;
  }
  return selection[0];
}

Vector3 LODShape::NamedPoint(int32_t level, const char *name, const char *alternative) const {
  if (level < 0 || level >= _nLods || _lods[level] == nullptr)
    return Vector3(0, 0, 0);
  LevelLock lock(_lods[level]);
  Shape *shape = lock.GetShape();
  if (shape == nullptr)
    return Vector3(0, 0, 0);
  int32_t index = PointIndex(shape, name);
  if (index < 0 && alternative != nullptr)
    index = PointIndex(shape, alternative);
  if (index < 0)
    return Vector3(0, 0, 0);
  // The level's vertices stay while they are read.
  GetShapeBank()->UntrackLevel(shape, _lods[level]);
  Vector3 position(0, 0, 0);
  if (index < shape->NVertex() && shape->GetData() != nullptr)
    position = shape->Pos(index);
  GetShapeBank()->TrackLevel(shape);
  return position;
}

bool LODShape::MemoryPointExists(const char *name) const {
  if (_memory < 0)
    return false;
  LevelLock lock(_lods[_memory]);
  return PointIndex(lock.GetShape(), name) >= 0;
}

Texture *LODShape::FindTexture(const char *name) const {
  for (int32_t i = 0; i < _nLods; i++) {
    LevelLock lock(_lods[i]);
    Shape *shape = lock.GetShape();
    if (shape == nullptr)
      continue;
    Texture *texture = shape->FindTexture(name);
    if (texture != nullptr)
      return texture;
  }
  return nullptr;
}

RefString LODShape::PropertyValue(const char *name) const {
  int32_t level = -1;
  if (_geometry >= 0 && LevelShape(_geometry) != nullptr)
    level = _geometry;
  else if (_nLods > 0 && LevelShape(0) != nullptr)
    level = 0;
  if (level < 0) {
    DebugLog("No geometry and no shape");
    return RefString();
  }
  LevelLock lock(_lods[level]);
  return lock.GetShape()->GetPropertyValue(name).GetRefString();
}

// Special flags

void LODShape::SetSpecialFlags(uint32_t flags) {
  MakeLevelsPermanent(false);
  _special = flags;
  for (int32_t i = 0; i < _nLods; i++) {
    Shape *shape = LevelShape(i);
    if (shape != nullptr)
      shape->SetSpecialFlags(flags);
  }
}

void LODShape::AndSpecialFlags(uint32_t mask) {
  MakeLevelsPermanent(false);
  _special &= mask;
  for (int32_t i = 0; i < _nLods; i++) {
    Shape *shape = LevelShape(i);
    if (shape != nullptr)
      shape->AndSpecialFlags(mask);
  }
}

void LODShape::OrSpecialFlags(uint32_t flags) {
  MakeLevelsPermanent(false);
  _special |= flags;
  for (int32_t i = 0; i < _nLods; i++) {
    Shape *shape = LevelShape(i);
    if (shape != nullptr)
      shape->OrSpecialFlags(flags);
  }
}

void LODShape::LevelsSpecialFlags() {
  uint32_t flags = 0;
  for (int32_t i = 0; i < _nLods; i++) {
    const Shape *shape = LevelShape(i);
    if (shape != nullptr && _resolutions[i] <= ResolutionLastVisual)
      flags |= shape->GetSpecialFlags();
  }
  _special = flags;
}

// References

void LODShape::MakeLevelsPermanent(bool keepTracking) {
  if (!_streamed)
    return;
  for (int32_t i = 0; i < _nLods; i++)
    MakeLevelPermanent(i, keepTracking);
  _streamed = false;
}

void LODShape::MakeLevelPermanent(int32_t level, bool keepTracking) {
  ShapeRef *ref = _lods[level];
  if (ref == nullptr)
    return;
  ShapeRefManaged *managed = ref->GetManaged();
  if (managed == nullptr) {
    Shape *shape = ref->GetShape();
    if (!keepTracking && shape != nullptr)
      GetShapeBank()->ForgetGeometry(shape);
    return;
  }
  managed->Lock();
  Ref<Shape> shape = managed->GetShape();
  managed->Unlock();
  if (!keepTracking && shape.NotNull())
    GetShapeBank()->ForgetGeometry(shape);
  GetShapeBank()->RemoveLevel(managed);
  StoreLevelRef(level, new ShapeRefPermanent(shape));
}

// Skeleton

SharedString LODShape::SkeletonName() const {
  return _modelConfig.NotNull() ? _modelConfig->skeletonName : SharedString();
}

void LODShape::SetModelConfig(ModelConfigRecord *record) { _modelConfig = record; }

bool LODShape::ModelConfigFlag() const { return _modelConfig.IsNull() || _modelConfig->flag != 0; }

Skeleton *LODShape::GetSkeleton() {
  if (_skeletonUsers++ == 0 && _skeleton.IsNull()) {
    const SharedString name = SkeletonName();
    if (name.GetLength() > 0)
      _skeleton = GetSkeletonBank()->FindOrCreate(name);
  }
  return _skeleton;
}

void LODShape::AddSkeletonUser(Skeleton *skeleton) {
  if (_skeletonUsers++ == 0)
    _skeleton = skeleton;
}

void LODShape::ReleaseSkeleton() {
  if (_skeletonUsers <= 0)
    return;
  if (--_skeletonUsers == 0)
    _skeleton.Release();
}

int32_t LODShape::FindBone(const SharedString &name) const {
  return _skeleton.NotNull() ? _skeleton->FindBoneShared(name) : -1;
}

bool LODShape::HasVertexAnimation() const {
  for (int32_t i = 0; i < _nLods; i++) {
    LevelLock lock(_lods[i]);
    const Shape *shape = lock.GetShape();
    if (shape != nullptr && shape->NPhases() > 1)
      return true;
  }
  return false;
}

// Named selections of every level

void LODShape::KeepSelections(const RefString *names, int32_t count) {
  for (int32_t i = 0; i < _nLods; i++) {
    if (i == _memory || i == _geometry || i == _geometryFire || i == _geometryView ||
        i == _geometryViewPilot || i == _geometryViewGunner || i == _geometryViewCargo ||
        i == _paths || i == _hitpoints)
      continue;
    Shape *shape = LevelShape(i);
    if (shape != nullptr)
      shape->KeepSelections(names, count);
  }
}

void LODShape::RemoveSelections(const RefString *names, int32_t count) {
  if (HasAnimations()) {
    for (int32_t n = 0; n < count; n++)
      ReportLog("%s: Cannot remove selections when animations exists", _name.Data());
    return;
  }
  RemoveSelectionsAlways(names, count);
}

void LODShape::RemoveSelectionsAlways(const RefString *names, int32_t count) {
  for (int32_t i = 0; i < _nLods; i++) {
    Shape *shape = LevelShape(i);
    if (shape != nullptr)
      shape->RemoveSelections(names, count);
  }
}

// Loading

namespace {
// The time budget's category of levels loaded on demand.
constexpr int32_t LevelLoadingCategory = 4;
} // namespace

bool LODShape::RequestLevel(int32_t level, int32_t flags) {
  (void)flags;
  if (level < 0 || level >= _nLods)
    return false;
  if (GlobalTimeBudget().Available(LevelLoadingCategory) <= 0)
    return false;
  if (_lods[level] != nullptr)
    _lods[level]->Request(true);
  return true;
}

bool LODShape::RequestShadowVolume(int32_t flags) {
  if (_shadowVolumeCount <= 0)
    return true;
  if (!CheckLevelLoaded(_shadowVolume, false))
    return false;
  return RequestLevel(_shadowVolume, flags);
}

// Shadows

bool LODShape::UsesShadowBuffer(int32_t kind) const {
  if (!ShadowBufferEnabled())
    return _shadowVolumeUnusable;
  if (_sbSource == 3 || (kind == 3 && _shadowVolumeCount > 0))
    return false;
  return !_preferShadowVolume;
}

bool LODShape::UsesShadowVolume(int32_t kind) const {
  if (_shadowVolumeCount <= 0)
    return false;
  if (ShadowBufferEnabled() && kind != 3)
    return _preferShadowVolume;
  return true;
}

// Copy

void LODShape::CopyFrom(const LODShape &source, bool deep, bool levels, bool selections,
                        bool vertexData) {
  if (levels) {
    for (int32_t i = 0; i < source._nLods; i++) {
      ShapeRef *from = source._lods[i];
      if (from == nullptr) {
        ReleaseLevelRef(i);
        continue;
      }
      LevelLock lock(from);
      Shape *level = lock.GetShape();
      if (level == nullptr) {
        ReleaseLevelRef(i);
        continue;
      }
      StoreLevelRef(i, new ShapeRefPermanent(new Shape(*level, deep, selections, vertexData)));
    }
    for (int32_t i = source._nLods; i < _nLods; i++)
      ReleaseLevelRef(i);
  }
  for (int32_t i = 0; i < MaxLevels; i++)
    _resolutions[i] = source._resolutions[i];
  _nLods = source._nLods;
  autoCenter = source.autoCenter;
  lockAutoCenter = source.lockAutoCenter;
  forceNotAlpha = source.forceNotAlpha;
  _sbSource = source._sbSource;
  _preferShadowVolume = source._preferShadowVolume;
  _modelConfig = source._modelConfig;
  _minMax[0] = source._minMax[0];
  _minMax[1] = source._minMax[1];
  _minMaxVisual[0] = source._minMaxVisual[0];
  _minMaxVisual[1] = source._minMaxVisual[1];
  _boundingCenter = source._boundingCenter;
  _boundingSphere = source._boundingSphere;
  _special = source._special;
  _bankFlags = source._bankFlags;
  orHints = source.orHints;
  andHints = source.andHints;
  _memory = source._memory;
  _geometry = source._geometry;
  _geometryFire = source._geometryFire;
  _geometryView = source._geometryView;
  _geometryViewPilot = source._geometryViewPilot;
  _geometryViewGunner = source._geometryViewGunner;
  _geometryViewCargo = source._geometryViewCargo;
  _landContact = source._landContact;
  _roadway = source._roadway;
  _paths = source._paths;
  _hitpoints = source._hitpoints;
  _wreck = source._wreck;
  _shadowVolume = source._shadowVolume;
  _shadowVolumeCount = source._shadowVolumeCount;
  _shadowBuffer = source._shadowBuffer;
  _shadowBufferCount = source._shadowBufferCount;
  _shadowVolumeUnusable = source._shadowVolumeUnusable;
  _inertia = source._inertia;
  _invInertia = source._invInertia;
  _mass = source._mass;
  _invMass = source._invMass;
  _centerOfMass = source._centerOfMass;
  _aimingCenter = source._aimingCenter;
  _nGraphical = source._nGraphical;
  _minShadow = source._minShadow;
  _name = RefString();
  _streamed = false;
  if (deep) {
    _geomComponents = CopyComponents(source._geomComponents);
    _viewComponents = CopyComponents(source._viewComponents);
    _fireComponents = CopyComponents(source._fireComponents);
    if (source._massArray.Size() > 0 && LevelShape(_geometry) != nullptr)
      _massArray = source._massArray;
    else
      _massArray.Clear();
  } else {
    ClearComponents();
    _massArray.Clear();
  }
}

void LODShape::CopyArmor(const LODShape &source) {
  _armor = source._armor;
  _invArmor = source._invArmor;
  _logArmor = source._logArmor;
}

// Load handlers

bool LODShape::HasLoadHandler(LODShapeLoadHandler *handler) const {
  for (int32_t i = 0; i < _loadHandlers.Size(); i++) {
    if (_loadHandlers[i] == handler)
      return true;
  }
  return false;
}

void LODShape::AddLoadHandler(LODShapeLoadHandler *handler) {
  if (HasLoadHandler(handler))
    return;
  handler->ShapeLoaded(this);
  for (int32_t i = 0; i < _nLods; i++) {
    if (_lods[i] != nullptr && _lods[i]->IsLoaded())
      handler->LevelLoaded(this, i);
  }
  _loadHandlers.Add(handler);
}

void LODShape::RemoveLoadHandler(LODShapeLoadHandler *handler) {
  int32_t index = -1;
  for (int32_t i = 0; i < _loadHandlers.Size(); i++) {
    if (_loadHandlers[i] == handler) {
      index = i;
      break;
    }
  }
  if (index < 0) {
    DebugLog("Handler not present");
    return;
  }
  _loadHandlers.Delete(index);
  // The handler may drop the last other reference to this model while it is told.
  Ref<LODShape> hold(RefCounter() > 0 ? this : nullptr);
  for (int32_t i = 0; i < _nLods; i++) {
    if (_lods[i] != nullptr && _lods[i]->IsLoaded())
      handler->LevelUnloaded(this, i);
  }
  handler->ShapeUnloaded(this);
}

void LODShape::NotifyUnloaded() {
  if (_loadHandlers.Size() == 0)
    return;
  // Not while the model is being destroyed: a count of 0 must not come back to 0 again.
  const bool hold = RefCounter() > 0;
  if (hold)
    AddRef();
  for (int32_t h = 0; h < _loadHandlers.Size(); h++) {
    LODShapeLoadHandler *handler = _loadHandlers[h];
    for (int32_t i = 0; i < _nLods; i++) {
      if (_lods[i] != nullptr && _lods[i]->IsLoaded())
        handler->LevelUnloaded(this, i);
    }
    handler->ShapeUnloaded(this);
  }
  _loadHandlers.Clear();
  if (hold)
    Release();
}

void LODShape::ReleaseLevels() {
  NotifyUnloaded();
  for (int32_t i = 0; i < _nLods; i++) {
    ShapeRef *ref = _lods[i];
    if (ref == nullptr)
      continue;
    if (_streamed) {
      ShapeRefManaged *managed = ref->GetManaged();
      if (managed != nullptr) {
        if (managed->GetShape() != nullptr)
          GetShapeBank()->ForgetGeometry(managed->GetShape());
        GetShapeBank()->RemoveLevel(managed);
      }
    }
    ReleaseLevelRef(i);
  }
  _nLods = 0;
}

// LODShapeWithShadow

LODShapeWithShadow::~LODShapeWithShadow() {
  if (GetName().GetLength() == 0)
    return;
  // Only this model's own entry goes (a later copy under the same key keeps its entry); a
  // cached model leaves the cache first.
  ShapeBank *bank = GetShapeBank();
  if (bank->Find(GetName(), BankFlags(), false) != this)
    return;
  if (IsInFrameStore())
    bank->Find(GetName(), BankFlags(), true);
  bank->Remove(GetName(), BankFlags());
}

void LODShapeWithShadow::OnUnused() const {
  LODShapeWithShadow *self = const_cast<LODShapeWithShadow *>(this);
  if (GetName().GetLength() > 0 && GetShapeBank()->CacheUnused(self))
    return;
  LODShape::OnUnused();
}

Vector3 LODShapeWithShadow::MemoryPoint(const char *name, const char *alternative) const {
  if (MemoryLevel() <= 0)
    return Vector3(0, 0, 0);
  return NamedPoint(MemoryLevel(), name, alternative);
}

// Reversal

namespace {

Vector3 TurnedHalfAround(const Vector3 &v) { return Vector3(-v.x, v.y, -v.z); }

// The box of the mirrored points: x and z of the corners swap and change sign.
void MirrorBox(Vector3 &minimum, Vector3 &maximum) {
  const Vector3 oldMin = minimum;
  const Vector3 oldMax = maximum;
  minimum = Vector3(-oldMax.x, oldMin.y, -oldMax.z);
  maximum = Vector3(-oldMin.x, oldMax.y, -oldMin.z);
}

// Turning half around the y axis is the diagonal (-1, 1, -1) on both sides of the tensor: the
// elements that mix y with x or z change sign, xz and zx keep theirs.
void TurnTensorHalfAround(Matrix3 &m) {
  m.Set(0, 1, -m.Get(0, 1));
  m.Set(1, 0, -m.Get(1, 0));
  m.Set(1, 2, -m.Get(1, 2));
  m.Set(2, 1, -m.Get(2, 1));
}

} // namespace

void LODShape::Reverse() {
  _geometryCenter = TurnedHalfAround(_geometryCenter);
  for (int32_t i = 0; i < _nLods; i++) {
    Shape *shape = LevelShape(i);
    if (shape != nullptr && shape->IsGeometryLoaded())
      shape->Reverse();
  }
  if (_animations != nullptr)
    _animations->TurnHalfAround(this);

  // One set may serve several special levels: each component turns once.
  ConvexComponents *sets[] = {_geomComponents,      _viewComponents,       _fireComponents,
                              _viewPilotComponents, _viewGunnerComponents, _viewCargoComponents};
  for (int32_t i = 0; i < 6; i++) {
    bool seen = sets[i] == nullptr;
    for (int32_t j = 0; j < i && !seen; j++)
      seen = sets[j] == sets[i];
    if (seen)
      continue;
    for (int32_t c = 0; c < sets[i]->Size(); c++)
      (*sets[i])[c]->TurnHalfAround();
  }

  MirrorBox(_minMax[0], _minMax[1]);
  MirrorBox(_minMaxVisual[0], _minMaxVisual[1]);
  _boundingCenter = TurnedHalfAround(_boundingCenter);
  _loadBoundingCenter = TurnedHalfAround(_loadBoundingCenter);
  _aimingCenter = TurnedHalfAround(_aimingCenter);
  _centerOfMass = TurnedHalfAround(_centerOfMass);
  TurnTensorHalfAround(_inertia);
  TurnTensorHalfAround(_invInertia);
}
