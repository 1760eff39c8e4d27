// The payloads of the session family: the handshake that introduces a player, the states of the
// server and of every client, the choice of a player's soldier, mission parameters and votes,
// administration commands, time and time-out notices, statistics and the role-index notice.
// Each payload answers its one type id and copies its members, in item order, to and from a
// message of that type. A sender fills one on its stack; a receiver reads one from a decoded
// message. Main thread only. The roles travel as `PlayerRole` (player_role.h), the identities as
// `PlayerIdentity`.
#pragma once

#include <cstdint>

#include "config/stringtable/stringtable.h"
#include "core/containers/auto_array.h"
#include "core/containers/item_relocation.h"
#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "core/containers/soft_link.h"
#include "core/math/vector3.h"
#include "network/component/network_identities.h"
#include "network/messages/network_data_types.h"
#include "network/messages/network_simple_object.h"
#include "network/payload/ai_unit_link.h"

// Server game states ("serverState" of type 4).
enum NetworkGameState : int32_t {
  NGSNone = 0,
  NGSSelectingMission = 1,
  NGSEditingMission = 2,
  NGSAssigningRoles = 3,
  NGSSendingMission = 4,
  NGSLoadingGame = 5,
  NGSBriefing = 6,
  NGSPlaying = 7,
  NGSDebriefing = 8,
  NGSMissionAborted = 9,
};

// Client states ("clientState" of types 5, 6 and 7); a rule from a state on holds for every
// state of that number or more.
enum NetworkClientState : int32_t {
  NCSNone = 0,
  NCSCreated = 1,
  NCSConnected = 2,
  NCSLoggedIn = 3,
  NCSMissionSelected = 4,
  NCSMissionAsked = 5,
  NCSRoleAssigned = 6,
  NCSMissionReceived = 7,
  NCSGameLoaded = 8,
  NCSBriefingShown = 9,
  NCSBriefingRead = 10,
  NCSGameFinished = 11,
  NCSDebriefingRead = 12,
};

// Life states of a role's unit ("lifeState" of types 17 and 240).
enum PlayerLifeState : int32_t {
  LifeStateAlive = 0,
  LifeStateDead = 1,
  LifeStateDeadRespawn = 2,
  LifeStateDeadSwitching = 3,
  LifeStateAsleep = 4,
  LifeStateUnconscious = 5,
};

// The player id that stands for no player (a free role, no game master, an unassigned unit).
constexpr int32_t NoPlayerId = 1;
// The position of a soldier that has none yet (type 18).
constexpr float NoPositionCoordinate = -3.4028235e38f;

// Type 2, server to a newly connected client: who it is and the server's voice and signature
// settings.
class PlayerMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 2;
  int32_t GetNMType(NetworkMessageClass) const override { return TypeId; }
  int32_t TransferMsg(NetworkMessageContext &context) override;

  // The client's own player id.
  int32_t player = 0;
  // The name the server registered the player under.
  RefString name;
  // True for the dedicated server's own client ("__SERVER__").
  bool server = false;
  bool vonDisabled = false;
  int32_t vonCodecQuality = 3;
  // Reserved: always sent as false.
  bool antiCheat = false;
  // Always sent as 0 and false.
  int64_t steamServerId = 0;
  bool steamSecure = false;
  // The server's "verifySignatures" level; 0 verifies nothing.
  int32_t sigVerRequired = 0;
};

// Type 4, server to clients: the server's game state (`NetworkGameState`).
class ServerStateMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 4;
  int32_t GetNMType(NetworkMessageClass) const override { return TypeId; }
  int32_t TransferMsg(NetworkMessageContext &context) override;

  int32_t serverState = NGSNone;
};

// Type 5: a client's state (`NetworkClientState`), sent by the client when it changes and by the
// server to the player whose state it sets.
class ClientStateMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 5;
  int32_t GetNMType(NetworkMessageClass) const override { return TypeId; }
  int32_t TransferMsg(NetworkMessageContext &context) override;

  int32_t clientState = NCSNone;
};

// Type 6: the state of another player's client.
class PlayerClientStateMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 6;
  int32_t GetNMType(NetworkMessageClass) const override { return TypeId; }
  int32_t TransferMsg(NetworkMessageContext &context) override;

  int32_t dpnid = 0;
  int32_t clientState = NCSNone;
};

// Type 8, server to clients: the player who left.
class LogoutMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 8;
  int32_t GetNMType(NetworkMessageClass) const override { return TypeId; }
  int32_t TransferMsg(NetworkMessageContext &context) override;

  int32_t dpnid = 0;
};

// Type 18: the soldier ({creator, id}) that a player now controls, and where it is.
class SelectPlayerMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 18;
  int32_t GetNMType(NetworkMessageClass) const override { return TypeId; }
  int32_t TransferMsg(NetworkMessageContext &context) override;

  int32_t player = NoPlayerId;
  int32_t creator = 0;
  int32_t id = 0;
  Vector3 position{NoPositionCoordinate, NoPositionCoordinate, NoPositionCoordinate};
  // The selection follows a respawn.
  bool respawn = false;
};

// Type 21, client to server: whether the client already holds a valid copy of the mission.
class AskMissionFileMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 21;
  int32_t GetNMType(NetworkMessageClass) const override { return TypeId; }
  int32_t TransferMsg(NetworkMessageContext &context) override;

  bool valid = false;
};

// Type 118: an administration command; `type` is a `NetworkCommandCode` and `content` its
// arguments (network_command_content.h reads and writes them).
class NetworkCommandMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 118;
  int32_t GetNMType(NetworkMessageClass) const override { return TypeId; }
  int32_t TransferMsg(NetworkMessageContext &context) override;

  int32_t type = 0;
  NetworkByteBuffer content;
};

// Type 136: the values of the mission's parameters; `updateOnly` when no new mission comes.
class MissionParamsMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 136;
  int32_t GetNMType(NetworkMessageClass) const override { return TypeId; }
  int32_t TransferMsg(NetworkMessageContext &context) override;

  float param1 = 0;
  float param2 = 0;
  // The entries of the mission's "Params" class, in their order.
  AutoArray<float> paramsArray;
  bool updateOnly = false;
};

// Type 153, server to clients: clean up after a player and his soldier ({creator, id}).
class CleanupPlayerMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 153;
  int32_t GetNMType(NetworkMessageClass) const override { return TypeId; }
  int32_t TransferMsg(NetworkMessageContext &context) override;

  int32_t dpnid = 0;
  int32_t creator = 0;
  int32_t id = 0;
};

// Type 180: the index of the role an AI unit fills. A unit without a network id is sent as
// none (and reported); the index travels all the same.
class SetRoleIndexMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 180;
  int32_t GetNMType(NetworkMessageClass) const override { return TypeId; }
  // A failing transfer of the unit ends the transfer with its result; the index stays then.
  int32_t TransferMsg(NetworkMessageContext &context) override;

  SoftLink<AIUnit> unit;
  int32_t roleIndex = 0;
};

// Type 190, server to one client: statistics rows, copied whole as 16-byte records.
class AskForStatsWriteMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 190;
  int32_t GetNMType(NetworkMessageClass) const override { return TypeId; }
  int32_t TransferMsg(NetworkMessageContext &context) override;

  int32_t board = 0;
  AutoArray<NetworkRecord16> stats;
  int32_t boardTotal = 0;
  AutoArray<NetworkRecord16> statsTotal;
};

// Type 193, client to server: a vote for a mission and a difficulty.
class VoteMissionMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 193;
  int32_t GetNMType(NetworkMessageClass) const override { return TypeId; }
  int32_t TransferMsg(NetworkMessageContext &context) override;

  RefString name;
  RefString diff;
};

// Type 194, server to clients: the missions being voted on and the votes of each, in order.
class VotingMissionProgressMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 194;
  int32_t GetNMType(NetworkMessageClass) const override { return TypeId; }
  // "missions" item by item: each text shared, its kind kept.
  int32_t TransferMsg(NetworkMessageContext &context) override;

  AutoArray<LocalizedString> missions;
  AutoArray<int32_t> missionVotes;
  RefString diff;
};

// Type 195, server to clients: whole seconds left of the current waiting period.
class ServerTimeoutMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 195;
  int32_t GetNMType(NetworkMessageClass) const override { return TypeId; }
  int32_t TransferMsg(NetworkMessageContext &context) override;

  int32_t timeout = 0;
};

// Type 212, server to a client: the reason shown before the client is disconnected.
class DisconnectMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 212;
  int32_t GetNMType(NetworkMessageClass) const override { return TypeId; }
  int32_t TransferMsg(NetworkMessageContext &context) override;

  RefString message;
};

// Type 219: how many create and update messages the game load is about to send.
class MissionStatsMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 219;
  int32_t GetNMType(NetworkMessageClass) const override { return TypeId; }
  int32_t TransferMsg(NetworkMessageContext &context) override;

  int32_t toCreate = 0;
  int32_t toUpdate = 0;
};

// Type 224: not sent by this program; kept so that the type reads as the others do.
class AskForArbitrationMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 224;
  int32_t GetNMType(NetworkMessageClass) const override { return TypeId; }
  int32_t TransferMsg(NetworkMessageContext &context) override;

  int64_t sessionNonce = 0;
};

// Type 240: who holds a role now and its unit's life state.
class PlayerRoleUpdateMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 240;
  int32_t GetNMType(NetworkMessageClass) const override { return TypeId; }
  int32_t TransferMsg(NetworkMessageContext &context) override;

  int32_t index = 0;
  int32_t player = NoPlayerId;
  int32_t lifeState = LifeStateAlive;
};

// A role change queued for sending.
class PlayerRoleUpdate : public RefCount, public PlayerRoleUpdateMessage {};

// Type 245, server to clients: the server's clock and the mission's end on it (0: none), in
// milliseconds.
class ServerTimeMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 245;
  int32_t GetNMType(NetworkMessageClass) const override { return TypeId; }
  int32_t TransferMsg(NetworkMessageContext &context) override;

  int32_t time = 0;
  int32_t endTime = 0;
};

// Type 250, client to server: the client's game was loaded from a save. No items.
class LoadedFromSaveMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 250;
  int32_t GetNMType(NetworkMessageClass) const override { return TypeId; }
  int32_t TransferMsg(NetworkMessageContext &context) override;
};

// Type 252, server to clients: the game master (`NoPlayerId`: none) and whether a vote chose
// him.
class ServerAdminMessage : public NetworkSimpleObject {
public:
  static constexpr int32_t TypeId = 252;
  int32_t GetNMType(NetworkMessageClass) const override { return TypeId; }
  int32_t TransferMsg(NetworkMessageContext &context) override;

  bool admin = false;
  int32_t gameMaster = 0;
};
