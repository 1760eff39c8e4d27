#include "network/messages/network_message_archive.h"

#include "config/archive/param_archive.h"
#include "core/platform/class_entry.h"
#include "network/messages/network_message.h"

bool OpenMessageBody(const NetworkMessage &message, ParamArchive &archive, ParamArchive &body) {
  if (archive.GetVersion() < MessageArchiveFirstVersion)
    return false;
  if (archive.IsSaving()) {
    int32_t type = message.GetNMType();
    archive.Serialize("type", type, MessageArchiveFirstVersion);
  }
  return archive.OpenSubclass("MsgBody", body, false);
}

namespace {

template <class Element>
int32_t SerializeIntegers(ParamArchive &archive, const char *name, AutoArray<Element> &value,
                          int32_t minVersion) {
  if (archive.GetVersion() < minVersion)
    return 0;
  if (archive.IsSaving()) {
    if (value.Size() == 0)
      return 0;
    ClassEntry *array = archive.OpenArray(name);
    if (array == nullptr)
      return 0;
    array->ReserveArray(value.Size());
    for (int32_t i = 0; i < value.Size(); ++i)
      array->AddItem(int32_t(value[i]));
    archive.CloseArray(array);
    delete array;
    return 0;
  }
  if (archive.GetPass() != 1)
    return 0;
  ClassEntry *array = archive.OpenArray(name);
  if (array == nullptr) {
    value.Resize(0);
    return 0;
  }
  const int32_t count = array->GetSize();
  value.Resize(count > 0 ? count : 0);
  for (int32_t i = 0; i < value.Size(); ++i) {
    ClassArrayItem *item = array->GetItem(i);
    value[i] = Element(item->GetInt());
    delete item;
  }
  delete array;
  return 0;
}

} // namespace

int32_t SerializeMessageBytes(ParamArchive &archive, const char *name, AutoArray<uint8_t> &value,
                              int32_t minVersion) {
  return SerializeIntegers(archive, name, value, minVersion);
}

int32_t SerializeMessageInts(ParamArchive &archive, const char *name, AutoArray<int32_t> &value,
                             int32_t minVersion) {
  return SerializeIntegers(archive, name, value, minVersion);
}

Ref<NetworkMessage> LoadStoredMessage(ParamArchive &archive, int32_t expectedType) {
  int32_t type = -1;
  if (archive.GetVersion() < MessageArchiveFirstVersion || !archive.EntryExists("type") ||
      archive.Serialize("type", type, MessageArchiveFirstVersion) != 0)
    return Ref<NetworkMessage>();
  if (expectedType >= 0 && type != expectedType)
    return Ref<NetworkMessage>();
  Ref<NetworkMessage> message = CreateNetworkMessage(type);
  if (message.IsNull() || !message->CanSerialize())
    return Ref<NetworkMessage>();
  message->Serialize(archive);
  return message;
}
