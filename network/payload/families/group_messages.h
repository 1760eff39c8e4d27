// The payloads of the command structure of a running mission: groups and units joining (35,
// 36), markers placed and deleted (48, 49), commands deleted (65), waypoint synchronizations
// (129), units created and taken back (131, 133), group respawn (134, 135), a late player
// joining his role's unit (147), a group's waypoints created, updated, deleted and copied
// (213-215, 232), the high commander's groups (216-218), the three steps of a team switch
// (227-229), a group's leader (248, 249) and an entity's side (261). References are held as
// soft links to the class each receiver acts on, so a reference to an object of another class
// arrives as none; "units" of 36 keep only units, those of 48 any object. Waypoints and
// markers travel as nested records held by value. Payloads live on the stack of a sender or a
// handler; main thread.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "core/containers/soft_link.h"
#include "core/math/vector3.h"
#include "network/messages/network_id.h"
#include "network/messages/network_message.h"
#include "network/messages/network_simple_object.h"
#include "network/payload/ai_unit_link.h"
#include "network/payload/families/mission_records.h"
#include "network/payload/families/world_classes.h"

// 35: every unit of "group" joins "join"; unless "silent", the units that came over get a join
// order.
class AskForJoinGroupMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 35;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<AIGroup> join;
  SoftLink<AIGroup> group;
  bool silent = false;
};

// 36: the units join "join" (a new group when none), the first at slot "id" (below 1: any slot).
class AskForJoinUnitsMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 36;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<AIGroup> join;
  AutoArray<SoftLink<AIUnit>> units;
  bool silent = false;
  int32_t id = -1;
};

// 48: a marker placed on a chat channel by a brain, for the listed units (of any class).
class MarkerCreateMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 48;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  int32_t channel = 0;
  SoftLink<AIBrain> sender;
  AutoArray<Ref<NetworkObject>> units;
  MarkerInfo marker;
};

// 49: the marker of that exact name is deleted.
class MarkerDeleteMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 49;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  RefString name;
};

// 65: the command of that network id (two plain integers, never resolved) leaves its subgroup.
class DeleteCommandMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 65;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  int32_t creator = 0;
  int32_t id = 0;
  SoftLink<AISubgroup> subgrp;
};

// 129: the group's flag in the synchronization at that index.
class GroupSynchronizationMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 129;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<AIGroup> group;
  int32_t synchronization = 0;
  bool active = true;
};

// 131: the group creates a unit of a vehicle class at a position, with an init statement, skill and
// rank.
class AskForCreateUnitMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 131;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<AIGroup> group;
  RefString type;
  Vector3 position;
  RefString init;
  float skill = 0.5f;
  int32_t rank = 0;
};

// 133: the subgroup takes the unit back with the answer code.
class AskForReceiveUnitAnswerMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 133;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<AIUnit> from;
  SoftLink<AISubgroup> to;
  int32_t answer = 0;
};

// 134: a dead player (id "from") asks to respawn into his group.
class AskForGroupRespawnMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 134;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<Person> person;
  SoftLink<EntityAI> killer;
  SoftLink<AIGroup> group;
  int32_t from = 0;
};

// 135: the soldier into whom player "to" respawns (none: no one).
class GroupRespawnDoneMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 135;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<Person> person;
  SoftLink<EntityAI> killer;
  SoftLink<Person> respawn;
  int32_t to = 0;
};

// 147: player "dpnid" plays the unit of role "roleIndex" (-1: none).
class JoinIntoUnitMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 147;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  int32_t dpnid = 0;
  int32_t roleIndex = -1;
  SoftLink<AIBrain> unit;
  SoftLink<AIGroup> group;
};

// 216: the commander's list gains the group under a team number (0 to 4) and a free text.
class HCSetGroupMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 216;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<AIUnit> unit;
  SoftLink<AIGroup> group;
  int32_t team = 0;
  RefString name;
};

// 217: the group leaves the commander's list.
class HCRemoveGroupMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 217;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<AIUnit> unit;
  SoftLink<AIGroup> group;
};

// 218: the commander's list is emptied.
class HCClearGroupsMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 218;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<AIUnit> unit;
};

// 227: player "player" asks to switch from one soldier to another.
class AskForTeamSwitchMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 227;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  int32_t player = 0;
  SoftLink<Person> from;
  SoftLink<Person> to;
  SoftLink<EntityAI> killer;
  bool respawn = false;
};

// 228: the answer to the switching player.
class TeamSwitchResultMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 228;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  int32_t player = 0;
  SoftLink<Person> from;
  SoftLink<Person> to;
  SoftLink<EntityAI> killer;
  bool respawn = false;
  bool result = true;
};

// 229: the switch done; the left group passes to the owner of its leader.
class FinishTeamSwitchMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 229;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  int32_t player = 0;
  SoftLink<Person> from;
  SoftLink<Person> to;
  SoftLink<EntityAI> killer;
  bool respawn = false;
  SoftLink<AIGroup> fromGroup;
  SoftLink<AIBrain> fromLeader;
};

// 232: "to" takes a copy of the waypoints of "from".
class WaypointsCopyMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 232;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<AIGroup> to;
  SoftLink<AIGroup> from;
};

// 248: the group records the unit as its unconscious leader.
class GroupSetUnconsciousLeaderMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 248;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<AIUnit> unit;
  SoftLink<AIGroup> group;
};

// 249: the group makes the unit its leader.
class GroupSelectLeaderMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 249;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<AIUnit> unit;
  SoftLink<AIGroup> group;
};

// 261: the entity takes the side number.
class AskForChangeSideMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 261;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<Entity> vehicle;
  int32_t side = 0;
};
// The members the three waypoint payloads share: the group, the 0-based position in its
// waypoint list and the waypoint (215 carries a default one).
class WaypointPayloadBase : public NetworkSimpleObject {
public:
  SoftLink<AIGroup> group;
  int32_t index = 0;
  WaypointInfo waypoint;

protected:
  // "group", "index", then "waypoint" as a nested record of type 83 (a new nested message
  // each time it is written, the earlier one released).
  int32_t TransferWaypoint(const NetworkMessageContext &context, NetworkId &messageGroup,
                           int32_t &messageIndex, Ref<NetworkMessage> &messageWaypoint);
};

// 213: the waypoint is inserted at "index" (appended at the end of the list).
class WaypointCreateMessage : public WaypointPayloadBase {
public:
  static constexpr int32_t TypeId = 213;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;
};

// 214: the waypoint at "index" is overwritten.
class WaypointUpdateMessage : public WaypointPayloadBase {
public:
  static constexpr int32_t TypeId = 214;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;
};

// 215: the waypoint at "index" is deleted.
class WaypointDeleteMessage : public WaypointPayloadBase {
public:
  static constexpr int32_t TypeId = 215;
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  int32_t TransferMsg(NetworkMessageContext &context) override;
};
