#include "network/messages/network_message.h"

#include <cstdio>

#include "config/archive/param_archive.h"
#include "core/log/frame_functions.h"
#include "network/messages/network_message_archive.h"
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

// The archive form of a nested message member: a sub-class that the message saves itself into
// ("type", "MsgBody"). Saving a null member writes nothing; a missing sub-class loads as none.
// A save is content: only a message that can be saved, of the type the member holds, is made.
int32_t ParamArchive::Serialize(const char *name, Ref<NetworkMessage> &value, int32_t minVersion,
                                int32_t expectedType) {
  if (_version < minVersion)
    return 0;
  if (_saving || _pass == 2) {
    if (value.IsNull())
      return 0;
    ParamArchive child;
    if (!OpenSubclass(name, child, false)) {
      OnError(NoEntryCode(), name);
      return NoEntryCode();
    }
    if (int32_t error = value->Serialize(child))
      return error;
    CloseSubclass(child);
    return 0;
  }
  ParamArchive child;
  if (!OpenSubclass(name, child, false)) {
    value.Release();
    return 0;
  }
  value = LoadStoredMessage(child, expectedType);
  CloseSubclass(child);
  return 0;
}
