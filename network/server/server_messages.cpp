// The server's message entry: every message a player sends ends here. The entry checks the
// type's range and format, drops messages of kicked players and, until a player's login is
// accepted, everything but his login and his custom uploads; then the type's handling runs:
// relays to an object's owner, broadcasts to the players whose client has reached a state, the
// replay list for players who join later, and the types the server applies itself.
#include <cstring>

#include "core/log/frame_functions.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/messages/network_message_format.h"
#include "network/messages/network_message_registry.h"
#include "network/payload/chat_messages.h"
#include "network/payload/session_messages.h"
#include "network/payload/signature_messages.h"
#include "network/server/network_server.h"
#include "network/server/server_tables.h"

namespace {

// The creator of the static objects of the landscape.
constexpr int32_t StaticObjectCreator = 1;

// How the dispatcher handles a type.
enum Handling : uint8_t {
  Unhandled,
  // Kept for late joiners, then to every other player from "MISSION RECEIVED" on.
  KeepBroadcast7,
  Broadcast7,
  // Exactly "BRIEFING READ".
  Broadcast10,
  KeepBroadcast10,
  // Cargo changes: appended without the override, then to every other player.
  Cargo,
  Broadcast8,
  Broadcast2,
  // Held for each other player in "BRIEFING READ" until his next sending.
  Delayed10,
  // To the owner of the object named by the first network id item, or the second.
  RelayFirst,
  RelaySecond,
  // Static-object relay of the first network id item.
  StaticFirst,
  // To the owner of an object the type's own rule picks.
  RelayChosen,
  // To the player id the message names.
  ToPlayer,
  // Creations, updates and deletions of replicated objects.
  ObjectMessage,
  // A handling of its own (the switch below).
  Individual,
};

struct HandlingRow {
  Handling handling;
  std::initializer_list<int32_t> types;
};

struct HandlingTable {
  Handling of[NetworkMessageTypeCount] = {};

  HandlingTable() {
    static const HandlingRow Rows[] = {
        {KeepBroadcast7, {10, 46, 213, 214, 215, 216, 217, 218, 223, 231, 232, 235, 248, 249, 262}},
        {Broadcast7, {20, 22, 173, 219, 263}},
        {Broadcast10, {11, 47, 62, 63, 129, 130, 139, 143, 144, 145, 251, 254}},
        {KeepBroadcast10, {233, 234}},
        {Cargo, {40, 41, 42, 43, 44, 45, 264, 265, 266}},
        {Broadcast8, {49}},
        {Broadcast2, {152}},
        {Delayed10, {37, 38}},
        {RelayFirst, {28,  32,  33,  34,  35,  36,  39,  51,  52,  53,  54,  55,  56,  57,
                      58,  59,  60,  117, 128, 131, 132, 138, 141, 154, 155, 156, 160, 161,
                      162, 163, 183, 184, 221, 222, 256, 258, 259, 260, 261, 269}},
        {RelaySecond, {133, 157, 158, 159, 230, 253, 255, 50}},
        {StaticFirst, {24, 25, 189, 257}},
        {RelayChosen, {26, 27, 29, 30, 31, 220, 134, 147, 227, 229, 142, 182}},
        {ToPlayer, {135, 185, 228}},
        {ObjectMessage,
         {66,  68,  71,  74,  76,  77,  78,  79,  81,  84,  86,  88,  90,  92,  126, 148,
          181, 186, 187, 192, 201, 267, 67,  69,  72,  73,  75,  80,  82,  85,  87,  89,
          91,  93,  94,  95,  96,  97,  98,  100, 101, 103, 104, 106, 108, 110, 111, 115,
          121, 137, 140, 149, 202, 246, 268, 70,  99,  102, 105, 107, 109, 112, 116, 122,
          203, 247, 124, 125, 225, 64,  65,  146, 18,  19,  127, 250, 270}},
        {Individual,
         {5,   6,   7,   12,  13,  14,  48,  191, 17,  21,  23,  118, 120, 136, 151, 164,
          165, 166, 170, 171, 172, 180, 193, 199, 200, 204, 209, 238, 240, 243, 244, 272}},
    };
    for (const HandlingRow &row : Rows)
      for (int32_t type : row.types)
        of[type] = row.handling;
  }
};

const HandlingTable &Handlings() {
  static const HandlingTable table;
  return table;
}

RefString TypeName(int32_t type) { return FormatString("Type_%d", type); }

const char *Text(const RefString &text) { return text.Data(); }

// The bound member of the item named `name` (letter case ignored) of the message's format when
// it has the data type; null otherwise. Only for a message of the type's own class.
void *FindItem(const NetworkMessageFormatBase *format, NetworkMessage *message, int32_t type,
               const char *name, NetworkDataType dataType) {
  if (format == nullptr || message == nullptr || message->GetNMType() != type)
    return nullptr;
  for (int32_t i = 0; i < format->NItems(); ++i) {
    const NetworkMessageFormatItem &item = format->GetItem(i);
    if (item.member.IsBound() && item.member.type == dataType &&
        StrICmp(item.name.Data(), name) == 0)
      return item.member.access(*message);
  }
  return nullptr;
}

// The `index`-th network id item (0: the first) of the message, as `FindItem`.
const NetworkId *NthId(const NetworkMessageFormatBase *format, NetworkMessage *message,
                       int32_t type, int32_t index) {
  if (format == nullptr || message == nullptr || message->GetNMType() != type)
    return nullptr;
  for (int32_t i = 0; i < format->NItems(); ++i) {
    const NetworkMessageFormatItem &item = format->GetItem(i);
    if (item.member.type != DataRef)
      continue;
    if (index-- > 0)
      continue;
    return item.member.IsBound() ? static_cast<const NetworkId *>(item.member.access(*message))
                                 : nullptr;
  }
  return nullptr;
}

template <class Message> Message *As(NetworkMessage *message) {
  return message != nullptr && message->GetNMType() == Message::TypeId
             ? static_cast<Message *>(message)
             : nullptr;
}

} // namespace

void NetworkServerImpl::OnMessage(int32_t from, NetworkMessage *message, int32_t type) {
  // The range first: no table is read for an id outside it.
  if (type < ClientStateMessage::TypeId || type >= NetworkMessageTypeCount ||
      (type >= 205 && type <= 208) || type == 226 || message == nullptr) {
    ReportLog("Server: Unhandled user message %s", Text(TypeName(type)));
    return;
  }
  const NetworkMessageFormatBase *format = GetFormat(type);
  if (format == nullptr) {
    ReportLog("Server: Bad message %d(%s) format", type, Text(TypeName(type)));
    return;
  }
  const Handling handling = Handlings().of[type];
  if (handling == Unhandled) {
    ReportLog("Server: Unhandled user message %s", Text(TypeName(type)));
    return;
  }
  const NetworkPlayerInfo *sender = FindPlayerInfo(from);
  if (sender != nullptr && sender->kicked)
    return;
  // Until his identity is accepted a player may only log in and upload his custom files.
  if (type != PlayerIdentity::LoginTypeId && type != TransferFileToServerMessage::TypeId &&
      FindIdentity(from) == nullptr) {
    for (const GateReport &report : _gateReports)
      if (report.player == from && report.type == type)
        return;
    GateReport &report = _gateReports[_gateReports.Append()];
    report.player = from;
    report.type = type;
    DebugLog("Server: message %s from player %d before his login is ignored", Text(TypeName(type)),
             from);
    return;
  }

  switch (handling) {
  case KeepBroadcast7:
    AddInitMessage(type, message);
    BroadcastFromState(from, message, type, NCSMissionReceived, false);
    return;
  case Broadcast7:
    BroadcastFromState(from, message, type, NCSMissionReceived, false);
    return;
  case Broadcast10:
    BroadcastFromState(from, message, type, NCSBriefingRead, true);
    return;
  case KeepBroadcast10:
    AddInitMessage(type, message);
    BroadcastFromState(from, message, type, NCSBriefingRead, true);
    return;
  case Cargo:
    if (!_initMessages.Append(type, message))
      ReportInitMessagesFull();
    BroadcastFromState(from, message, type, NCSNone, false);
    return;
  case Broadcast8:
    BroadcastFromState(from, message, type, NCSGameLoaded, false);
    return;
  case Broadcast2:
    BroadcastFromState(from, message, type, NCSConnected, false);
    return;
  case Delayed10:
    AddDelayedMessage(from, message, type);
    return;
  case RelayFirst:
  case RelaySecond:
    if (const NetworkId *object = NthId(format, message, type, handling == RelayFirst ? 0 : 1))
      RelayToOwner(*object, message, type);
    return;
  case StaticFirst:
    if (const NetworkId *object = NthId(format, message, type, 0))
      RelayStaticObject(from, *object, message, type);
    return;
  case RelayChosen:
    RelayByRule(from, format, message, type);
    return;
  case ToPlayer: {
    const char *item = type == NetworkMessageTeamSwitchResult::TypeId ? "player" : "to";
    if (const int32_t *to =
            static_cast<const int32_t *>(FindItem(format, message, type, item, DataInt)))
      PostMsg(*to, message, type, MsgGuaranteed);
    return;
  }
  case ObjectMessage:
    OnObjectMessage(from, message, type);
    return;
  default:
    break;
  }
  HandleIndividual(from, message, type);
}

void NetworkServerImpl::RelayByRule(int32_t from, const NetworkMessageFormatBase *format,
                                    NetworkMessage *message, int32_t type) {
  auto id = [&](const char *name) -> NetworkId {
    const NetworkId *found =
        static_cast<const NetworkId *>(FindItem(format, message, type, name, DataRef));
    return found != nullptr ? *found : NetworkId();
  };
  auto number = [&](const char *name) -> int32_t {
    const int32_t *found =
        static_cast<const int32_t *>(FindItem(format, message, type, name, DataInt));
    return found != nullptr ? *found : 0;
  };
  switch (type) {
  case NetworkMessageAskForGetIn::TypeId:
    RelayToOwner(number("position") == 5 ? id("turret") : id("vehicle"), message, type);
    return;
  case NetworkMessageAskForGetOut::TypeId:
  case NetworkMessageAskForChangePosition::TypeId:
  case NetworkMessageAskForSelectWeapon::TypeId:
  case NetworkMessageAskForAmmo::TypeId:
  case NetworkMessageAskForFireWeapon::TypeId: {
    const NetworkId turret = id("turret");
    RelayToOwner(turret.creator != 0 ? turret : id("vehicle"), message, type);
    return;
  }
  case NetworkMessageAskForGroupRespawn::TypeId:
    RelayToOwner(id("group"), message, type);
    return;
  case NetworkMessageJoinIntoUnit::TypeId: {
    const NetworkId unit = id("unit");
    RelayToOwner(unit.creator != 0 ? unit : id("group"), message, type);
    return;
  }
  case NetworkMessageAskForTeamSwitch::TypeId:
    RelayToOwner(id("to"), message, type);
    return;
  case NetworkMessageFinishTeamSwitch::TypeId:
    if (OnFinishTeamSwitch(from, message))
      RelayToOwner(id("from"), message, type);
    return;
  case NetworkMessageAskForAnimationPhase::TypeId: {
    const NetworkId vehicle = id("vehicle");
    if (vehicle.creator == 0)
      return;
    if (vehicle.creator == StaticObjectCreator) {
      AddInitMessage(type, message);
      PostToStaticObjectWatchers(from, message, type);
      return;
    }
    RelayToOwner(vehicle, message, type);
    return;
  }
  case 182: { // MsgVLoadMagazine
    NetworkId magazine;
    magazine.creator = number("magazineCreator");
    magazine.id = number("magazineId");
    RelayToOwner(magazine, message, type);
    return;
  }
  default:
    return;
  }
}

void NetworkServerImpl::HandleIndividual(int32_t from, NetworkMessage *message, int32_t type) {
  NetworkMessageContext context(message, this, false);
  switch (type) {
  case ClientStateMessage::TypeId: {
    ClientStateMessage payload;
    if (payload.TransferMsg(context) != 0)
      return;
    if (payload.clientState < NCSNone || payload.clientState > NCSDebriefingRead)
      return;
    OnClientStateChanged(from, payload.clientState);
    return;
  }
  case PlayerClientStateMessage::TypeId: {
    // Another player's state is the server's own client's business only.
    if (from != LocalClientPlayerId)
      return;
    PlayerClientStateMessage payload;
    if (payload.TransferMsg(context) != 0)
      return;
    if (payload.clientState < NCSNone || payload.clientState > NCSDebriefingRead ||
        FindPlayerInfo(payload.dpnid) == nullptr)
      return;
    SetClientState(payload.dpnid, payload.clientState);
    return;
  }
  case PlayerIdentity::LoginTypeId:
    OnLogin(from, message);
    return;
  case NetworkMessageChat::TypeId:
  case NetworkMessageRadioChat::TypeId:
  case NetworkMessageRadioChatWave::TypeId:
  case NetworkMessageMarkerCreate::TypeId:
  case NetworkMessageLocalizedChat::TypeId:
    RouteChat(from, message, type);
    return;
  case NetworkMessageAskMissionFile::TypeId:
    if (auto *ask = As<NetworkMessageAskMissionFile>(message))
      if (ask->valid)
        if (NetworkPlayerInfo *info = FindPlayerInfo(from))
          info->missionFileSent = true;
    return;
  case TransferFileToServerMessage::TypeId:
    OnCustomFileUpload(from, message);
    return;
  case MissionParamsMessage::TypeId: {
    // Only the administrator and the server's own client set the parameters.
    if (from != _adminPlayer && from != LocalClientPlayerId)
      return;
    MissionParamsMessage payload;
    if (payload.TransferMsg(context) != 0)
      return;
    _param1 = payload.param1;
    _param2 = payload.param2;
    BroadcastFromState(from, message, type, NCSConnected, false);
    return;
  }
  case NetworkMessageMuteList::TypeId: {
    NetworkPlayerInfo *info = FindPlayerInfo(from);
    if (info == nullptr)
      return;
    MuteListMessage payload;
    if (payload.TransferMsg(context) != 0)
      return;
    info->muteList = payload.list;
    for (int32_t i = 0; i < _identities.Size(); ++i)
      SendRemoteMuteList(_identities[i]);
    return;
  }
  case NetworkMessageSetRoleIndex::TypeId:
    OnSetRoleIndex(from, message);
    return;
  case NetworkMessageStaticObjectDestructed::TypeId: {
    auto *destructed = As<NetworkMessageStaticObjectDestructed>(message);
    if (destructed == nullptr)
      return;
    Ref<NetworkMessage> copy = CreateNetworkMessage(type);
    const NetworkMessageFormatBase *format = GetFormat(type);
    if (copy.IsNull() || format == nullptr)
      return;
    CopyMessage(copy.GetRef(), message, *format);
    static_cast<NetworkMessageStaticObjectDestructed *>(copy.GetRef())->immediate = true;
    AddInitMessage(type, copy.GetRef());
    if (destructed->now)
      RelayStaticObject(from, destructed->object, message, type);
    return;
  }
  case NetworkMessageCustomFilesWanted::TypeId: {
    auto *wanted = As<NetworkMessageCustomFilesWanted>(message);
    if (wanted == nullptr)
      return;
    for (int32_t i = 0; i < _waitingIdentities.Size(); ++i) {
      PendingIdentity &pending = _waitingIdentities.Get(i);
      if (pending.GetIdentity().dpnid == wanted->player) {
        pending.SetFilesWanted(from, wanted->filesWanted);
        return;
      }
    }
    return;
  }
  case 244: // UpdateClientInfoDpid
    DebugLog("Unexpected on server");
    return;
  // --- roles, administration commands and votes (i60)
  case PlayerRole::TypeId:
    OnPlayerRole(from, message);
    return;
  case PlayerRoleUpdateMessage::TypeId:
    OnPlayerRoleUpdate(from, message);
    return;
  case NetworkCommandMessage::TypeId:
    OnNetworkCommand(from, message);
    return;
  case 193: // VoteMission
    OnVoteMission(from, message);
    return;
  // --- end of roles, administration commands and votes
  // --- integrity and signature answers (i61)
  case IntegrityAnswerMessage::TypeId:
    OnIntegrityAnswer(from, message);
    return;
  case DataSignatureAnswerMessage::TypeId:
    OnDataSignatureAnswer(from, message);
    return;
  case FileSignatureAnswerMessage::TypeId:
    OnFileSignatureAnswer(from, message);
    return;
  case HackedDataMessage::TypeId:
    OnHackedDataReport(from, message);
    return;
  // --- end of integrity and signature answers
  case AskConnectVoiceMessage::TypeId:
    OnAskConnectVoice(from, message);
    return;
  case NatNegResultMessage::TypeId:
    OnNatNegotiationResult(from);
    return;
  default:
    // Pool requests (164-172) are handled by their own part of the server once it exists;
    // until then dropped.
    return;
  }
}

// --- routing

void NetworkServerImpl::BroadcastFromState(int32_t from, NetworkMessage *message, int32_t type,
                                           int32_t minState, bool exact) {
  for (int32_t i = 0; i < _players.Size(); ++i) {
    const NetworkPlayerInfo &info = _players[i];
    if (info.dpnid == from)
      continue;
    if (exact ? info.clientState != minState : info.clientState < minState)
      continue;
    PostMsg(info.dpnid, message, type, MsgGuaranteed);
  }
}

void NetworkServerImpl::RelayToOwner(const NetworkId &object, NetworkMessage *message,
                                     int32_t type) {
  NetworkObjectInfo *record = FindObjectInfo(object);
  if (record == nullptr) {
    ReportObjectNotFound(object, type);
    return;
  }
  if (record->pendingOwner == 0) {
    PostMsg(record->owner, message, type, MsgGuaranteed);
    return;
  }
  AddWaitingMessage(*record, message, type);
}

void NetworkServerImpl::RelayStaticObject(int32_t from, const NetworkId &object,
                                          NetworkMessage *message, int32_t type) {
  if (object.creator == 0)
    return;
  if (object.creator == StaticObjectCreator) {
    PostToStaticObjectWatchers(from, message, type);
    return;
  }
  RelayToOwner(object, message, type);
}

void NetworkServerImpl::PostToStaticObjectWatchers(int32_t from, NetworkMessage *message,
                                                   int32_t type) {
  for (int32_t i = 0; i < _players.Size(); ++i)
    if (_players[i].dpnid != from && _players[i].clientState == NCSBriefingRead)
      PostMsg(_players[i].dpnid, message, type, 0);
}

void NetworkServerImpl::ReportObjectNotFound(const NetworkId &id, int32_t type) {
  const int32_t state = GetGameState();
  if (state >= NGSLoadingGame && state <= NGSPlaying)
    ReportLog("Server: Object %d:%d not found (message %d)", id.creator, id.id, type);
}

// --- the replay list

void NetworkServerImpl::AddInitMessage(int32_t type, NetworkMessage *message) {
  if (!_initMessages.Add(type, message))
    ReportInitMessagesFull();
}

void NetworkServerImpl::ReportInitMessagesFull() {
  if (_initMessagesFullReported)
    return;
  _initMessagesFullReported = true;
  ReportLog("Server: The list of messages for joining players is full (%d), further messages "
            "are only relayed",
            _initMessages.GetCap());
}

void NetworkServerImpl::ClearInitMessages() {
  _initMessages.Clear();
  _initMessagesFullReported = false;
}
