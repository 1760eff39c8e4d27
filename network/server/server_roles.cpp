// The roles of the mission as the server keeps them: the automatic choice of a role for a
// player, the role broadcasts, the mission information a player receives, the players' role
// requests (types 17 and 240) and the roles kept with a saved multiplayer game.
#include <cstdio>
#include <cstring>

#include "core/log/frame_functions.h"
#include "files/streams/plain_files.h"
#include "mission/missiondirs/mission_dirs.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/messages/network_message_registry.h"
#include "network/payload/player_role.h"
#include "network/payload/session_messages.h"
#include "network/server/network_server.h"
#include "network/server/server_tables.h"

namespace {

// Role flags: given by a privileged sender (the player may not change it), AI may take the role,
// reserved for the bot client.
constexpr int32_t RoleFlagPlaced = 1;
constexpr int32_t RoleFlagReserved = 4;

// Respawn modes that put the player into a new body: the role keeps its life state.
bool KeepsLifeState(int32_t respawn) { return respawn == 2 || respawn == 3; }

// The first role the player holds; -1 for nobody (player 1) or none.
int32_t HeldRole(const AutoArray<PlayerRole> &roles, int32_t player) {
  if (player == PlayerRole::NoPlayer)
    return -1;
  for (int32_t i = 0; i < roles.Size(); ++i)
    if (roles[i].player == player)
      return i;
  return -1;
}

} // namespace

// --- choosing roles

int32_t NetworkServerImpl::FindFreeRole(const RefString &name, int32_t player) {
  if (player == LocalClientPlayerId) {
    for (int32_t i = 0; i < _roles.Size(); ++i)
      if ((_roles[i].flags & RoleFlagReserved) != 0)
        return i;
    return -1;
  }
  if (name.GetLength() > 0) {
    for (int32_t i = 0; i < _roleNames.Size(); ++i) {
      if (_roleNames[i].name.Data() == nullptr ||
          strcmp(_roleNames[i].name.Data(), name.Data()) != 0)
        continue;
      const int32_t index = _roleNames[i].roleIndex;
      if (index >= 0 && index < _roles.Size()) {
        const PlayerRole &role = _roles[index];
        if (role.player == PlayerRole::NoPlayer && role.lifeState != LifeStateDead &&
            (role.flags & RoleFlagReserved) == 0)
          return index;
      }
      break;
    }
  }
  constexpr int32_t Sides = 4;
  int32_t held[Sides] = {};
  int32_t firstFree[Sides] = {-1, -1, -1, -1};
  for (int32_t i = 0; i < _roles.Size(); ++i) {
    const PlayerRole &role = _roles[i];
    const int32_t side = role.side == 9 ? 3 : role.side;
    if (side < 0 || side >= Sides) {
      ReportLog("Unrecognized PlayerRole target side: %d, index: %d", role.side, i);
      continue;
    }
    if (role.player == PlayerRole::NoPlayer && role.lifeState != LifeStateDead) {
      if (firstFree[side] < 0)
        firstFree[side] = i;
    } else {
      ++held[side];
    }
  }
  int32_t best = -1;
  for (int32_t side = 0; side < Sides; ++side)
    if (firstFree[side] >= 0 && (best < 0 || held[side] < held[best]))
      best = side;
  return best < 0 ? -1 : firstFree[best];
}

void NetworkServerImpl::AssignRolesToPlayers() {
  for (int32_t i = 0; i < _players.Size(); ++i) {
    const int32_t role = FindFreeRole(_players[i].name, _players[i].dpnid);
    if (role >= 0 && role < _roles.Size())
      _roles[role].player = _players[i].dpnid;
  }
}

// --- announcing roles

void NetworkServerImpl::BroadcastRole(int32_t index) {
  if (index < 0 || index >= _roles.Size())
    return;
  for (int32_t i = 0; i < _players.Size(); ++i)
    if (_players[i].clientState > NCSCreated)
      SendRole(*this, _players[i].dpnid, _roles[index], index, MsgGuaranteed);
}

void NetworkServerImpl::SendPlayerRoleUpdate(int32_t index) {
  if (index < 0 || index >= _roles.Size())
    return;
  Ref<PlayerRoleUpdate> update = new PlayerRoleUpdate;
  update->index = index;
  update->player = _roles[index].player;
  update->lifeState = _roles[index].lifeState;
  for (int32_t i = 0; i < _players.Size(); ++i)
    if (_players[i].clientState > NCSCreated)
      SendMsg(_players[i].dpnid, update.GetRef(), MsgGuaranteed);
}

void NetworkServerImpl::SetRoleLifeState(int32_t index, int32_t lifeState) {
  if (index < 0 || index >= _roles.Size() || KeepsLifeState(_missionHeader.respawn))
    return;
  _roles[index].lifeState = lifeState;
  SendPlayerRoleUpdate(index);
}

void NetworkServerImpl::SendMissionInfo(int32_t player, bool rolesOnly) {
  _missionHeader.estimatedEndTime = 0;
  if (!rolesOnly)
    SendMsg(player, &_missionHeader, MsgGuaranteed);
  for (int32_t i = 0; i < _roles.Size(); ++i)
    SendRole(*this, player, _roles[i], i, MsgGuaranteed);
  if (rolesOnly)
    return;
  MissionParamsMessage params;
  params.param1 = _param1;
  params.param2 = _param2;
  params.paramsArray = _paramsArray;
  params.updateOnly = false;
  SendMsg(player, &params, MsgGuaranteed);
}

// --- role requests

void NetworkServerImpl::OnPlayerRole(int32_t from, NetworkMessage *message) {
  if (_gameState < NGSAssigningRoles || message == nullptr ||
      message->GetNMType() != PlayerRole::TypeId)
    return;
  const int32_t index = static_cast<NetworkMessagePlayerRole &>(*message).index;
  if (index < 0 || index >= _roles.Size())
    return;
  PlayerRole wanted;
  NetworkMessageContext context(message, this, false);
  if (wanted.TransferMsg(context) != TransferResult::Ok)
    return;
  const int32_t player = wanted.player;
  const int32_t held = HeldRole(_roles, player);
  if (held >= 0 && (_roles[held].flags & RoleFlagReserved) != 0)
    return;
  if ((wanted.flags & RoleFlagReserved) != 0)
    return;

  if (IsPrivileged(from)) {
    if (held >= 0 && held != index) {
      _roles[held].player = PlayerRole::NoPlayer;
      _roles[held].flags &= ~RoleFlagPlaced;
    }
    if (player == PlayerRole::NoPlayer || player == from)
      wanted.flags &= ~RoleFlagPlaced;
    else
      wanted.flags |= RoleFlagPlaced;
  } else {
    const PlayerRole &target = _roles[index];
    if ((target.flags & RoleFlagPlaced) != 0)
      return;
    if (held >= 0 && (_roles[held].flags & RoleFlagPlaced) != 0)
      return;
    const bool targetFree = target.player == PlayerRole::NoPlayer;
    const bool allowed = (targetFree && player == from) ||
                         (target.player == from && player == PlayerRole::NoPlayer) ||
                         (targetFree && player == PlayerRole::NoPlayer);
    if (!allowed)
      return;
    if (held >= 0) {
      _roles[held].player = PlayerRole::NoPlayer;
      _roles[held].flags &= ~RoleFlagPlaced;
    }
  }

  PlayerRole &role = _roles[index];
  role.side = wanted.side;
  role.group = wanted.group;
  role.unit = wanted.unit;
  role.vehicle = wanted.vehicle;
  role.turret = wanted.turret;
  role.leader = wanted.leader;
  role.player = wanted.player;
  role.flags = wanted.flags;
  role.description = wanted.description;
  role.unitName = wanted.unitName;
  role.lifeState = wanted.lifeState;

  BroadcastRole(index);
  if (held >= 0 && held != index)
    BroadcastRole(held);
}

void NetworkServerImpl::OnPlayerRoleUpdate(int32_t from, NetworkMessage *message) {
  if (_gameState < NGSAssigningRoles || message == nullptr ||
      message->GetNMType() != PlayerRoleUpdateMessage::TypeId)
    return;
  PlayerRoleUpdateMessage update;
  NetworkMessageContext context(message, this, false);
  if (update.TransferMsg(context) != TransferResult::Ok)
    return;
  const int32_t index = update.index;
  if (index < 0 || index >= _roles.Size())
    return;
  // Anyone but a privileged sender may only move himself into a free role (or one he holds)
  // that is not reserved for the bot client: a team switch or a respawn.
  if (!IsPrivileged(from)) {
    const PlayerRole &target = _roles[index];
    if (update.player != from || (target.flags & RoleFlagReserved) != 0 ||
        (target.player != PlayerRole::NoPlayer && target.player != from))
      return;
  }
  const int32_t held = HeldRole(_roles, update.player);
  PlayerRole &role = _roles[index];
  if (!KeepsLifeState(_missionHeader.respawn))
    role.lifeState = update.lifeState;
  role.player = update.player;
  if (held >= 0 && held != index) {
    _roles[held].player = PlayerRole::NoPlayer;
    SendPlayerRoleUpdate(held);
  }
  SendPlayerRoleUpdate(index);
}

// --- saved games

namespace {

constexpr int32_t RolesArchiveVersion = 1;

// An array in the save archive's array form: a class named after the array with "items" (the
// element count) and one class "Item%d" per element, numbered from 0. Loading caps the count at
// the classes present.
template <class Element>
int32_t SerializeArray(ParamArchive &archive, const char *name, AutoArray<Element> &array) {
  ParamArchive child;
  if (!archive.OpenSubclass(name, child))
    return ParamArchive::NoEntryCode();
  int32_t items = array.Size();
  if (int32_t error = child.Serialize("items", items, 1)) {
    archive.CloseSubclass(child);
    return error;
  }
  if (!archive.IsSaving()) {
    if (items < 0 || items > child.GetEntryCount()) {
      archive.CloseSubclass(child);
      return ParamArchive::NoEntryCode();
    }
    array.Resize(items);
  }
  int32_t result = 0;
  char itemName[32];
  for (int32_t i = 0; i < items && result == 0; ++i) {
    snprintf(itemName, sizeof(itemName), "Item%d", i);
    ParamArchive element;
    if (!child.OpenSubclass(itemName, element, archive.IsSaving())) {
      result = ParamArchive::NoEntryCode();
      break;
    }
    result = array[i].Serialize(element);
    child.CloseSubclass(element);
  }
  archive.CloseSubclass(child);
  return result;
}

} // namespace

int32_t NetworkServerImpl::RoleIndex2PlayerName::Serialize(ParamArchive &archive) {
  if (int32_t error = archive.Serialize("name", name, 1))
    return error;
  return archive.Serialize("roleIndex", roleIndex, 1);
}

RefString NetworkServerImpl::GetSaveFolder() const {
  return _saveDirectory.GetLength() > 0 ? _saveDirectory : GetSaveDirectory();
}

void NetworkServerImpl::SaveRoles(int32_t saveType) {
  _roleNames.Clear();
  for (int32_t i = 0; i < _players.Size(); ++i) {
    const int32_t held = HeldRole(_roles, _players[i].dpnid);
    if (held < 0)
      continue;
    RoleIndex2PlayerName &entry = _roleNames[_roleNames.Append()];
    entry.name = _players[i].name;
    entry.roleIndex = held;
  }
  const RefString folder = GetSaveFolder();
  if (folder.GetLength() == 0)
    return;
  const RefString fileName = FormatString("%s%s", folder.Data(), GetRolesFileName(saveType).Data());
  ParamArchiveSave archive(RolesArchiveVersion);
  if (_roles.Size() > 0 && SerializeArray(archive, "PlayerRoles", _roles) != 0)
    return;
  if (_roleNames.Size() > 0 && SerializeArray(archive, "PlayerInfo", _roleNames) != 0)
    return;
  if (!archive.Save(fileName.Data()))
    ReportLog("Server: Cannot write %s", fileName.Data());
}

bool NetworkServerImpl::LoadRoles() {
  const RefString folder = GetSaveFolder();
  if (folder.GetLength() == 0)
    return false;
  const RefString fileName =
      FormatString("%s%s", folder.Data(), GetRolesFileName(GetResumeSaveType()).Data());
  if (!PlainFileExists(fileName.Data()))
    return false;
  ParamArchiveLoad archive(fileName.Data());
  if (!archive.IsLoaded())
    return false;
  AutoArray<PlayerRole> roles;
  AutoArray<RoleIndex2PlayerName> names;
  if (archive.EntryExists("PlayerRoles") && SerializeArray(archive, "PlayerRoles", roles) != 0)
    return false;
  if (archive.EntryExists("PlayerInfo") && SerializeArray(archive, "PlayerInfo", names) != 0)
    return false;
  _roles = roles;
  _roleNames = names;
  return true;
}

int32_t NetworkServerImpl::SerializeState(ParamArchive &archive) {
  if (archive.IsSaving()) {
    SaveRoles(GetResumeSaveType());
    AutoArray<InitMessageRecord> saved;
    _initMessages.GetEntries(saved);
    if (int32_t error = SerializeInitMessages(archive, saved))
      return error;
  } else if (archive.GetPass() != 2) {
    // The saved list replaces the replay list; its messages go through the replay rule again,
    // so that later messages of the same key replace them.
    AutoArray<InitMessageRecord> loaded;
    if (int32_t error = SerializeInitMessages(archive, loaded))
      return error;
    ClearInitMessages();
    for (int32_t i = 0; i < loaded.Size(); ++i)
      AddInitMessage(loaded[i].type, loaded[i].message.GetRef());
  }
  if (int32_t error = archive.Serialize("nextPlayerId", _nextPlayerNumber, 1))
    return error;
  int32_t secondsToEnd = 0;
  if (archive.IsSaving() && _missionEndTime != 0)
    secondsToEnd = int32_t(_missionEndTime - _elapsed);
  if (int32_t error = archive.Serialize("secondsToEnd", secondsToEnd, 1, 0))
    return error;
  if (!archive.IsSaving()) {
    _missionTimeLeft = secondsToEnd;
    _missionEndTime = secondsToEnd != 0 ? _elapsed + uint32_t(secondsToEnd) : 0;
    _nextServerTimeBroadcast = _elapsed + 300000;
  }
  return 0;
}
