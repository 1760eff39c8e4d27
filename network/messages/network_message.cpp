#include "network/messages/network_message.h"

#include <cstdio>

#include "core/log/frame_functions.h"
#include "network/messages/network_message_registry.h"

NetworkMessage::~NetworkMessage() = default;

int32_t NetworkMessage::Serialize(ParamArchive &archive) {
  (void)archive;
  DebugLog("%s", "Only selected NetworkMessages can be serialized!");
  return 0;
}

RefString MessageTypeName(int32_t type) {
  char text[32];
  std::snprintf(text, sizeof(text), "Type_%d", type);
  return RefString(text);
}

NetworkMessage *CreateNetworkMessage(int32_t type) {
  const NetworkMessageTypeInfo *info = FindMessageTypeInfo(type);
  if (info != nullptr && info->create != nullptr)
    return info->create();
  DebugLog("Unregistered message type %s", MessageTypeName(type).Data());
  return nullptr;
}
