#include "network/payload/session_messages.h"

#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/payload/network_transfer.h"

namespace {

// The context's message as the class of the payload's type.
template <class Message> Message &MessageOf(NetworkMessageContext &context) {
  return static_cast<Message &>(*context.message);
}

} // namespace

int32_t PlayerMessage::TransferMsg(NetworkMessageContext &context) {
  auto &m = MessageOf<NetworkMessagePlayer>(context);
  context.TransferValue(m.player, player);
  context.TransferString(m.name, name);
  context.TransferValue(m.server, server);
  context.TransferValue(m.vonDisabled, vonDisabled);
  context.TransferValue(m.vonCodecQuality, vonCodecQuality);
  context.TransferValue(m.antiCheat, antiCheat);
  context.TransferValue(m.steamServerId, steamServerId);
  context.TransferValue(m.steamSecure, steamSecure);
  context.TransferValue(m.sigVerRequired, sigVerRequired);
  return TransferResult::Ok;
}

int32_t ServerStateMessage::TransferMsg(NetworkMessageContext &context) {
  return context.TransferValue(MessageOf<NetworkMessageServerState>(context).serverState,
                               serverState);
}

int32_t ClientStateMessage::TransferMsg(NetworkMessageContext &context) {
  return context.TransferValue(MessageOf<NetworkMessageClientState>(context).clientState,
                               clientState);
}

int32_t PlayerClientStateMessage::TransferMsg(NetworkMessageContext &context) {
  auto &m = MessageOf<NetworkMessagePlayerClientState>(context);
  context.TransferValue(m.dpnid, dpnid);
  context.TransferValue(m.clientState, clientState);
  return TransferResult::Ok;
}

int32_t LogoutMessage::TransferMsg(NetworkMessageContext &context) {
  return context.TransferValue(MessageOf<NetworkMessageLogout>(context).dpnid, dpnid);
}

int32_t SelectPlayerMessage::TransferMsg(NetworkMessageContext &context) {
  auto &m = MessageOf<NetworkMessageSelectPlayer>(context);
  context.TransferValue(m.player, player);
  context.TransferValue(m.creator, creator);
  context.TransferValue(m.id, id);
  context.TransferValue(m.position, position);
  context.TransferValue(m.respawn, respawn);
  return TransferResult::Ok;
}

int32_t AskMissionFileMessage::TransferMsg(NetworkMessageContext &context) {
  return context.TransferValue(MessageOf<NetworkMessageAskMissionFile>(context).valid, valid);
}

int32_t NetworkCommandMessage::TransferMsg(NetworkMessageContext &context) {
  auto &m = MessageOf<NetworkMessageNetworkCommand>(context);
  context.TransferValue(m.type, type);
  context.TransferBytes(m.content, content);
  return TransferResult::Ok;
}

int32_t MissionParamsMessage::TransferMsg(NetworkMessageContext &context) {
  auto &m = MessageOf<NetworkMessageMissionParams>(context);
  context.TransferValue(m.param1, param1);
  context.TransferValue(m.param2, param2);
  context.TransferArray(m.paramsArray, paramsArray);
  context.TransferValue(m.updateOnly, updateOnly);
  return TransferResult::Ok;
}

int32_t CleanupPlayerMessage::TransferMsg(NetworkMessageContext &context) {
  auto &m = MessageOf<NetworkMessageCleanupPlayer>(context);
  context.TransferValue(m.dpnid, dpnid);
  context.TransferValue(m.creator, creator);
  context.TransferValue(m.id, id);
  return TransferResult::Ok;
}

int32_t SetRoleIndexMessage::TransferMsg(NetworkMessageContext &context) {
  auto &m = MessageOf<NetworkMessageSetRoleIndex>(context);
  const int32_t result = TransferRef(context, m.unit, unit);
  if (TransferResult::Stops(result))
    return result;
  context.TransferValue(m.roleIndex, roleIndex);
  return TransferResult::Ok;
}

int32_t AskForStatsWriteMessage::TransferMsg(NetworkMessageContext &context) {
  auto &m = MessageOf<NetworkMessageAskForStatsWrite>(context);
  context.TransferValue(m.board, board);
  context.TransferArray(m.stats, stats);
  context.TransferValue(m.boardTotal, boardTotal);
  context.TransferArray(m.statsTotal, statsTotal);
  return TransferResult::Ok;
}

int32_t VoteMissionMessage::TransferMsg(NetworkMessageContext &context) {
  auto &m = MessageOf<NetworkMessageVoteMission>(context);
  context.TransferString(m.name, name);
  context.TransferString(m.diff, diff);
  return TransferResult::Ok;
}

int32_t VotingMissionProgressMessage::TransferMsg(NetworkMessageContext &context) {
  auto &m = MessageOf<NetworkMessageVotingMissionProgress>(context);
  context.TransferArray(m.missions, missions);
  context.TransferArray(m.missionVotes, missionVotes);
  context.TransferString(m.diff, diff);
  return TransferResult::Ok;
}

int32_t ServerTimeoutMessage::TransferMsg(NetworkMessageContext &context) {
  return context.TransferValue(MessageOf<NetworkMessageServerTimeout>(context).timeout, timeout);
}

int32_t DisconnectMessage::TransferMsg(NetworkMessageContext &context) {
  return context.TransferString(MessageOf<NetworkMessageDisconnect>(context).message, message);
}

int32_t MissionStatsMessage::TransferMsg(NetworkMessageContext &context) {
  auto &m = MessageOf<NetworkMessageMissionStats>(context);
  context.TransferValue(m.toCreate, toCreate);
  context.TransferValue(m.toUpdate, toUpdate);
  return TransferResult::Ok;
}

int32_t AskForArbitrationMessage::TransferMsg(NetworkMessageContext &context) {
  return context.TransferValue(MessageOf<NetworkMessageAskForArbitration>(context).sessionNonce,
                               sessionNonce);
}

int32_t PlayerRoleUpdateMessage::TransferMsg(NetworkMessageContext &context) {
  auto &m = MessageOf<NetworkMessagePlayerRoleUpdate>(context);
  context.TransferValue(m.index, index);
  context.TransferValue(m.player, player);
  context.TransferValue(m.lifeState, lifeState);
  return TransferResult::Ok;
}

int32_t ServerTimeMessage::TransferMsg(NetworkMessageContext &context) {
  auto &m = MessageOf<NetworkMessageServerTime>(context);
  context.TransferValue(m.time, time);
  context.TransferValue(m.endTime, endTime);
  return TransferResult::Ok;
}

int32_t LoadedFromSaveMessage::TransferMsg(NetworkMessageContext &context) {
  (void)context;
  return TransferResult::Ok;
}

int32_t ServerAdminMessage::TransferMsg(NetworkMessageContext &context) {
  auto &m = MessageOf<NetworkMessageServerAdmin>(context);
  context.TransferValue(m.admin, admin);
  context.TransferValue(m.gameMaster, gameMaster);
  return TransferResult::Ok;
}
