#include "engine/objects/object.h"

#include <cmath>
#include <cstring>

#include "core/log/frame_functions.h"
#include "engine/objects/internal/object_seams.h"
#include "engine/objects/sort_object.h"
#include "engine/shape/lod_shape.h"
#include "engine/shape/poly.h"
#include "engine/shape/shape.h"
#include "engine/shape/shape_ref.h"

const ClassToken Object::Token = {"Object"};

namespace {

IObjectNetworkRequests DefaultRequests;
IObjectNetworkRequests *Requests = &DefaultRequests;

// Holds a level of the model loaded (its reference locked) while it is examined.
class LevelHold {
public:
  LevelHold(const LODShape *model, int32_t level)
      : _ref(model != nullptr && level >= 0 && level < model->NLevels() ? model->LevelRef(level)
                                                                        : nullptr) {
    if (_ref != nullptr)
      _ref->Lock();
  }
  ~LevelHold() {
    if (_ref != nullptr)
      _ref->Unlock();
  }
  LevelHold(const LevelHold &) = delete;
  LevelHold &operator=(const LevelHold &) = delete;
  Shape *Get() const { return _ref != nullptr ? _ref->GetShape() : nullptr; }

private:
  ShapeRef *_ref;
};

} // namespace

IObjectNetworkRequests *SetObjectNetworkRequests(IObjectNetworkRequests *requests) {
  IObjectNetworkRequests *previous = Requests == &DefaultRequests ? nullptr : Requests;
  Requests = requests != nullptr ? requests : &DefaultRequests;
  return previous;
}

IObjectNetworkRequests *GetObjectNetworkRequests() { return Requests; }

// ---- Construction ----

Object::Object(LODShapeWithShadow *shape_, const ObjectIds &ids, bool createVisualState)
    : shape(shape_), worldId(ids.worldId), objectId(ids.objectId) {
  if (createVisualState)
    visualState = new ObjectVisualState();
  objectType = shape_ != nullptr && shape_->GetName().GetLength() > 0 ? TypePrimary : TypeTemporary;
  if (objectType != TypePrimary) {
    destructType = DestructNo;
    return;
  }
  const ObjectStaticTexts &texts = GetObjectStaticTexts();
  const SharedString className(shape_->className);
  if (className.GetLength() == 0)
    destructType = shape_->Mass() < 10000.0f ? DestructTree : DestructBuilding;
  else if (className == texts.no)
    destructType = DestructNo;
  else if (className == texts.engine)
    destructType = DestructEngine;
  else if (className == texts.wreck)
    destructType = DestructWreck;
  else if (className == texts.building)
    destructType = DestructBuilding;
  else if (className == texts.tree)
    destructType = DestructTree;
  else if (className == texts.tent)
    destructType = DestructTent;
  else if (shape_->Mass() < 10000.0f)
    destructType = DestructTree;
}

Object::~Object() {
  if (shadowCacheEntry != nullptr) {
    ObjectSeams::RemoveFromShadowCache(this);
    shadowCacheEntry = nullptr;
  }
  delete damageRecord;
  damageRecord = nullptr;
  shape.Release();
  previousVisualState.Release();
  visualState.Release();
}

// ---- Ids ----

void Object::SetId(int32_t id) {
  worldId = id;
  objectId = ObjectId(id + 1);
}

void Object::SetIds(const ObjectIds &ids) {
  worldId = ids.worldId;
  objectId = ids.objectId;
}

ObjectId Object::GetObjectId() const { return objectId.IsStatic() ? objectId : ObjectId(); }

RefString Object::GetDebugName() const {
  const char *name = "<no shape>";
  if (shape.NotNull()) {
    const char *file = shape->GetName().Data();
    if (file == nullptr)
      file = "";
    if (const char *slash = std::strrchr(file, '\\'))
      file = slash + 1;
    else if (file[0] != 0 && file[1] == ':')
      file += 2;
    name = file;
  }
  if (worldId < 0)
    return FormatString("NOID %s", name);
  return FormatString("%d: %s", worldId, name);
}

int32_t Object::ClassifyForLandscapeCell(const Object &object) {
  if (ObjectSeams::IsRoad(object))
    return 4;
  const LODShapeWithShadow *model = object.shape;
  if (model == nullptr)
    return 0;
  const SharedString simulation(model->PropertyValue("simulation"));
  if (simulation.GetLength() == 0)
    return 0;
  const ObjectStaticTexts &texts = GetObjectStaticTexts();
  if (simulation == texts.house)
    return 16;
  if (simulation == texts.forest)
    return 8;
  if (simulation == texts.road) {
    DebugLog("Late road detection");
    return 0;
  }
  if (simulation == texts.bushSoft || simulation == texts.bushHard ||
      simulation == texts.treeSoft || simulation == texts.treeHard)
    return 0;
  return 3;
}

void Object::AddHitMark(const Vector3 &position, float size) {
  const int32_t limit = ObjectSeams::MaxHitMarks();
  if (limit < 1)
    return;
  if (damageRecord == nullptr)
    damageRecord = new ObjectDamage();
  AutoArray<HitMark> &marks = damageRecord->hitMarks;
  while (marks.Size() >= limit)
    marks.Delete(0, 1);
  HitMark mark;
  mark.position = position;
  mark.invSize2 = 1.0f / (size * size);
  mark.time = NetworkTimeNow();
  marks.Add(mark);
}

bool Object::IsDestroyAnimated() const {
  return destroyPhase != 0 && GetDestroyAnimations() != nullptr;
}

// ---- Network ----

void Object::SetNetworkId(const NetworkId &id) {
  (void)id;
  ReportLog("Cannot set network id");
}

NetworkId Object::GetNetworkId() const {
  if (objectType != TypePrimary && objectType != TypeRoadPart) {
    const RefString name = GetDebugName();
    DebugLog("Type is not primary for object %s", name.Data());
  }
  NetworkId id;
  id.creator = 1;
  id.id = objectId.Encode();
  return id;
}

void Object::SetLocal(bool local) {
  (void)local;
  ReportLog("Object is always local");
}

void Object::DestroyObject() { ReportLog("Cannot remove primary object"); }

void Object::Lock() {
  if (objectId.IsStatic())
    ObjectSeams::LockObjectList(objectId.GetCellX(), objectId.GetCellZ());
}

void Object::Unlock() {
  if (objectId.IsStatic())
    ObjectSeams::UnlockObjectList(objectId.GetCellX(), objectId.GetCellZ());
}

bool Object::IsKindOf(const ClassToken *token) const {
  return token == &Token || NetworkObject::IsKindOf(token);
}

void Object::RequestSetPosition(const Vector3 &position) {
  if (IsLocal())
    SetPositionInLandscape(position);
  else
    Requests->AskForMoveVector(this, position);
}

void Object::RequestSetTransform(const Matrix4P &transform) {
  if (IsLocal())
    SetTransformInLandscape(transform);
  else
    Requests->AskForMoveMatrix(this, transform);
}

void Object::SetTransformInLandscape(const Matrix4P &transform) {
  if (!ObjectSeams::MoveObjectTransform(this, transform))
    SetTransform(transform);
}

void Object::SetPositionInLandscape(const Vector3 &position) {
  if (!ObjectSeams::MoveObjectPosition(this, position))
    SetPosition(position);
}

// ---- Frame ----

void Object::StorePreviousVisualState() {
  if (previousVisualState.IsNull())
    previousVisualState = new ObjectVisualState(*visualState);
  else
    static_cast<FrameBase &>(*previousVisualState) = *visualState;
}

void Object::SetPosition(const Vector3 &position) { visualState->SetPosition(position); }
void Object::SetTransform(const Matrix4P &transform) { visualState->SetTransform(transform); }
void Object::SetTransformScaled(const Matrix4P &transform) {
  visualState->SetTransformScaled(transform);
}
void Object::SetTransformPossiblySkewed(const Matrix4P &transform) {
  visualState->SetTransformPossiblySkewed(transform);
}
void Object::SetOrientation(const Matrix3 &orientation) {
  visualState->SetOrientation(orientation);
}
void Object::SetOrientationScaled(const Matrix3 &orientation) {
  visualState->SetOrientationScaled(orientation);
}
void Object::SetDirectionAndUp(const Vector3 &direction, const Vector3 &up) {
  visualState->SetDirectionAndUp(direction, up);
}
void Object::SetScale(float scale) { visualState->SetScale(scale); }
Matrix4P Object::GetInvTransform() const { return visualState->GetInvTransform(); }

Matrix4P Object::GetFrameTransform(bool &special) const {
  special = false;
  return visualState->Transform();
}

// ---- Thermal and model values ----

float Object::ModelThermal(int32_t index) const {
  return shape.NotNull() ? shape->fileFloats[index] : 0.0f;
}

float Object::BoundingScale() const {
  const float maxScale = visualState->GetMaxScale();
  return maxScale >= 0 ? maxScale : visualState->GetScale();
}

// ---- Names ----

namespace {

const char *DisplayNameKey(int32_t mapType) {
  switch (mapType) {
  case 0:
  case 1:
    return "STR_DN_TREE";
  case 2:
    return "STR_DN_BUSH";
  case 3:
    return "STR_DN_BUILDING";
  case 4:
    return "STR_DN_HOUSE";
  case 5:
  case 6:
  case 7:
    return "STR_DN_FOREST";
  case 8:
    return "STR_DN_CHURCH";
  case 9:
    return "STR_DN_CHAPEL";
  case 10:
    return "STR_DN_CROSS";
  case 11:
    return "STR_DN_ROCK";
  case 23:
    return "STR_DN_BUS_STOP";
  default:
    return nullptr;
  }
}

const char *MapTypeName(int32_t mapType) {
  switch (mapType) {
  case 0:
  case 1:
    return "obj_tree";
  case 2:
    return "obj_bush";
  case 3:
  case 23:
    return "obj_building";
  case 4:
    return "obj_house";
  case 5:
  case 6:
  case 7:
    return "obj_forest";
  case 8:
  case 9:
    return "obj_church";
  case 10:
    return "obj_cross";
  case 11:
    return "obj_rock";
  default:
    return nullptr;
  }
}

} // namespace

RefString Object::GetDisplayName() const {
  if (shape.IsNull())
    return RefString();
  const char *key = DisplayNameKey(shape->mapType);
  if (key == nullptr)
    return RefString();
  return ObjectSeams::Localize(key);
}

RefString Object::GetMapTypeName() const {
  if (shape.IsNull())
    return RefString();
  const char *name = MapTypeName(shape->mapType);
  return name != nullptr ? RefString(name) : RefString();
}

bool Object::HasDisplayName() const {
  return shape.NotNull() && GetDisplayName().GetLength() > 0 && GetMapTypeName().GetLength() > 0;
}

// ---- Animation and bounds ----

bool Object::PrepareSkeleton(AutoArray<Matrix4P> &matrices, LODShape *model, int32_t level) const {
  if (model == nullptr)
    return false;
  const Shape *levelShape = model->LevelShape(level);
  const int32_t bones = levelShape != nullptr ? levelShape->UsedBones().Size() : 0;
  matrices.Resize(bones);
  for (int32_t i = 0; i < bones; i++)
    matrices[i] = Matrix4PIdentity;
  const ObjectDestroyAnim *animations = GetDestroyAnimations();
  if (animations == nullptr)
    return false;
  const float phase = destroyPhase / 255.0f;
  if (phase <= 0)
    return true;
  const float value = ObjectSeams::ObjectRandom(worldId, 0);
  matrices.Resize(0);
  ObjectSeams::ApplyDestroyAnimation(*animations, matrices, level, phase, value, levelShape,
                                     model->GetSkeleton());
  // The model's vertices are stored relative to its bounding centre: turn each bone matrix
  // about the model's own origin.
  const Vector3 &offset = model->BoundingCenter();
  if (offset.SquareSize() <= 1e-8f)
    return true;
  Matrix4P toStored, fromStored;
  toStored.SetTranslation(offset);
  fromStored.SetTranslation(-offset);
  for (int32_t i = 0; i < matrices.Size(); i++)
    matrices[i] = fromStored * matrices[i] * toStored;
  return true;
}

void Object::AnimateLevel(AnimationContext &context, int32_t level) {
  Animate(context, level, false, this, -3.4028235e38f);
}

void Object::DeanimateLevel(int32_t level) { Deanimate(level, false); }

void Object::AnimateGeometry(AnimationContext &context) {
  if (shape.NotNull() && shape->GeometryLevel() >= 0)
    AnimateLevel(context, shape->GeometryLevel());
}
void Object::DeanimateGeometry() {
  if (shape.NotNull() && shape->GeometryLevel() >= 0)
    DeanimateLevel(shape->GeometryLevel());
}
void Object::AnimateLandContact(AnimationContext &context) {
  if (shape.NotNull() && shape->LandContactLevel() >= 0)
    AnimateLevel(context, shape->LandContactLevel());
}
void Object::DeanimateLandContact() {
  if (shape.NotNull() && shape->LandContactLevel() >= 0)
    DeanimateLevel(shape->LandContactLevel());
}
void Object::AnimateViewGeometry(AnimationContext &context) {
  if (shape.NotNull() && shape->ViewGeometryLevel() >= 0)
    AnimateLevel(context, shape->ViewGeometryLevel());
}
void Object::DeanimateViewGeometry() {
  if (shape.NotNull() && shape->ViewGeometryLevel() >= 0)
    DeanimateLevel(shape->ViewGeometryLevel());
}

float Object::GetBoundingBox(Vector3 box[2], bool forLevel) const {
  if (shape.IsNull()) {
    box[0] = box[1] = Vector3(0, 0, 0);
    return 0.0f;
  }
  box[0] = forLevel ? shape->Min() : shape->VisualMin();
  box[1] = forLevel ? shape->Max() : shape->VisualMax();
  const float radius = shape->BoundingSphere() * BoundingScale();
  if ((shape->GetSpecialFlags() & 0x900) != 0 && ObjectSeams::HasLandscape()) {
    const float w = (std::fabs(box[0].x) + std::fabs(box[0].z)) * 0.5f;
    box[0].y -= w;
    box[1].y += w;
    return radius * 1.3f;
  }
  if (IsDestroyAnimated()) {
    const float e = 0.7f * (box[1].y - box[0].y);
    box[0].x -= e;
    box[0].z -= e;
    box[1].x += e;
    box[1].z += e;
    return radius * 1.5f;
  }
  if (shape->AnimationKind() != AnimTypeNone) {
    const Vector3 centre = (box[0] + box[1]) * 0.5f;
    box[0] = centre + (box[0] - centre) * 1.2f;
    box[1] = centre + (box[1] - centre) * 1.2f;
    return radius * 1.2f;
  }
  return radius;
}

float Object::GetBoundingRadius() const {
  if (shape.IsNull())
    return 0.0f;
  const float radius = shape->BoundingSphere() * BoundingScale();
  if ((shape->GetSpecialFlags() & 0x900) != 0 && ObjectSeams::HasLandscape())
    return radius * 1.3f;
  if (IsDestroyAnimated())
    return radius * 1.5f;
  if (shape->AnimationKind() != AnimTypeNone)
    return radius * 1.2f;
  return radius;
}

float Object::GetBoundingSphere(Vector3 &centre, Vector3 box[2]) const {
  const float radius = GetBoundingBox(box, false);
  const float diagonal = (box[1] - box[0]).Size();
  if (radius > 0.35f * diagonal) {
    centre = (box[0] + box[1]) * 0.5f;
    return 0.35f * diagonal;
  }
  centre = Vector3(0, 0, 0);
  return radius;
}

int32_t Object::GetAnimationKind(int32_t level) const {
  if (shape.IsNull())
    return 0;
  LevelHold hold(shape, level);
  const Shape *levelShape = hold.Get();
  if (levelShape == nullptr || levelShape->NFaces() <= 0)
    return 0;
  if (IsDestroyAnimated())
    return 2;
  const int32_t kind = shape->AnimationKind();
  if (kind == AnimTypeHardware && levelShape->UsedBones().Size() > 0)
    return 2;
  if (kind == AnimTypeSoftware && (levelShape->OrHints() & 0x900) != 0)
    return 2;
  return 0;
}

bool Object::IsLevelInRestPose(int32_t level) const {
  if (GetAnimationKind(level) <= 1)
    return true;
  AutoArray<Matrix4P> matrices;
  PrepareSkeleton(matrices, shape, level);
  const float *identity = Matrix4PIdentity.Orientation().Data();
  for (int32_t i = 0; i < matrices.Size(); i++) {
    const Matrix4P &m = matrices[i];
    float sum = 0;
    const float *e = m.Orientation().Data();
    for (int32_t k = 0; k < 9; k++) {
      const float d = e[k] - identity[k];
      sum += d * d;
    }
    const Vector3 &p = m.Position();
    sum += p.x * p.x + p.y * p.y + p.z * p.z;
    if (sum > 1e-10f)
      return false;
  }
  return true;
}

// ---- Instancing ----

bool Object::CanBeInstanced(int32_t level, float distance, bool noHitMarks) const {
  if (!noHitMarks && distance < 1600.0f && damageRecord != nullptr &&
      damageRecord->hitMarks.Size() > 0 && ObjectSeams::MaxHitMarks() >= 1)
    return false;
  if (ObjectSeams::NightVision()) {
    Vector3 value;
    if (GetVectorValue(value))
      return false;
  }
  if (GetAnimationKind(level) != 0)
    return false;
  return shape.NotNull() && ObjectSeams::IsVisualLevel(*shape, level);
}

bool Object::CanShadowBeInstanced(int32_t level) const {
  if (GetAnimationKind(level) != 0)
    return false;
  return shape.NotNull() && shape->AnimationKind() == AnimTypeNone &&
         shape->FirstShadowVolumeLevel() >= 0;
}

bool Object::CanInstanceLevel(int32_t level) const {
  if (shape.IsNull() || (shape->GetSpecialFlags() & 0x2) != 0 ||
      shape->AnimationKind() == AnimTypeSoftware)
    return false;
  if (level < 0 || level >= shape->NLevels() || shape->LevelRef(level) == nullptr)
    return false;
  const ShapeRef *ref = shape->LevelRef(level);
  return ref->IsLoaded() && ref->GetShape() != nullptr && ref->GetShape()->IsDrawable();
}

// ---- Drawing properties ----

float Object::GetViewDensity() const { return shape.NotNull() ? shape->viewDensity : -100.0f; }

uint32_t Object::GetSpecialFlags() const { return shape.NotNull() ? shape->GetSpecialFlags() : 0; }

int32_t Object::GetLevelAlphaClass(int32_t level) const {
  const Shape *levelShape = shape.NotNull() ? shape->LevelShape(level) : nullptr;
  if (levelShape == nullptr)
    return -1;
  const uint32_t flags = GetDrawFlags(levelShape->GetSpecialFlags());
  if ((flags & 0x6) != 0)
    return 1;
  if ((flags & 0x100) == 0)
    return -3;
  float alpha = float(levelShape->GetColor() >> 24) / 255.0f;
  if ((flags & 0x200000) != 0)
    alpha *= GetConstantColor().a;
  if (alpha > 0.94f)
    return -2;
  if (alpha > 0.81f)
    return 0;
  return shape->forceNotAlpha ? 0 : 2;
}

float Object::GetLevelSizeFactor() const {
  if (shape.IsNull())
    return 0.0f;
  const Vector3 extent = shape->Max() - shape->Min();
  const float size = (extent.x + extent.y + extent.z) * 0.16666667f * visualState->GetScale();
  return size * size * GetCoefE();
}

int32_t Object::GetProxiesComplexity(int32_t level, SortObject *record, float distance2) const {
  (void)level, (void)record, (void)distance2;
  return 0;
}

int32_t Object::ComplexityWith(int32_t level, SortObject *record, int32_t proxyCount) const {
  if (level == 127 || shape.IsNull())
    return 0;
  const Shape *levelShape = shape->LevelShape(level);
  if (levelShape == nullptr)
    return 0;
  int32_t complexity = levelShape->NFaces();
  if (proxyCount > 0)
    complexity += GetProxiesComplexity(level, record, ObjectSeams::CameraDistance2(record));
  return complexity;
}

int32_t Object::GetComplexity(int32_t level, SortObject *record) const {
  const Shape *levelShape = shape.NotNull() && level != 127 ? shape->LevelShape(level) : nullptr;
  return ComplexityWith(level, record, levelShape != nullptr ? levelShape->NProxies() : 0);
}

// ---- Mass, armour and model points ----

float Object::GetArmor() const { return shape.NotNull() ? shape->Armor() : 0.0f; }
float Object::GetInvArmor() const { return shape.NotNull() ? shape->InvArmor() : 1e10f; }
float Object::GetLogArmor() const { return shape.NotNull() ? shape->LogArmor() : 25.0f; }
float Object::GetMass() const { return shape.NotNull() ? shape->Mass() : 0.0f; }
float Object::GetInvMass() const { return shape.NotNull() ? shape->InvMass() : 1.0f; }

Vector3 Object::GetWorldCenterOfMass() const {
  if (shape.IsNull())
    return visualState->Position();
  return visualState->FastTransform(shape->CenterOfMass());
}

Vector3 Object::GetModelPointB() const {
  if (shape.IsNull())
    return visualState->Position();
  return visualState->FastTransform(shape->GeometryCenter());
}

Vector3 Object::GetModelPointC(const Object *other) const {
  (void)other;
  if (shape.IsNull())
    return visualState->Position();
  return visualState->FastTransform(shape->AimingCenter());
}

void Object::SetConstantColor(const Color &color) {
  (void)color;
  const RefString name = GetDebugName();
  ReportLog("SetConstantColor not supported on %s", name.Data());
}

float Object::GetSecondaryRadius() const {
  return shape.NotNull() ? shape->GeometrySphere() * visualState->GetScale() : 0.0f;
}

float Object::GetGeometryHalfDiagonal() const {
  const Shape *geometry = shape.NotNull() ? shape->LevelShape(shape->GeometryLevel()) : nullptr;
  if (geometry == nullptr)
    return 0.0f;
  const float dx = geometry->Max().x - geometry->Min().x;
  const float dz = geometry->Max().z - geometry->Min().z;
  return 0.5f * std::sqrt(dx * dx + dz * dz) * visualState->GetScale();
}

Vector3 Object::GetLandContactOffset() const {
  return shape.NotNull() ? -shape->BoundingCenter() : Vector3(0, 0, 0);
}

float Object::GetClampedDamage() const {
  const float damage = damageRecord != nullptr ? damageRecord->damage : 0.0f;
  return damage < 1.0f ? damage : 1.0f;
}

// ---- Camera ----

Matrix4P Object::GetCameraTransform(Matrix4P &transform, int32_t cameraType) const {
  transform = visualState->Transform();
  return GetCameraOrientation(cameraType);
}

void Object::LimitCameraParams(int32_t cameraType, float &heading, float &dive, float &fov) const {
  constexpr float Pi = 3.14159265358979f;
  constexpr float MaxDive = 0.9424778f;
  heading = std::remainder(heading, 2 * Pi);
  if (dive > MaxDive)
    dive = MaxDive;
  else if (dive < -MaxDive)
    dive = -MaxDive;
  const bool narrow = cameraType == 0 || cameraType == 2;
  const float minimum = narrow ? 0.42f : 0.01f;
  const float maximum = narrow ? 0.85f : 1.5f;
  if (fov < minimum)
    fov = minimum;
  else if (fov > maximum)
    fov = maximum;
}

void Object::InitCameraParams(int32_t cameraType, float &heading, float &dive, float &fov) const {
  constexpr float TwoPi = 6.28318530717959f;
  heading = 0.0f;
  dive = cameraType == 2 || cameraType == 3 ? 0.1f : 0.0f;
  fov = 0.7f;
  if (std::fabs(heading) > TwoPi) {
    heading = std::fmod(heading, TwoPi);
    if (heading < 0)
      heading += TwoPi;
  }
  if (std::fabs(dive) > TwoPi) {
    dive = std::fmod(dive, TwoPi);
    if (dive < 0)
      dive += TwoPi;
  }
}

int32_t Object::GetViewGeometryLevel() const {
  if (shape.IsNull())
    return 127;
  const int32_t level = GetInsideViewLevel();
  if (level < 0 || level >= shape->NLevels())
    return 127;
  const float resolution = shape->Resolution(level);
  int32_t mapped = -1;
  if (std::fabs(resolution - 1100.0f) <= 1.1f)
    mapped = shape->ViewPilotGeometryLevel();
  else if (std::fabs(resolution - 1000.0f) <= 1.0f)
    mapped = shape->ViewGunnerGeometryLevel();
  else if (std::fabs(resolution - 1200.0f) <= 1.2f)
    mapped = shape->ViewCargoGeometryLevel();
  return mapped >= 0 ? mapped : 127;
}

// ---- Points and placement ----

void Object::PlaceOnSurfaceAndApply(const Matrix4P &transform) {
  Matrix4P placed = transform;
  if (PlaceOnSurface(placed))
    SetTransformScaled(placed);
}

// ---- Roadway ----

namespace {

constexpr int32_t MaxPolygonVertices = 32;

struct Polygon2 {
  float x[2 * MaxPolygonVertices + 8];
  float z[2 * MaxPolygonVertices + 8];
  int32_t n = 0;
};

// Keeps the part of the polygon where sign · (coordinate - limit) >= 0 (axis 0: x, 1: z).
void ClipPolygon(Polygon2 &polygon, int32_t axis, float limit, float sign) {
  Polygon2 out;
  for (int32_t i = 0; i < polygon.n; i++) {
    const int32_t j = (i + 1) % polygon.n;
    const float ci = axis == 0 ? polygon.x[i] : polygon.z[i];
    const float cj = axis == 0 ? polygon.x[j] : polygon.z[j];
    const float di = sign * (ci - limit);
    const float dj = sign * (cj - limit);
    if (di >= 0 && out.n < MaxPolygonVertices * 2 + 8) {
      out.x[out.n] = polygon.x[i];
      out.z[out.n] = polygon.z[i];
      out.n++;
    }
    if ((di < 0) != (dj < 0) && out.n < MaxPolygonVertices * 2 + 8) {
      const float t = di / (di - dj);
      out.x[out.n] = polygon.x[i] + t * (polygon.x[j] - polygon.x[i]);
      out.z[out.n] = polygon.z[i] + t * (polygon.z[j] - polygon.z[i]);
      out.n++;
    }
  }
  polygon = out;
}

} // namespace

bool Object::RoadwayIntersectsRect(float x0, float x1, float z0, float z1) const {
  if (shape.IsNull() || shape->RoadwayLevel() < 0)
    return false;
  LevelHold hold(shape, shape->RoadwayLevel());
  const Shape *roadway = hold.Get();
  if (roadway == nullptr || roadway->GetData() == nullptr)
    return false;
  const FaceArray &faces = roadway->Faces();
  const int32_t end = faces.ByteSize();
  for (int32_t offset = 0; offset < end; offset = faces.NextFace(offset)) {
    const Poly face = roadway->FaceAt(offset);
    const int32_t n = face.N();
    if (n <= 2 || n > MaxPolygonVertices)
      continue;
    Polygon2 polygon;
    float minX = 0, maxX = 0, minZ = 0, maxZ = 0;
    bool valid = true;
    for (int32_t i = 0; i < n; i++) {
      const int32_t vertex = face.Vertex(i);
      if (vertex < 0 || vertex >= roadway->NVertex()) {
        valid = false;
        break;
      }
      const Vector3 world = visualState->FastTransform(roadway->Pos(vertex));
      polygon.x[i] = world.x;
      polygon.z[i] = world.z;
      if (i == 0) {
        minX = maxX = world.x;
        minZ = maxZ = world.z;
      } else {
        minX = std::fmin(minX, world.x);
        maxX = std::fmax(maxX, world.x);
        minZ = std::fmin(minZ, world.z);
        maxZ = std::fmax(maxZ, world.z);
      }
    }
    if (!valid)
      continue;
    polygon.n = n;
    if (std::fmax(minX, x0) >= std::fmin(maxX, x1) || std::fmax(minZ, z0) >= std::fmin(maxZ, z1))
      continue;
    ClipPolygon(polygon, 0, x0, 1.0f);
    ClipPolygon(polygon, 0, x1, -1.0f);
    ClipPolygon(polygon, 1, z0, 1.0f);
    ClipPolygon(polygon, 1, z1, -1.0f);
    if (polygon.n > 2)
      return true;
  }
  return false;
}

// ---- Shadows ----

void Object::DrawShadow(int32_t level, bool volume) {
  if (!volume) {
    ReportLog("Projected shadows no longer supported");
    return;
  }
  if (shape.NotNull() && shape->AnimationKind() == AnimTypeSoftware)
    return;
  DrawShadowVolume(level);
}

// ---- Bone matrices for drawing ----

namespace {

// The record of the level in a per-level array, the array first grown to the model's levels.
BoneMatricesRecord *LevelRecord(LevelBoneMatrices &levels, const LODShape *model, int32_t level) {
  const int32_t count = model != nullptr ? model->NLevels() : 0;
  if (levels.Size() < count)
    levels.Resize(count);
  if (level < 0 || level >= levels.Size())
    return nullptr;
  return &levels[level];
}

int32_t LevelBones(const LODShape *model, int32_t level) {
  const Shape *levelShape = model != nullptr ? model->LevelShape(level) : nullptr;
  return levelShape != nullptr ? levelShape->UsedBones().Size() : 0;
}

} // namespace

bool Object::ReserveDrawMatrices(bool needed, int32_t level, SortObject *own, SortObject *root) {
  if (!needed || root == nullptr)
    return false;
  const int32_t bones = LevelBones(shape, level);
  if (bones <= 0)
    return false;
  BoneMatricesRecord *record = nullptr;
  if (root->object == this) {
    record = LevelRecord(root->boneMatrices, shape, level);
  } else {
    if (own == nullptr)
      return false;
    if (own->proxySlot < 0)
      own->proxySlot = root->proxySlotCount++;
    if (root->proxyBoneMatrices.Size() <= own->proxySlot)
      root->proxyBoneMatrices.Resize(own->proxySlot + 1);
    record = LevelRecord(root->proxyBoneMatrices[own->proxySlot], shape, level);
  }
  if (record == nullptr)
    return false;
  if (record->matrices.Size() == bones)
    return record->frameStamp != GetSceneFrameCounter();
  record->matrices.Resize(bones);
  return true;
}

void Object::StoreDrawMatrices(LODShape *model, int32_t level, Object *skeletonOwner,
                               SortObject *root, int32_t slot) {
  if (root == nullptr)
    return;
  AutoArray<Matrix4P> matrices;
  matrices.Reserve(128, 128);
  const Object *owner = skeletonOwner != nullptr ? skeletonOwner : this;
  if (!owner->PrepareSkeleton(matrices, model, level))
    return;
  BoneMatricesRecord *record = nullptr;
  if (root->object == this)
    record = LevelRecord(root->boneMatrices, model, level);
  else if (slot >= 0 && slot < root->proxyBoneMatrices.Size())
    record = LevelRecord(root->proxyBoneMatrices[slot], model, level);
  if (record == nullptr)
    return;
  record->matrices = matrices;
  record->frameStamp = GetSceneFrameCounter();
}

void Object::SetDrawBoneMatrices(bool useBones, LODShape *model, int32_t level, SortObject *entry,
                                 AutoArray<Matrix4P> &given) {
  given.Clear();
  if (!useBones)
    return;
  const BoneMatricesRecord *record = nullptr;
  if (entry != nullptr) {
    const Object *rootObject = entry->rootObject != nullptr ? entry->rootObject : this;
    SortObject *root = rootObject == this ? entry : rootObject->GetDrawEntry();
    if (root != nullptr) {
      if (root->object == this || root == entry) {
        if (level >= 0 && level < root->boneMatrices.Size())
          record = &root->boneMatrices[level];
      } else if (entry->proxySlot >= 0 && entry->proxySlot < root->proxyBoneMatrices.Size()) {
        const LevelBoneMatrices &levels = root->proxyBoneMatrices[entry->proxySlot];
        if (level >= 0 && level < levels.Size())
          record = &levels[level];
      }
    }
  }
  if (record != nullptr && record->frameStamp == GetSceneFrameCounter()) {
    given = record->matrices;
    return;
  }
  const Object *owner =
      entry != nullptr && entry->skeletonOwner != nullptr ? entry->skeletonOwner : this;
  AutoArray<Matrix4P> matrices;
  if (owner->PrepareSkeleton(matrices, model, level))
    given = matrices;
}
