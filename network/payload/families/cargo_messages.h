// The payloads of the supply cargo of an armed entity (`vehicle`): a weapon added or removed by
// class name (40, 41), a whole magazine added (42), a backpack entity added or removed (43,
// 44), a magazine removed by class name and ammunition count (45), and each kind of cargo
// emptied (264 weapons, 265 magazines, 266 backpacks). The entities are held by locked links,
// so they stay in memory while a payload lives. Each payload moves its members to or from its
// message in item order; senders and handlers keep them on the stack. Main thread.
#pragma once

#include <cstdint>

#include "core/containers/locked_object_link.h"
#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "network/messages/network_simple_object.h"
#include "network/payload/families/magazine.h"

// The member every cargo payload starts with: the entity whose cargo changes.
class CargoPayloadBase : public NetworkSimpleObject {
public:
  LockedObjectLink vehicle;
};

class AddWeaponCargoMessage : public CargoPayloadBase {
public:
  static constexpr int32_t TypeId = 40;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  // A "CfgWeapons" class name.
  RefString weapon;
};

class RemoveWeaponCargoMessage : public CargoPayloadBase {
public:
  static constexpr int32_t TypeId = 41;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  RefString weapon;
};

class AddMagazineCargoMessage : public CargoPayloadBase {
public:
  static constexpr int32_t TypeId = 42;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  // None travels as an absent magazine.
  Ref<Magazine> magazine;
};

class AddBackpackCargoMessage : public CargoPayloadBase {
public:
  static constexpr int32_t TypeId = 43;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  LockedObjectLink backpack;
};

class RemoveBackpackCargoMessage : public CargoPayloadBase {
public:
  static constexpr int32_t TypeId = 44;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  LockedObjectLink backpack;
};

class RemoveMagazineCargoMessage : public CargoPayloadBase {
public:
  static constexpr int32_t TypeId = 45;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  // A "CfgMagazines" class name and the rounds the removed magazine holds.
  RefString type;
  int32_t ammo = 0;
};

class ClearWeaponCargoMessage : public CargoPayloadBase {
public:
  static constexpr int32_t TypeId = 264;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;
};

class ClearMagazineCargoMessage : public CargoPayloadBase {
public:
  static constexpr int32_t TypeId = 265;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;
};

class ClearBackpackCargoMessage : public CargoPayloadBase {
public:
  static constexpr int32_t TypeId = 266;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;
};
