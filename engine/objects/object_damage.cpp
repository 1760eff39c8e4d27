// Damage of world objects: the damage record and results, setting and repairing damage, the hit
// helpers and the application of results on the owning machine (postponed through the world's
// event queue) or by asking the owner.
#include "engine/objects/object_damage.h"

#include <algorithm>
#include <cmath>

#include "core/log/frame_functions.h"
#include "engine/objects/object.h"
#include "engine/objects/object_services.h"
#include "engine/objects/postponed_damage.h"
#include "engine/shape/lod_shape.h"

// ---- ObjectDamage, DoDamageResult ----

float ObjectDamage::Repair(float amount) {
  damage -= amount;
  if (damage < 1e-6f)
    damage = 0;
  if (damage > 1.0f)
    damage = 1.0f;
  return damage;
}

void DoDamageResult::ResizeHits(int32_t count) {
  const int32_t capacity = hits.Capacity();
  if (count > capacity)
    hits.Realloc(std::max(count + capacity / 2, capacity + 1));
  const int32_t old = hits.Size();
  hits.Resize(count);
  for (int32_t i = old; i < count; ++i)
    hits[i] = 0;
}

void DoDamageResult::Add(const DoDamageResult &other) {
  damage += other.damage;
  const int32_t count = other.hits.Size();
  if (hits.Size() < count)
    ResizeHits(count);
  for (int32_t i = 0; i < count; ++i)
    hits[i] += other.hits[i];
}

// ---- The damage record ----

ObjectDamage &Object::MakeDamageRecord() {
  if (damageRecord == nullptr)
    damageRecord = new ObjectDamage();
  return *damageRecord;
}

void Object::RemoveDamageRecord() {
  delete damageRecord;
  damageRecord = nullptr;
}

float Object::GetTotalDamage() const { return damageRecord != nullptr ? damageRecord->damage : 0; }

void Object::SetTotalDamage(float value) {
  if (std::fabs(value - std::min(GetTotalDamage(), 1.0f)) < 1e-6f)
    return;
  if (value > 0)
    MakeDamageRecord().damage = value;
  else
    RemoveDamageRecord();
}

void Object::SetDamage(float damage) { SetTotalDamage(damage); }

void Object::Repair(float amount) {
  if (GetTotalDamage() <= 0 && amount >= 0)
    return;
  const float damage = MakeDamageRecord().Repair(amount);
  if (damage < 0.9f) {
    // The effect entity is marked before a record at 0 goes with its link, so a fully repaired
    // object does not keep smoking.
    RemoveEffectEntity();
    SetFlag(FlagCanSmoke, true);
  }
  if (damage == 0)
    RemoveDamageRecord();
  SetFlag(FlagIsDestroyed, false);
  SetDestroyPhase(0);
}

void Object::FullRepair() {
  RemoveDamageRecord();
  SetFlag(FlagCanSmoke, true);
  SetFlag(FlagIsDestroyed, false);
  SetDestroyPhase(0);
}

IExplosion *Object::GetAttachedExplosion() const {
  if (damageRecord == nullptr)
    return nullptr;
  Object *entity = damageRecord->effectEntity.GetLink();
  return entity != nullptr ? GetObjectEntities()->GetExplosion(*entity) : nullptr;
}

void Object::SetDamageAndDestroy(float value) {
  if (!IsDamageDestroyed()) {
    SetDamage(value);
    if (IsDamageDestroyed()) {
      Entity *killer = nullptr;
      if (IsKindOf(&EntityAIClassToken) && !objectId.IsStatic())
        killer = GetObjectEntities()->AsEntity(this);
      Destroy(killer, value, 0.05f, 0.1f);
    }
    return;
  }
  if (value >= 1.0f) {
    SetDamage(value);
    return;
  }
  if (IExplosion *explosion = GetAttachedExplosion())
    explosion->EndExplosion();
  RemoveEffectEntity();
  SetDamage(value);
  if (GetTotalDamage() < 1.0f) {
    SetFlag(FlagCanSmoke, true);
    SetFlag(FlagIsDestroyed, false);
    SetDestroyPhase(0);
  }
}

// ---- Hits ----

float Object::DistributeHit(DoDamageResult &result, const Vector3 &position, float value,
                            float range) {
  (void)result, (void)position, (void)value, (void)range;
  return 1.0f;
}

void Object::LocalDamage(DoDamageResult &result, const Vector3 &position, float value, float range,
                         const RefString &ammo, const Vector3 &direction) {
  (void)ammo, (void)direction;
  if (const IObjectWorld *world = GetObjectWorld()) {
    const float divisor = world->ArmorDivisor(*this);
    if (divisor != 1.0f)
      value /= divisor;
  }
  const float factor = DistributeHit(result, position, value * GetArmor(), range);
  const float r = std::min(value * factor, 2000.0f);
  const float radius = shape.NotNull() ? shape->GeometrySphere() : 0.0f;
  if (range <= 0) {
    float rho;
    if (range == 0) {
      DebugLog("Obsolete direct damage value");
      rho = std::min(2 * r, radius);
    } else {
      rho = -range;
    }
    // A model without a geometry radius is hit whole (the limit of ρ = R).
    const float share = radius > 0 ? (rho / radius) * (rho / radius) : 1.0f;
    result.damage += r * share;
    return;
  }
  const double t = position.Size();
  const double m = double(range) * range;
  const double nearGap = std::max(t - radius, 0.0);
  const double d = nearGap * nearGap;
  const double a = m >= d ? 1.0 : (m * m) / (d * d);
  if (r * a <= 0.001)
    return;
  const double t2 = t * t;
  const double b = m >= t2 ? 1.0 : (m * m) / (t2 * t2);
  const double far2 = (t + radius) * (t + radius);
  const double c = m >= far2 ? 1.0 : (m * m) / (far2 * far2);
  result.damage += float(r * 0.33 * (a + b + c));
}

void Object::HitAt(DoDamageResult &result, const HitShell *shell, Entity *owner,
                   const Vector3 &position, float value, float range) {
  RefString ammo;
  Vector3 direction;
  if (shell != nullptr) {
    if (!shell->local)
      return;
    ammo = shell->ammo;
    direction = -shell->direction;
  } else {
    const Object *ownerObject = GetObjectEntities()->AsObject(owner);
    if (ownerObject != nullptr && !ownerObject->IsLocal())
      return;
    direction = GetTransform().Rotate(position);
  }
  LocalDamage(result, position, value, range, ammo, direction);
}

void Object::HitByEnergy(DoDamageResult &result, const HitShell *shell, Entity *owner,
                         const Vector3 &worldPosition, float energy) {
  if (energy <= 0 || (objectType & (TypeTemporary | TypeTempVehicle)) != 0 ||
      destructType == DestructNo || shape.IsNull())
    return;
  const Vector3 position = GetWorldInvTransform().FastTransform(worldPosition);
  HitAt(result, shell, owner, position, energy * GetInvArmor(), -0.27f * std::sqrt(energy));
}

void Object::HitAtWorldPoint(DoDamageResult &result, const HitShell *shell, Entity *owner,
                             const Vector3 &worldPosition, float value, float range) {
  if (value <= 0 || (objectType & (TypeTemporary | TypeTempVehicle)) != 0 ||
      destructType == DestructNo)
    return;
  const Vector3 position = GetInvTransform().FastTransform(worldPosition);
  HitAt(result, shell, owner, position, value * GetInvArmor(), range);
}

void Object::CrashDamage(DoDamageResult &result, Entity *owner, float impulse,
                         const Vector3 &position) {
  const float value = 10.0f * GetInvArmor() * (GetInvMass() * impulse);
  if (value <= 0.01f)
    return;
  const float range =
      shape.NotNull() ? 0.3f * shape->BoundingSphere() * visualState->GetScale() : 0.0f;
  HitAt(result, nullptr, owner, position, value, range);
}

void Object::DoCrashDamage(Entity *owner, float impulse, const Vector3 &position) {
  if (!IsLocal())
    return;
  DoDamageResult result;
  CrashDamage(result, owner, impulse, position);
  ApplyDoDamage(result, owner, RefString());
}

// ---- Application ----

bool Object::IsStaticNetworkObject() const { return GetNetworkId().creator == 1; }

void Object::ApplyDoDamage(const DoDamageResult &result, Entity *owner, const RefString &ammo) {
  if ((result.damage <= 0 && result.hits.Size() == 0) || destructType == DestructNo)
    return;
  IObjectNetworkRequests *requests = GetObjectNetworkRequests();
  if (!IsLocal()) {
    requests->AskForApplyDoDamage(this, owner, result, ammo);
    return;
  }
  const bool wasDestroyed = IsDamageDestroyed();
  ApplyDoDamageResult(result, owner, ammo, true);
  if (IsStaticNetworkObject()) {
    // The other machines apply it too. The result itself waits in the world's queue, so this
    // sees only what changed the object before.
    requests->AskForApplyDoDamage(this, owner, result, ammo);
    if (!wasDestroyed && IsDamageDestroyed())
      requests->StaticObjectDestructed(this, false, false);
  }
}

void Object::ApplyDamageResult(const DoDamageResult &result, Entity *owner, const RefString &ammo) {
  (void)owner, (void)ammo;
  SetTotalDamage(GetTotalDamage() + result.damage);
}

void Object::ApplyDoDamageResult(const DoDamageResult &result, Entity *owner, const RefString &ammo,
                                 bool postpone) {
  if (postpone) {
    const Ref<EventRetFloatCall> event = new EventRetFloatCall(this, result, owner, ammo);
    AddPostponedEvent(event);
    return;
  }
  const bool wasDestroyed = IsDamageDestroyed();
  ApplyDamageResult(result, owner, ammo);
  OnDamaged(owner, result.damage, ammo, wasDestroyed);
  if (!wasDestroyed && IsDamageDestroyed())
    Destroy(owner, GetTotalDamage(), 0.05f, 0.1f);
}
