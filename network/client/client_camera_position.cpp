#include "network/client/client_camera_position.h"

#include "network/messages/catalogue/generated/message_classes_objects.h"

const ClassToken ClientCameraPositionObject::Token = {"ClientCameraPositionObject"};

int32_t ClientCameraPositionObject::GetNMType(NetworkMessageClass messageClass) const {
  switch (messageClass) {
  case NMCCreate:
    return NetworkMessageCreateClientCameraPosition::TypeId;
  case NMCUpdateGeneric:
    return NetworkMessageUpdateClientCameraPosition::TypeId;
  default:
    return NoMessageType;
  }
}

int32_t ClientCameraPositionObject::TransferMsg(NetworkMessageContext &context) {
  const int32_t base = NetworkObject::TransferMsg(context);
  if (TransferResult::Stops(base))
    return base;
  if (context.msgClass == NMCCreate) {
    auto *message = static_cast<NetworkMessageCreateClientCameraPosition *>(context.message);
    context.TransferValue(message->dpnid, dpnid);
  } else if (context.msgClass == NMCUpdateGeneric) {
    auto *message = static_cast<NetworkMessageUpdateClientCameraPosition *>(context.message);
    context.TransferValue(message->position, position);
  }
  return TransferResult::Ok;
}
