// `PlayerRole`: one playable role of the mission, as the components keep it in their role lists
// (a role's position in its list is its index), as it travels in type 17 and as it is saved with
// a game. Main thread only.
#pragma once

#include <cstdint>

#include "config/archive/param_archive.h"
#include "core/containers/auto_array.h"
#include "core/containers/item_relocation.h"
#include "core/containers/ref_string.h"
#include "network/messages/network_simple_object.h"

class NetworkComponent;

class PlayerRole : public NetworkSimpleObject, public SerializeClass {
public:
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
  static constexpr int32_t TypeId = 17;
  // Received indices above this are refused: the receiver grows its list up to the index.
  static constexpr int32_t MaxIndex = 4095;

  int32_t GetNMType(NetworkMessageClass) const override { return TypeId; }
  // Every member but the index, which the sender writes on the message and the receiver reads
  // from it (`SendRole`, `ReceiveRole`). 0.
  int32_t TransferMsg(NetworkMessageContext &context) override;
  // The save form (archive version 1 on): defaults are not written; a loaded role is free
  // (player `NoPlayer`); the turret path is read in pass 1 only. The first failing entry's code.
  int32_t Serialize(ParamArchive &archive) override;

  // The player id that holds no role.
  static constexpr int32_t NoPlayer = 1;

  int32_t side = 0;
  // The index of the role's group, and of the unit in it.
  int32_t group = 0;
  int32_t unit = 0;
  // Empty for a soldier on foot.
  RefString vehicle;
  // The path of the manned turret; empty for none.
  AutoArray<int32_t> turret;
  bool leader = false;
  int32_t player = NoPlayer;
  // Bit 0: placed by the game master or the server, fixed for ordinary players; bit 2: locked.
  int32_t flags = 0;
  RefString description;
  RefString unitName;
  // A `PlayerLifeState`.
  int32_t lifeState = 0;
};

// Makes the type 17 message of the role at `index` of the sender's list (stamped with the
// network time) and posts it as `NetworkComponent::SendMsg` does; -1 when it cannot be made.
int32_t SendRole(NetworkComponent &component, int32_t to, PlayerRole &role, int32_t index,
                 int32_t flags);
// A received type 17 message into the receiver's list: the role at the message's index, the
// list grown to index + 1 with free roles first. A negative index or one above
// `PlayerRole::MaxIndex` changes nothing and answers null.
PlayerRole *ReceiveRole(AutoArray<PlayerRole> &roles, NetworkMessageContext &context);
