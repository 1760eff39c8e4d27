// The formats received from the server: the client decodes every type from 4 on by the format
// the server sent, bound to its own message members by name.
#include "core/log/frame_functions.h"
#include "network/client/network_client.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/messages/network_message_registry.h"

const NetworkMessageFormatBase *NetworkClientImpl::GetFormat(int32_t type) const {
  return GetComponentFormat(false, type, _formats.Data(), _formats.Size());
}

const NetworkMessageFormatBase *NetworkClientImpl::GetFormatForCopy(int32_t type) const {
  return GetFormat(type);
}

void NetworkClientImpl::OnMsgFormat(NetworkMessage *message) {
  if (message == nullptr || message->GetNMType() != NetworkMessageMsgFormat::TypeId)
    return;
  const int32_t index = static_cast<NetworkMessageMsgFormat *>(message)->index;
  if (index < 4 || index > MaxMessageType)
    return;
  // The table grows to hold the index; elements no format message filled stay empty.
  while (_formats.Size() < index - 3)
    _formats.Add(new NetworkMessageFormatBase());
  NetworkMessageFormatBase &format = *_formats[index - 4];
  NetworkMessageContext context(message, this, false);
  // A refused message leaves the format (and its binding) as it was.
  if (format.TransferMsg(context) != 0)
    return;
  BindFormatItems(format, index);
}

void NetworkClientImpl::BindFormatItems(NetworkMessageFormatBase &format, int32_t type) {
  if (type < 0 || type > MaxMessageType) {
    ReportLog("Unknown message type");
    return;
  }
  const NetworkMessageTypeInfo *info = FindMessageTypeInfo(type);
  // Types without members (3, 250) have no binder.
  if (info != nullptr && info->bind != nullptr)
    info->bind(format);
}

void NetworkClientImpl::ClearFormats() {
  for (int32_t i = 0; i < _formats.Size(); ++i)
    delete _formats[i];
  _formats.Clear();
}
