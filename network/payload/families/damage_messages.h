// The payloads of damage, destruction and deletion: hits and damage results asked of an
// object's owner (24, 25, 189, 257), explosion effects (37), destroyed and damaged vehicles (47,
// 139), deleted objects (64, 146), hidden bodies (117), mines (138), fireplaces (141),
// animation phases (142) and destroyed static objects (204). A locked reference keeps its object
// (and the landscape cell of a static one) locked while the payload lives. No item is
// range-checked here: the handlers check hit zones and component indices against the object.
// Payloads live on the stack of a sender or a handler; main thread.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/locked_object_link.h"
#include "core/containers/ref_string.h"
#include "core/containers/soft_link.h"
#include "core/math/vector3.h"
#include "network/messages/network_simple_object.h"
#include "network/payload/families/world_classes.h"

class AskForDamageMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 24;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  // An `Object`.
  LockedObjectLink who;
  // The shooter the hit is credited to, none for none.
  SoftLink<EntityAI> owner;
  // The hit point in the model coordinates of `who`.
  Vector3 modelPos;
  float val = 0;
  // Positive: radius of an area hit; negative: a direct hit of that size.
  float valRange = 0;
  // The ammunition class, empty for none.
  RefString ammo;
  Vector3 originDir;
};

class AskForSetDamageMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 25;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  // An `Object`.
  LockedObjectLink who;
  float dammage = 0;
};

class ExplosionDamageEffectsMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 37;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<EntityAI> owner;
  // An `Object`, none for none.
  LockedObjectLink directHit;
  // The component of `directHit` that was hit, -1 for none.
  int32_t componentIndex = -1;
  // The ammunition class.
  RefString type;
  Vector3 pos;
  Vector3 surfNormal{0, 1, 0};
  Vector3 inSpeed;
  Vector3 outSpeed;
  bool enemyDamage = false;
  float energyFactor = 1.0f;
  float explosionFactor = 0;
};

class VehicleDestroyedMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 47;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  // An `EntityAI`.
  LockedObjectLink killed;
  SoftLink<EntityAI> killer;
};

// The deleted object's network id travels as two plain integers and is never resolved.
class DeleteObjectMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 64;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  int32_t creator = 0;
  int32_t id = 0;
};

class AskForHideBodyMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 117;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<Person> vehicle;
};

class AskForActivateMineMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 138;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<Mine> mine;
  bool activate = true;
};

class VehicleDamagedMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 139;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  // An `EntityAI`.
  LockedObjectLink damaged;
  SoftLink<EntityAI> killer;
  float damage = 0;
  RefString ammo;
};

class AskForInflameFireMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 141;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<Fireplace> fireplace;
  bool fire = false;
};

class AskForAnimationPhaseMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 142;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  // An `Entity`.
  LockedObjectLink vehicle;
  RefString animation;
  float phase = 0;
};

class ForceDeleteObjectMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 146;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  // Any networked object.
  LockedObjectLink object;
};

class AskForApplyDoDamageMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 189;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  // An `Object`.
  LockedObjectLink who;
  SoftLink<EntityAI> owner;
  RefString ammo;
  // The overall damage of the result.
  float damage = 0;
  // The damage per hit zone of `who`, as its type lists them; not checked against that count.
  AutoArray<float> hits;
};

class StaticObjectDestructedMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 204;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  // An `Object`.
  LockedObjectLink object;
  // Pass the message on at once (else the server only keeps it).
  bool now = false;
  // Destroyed at once, without the gradual destruction.
  bool immediate = true;
};

class AskForSetMaxHitZoneDamageMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 257;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  // An `Object`.
  LockedObjectLink who;
  float dammage = 0;
};
