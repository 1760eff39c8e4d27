// The records of the mission templates and of the conversations that messages carry nested: a
// waypoint (`WaypointInfo`, type 83, with its effects `ArcadeEffects`, type 178), a map marker
// (`MarkerInfo`, type 177) and a conversation message (`KBMessageInfo`). Stand-ins of the
// mission-template and conversation subsystems, whose records take these places when they are
// built: plain records of the items of their formats, with the formats' defaults. A received
// marker looks nothing up in "CfgMarkers", "CfgMarkerColors" or "CfgMarkerBrushes" yet.
// Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/item_relocation.h"
#include "core/containers/ref_string.h"
#include "core/math/vector3.h"
#include "network/messages/network_simple_object.h"

// The effects of a waypoint or trigger when it fires.
class ArcadeEffects : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 178;

  // 178 for every message class.
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  // Every member to or from the item of its name; -1 for a message of another type.
  int32_t TransferMsg(NetworkMessageContext &context) override;

  RefString condition{"true"};
  RefString sound{"$NONE$"};
  RefString voice;
  RefString soundEnv;
  RefString soundDet;
  RefString track{"$NONE$"};
  int32_t titleType = 0;
  int32_t titleEffect = 0;
  RefString title;
};

class WaypointInfo : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 83;

  // 83 for every message class.
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  // Every member to or from the item of its name, "effects" as a nested record; -1 for a
  // message of another type, else the effects' result by the chain rule.
  int32_t TransferMsg(NetworkMessageContext &context) override;

  Vector3 position;
  float placement = 0;
  float completitionRadius = 0;
  int32_t id = -1;
  int32_t idObject = -1;
  int32_t housePos = -1;
  int32_t type = 1;
  int32_t combatMode = -1;
  int32_t formation = -1;
  int32_t speed = 0;
  int32_t combat = 0;
  float timeoutMin = 0;
  float timeoutMid = 0;
  float timeoutMax = 0;
  RefString description;
  RefString expCond{"true"};
  RefString expActiv;
  RefString script;
  int32_t showWP = 1;
  AutoArray<int32_t> synchronizations;
  ArcadeEffects effects;
  bool visible = true;
};

class MarkerInfo : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 177;

  // 177 for every message class.
  int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const override;
  // Every member to or from the item of its name; -1 for a message of another type.
  int32_t TransferMsg(NetworkMessageContext &context) override;

  Vector3 position;
  RefString name;
  RefString text;
  int32_t markerType = 0;
  RefString type;
  RefString colorName{"Default"};
  float alpha = 1;
  RefString fillName{"Solid"};
  float a = 1;
  float b = 1;
  float angle = 0;
  bool drawBorder = false;
};

// One named argument of a conversation message: its name and its script value, kept as the
// bytes of the value's network encoding.
struct KBMessageArgument {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  RefString name;
  AutoArray<uint8_t> value;
};

// A conversation message as the knowledge base of a unit's brain finds it: the topic, the
// message's name within it and its named arguments.
class KBMessageInfo {
public:
  RefString topic;
  RefString message;
  AutoArray<KBMessageArgument> arguments;
};
