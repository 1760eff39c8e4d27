// The payloads that move single items of gear between a soldier and a supplier (154-162: the
// Ask and Return messages go to the owner of the supplier "from", the Replace messages to the
// owner of the soldier "to") and between a client and the server's item pools (164-172: the
// pool messages name entities by plain integers, which the server never resolves). Weapons
// travel by class name, magazines whole as a nested magazine that must be present (a payload
// without one is not sent), backpacks as entities. Payloads live on the stack of a sender or a
// handler; main thread.
#pragma once

#include <cstdint>

#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "core/containers/soft_link.h"
#include "network/messages/network_simple_object.h"
#include "network/payload/families/magazine.h"
#include "network/payload/families/world_classes.h"

// 154: a weapon of class "weapon" asked of the supplier for a soldier.
class AskWeaponMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 154;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<EntityAI> from;
  SoftLink<EntityAIFull> to;
  RefString weapon;
  int32_t slots = 0;
  bool useBackpack = false;
};

// 155: a magazine of class "type" asked of the supplier.
class AskMagazineMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 155;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<EntityAI> from;
  SoftLink<EntityAIFull> to;
  RefString type;
  bool useBackpack = false;
};

// 156: the backpack of that name asked of the supplier.
class AskBackpackMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 156;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<EntityAI> from;
  SoftLink<EntityAIFull> to;
  RefString name;
};

// 157: the weapon the supplier hands the soldier.
class ReplaceWeaponMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 157;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<EntityAI> from;
  SoftLink<EntityAIFull> to;
  RefString weapon;
  bool useBackpack = false;
};

// 158: the magazine the supplier hands the soldier, then the two flags.
class ReplaceMagazineMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 158;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  // Without a magazine nothing is written: 2.
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<EntityAI> from;
  SoftLink<EntityAIFull> to;
  Ref<Magazine> magazine;
  bool reload = false;
  bool useBackpack = false;
};

// 159: the backpack entity the supplier hands the soldier.
class ReplaceBackpackMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 159;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<EntityAI> from;
  SoftLink<EntityAIFull> to;
  SoftLink<EntityAI> backpack;
};

// 160: a weapon given back to the supplier.
class ReturnWeaponMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 160;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<EntityAI> from;
  RefString weapon;
};

// 161: a magazine given back to the supplier.
class ReturnMagazineMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 161;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  // Without a magazine nothing is written: 2.
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<EntityAI> from;
  Ref<Magazine> magazine;
};

// 162: a backpack entity given back to the supplier.
class ReturnBackpackMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 162;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<EntityAI> from;
  SoftLink<EntityAI> backpack;
};

// 164: a weapon asked of the server's pool for the entity {"creator", "id"}.
class PoolAskWeaponMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 164;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  int32_t creator = 0;
  int32_t id = 0;
  RefString weapon;
  int32_t slot = 0;
  bool useBackpack = false;
};

// 165: a magazine of class "type" asked of the server's pool.
class PoolAskMagazineMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 165;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  int32_t creator = 0;
  int32_t id = 0;
  RefString type;
  int32_t slot = 0;
  bool useBackpack = false;
};

// 166: a backpack of class "name" asked of the server's pool.
class PoolAskBackpackMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 166;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  int32_t creator = 0;
  int32_t id = 0;
  RefString name;
};

// 167: the server's answer with the weapon taken from its pool.
class PoolReplaceWeaponMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 167;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  int32_t creator = 0;
  int32_t id = 0;
  RefString weapon;
  int32_t slot = 0;
  bool useBackpack = false;
};

// 168: the server's answer with the magazine taken from its pool.
class PoolReplaceMagazineMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 168;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  // Without a magazine nothing is written: 2.
  int32_t TransferMsg(NetworkMessageContext &context) override;

  int32_t creator = 0;
  int32_t id = 0;
  Ref<Magazine> magazine;
  int32_t slot = 0;
  bool useBackpack = false;
};

// 169: the server's answer with the backpack {"bagCreator", "bagId"} of class "typeName".
class PoolReplaceBackpackMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 169;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  int32_t creator = 0;
  int32_t id = 0;
  int32_t bagCreator = 0;
  int32_t bagId = 0;
  RefString typeName;
};

// 170: a weapon given back to the server's pool.
class PoolReturnWeaponMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 170;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  RefString weapon;
};

// 171: a magazine given back to the server's pool.
class PoolReturnMagazineMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 171;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  // Without a magazine nothing is written: 2.
  int32_t TransferMsg(NetworkMessageContext &context) override;

  Ref<Magazine> magazine;
};

// 172: the backpack {"creator", "id"} of class "typeName" given back to the pool.
class PoolReturnBackpackMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 172;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  int32_t creator = 0;
  int32_t id = 0;
  RefString typeName;
};
