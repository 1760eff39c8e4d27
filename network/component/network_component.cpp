#include "network/component/network_component.h"

#include "core/log/frame_functions.h"
#include "core/platform/keep_alive.h"
#include "network/channel/channel_params.h"
#include "network/messages/network_message_raw.h"
#include "network/messages/network_message_registry.h"

namespace {

// Room reserved for every frame so that typical frames are written without growing.
constexpr int32_t FrameReserve = 1024;
// The bytes of a datagram that are not message data: an unguaranteed frame longer than
// "maxPacketSize" less this goes guaranteed, which the session may split.
constexpr int32_t PacketOverhead = 52;
// The type id of the aggregate frame.
constexpr int32_t AggregateType = 3;

} // namespace

NetworkComponent::NetworkComponent(INetworkComponentOwner *manager) : _manager(manager) {}

NetworkComponent::~NetworkComponent() = default;

bool NetworkComponent::IsLocalClient(int32_t player) const {
  (void)player;
  return false;
}

void NetworkComponent::OnBytesReceived(int32_t bytes) { (void)bytes; }

void NetworkComponent::SetFormatDefaults(NetworkMessage *message, int32_t type) {
  (void)message;
  (void)type;
}

int32_t NetworkComponent::SendMsg(int32_t to, NetworkSimpleObject *object, int32_t flags) {
  if (object == nullptr)
    return -1;
  const int32_t type = object->GetNMType(NMCCreate);
  Ref<NetworkMessage> message = CreateNetworkMessage(type);
  if (message.GetRef() == nullptr)
    return -1;
  message->SetTime(GlobalGameTime());
  NetworkMessageContext context(message.GetRef(), this, true);
  if (object->TransferMsg(context) != 0)
    return -1;
  return PostMsg(to, message.GetRef(), type, flags);
}

int32_t NetworkComponent::PostMsg(int32_t to, NetworkMessage *message, int32_t type,
                                  int32_t flags) {
  if (message == nullptr || GetFormat(type) == nullptr)
    return -1;
  if (_manager != nullptr) {
    NetworkComponent *server = _manager->GetServerComponent();
    if (to == ServerPlayerId && server != nullptr) {
      message->SetSize(0);
      server->AddLocalMessage(LocalClientPlayerId, type, message);
      return 0;
    }
    NetworkComponent *client = _manager->GetClientComponent();
    if (to != ServerPlayerId && client != nullptr && IsLocalClient(to)) {
      message->SetSize(0);
      client->AddLocalMessage(ServerPlayerId, type, message);
      return 0;
    }
  }
  message->SetSize(CalculateMessageSize(message, type));
  if (!(flags & MsgGuaranteed)) {
    EnqueueCommon(to, message, type);
    return 1;
  }
  if (flags & MsgUrgent)
    return SendMsgNow(to, message, type, flags) == -1 ? -1 : 0;
  EnqueueGuaranteed(to, message, type);
  return 0;
}

int32_t NetworkComponent::SendMsgNow(int32_t to, NetworkMessage *message, int32_t type,
                                     int32_t flags) {
  const NetworkMessageFormatBase *format = GetFormat(type);
  if (message == nullptr || format == nullptr)
    return -1;
  NetworkMessageRaw out;
  out.Reserve(FrameReserve);
  out.WriteVarUInt(uint32_t(type));
  out.WriteTime(message->GetTime(), CompressNone);
  if (!EncodeMessageItems(out, message, *format))
    return -1;
  const int32_t length = out.GetSize();
  message->SetSize(length);
  const int32_t limit = int32_t(GetChannelParams().maxPacketSize) - PacketOverhead;
  if (!(flags & MsgGuaranteed) && length > limit)
    flags |= MsgGuaranteed | MsgTracked;
  return TransmitMessage(to, out, flags);
}

int32_t NetworkComponent::SendMsgsAggregated(int32_t to,
                                             const AutoArray<NetworkMessageQueueItem> &queue,
                                             int32_t first, int32_t end, int32_t flags) {
  if (first < 0 || end > queue.Size() || first > end)
    return -1;
  if (end - first == 1)
    return SendMsgNow(to, queue[first].message.GetRef(), queue[first].type, flags);
  NetworkMessageRaw out;
  out.Reserve(FrameReserve);
  out.WriteVarUInt(AggregateType);
  out.WriteTime(GlobalGameTime(), CompressNone);
  out.WriteVarUInt(uint32_t(end - first));
  for (int32_t i = first; i < end; i++) {
    const NetworkMessageQueueItem &entry = queue[i];
    const NetworkMessageFormatBase *format = GetFormat(entry.type);
    // Every queued message passed the format check when it was posted.
    if (format == nullptr || entry.message.GetRef() == nullptr)
      return -1;
    out.WriteVarUInt(uint32_t(entry.type));
    if (!EncodeMessageItems(out, entry.message.GetRef(), *format))
      return -1;
  }
  return TransmitMessage(to, out, flags);
}

int32_t NetworkComponent::TransmitMessage(int32_t to, const NetworkMessageRaw &frame,
                                          int32_t flags) {
  CountSent(to, frame.GetSize());
  int32_t messageId = -1;
  const bool sent = Transmit(to, frame, messageId, flags);
  GlobalAlive();
  if (sent)
    return messageId;
  const PlayerIdentity *identity = FindIdentity(to);
  const RefString name = identity != nullptr ? identity->GetName() : RefString("<no>");
  DebugLog("Message not sent - error %x, message ID = %x, to %d (%s)", 0u, unsigned(messageId), to,
           name.Data());
  return -1;
}

int32_t NetworkComponent::CalculateMessageSize(NetworkMessage *message, int32_t type) {
  const NetworkMessageFormatBase *format = GetFormat(type);
  if (format == nullptr)
    return 0;
  return CalculateVarUIntSize(uint32_t(type)) + 4 + CalculateItemsSize(message, *format);
}

void NetworkComponent::DecodeMessage(int32_t from, NetworkMessageRaw &in) {
  CountReceived(from, in.GetSize());
  OnBytesReceived(in.GetSize());
  uint32_t type = 0;
  int32_t time = 0;
  if (!in.ReadVarUInt(type) || !in.ReadTime(time, CompressNone))
    return;
  if (type == AggregateType) {
    uint32_t count = 0;
    if (!in.ReadVarUInt(count))
      return;
    // Every message starts with at least one byte (its type id), so the data ends the loop
    // long before a forged count could.
    for (uint32_t i = 0; i < count && in.GetPos() < in.GetSize(); i++) {
      uint32_t inner = 0;
      if (!in.ReadVarUInt(inner))
        return;
      const NetworkMessageFormatBase *format = GetFormat(int32_t(inner));
      if (format == nullptr)
        return;
      Ref<NetworkMessage> message = CreateNetworkMessage(int32_t(inner));
      if (message.GetRef() == nullptr)
        return;
      message->SetTime(time);
      if (!DecodeMessageItems(message.GetRef(), in, *format, int32_t(inner)))
        return;
      OnMessage(from, message.GetRef(), int32_t(inner));
    }
    return;
  }
  const NetworkMessageFormatBase *format = GetFormat(int32_t(type));
  if (format == nullptr)
    return;
  Ref<NetworkMessage> message = CreateNetworkMessage(int32_t(type));
  if (message.GetRef() == nullptr)
    return;
  message->SetTime(time);
  if (DecodeMessageItems(message.GetRef(), in, *format, int32_t(type)))
    OnMessage(from, message.GetRef(), int32_t(type));
}

void NetworkComponent::ProcessLocalMessages() {
  // The length is read at every step: a handler may post to this component again.
  for (int32_t i = 0; i < _localMessages.Size(); i++) {
    // The handler may grow the queue and move its entries: hold the message apart.
    const LocalMessage entry = _localMessages[i];
    OnMessage(entry.from, entry.message.GetRef(), entry.type);
  }
  _localMessages.Clear();
}

void NetworkComponent::AddLocalMessage(int32_t from, int32_t type, NetworkMessage *message) {
  LocalMessage &entry = _localMessages[_localMessages.Append()];
  entry.from = from;
  entry.type = type;
  entry.message = message;
}

NetworkComponent::TrafficStats &NetworkComponent::TrafficRecord(int32_t player) {
  for (TrafficStats &record : _traffic) {
    if (record.player == player)
      return record;
  }
  TrafficStats &record = _traffic[_traffic.Append()];
  record = TrafficStats();
  record.player = player;
  return record;
}

void NetworkComponent::CountSent(int32_t player, int32_t bytes) {
  TrafficStats &record = TrafficRecord(player);
  record.messagesSent++;
  record.bytesSent += bytes;
}

void NetworkComponent::CountReceived(int32_t player, int32_t bytes) {
  TrafficStats &record = TrafficRecord(player);
  record.messagesReceived++;
  record.bytesReceived += bytes;
}

const NetworkComponent::TrafficStats *NetworkComponent::FindTrafficStats(int32_t player) const {
  for (const TrafficStats &record : _traffic) {
    if (record.player == player)
      return &record;
  }
  return nullptr;
}

PlayerIdentity *NetworkComponent::FindIdentity(int32_t player) {
  for (PlayerIdentity &identity : _identities) {
    if (identity.dpnid == player)
      return &identity;
  }
  return nullptr;
}

PlayerIdentity *NetworkComponent::FindIdentityByNumber(int32_t playerNumber) {
  for (PlayerIdentity &identity : _identities) {
    if (identity.playerid == playerNumber)
      return &identity;
  }
  return nullptr;
}
