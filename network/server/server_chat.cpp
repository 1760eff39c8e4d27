// Chat lines, radio messages, map markers and localized chat lines: who hears them. The server
// re-posts the received message unchanged to each recipient, chosen by the chat channel and
// the roles or by the list of units the sender named. A chat with a negative channel is no
// line at all: it carries the client's count of its signed banks.
#include <cstring>

#include "core/log/frame_functions.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/messages/network_message_format.h"
#include "network/payload/session_messages.h"
#include "network/server/network_server.h"

namespace {

enum ChatChannel : int32_t {
  ChannelGlobal = 0,
  ChannelSide = 1,
  ChannelCommand = 2,
  ChannelGroup = 3,
  ChannelVehicle = 4,
};

// The side of the roles that speak to nobody on the side channels.
constexpr int32_t SilentSide = 4;

struct ChatHead {
  int32_t channel = 0;
  const AutoArray<NetworkId> *units = nullptr;
};

template <class Message> bool ReadHead(NetworkMessage *message, ChatHead &head) {
  if (message == nullptr || message->GetNMType() != Message::TypeId)
    return false;
  Message *chat = static_cast<Message *>(message);
  head.channel = chat->channel;
  head.units = &chat->units;
  return true;
}

bool ReadChatHead(NetworkMessage *message, int32_t type, ChatHead &head) {
  switch (type) {
  case NetworkMessageChat::TypeId:
    return ReadHead<NetworkMessageChat>(message, head);
  case NetworkMessageRadioChat::TypeId:
    return ReadHead<NetworkMessageRadioChat>(message, head);
  case NetworkMessageRadioChatWave::TypeId:
    return ReadHead<NetworkMessageRadioChatWave>(message, head);
  case NetworkMessageMarkerCreate::TypeId:
    return ReadHead<NetworkMessageMarkerCreate>(message, head);
  case NetworkMessageLocalizedChat::TypeId:
    return ReadHead<NetworkMessageLocalizedChat>(message, head);
  default:
    return false;
  }
}

void AddRecipient(AutoArray<int32_t> &list, const NetworkPlayerInfo &info, bool useSecondId) {
  // The second id of a record is a copy of its player id.
  if (useSecondId && info.dpnid == 0)
    return;
  list.Add(info.dpnid);
}

} // namespace

bool NetworkServerImpl::IsPlayerOutOfFight(const NetworkPlayerInfo &info) {
  if (info.clientState != NCSBriefingShown && info.clientState != NCSBriefingRead)
    return true;
  const NetworkObjectInfo *unit = FindObjectInfo(info.unit);
  if (unit == nullptr)
    return true;
  // The newest update of an AI brain, unit or agent tells whether he is dead.
  const int32_t type = unit->updates[0].type;
  const NetworkMessage *update = unit->updates[0].message.GetRef();
  if (update == nullptr || (type != 87 && type != 89 && type != 91))
    return false;
  const NetworkMessageFormatBase *format = GetFormat(type);
  if (format == nullptr)
    return false;
  for (int32_t i = 0; i < format->NItems(); ++i) {
    const NetworkMessageFormatItem &item = format->GetItem(i);
    if (item.member.IsBound() && item.member.type == DataInt &&
        strcmp(item.name.Data(), "lifeState") == 0)
      return *static_cast<const int32_t *>(
                 item.member.access(*const_cast<NetworkMessage *>(update))) == LifeStateDead;
  }
  return false;
}

void NetworkServerImpl::GetChannelRecipients(AutoArray<int32_t> &list, int32_t channel,
                                             int32_t sender, bool useSecondId) {
  list.Clear();
  auto eligible = [sender](const NetworkPlayerInfo *info) {
    return info != nullptr && info->dpnid != sender && info->clientState >= NCSConnected;
  };
  if (channel == ChannelGlobal) {
    for (int32_t i = 0; i < _players.Size(); ++i)
      if (eligible(&_players[i]))
        AddRecipient(list, _players[i], useSecondId);
    return;
  }
  if (channel < ChannelSide || channel > ChannelVehicle)
    return;
  if (channel == ChannelGroup) {
    const NetworkPlayerInfo *own = FindPlayerInfo(sender);
    if (own != nullptr && IsPlayerOutOfFight(*own)) {
      // The dead and those outside the game talk among themselves.
      for (int32_t i = 0; i < _players.Size(); ++i)
        if (eligible(&_players[i]) && IsPlayerOutOfFight(_players[i]))
          AddRecipient(list, _players[i], useSecondId);
      return;
    }
  }
  const PlayerRole *role = nullptr;
  for (int32_t i = 0; i < _roles.Size() && role == nullptr; ++i)
    if (_roles[i].player == sender)
      role = &_roles[i];
  if (role == nullptr)
    return;
  if ((channel == ChannelSide || channel == ChannelCommand) && role->side == SilentSide)
    return;
  if ((channel == ChannelGroup || channel == ChannelVehicle) && role->group < 0)
    return;
  for (int32_t i = 0; i < _roles.Size(); ++i) {
    const PlayerRole &other = _roles[i];
    if (&other == role || other.side != role->side)
      continue;
    if (channel == ChannelCommand && !other.leader)
      continue;
    if ((channel == ChannelGroup || channel == ChannelVehicle) && other.group != role->group)
      continue;
    if (channel == ChannelVehicle && other.unit != role->unit)
      continue;
    const NetworkPlayerInfo *info = FindPlayerInfo(other.player);
    if (eligible(info))
      AddRecipient(list, *info, useSecondId);
  }
}

void NetworkServerImpl::GetUnitRecipients(AutoArray<int32_t> &list,
                                          const AutoArray<NetworkId> &units, int32_t sender,
                                          bool useSecondId) {
  list.Clear();
  for (int32_t i = 0; i < _players.Size(); ++i) {
    const NetworkPlayerInfo &info = _players[i];
    if (info.dpnid == sender || info.clientState < NCSConnected)
      continue;
    for (int32_t j = 0; j < units.Size(); ++j)
      if (units[j].creator == info.person.creator && units[j].id == info.person.id) {
        AddRecipient(list, info, useSecondId);
        break;
      }
  }
}

void NetworkServerImpl::RouteChat(int32_t from, NetworkMessage *message, int32_t type) {
  ChatHead head;
  if (!ReadChatHead(message, type, head))
    return;
  if (type == NetworkMessageChat::TypeId && head.channel < 0) {
    // The client's bank count, never shown.
    NetworkPlayerInfo *info = FindPlayerInfo(from);
    if (info == nullptr)
      return;
    const int32_t count = int32_t((uint32_t(from) ^ uint32_t(head.channel)) & 0x7FFFFFFFu);
    const char *text = static_cast<NetworkMessageChat *>(message)->text.Data();
    OnBankCountReport(*info, count, StrICmp(text, "2") == 0);
    return;
  }
  AutoArray<int32_t> recipients;
  recipients.Reserve(32, 32);
  int32_t flags = MsgGuaranteed;
  if (type == NetworkMessageChat::TypeId || type == NetworkMessageLocalizedChat::TypeId) {
    if (head.channel == ChannelGlobal || head.units->Size() == 0)
      GetChannelRecipients(recipients, head.channel, from, false);
    else
      GetUnitRecipients(recipients, *head.units, from, false);
    // Outside the game a line goes out at once; in it, with the frame's other messages.
    if (GetGameState() != NGSPlaying)
      flags = MsgGuaranteed | MsgUrgent;
  } else if (head.channel == ChannelGlobal) {
    GetChannelRecipients(recipients, ChannelGlobal, from, false);
  } else {
    GetUnitRecipients(recipients, *head.units, from, false);
  }
  for (int32_t i = 0; i < recipients.Size(); ++i)
    PostMsg(recipients[i], message, type, flags);
}
