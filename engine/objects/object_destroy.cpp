// Destruction of world objects: the effect entities made by destruction type, engine smoke, the
// neighbours' notice, the destroy phase that fells trees, folds tents and sinks buildings, and
// the small queries of a destroyed object.
#include <algorithm>
#include <cmath>

#include "config/param_file.h"
#include "engine/animation/object_destroy_anim.h"
#include "engine/confighelpers/config_helpers.h"
#include "engine/objects/entity_type.h"
#include "engine/objects/object.h"
#include "engine/objects/object_services.h"
#include "engine/objects/shadow_cache.h"
#include "engine/shape/lod_shape.h"
#include "script/base/random_generator.h"
#include "settings/global_config.h"

namespace {

constexpr float HalfPi = 1.57079632679f;

Matrix4P Move(const Vector3 &offset) {
  Matrix4P move;
  move.SetTranslation(offset);
  return move;
}

Matrix4P ScaleY(float factor) {
  Matrix4P scale;
  scale.SetDiagonal(1, factor, 1);
  return scale;
}

// The angle a falling tree has turned at phase x.
float TreeAngle(int32_t phase) { return HalfPi * std::sin(HalfPi * float(phase) / 255.0f); }

float BuildingSink(int32_t phase, float height) {
  const float x = float(phase) / 255.0f;
  return 0.25f * x * x * height;
}

float BuildingScale(int32_t phase) {
  const float x = float(phase) / 255.0f;
  return 1.0f - 0.95f * x * x;
}

} // namespace

// ---- Queries ----

float Object::DestroySize() const {
  return shape.NotNull() ? shape->BoundingSphere() * visualState->GetScale() : 0.0f;
}

EntityType *Object::GetDestructionEffectsType() const {
  EntityType *type = GetEntityType();
  return type != nullptr && type->HasDestructionEffects() ? type : nullptr;
}

bool Object::HasCollisionGeometry() const {
  return !(IsDestroyed() && (destructType == DestructTree || destructType == DestructTent));
}

void Object::GetHitSound(SoundPars &pars) const {
  const bool tree = destructType == DestructTree || destructType == DestructTent;
  const ParamEntryRef entry =
      GlobalConfig() >> "CfgDestroy" >> (tree ? "TreeHit" : "BuildingHit") >> "sound";
  if (entry.IsNull()) {
    pars = SoundPars();
    return;
  }
  ReadSoundPars(pars, *entry);
}

bool Object::CanSmokeHere() const {
  if (const IObjectLandscape *landscape = GetObjectLandscape()) {
    const Vector3 centre = GetWorldCenterOfMass();
    const float sea = landscape->GetSeaLevel();
    if (centre.y < sea && landscape->SurfaceHeight(centre.x, centre.z) < sea)
      return false;
  }
  return CanSmoke();
}

bool Object::HasPhaseTransform() const {
  return destroyPhase != 0 && GetDestroyAnimations() == nullptr &&
         (destructType == DestructBuilding || destructType == DestructTree ||
          destructType == DestructTent);
}

// ---- Effect entities ----

void Object::AttachEffectEntity(Object *entity) {
  MakeDamageRecord().effectEntity = entity;
  SetFlag(FlagCanSmoke, false);
}

void Object::RemoveEffectEntity() {
  if (damageRecord == nullptr)
    return;
  if (Object *entity = damageRecord->effectEntity.GetLink())
    GetObjectEntities()->SetDelete(*entity);
}

void Object::EnterEffectEntity(Object &entity, const Vector3 &position, bool publish) {
  entity.SetPosition(position);
  if (IObjectWorld *world = GetObjectWorld())
    world->AddDistributedEntity("Animals", entity);
  if (publish)
    GetObjectNetworkRequests()->CreateVehicle(GetObjectEntities()->AsEntity(&entity), 1,
                                              RefString(), -1);
}

bool Object::CreateDestructionEffects(Entity *killer, bool immediate, bool flag) {
  EntityType *type = GetDestructionEffectsType();
  if (type == nullptr)
    return false;
  const DestructionEffectValues values =
      GetObjectEntities()->ComputeEffectValues(GetFuel(), DestroySize());
  IEffectsFactory *factory = GetEffectsFactory();
  const Ref<Object> effects = factory->CreateDestructionEffects(*type, killer, *this, values, flag);
  if (effects.NotNull()) {
    effects->SetPosition(GetPosition());
    if (IObjectWorld *world = GetObjectWorld())
      world->AddDistributedEntity("Animals", *effects);
    AttachEffectEntity(effects);
    if (!IsStaticNetworkObject())
      GetObjectNetworkRequests()->CreateVehicle(GetObjectEntities()->AsEntity(effects), 1,
                                                RefString(), -1);
    if (immediate)
      factory->FinishDestructionEffects(*effects);
  }
  return true;
}

void Object::CreateObjectDestructed(float duration) {
  const Ref<Object> entity = GetEffectsFactory()->CreateObjectDestructed(*this, duration);
  if (entity.NotNull())
    EnterEffectEntity(*entity, GetPosition(), IsLocal() && !IsStaticNetworkObject());
}

void Object::CreateEngineSmoke(Entity *killer) {
  const float size = DestroySize() / 3.0f;
  const float strengthBase = shape.NotNull() ? std::clamp(size, 0.25f, 4.0f) : 0.25f;
  const float r1 = GRandGen.RandomValue();
  const float r2 = GRandGen.RandomValue();
  (void)r2; // drawn to keep the sequence, not used
  const float r3 = GRandGen.RandomValue();
  const Vector3 point = shape.NotNull() ? shape->CenterOfMass() : Vector3(0, 0, 0);
  const ParamEntryRef cloudlet = GlobalConfig() >> "CfgCloudlets" >> "DestructedEngineSmoke";
  IEffectsFactory *factory = GetEffectsFactory();
  Ref<Object> source;
  if (cloudlet.NotNull())
    source = factory->CreateSmokeSourceOnVehicle(*cloudlet, (0.8f + 0.4f * r1) * strengthBase,
                                                 killer, *this, point);
  const float k = 0.8f + 0.4f * r3;
  SmokeEnvelope envelope;
  envelope.timeToLive = 6 * k;
  envelope.in = k;
  envelope.inTime = k;
  envelope.invIn = envelope.in > 0 ? 1.0f / envelope.in : 0.0f;
  envelope.out = 6 * k;
  envelope.outTime = 6 * k;
  envelope.invOut = envelope.out > 0 ? 1.0f / envelope.out : 0.0f;
  const float r4 = GRandGen.RandomValue();
  envelope.cloudletColor = Color(r4 * 0.15f, r4 * 0.15f, r4 * 0.1f, r4);
  if (source.IsNull())
    return;
  factory->SetSmokeEnvelope(*source, envelope);
  source->SetPosition(GetTransform().FastTransform(point));
  if (IObjectWorld *world = GetObjectWorld())
    world->AddDistributedEntity("Animals", *source);
  AttachEffectEntity(source);
  if (!IsStaticNetworkObject())
    GetObjectNetworkRequests()->CreateVehicle(GetObjectEntities()->AsEntity(source), 1, RefString(),
                                              -1);
}

void Object::TellNeighbours() {
  const float radius = DestroySize();
  AutoArray<Object *> objects;
  const IObjectLandscape *landscape = GetObjectLandscape();
  if (landscape == nullptr || !landscape->ObjectsAround(GetPosition(), radius + 25.0f, objects)) {
    // No object grid: the object is the only one known to be here.
    NeighbourDestroyed();
    return;
  }
  const Vector3 centre = GetPosition();
  for (Object *object : objects) {
    if (object == nullptr)
      continue;
    const float reach = object->DestroySize() + radius;
    if ((object->GetPosition() - centre).SquareSize() <= reach * reach)
      object->NeighbourDestroyed();
  }
}

// ---- Destroy ----

void Object::Destroy(Entity *killer, float damage, float a, float b) {
  (void)damage, (void)a, (void)b;
  switch (destructType) {
  case DestructBuilding:
  case DestructEffectsOnly:
    if (GetAttachedExplosion() != nullptr)
      break;
    if (CanSmokeHere() && GetDestructionEffectsType() != nullptr) {
      if (IsLocal() || IsStaticNetworkObject())
        CreateDestructionEffects(killer, false, true);
    } else {
      const float rho = ObjectRandom(worldId, 0);
      float duration;
      if (const ObjectDestroyAnim *animations = GetDestroyAnimations()) {
        duration = animations->GetTime(rho) * rho;
      } else {
        const Vector3 &position = GetPosition();
        const IObjectLandscape *landscape = GetObjectLandscape();
        const float ground =
            landscape != nullptr ? landscape->SurfaceHeight(position.x, position.z) : 0.0f;
        // A buried object (size + y below the ground) falls at once instead of giving a NaN.
        const float height = std::max(0.0f, DestroySize() + position.y - ground);
        duration = std::sqrt(height) * 0.44f * (0.8f * rho + 0.4f);
      }
      CreateObjectDestructed(duration);
    }
    break;
  case DestructEngine:
  case DestructWreck:
    if (!CanSmokeHere() || GetAttachedExplosion() != nullptr ||
        !(IsLocal() || IsStaticNetworkObject()))
      break;
    if (!CreateDestructionEffects(killer, false, true))
      CreateEngineSmoke(killer);
    if (const ObjectDestroyAnim *animations = GetDestroyAnimations())
      CreateObjectDestructed(animations->GetTime(ObjectRandom(worldId, 0)));
    else
      CreateObjectDestructed(0.5f);
    break;
  case DestructTree:
    CreateObjectDestructed(1.5f);
    break;
  case DestructTent:
    CreateObjectDestructed(0.75f);
    break;
  default:
    break;
  }
  TellNeighbours();
}

// ---- Destroy phase ----

void Object::SetDestroyPhase(int32_t phase) {
  phase = std::clamp(phase, 0, 255);
  if (phase == destroyPhase)
    return;
  const int32_t old = destroyPhase;
  if (GetDestroyAnimations() != nullptr ||
      (destructType != DestructTree && destructType != DestructTent &&
       destructType != DestructBuilding)) {
    destroyPhase = uint8_t(phase);
    return;
  }
  const Vector3 c = shape.NotNull() ? shape->BoundingCenter() : Vector3(0, 0, 0);
  const Matrix4P transform = GetTransform();
  Matrix4P moved;
  if (destructType == DestructTree) {
    Matrix4P turn;
    turn.SetRotationX(TreeAngle(phase) - TreeAngle(old));
    moved = transform * Move(-c) * turn * Move(c);
  } else if (destructType == DestructTent) {
    visualState->RecomputeScales();
    const float k = (1.0f - 0.9f * float(phase) / 255.0f) / (1.0f - 0.9f * float(old) / 255.0f);
    const Vector3 pivot = transform.FastTransform(-c);
    float dX = 0, dZ = 0;
    if (const IObjectLandscape *landscape = GetObjectLandscape())
      landscape->SurfaceHeightWithSlope(transform.Position().x, transform.Position().z, dX, dZ);
    const Matrix4P shear(Matrix3(Vector3(1, dX, 0), Vector3(0, 1, 0), Vector3(0, dZ, 1)),
                         Vector3(0, 0, 0));
    const Matrix4P unshear(Matrix3(Vector3(1, -dX, 0), Vector3(0, 1, 0), Vector3(0, -dZ, 1)),
                           Vector3(0, 0, 0));
    moved = Move(pivot) * shear * ScaleY(k) * unshear * Move(-pivot) * transform;
  } else {
    visualState->RecomputeScales();
    const float height = shape.NotNull() ? shape->Max().y + c.y : 0.0f;
    moved = Move(Vector3(0, -BuildingSink(phase, height), 0)) * Move(-c) *
            ScaleY(BuildingScale(phase) / BuildingScale(old)) * Move(c) *
            Move(Vector3(0, BuildingSink(old, height), 0)) * transform;
  }
  SetTransformInLandscape(moved);
  GetShadowCache()->RemoveObject(this);
  destroyPhase = uint8_t(phase);
}

void Object::SetDestroyPhaseFraction(float fraction) {
  // Clamped in float before rounding: a NaN or huge value has no integer.
  float scaled = fraction * 255.0f;
  if (!(scaled >= 0.0f))
    scaled = 0.0f;
  else if (scaled > 255.0f)
    scaled = 255.0f;
  const int32_t phase = int32_t(std::nearbyint(scaled));
  SetDestroyPhase(phase);
  const bool destroyed = phase > 0;
  const bool changed = destroyed != IsDestroyed();
  SetFlag(FlagIsDestroyed, destroyed);
  if (!changed || objectType != TypePrimary)
    return;
  const IObjectLandscape *landscape = GetObjectLandscape();
  IOperCache *cache = landscape != nullptr ? landscape->GetOperCache() : nullptr;
  if (cache == nullptr)
    return;
  const float square = landscape->GetSquareSize();
  const Vector3 &position = GetPosition();
  const int32_t x = int32_t(std::nearbyint(position.x / square - 0.5f));
  const int32_t z = int32_t(std::nearbyint(position.z / square - 0.5f));
  for (int32_t dz = -1; dz <= 1; ++dz)
    for (int32_t dx = -1; dx <= 1; ++dx)
      cache->RemoveField(x + dx, z + dz);
}
