// The payloads of weapons: selecting a weapon (30), taking ammunition (31), firing (38, 220),
// a vehicle's or turret's whole weapons state (39), missile warnings, counter-measures and
// locks (143-145), a soldier's gun light (259) and infrared laser (260). A weapon is named by
// its magazine-slot index in the weapons state of the turret, or of the vehicle when no turret
// is named; -1 is no weapon. Indices and counts are not checked here: the handlers refuse a
// slot the weapons state does not have. Payloads live on the stack of a sender or a handler;
// main thread.
#pragma once

#include <cstdint>

#include "core/containers/locked_object_link.h"
#include "core/containers/soft_link.h"
#include "core/math/vector3.h"
#include "network/messages/network_simple_object.h"
#include "network/payload/families/world_classes.h"

class AskForSelectWeaponMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 30;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<EntityAIFull> vehicle;
  // None: the vehicle's own weapons.
  SoftLink<Turret> turret;
  int32_t weapon = 0;
};

class AskForAmmoMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 31;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<EntityAIFull> vehicle;
  SoftLink<Turret> turret;
  int32_t weapon = 0;
  // The rounds the requester takes from the slot's magazine.
  int32_t burst = 1;
};

// The report of a shot, sent only with a magazine, named by the id pair its creator gave it.
class FireWeaponMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 38;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<EntityAIFull> vehicle;
  SoftLink<Person> gunner;
  // An `EntityAI`.
  LockedObjectLink target;
  Vector3 pos{0, 0, 1};
  Vector3 dir{0, 0, 1};
  int32_t weapon = 0;
  int32_t magazineCreator = 0;
  int32_t magazineId = 0;
  float visible = 0;
};

// The weapons themselves move straight between the game's weapons state and the nested record
// (type 179) while the payload transfers: the payload holds only the links.
class UpdateWeaponsMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 39;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  // Sending without a vehicle reports it and answers `TransferMissingRecord` (nothing is
  // sent); receiving for a vehicle this machine does not know succeeds and moves no weapons.
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<EntityAIFull> vehicle;
  SoftLink<Turret> turret;
  SoftLink<Person> gunner;
};

class IncomingMissileMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 143;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  // An `EntityAI`.
  LockedObjectLink target;
  SoftLink<Entity> shot;
  SoftLink<EntityAI> owner;
};

class LaunchedCounterMeasuresMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 144;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<Entity> cm;
  SoftLink<Entity> testedSystem;
  int32_t count = 1;
};

class WeaponLockedMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 145;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  // An `EntityAI`.
  LockedObjectLink target;
  SoftLink<Person> gunner;
  bool locked = false;
};

class AskForFireWeaponMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 220;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<EntityAIFull> vehicle;
  SoftLink<Turret> turret;
  int32_t weapon = 0;
  SoftLink<EntityAI> target;
  bool forceLock = false;
};

class AskForForceGunLightMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 259;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<Person> vehicle;
  bool force = true;
};

class AskForIRLaserMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 260;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<Person> vehicle;
  bool enable = true;
};
