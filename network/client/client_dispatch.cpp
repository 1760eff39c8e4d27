// The client's message entry: every message of the server ends here. The entry drops what
// comes while the server's state is "NONE", refuses a type whose format has not arrived, then
// hands the message to the part of the client that owns its type; in "BRIEFING READ" it watches
// that the AI structure stays consistent across the message.
#include <initializer_list>

#include "core/log/frame_functions.h"
#include "network/client/client_game_services.h"
#include "network/client/network_client.h"
#include "network/component/network_seams.h"
#include "network/manager/network_manager.h"
#include "network/payload/network_object.h"
#include "network/payload/session_messages.h"

namespace {

using Part = NetworkClientImpl::MessagePart;

constexpr int32_t PartTableSize = NetworkClientImpl::MaxMessageType + 1;

struct PartRow {
  Part part;
  std::initializer_list<int32_t> types;
};

struct PartTable {
  Part of[PartTableSize] = {};

  PartTable() {
    static const PartRow Rows[] = {
        {Part::Component, {127, 244}},
        {Part::Formats, {1}},
        {Part::Session,
         {4, 5, 6, 7, 8, 15, 17, 18, 136, 153, 180, 188, 195, 212, 219, 240, 245, 252}},
        {Part::Administration, {118, 194}},
        {Part::Creation, {66, 68, 71,  74,  76,  77,  78,  79,  81,  84, 88,
                          90, 92, 126, 148, 181, 186, 187, 192, 201, 267}},
        {Part::Replication,
         {67,  69,  72,  73,  75,  80,  82,  85,  87,  89,  91,  93,  94,  95,  96,  97,  98,  100,
          101, 103, 104, 106, 108, 110, 111, 115, 121, 124, 125, 137, 140, 149, 202, 225, 246, 268,
          70,  99,  102, 105, 107, 109, 112, 116, 122, 203, 247, 61,  64,  65,  123, 146}},
        {Part::ObjectEvents, {46, 47, 63, 204, 139, 152, 190}},
        {Part::GroupRequests, {35, 36, 117, 131, 132, 133, 261, 269}},
        {Part::DamageRequests, {24, 25, 30, 31, 37, 38, 39, 189, 220, 257}},
        {Part::TargetRequests, {62, 128, 130, 138, 141, 142, 143, 144, 145, 185, 258, 259, 260}},
        {Part::VehicleCommands, {52, 53, 54, 55, 56, 57, 58, 59, 60, 182, 183, 184}},
        {Part::Cargo, {40, 41, 42, 43, 44, 45, 264, 265, 266}},
        {Part::Gear, {154, 155, 156, 157, 158, 159, 160, 161, 162, 251, 253, 254, 255}},
        {Part::EquipmentPool, {167, 168, 169, 173, 174, 175, 176}},
        {Part::Conversation, {230}},
        {Part::Chat, {12, 13, 14, 191}},
        {Part::Variables, {10, 11, 231, 235, 262, 263}},
        {Part::Planning, {48, 49, 129, 213, 214, 215, 216, 217, 218, 232, 248, 249, 256}},
        {Part::Respawn, {134, 135}},
        {Part::TeamSwitch, {227, 228, 229}},
        {Part::GetInOut, {26, 27, 28, 29, 221, 222}},
        {Part::JoinUnit, {147}},
        {Part::Identities, {2, 9, 16, 20, 22}},
        {Part::CustomFiles, {237, 239}},
        {Part::Signatures, {119, 196, 197, 198, 271}},
        {Part::Voice, {210, 211}},
        {Part::Attach, {32, 33, 34, 50, 51, 163, 233, 234}},
    };
    for (const PartRow &row : Rows)
      for (int32_t type : row.types)
        of[type] = row.part;
  }
};

const PartTable &Parts() {
  static const PartTable table;
  return table;
}

RefString TypeName(int32_t type) { return FormatString("Type_%d", type); }

} // namespace

NetworkClientImpl::MessagePart NetworkClientImpl::GetMessagePart(int32_t type) {
  // The dispatcher has handlers up to 271: 272 is a type only the server reads.
  if (type < 0 || type >= MaxMessageType)
    return Part::None;
  return Parts().of[type];
}

void NetworkClientImpl::OnMessage(int32_t from, NetworkMessage *message, int32_t type) {
  if (_serverState == NGSNone || message == nullptr)
    return;
  const NetworkMessageFormatBase *format = GetFormat(type);
  if (format == nullptr) {
    ReportLog("Client: Bad message %d(%s) format", type, TypeName(type).Data());
    return;
  }
  NetworkMessageContext context(message, this, false);
  const bool structureOk = _clientState == NCSBriefingRead ? CheckAIStructure() : true;

  const Part part = GetMessagePart(type);
  switch (part) {
  case Part::None:
    ReportLog("Client: Unhandled user message %s", TypeName(type).Data());
    return;
  case Part::Component:
    if (type == 127)
      DebugLog("Unexpected on client");
    else
      OnUpdateClientInfoDpid(context);
    break;
  case Part::Formats:
    OnMsgFormat(message);
    break;
  case Part::Session:
    OnSessionMessage(context, type);
    break;
  case Part::Voice:
    if (type == 210)
      OnConnectVoiceDirect(context);
    else
      OnConnectVoiceNatNeg(context);
    break;
  default:
    OnPartMessage(part, from, context, type);
    break;
  }

  if (_clientState == NCSBriefingRead && structureOk && !CheckAIStructure()) {
    NetworkDiagLog("Client: error in structure after message %s", TypeName(type).Data());
    DumpMessage(context, *format, 3, RefString("\t"));
  }
}

bool NetworkClientImpl::CheckAIStructure() {
  // West, East, Guerrila, Civilian: the sides whose groups players join.
  IClientGameServices &services = GetClientGameServices();
  for (int32_t side = 0; side < 4; ++side) {
    ClientCenterObjects center;
    if (!services.GetCenter(side, center))
      continue;
    if (!services.CheckCenterStructure(side))
      return false;
  }
  return true;
}

void NetworkClientImpl::OnUpdateClientInfoDpid(NetworkMessageContext &context) {
  // Another player's camera: where the voice of that player is placed.
  Ref<ClientInfoObject> info = new ClientInfoObject();
  context.msgClass = NMCUpdatePosition;
  if (TransferResult::Stops(info->TransferMsg(context)))
    return;
  GetNetworkManager().SetVoicePlayerPosition(info->dpnid, info->cameraPosition, 0.0f);
}

void NetworkClientImpl::OnPartMessage(MessagePart part, int32_t from,
                                      NetworkMessageContext &context, int32_t type) {
  if (part == MessagePart::Identities || part == MessagePart::CustomFiles ||
      part == MessagePart::Signatures)
    OnFilesMessage(part, from, context, type);
  if (part == MessagePart::Creation || part == MessagePart::Replication)
    OnObjectMessage(part, context, type);
  if (part == MessagePart::Chat)
    OnChatMessage(context, type);
  if (part == MessagePart::Variables)
    OnVariablesMessage(context, type);
  if (part == MessagePart::Administration) {
    if (type == NetworkCommandMessage::TypeId)
      OnNetworkCommand(context);
    else
      OnVotingMissionProgress(context);
  }
}
