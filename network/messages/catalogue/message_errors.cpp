// The error operations that message classes of the catalogue declare as their own ("hook" rows
// of messages.tsv). `previous` is always a message of the same class, sent earlier for the same
// object.
#include "network/messages/catalogue/generated/message_classes_objects.h"

// The client's camera: the error is how far the camera has moved since the message sent last.
float NetworkMessageUpdateClientInfo::CalculateError(const NetworkMessage &previous) const {
  const auto &sent = static_cast<const NetworkMessageUpdateClientInfo &>(previous);
  return NetworkMessageNetworkObject::CalculateError(previous) +
         cameraPosition.Distance(sent.cameraPosition);
}

float NetworkMessageUpdateClientInfoDpid::CalculateError(const NetworkMessage &previous) const {
  const auto &sent = static_cast<const NetworkMessageUpdateClientInfoDpid &>(previous);
  return NetworkMessageNetworkObject::CalculateError(previous) +
         cameraPosition.Distance(sent.cameraPosition);
}
