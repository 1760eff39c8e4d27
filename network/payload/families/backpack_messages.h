// The payloads of backpacks lying in the world, of weapons assembled from backpacks and of the
// flags soldiers take from flag poles: the flag's new owner and its pole (50, and 51 with the
// same members for the soldier's owner), a cancelled take (163), a backpack dropped with its
// frame (251, position before orientation) or taken by a soldier (253), a weapon assembled
// with its frame (254, orientation before position) and a weapon packed into a backpack (255).
// Values are copied unchanged. Payloads live on the stack of a sender or a handler; main
// thread.
#pragma once

#include <cstdint>

#include "core/containers/soft_link.h"
#include "core/math/matrix3.h"
#include "core/math/vector3.h"
#include "network/messages/network_id.h"
#include "network/messages/network_simple_object.h"
#include "network/payload/families/world_classes.h"

class SetFlagOwnerMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 50;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  // The message must be of this payload's own type.
  int32_t TransferMsg(NetworkMessageContext &context) override;

  // The soldier who holds the flag, and the flag pole.
  SoftLink<Person> owner;
  SoftLink<EntityAI> carrier;
};

// The same pair, sent to the owner of the soldier.
class SetFlagCarrierMessage : public SetFlagOwnerMessage {
public:
  static constexpr int32_t TypeId = 51;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
};

class CancelTakeFlagMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 163;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  // The flag pole.
  SoftLink<EntityAI> flag;
};

class DropBackpackMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 251;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<EntityAI> backpack;
  // The backpack's new frame.
  Vector3 pos;
  Matrix3 orient = Matrix3Identity;
};

class TakeBackpackMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 253;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<EntityAI> backpack;
  SoftLink<Person> soldier;
};

class AssembleMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 254;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<EntityAI> weapon;
  // The assembled weapon's frame.
  Matrix3 transform = Matrix3Identity;
  Vector3 position;
};

class DisAssembleMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 255;
  // How a reference to an armed entity moves (the standard one is `TransferRef<EntityAI>`).
  using EntityRefTransfer = int32_t (*)(const NetworkMessageContext &context,
                                        NetworkId &messageMember,
                                        SoftLink<EntityAI> &payloadMember);

  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;
  // The routine with the given reference transfer: "weapon", then "backpack"; a result other
  // than 0 and 1 ends it and is returned.
  int32_t TransferMsgWith(NetworkMessageContext &context, EntityRefTransfer transferRef);

  SoftLink<EntityAI> weapon;
  SoftLink<EntityAI> backpack;
};
