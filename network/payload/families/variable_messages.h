// The payloads of script state and script-driven events: public variables (10), variables of
// team members (11), of objects (231) and of groups (235), vehicle init statements (46), shown
// and revealed targets (128, 185), trigger activation (130), knowledge-base reactions (230), a
// group's shown direction (256), multiplayer event handlers (262) and their events (263).
// Script values travel as opaque byte blocks in their network encoding, which the client writes
// and reads; the payloads copy them whole. Payloads live on the stack of a sender or a handler;
// main thread.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/item_relocation.h"
#include "core/containers/locked_object_link.h"
#include "core/containers/ref_string.h"
#include "core/containers/soft_link.h"
#include "core/math/vector3.h"
#include "network/messages/network_simple_object.h"
#include "network/payload/ai_unit_link.h"
#include "network/payload/families/world_classes.h"

class PublicVariableMessage : public NetworkSimpleObject {
public:
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
  static constexpr int32_t TypeId = 10;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  RefString name;
  // The script value's network encoding; empty for no value.
  AutoArray<uint8_t> value;
};

// The team member is named by its network id as two integers, "id" before "creator".
class TeamMemberSetVariableMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 11;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  int32_t id = 0;
  int32_t creator = 0;
  RefString name;
  AutoArray<uint8_t> value;
};

class VehicleInitMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 46;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  // An `EntityAI`.
  LockedObjectLink vehicle;
  RefString init;
};

class ShowTargetMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 128;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<Person> vehicle;
  // An `EntityAI`.
  LockedObjectLink target;
};

class DetectorActivationMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 130;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<Detector> detector;
  bool active = true;
};

class RevealTargetMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 185;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  // The player that is to receive the message.
  int32_t to = 0;
  SoftLink<AIGroup> group;
  // An `EntityAI`.
  LockedObjectLink target;
};

// The arguments travel as nested public-variable messages (type 10), one per argument.
class KBReactMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 230;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  // The first argument whose transfer fails ends the transfer with its result; a received
  // argument that the message leaves absent fails (-1).
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<AIBrain> from;
  SoftLink<AIBrain> to;
  RefString topic;
  RefString message;
  // Name and encoded value of each argument; an argument whose value cannot be encoded has an
  // empty value.
  AutoArray<PublicVariableMessage> arguments;
};

class ObjectSetVariableMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 231;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<Object> object;
  RefString name;
  // Empty: the variable is set to nothing.
  AutoArray<uint8_t> value;
};

class GroupSetVariableMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 235;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<AIGroup> group;
  RefString name;
  AutoArray<uint8_t> value;
};

class ShowGroupDirMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 256;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<Person> vehicle;
  Vector3 dir{0, 0, 1};
};

// Multiplayer event kinds: 0 "MPKilled", 1 "MPHit", 2 "MPRespawn".
class VehMPEventHandlersMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 262;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  // An `EntityAI`.
  LockedObjectLink vehicle;
  int32_t eventNum = 0;
  // Every handler statement of the kind after the change.
  AutoArray<RefString> handlers;
};

// The vehicle is the first element of the encoded parameter array.
class VehMPEventMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 263;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  int32_t eventNum = 0;
  AutoArray<uint8_t> pars;
};
