// The transfer of formats into and out of format messages (type ids 0 and 1), and of the
// magazine payload. Only the message classes' members are used here, which their generated
// header defines inline.
#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/messages/magazine_network_info.h"
#include "network/messages/network_message.h"
#include "network/messages/network_message_format.h"

namespace {

NetworkMessageMsgFormat *AsFormatMessage(NetworkMessage *message) {
  if (message == nullptr || message->GetNMType() != NetworkMessageMsgFormat::TypeId)
    return nullptr;
  return static_cast<NetworkMessageMsgFormat *>(message);
}

NetworkMessageMsgFormatItem *AsFormatItemMessage(NetworkMessage *message) {
  if (message == nullptr || message->GetNMType() != NetworkMessageMsgFormatItem::TypeId)
    return nullptr;
  return static_cast<NetworkMessageMsgFormatItem *>(message);
}

} // namespace

int32_t NetworkMessageFormatItem::TransferMsg(NetworkMessageContext &context) {
  NetworkMessageMsgFormatItem *message = AsFormatItemMessage(context.message);
  if (message == nullptr)
    return -1;
  if (context.IsSending()) {
    message->name = name;
    message->specs.Free();
    message->specs.Copy(defValue);
  } else {
    name = message->name;
    defValue.Free();
    defValue.Copy(message->specs);
  }
  return 0;
}

int32_t NetworkMessageFormatBase::GetNMType(NetworkMessageClass messageClass) const {
  (void)messageClass;
  return NetworkMessageMsgFormat::TypeId;
}

int32_t NetworkMessageFormatBase::TransferMsg(NetworkMessageContext &context) {
  NetworkMessageMsgFormat *message = AsFormatMessage(context.message);
  if (message == nullptr)
    return -1;
  if (context.IsSending()) {
    const int32_t count = _items.Size();
    message->items.Resize(count);
    for (int32_t i = 0; i < count; i++) {
      NetworkMessage *itemMessage = CreateNetworkMessage(NetworkMessageMsgFormatItem::TypeId);
      message->items[i] = itemMessage;
      if (itemMessage == nullptr)
        return -1;
      NetworkMessageContext itemContext(itemMessage, context.component, true, context.flags);
      const int32_t result = _items[i].TransferMsg(itemContext);
      if (result != 0)
        return result;
    }
    return 0;
  }
  // A received format is checked whole before anything changes: every item present and each
  // default of a data type the codecs know, so that no item of it is left unreadable.
  const int32_t count = message->items.Size();
  for (int32_t i = 0; i < count; i++) {
    const NetworkMessageMsgFormatItem *itemMessage =
        AsFormatItemMessage(message->items[i].GetRef());
    if (itemMessage == nullptr || !IsNetworkDataType(itemMessage->specs.GetType()))
      return -1;
  }
  ResizeItems(count);
  for (int32_t i = 0; i < count; i++) {
    NetworkMessageContext itemContext(message->items[i].GetRef(), context.component, false,
                                      context.flags);
    _items[i].TransferMsg(itemContext);
  }
  return 0;
}

int32_t MagazineNetworkInfo::GetNMType(NetworkMessageClass messageClass) const {
  (void)messageClass;
  return TypeId;
}

int32_t MagazineNetworkInfo::TransferMsg(NetworkMessageContext &context) {
  if (context.message == nullptr || context.message->GetNMType() != TypeId)
    return -1;
  auto &message = static_cast<NetworkMessageMagazine &>(*context.message);
  if (context.IsSending()) {
    message.type = type;
    message.ammo = ammo;
    message.burstLeft = burstLeft;
    message.reload = reload;
    message.reloadMagazine = reloadMagazine;
    message.creator = creator;
    message.id = id;
  } else {
    type = message.type;
    ammo = message.ammo;
    burstLeft = message.burstLeft;
    reload = message.reload;
    reloadMagazine = message.reloadMagazine;
    creator = message.creator;
    id = message.id;
  }
  return 0;
}
