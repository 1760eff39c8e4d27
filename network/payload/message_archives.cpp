#include "network/payload/message_archives.h"

#include <cstdio>

#include "network/messages/network_message_archive.h"
#include "script/game_type.h"

namespace {

constexpr const char *InitMessagesName = "initMessages";
constexpr const char *HandlersName = "PublicVariableEventHandlers";

void ItemName(char (&text)[32], int32_t index) {
  std::snprintf(text, sizeof(text), "Item%d", index);
}

// Opens the list's class for saving with its "items" count written.
int32_t OpenSavedList(ParamArchive &archive, const char *name, ParamArchive &list, int32_t items) {
  if (!archive.OpenSubclass(name, list, false)) {
    archive.OnError(ParamArchive::NoEntryCode(), name);
    return ParamArchive::NoEntryCode();
  }
  return list.Serialize("items", items, MessageArchiveFirstVersion);
}

// Reads the count of a loaded list: every element needs a class of its own beside "items".
int32_t ReadListCount(ParamArchive &list, int32_t &items) {
  items = 0;
  if (int32_t error = list.Serialize("items", items, MessageArchiveFirstVersion))
    return error;
  if (items < 0 || items > list.GetEntryCount() - 1) {
    list.OnError(ParamArchive::StructureCode(), "items");
    return ParamArchive::StructureCode();
  }
  return 0;
}

} // namespace

int32_t SerializeInitMessages(ParamArchive &archive, AutoArray<InitMessageRecord> &list) {
  if (archive.GetVersion() < MessageArchiveFirstVersion)
    return 0;
  char itemName[32];
  if (archive.IsSaving()) {
    int32_t items = 0;
    for (int32_t i = 0; i < list.Size(); ++i)
      if (list[i].message.NotNull() && list[i].message->CanSerialize())
        ++items;
    if (items == 0)
      return 0;
    ParamArchive saved;
    if (int32_t error = OpenSavedList(archive, InitMessagesName, saved, items))
      return error;
    int32_t index = 0;
    for (int32_t i = 0; i < list.Size(); ++i) {
      NetworkMessage *message = list[i].message.GetRef();
      if (message == nullptr || !message->CanSerialize())
        continue;
      ItemName(itemName, index++);
      ParamArchive item, stored;
      if (!saved.OpenSubclass(itemName, item, true) ||
          !item.OpenSubclass("Message", stored, true)) {
        saved.OnError(ParamArchive::NoEntryCode(), itemName);
        return ParamArchive::NoEntryCode();
      }
      if (int32_t error = message->Serialize(stored))
        return error;
      item.CloseSubclass(stored);
      saved.CloseSubclass(item);
    }
    archive.CloseSubclass(saved);
    return 0;
  }
  if (archive.GetPass() == 2)
    return 0;
  ParamArchive saved;
  if (!archive.OpenSubclass(InitMessagesName, saved, false)) {
    list.Resize(0);
    return 0;
  }
  int32_t items = 0;
  if (int32_t error = ReadListCount(saved, items))
    return error;
  AutoArray<InitMessageRecord> loaded;
  for (int32_t n = 0; n < items; ++n) {
    ItemName(itemName, n);
    ParamArchive item, stored;
    if (!saved.OpenSubclass(itemName, item, false))
      continue;
    if (!item.OpenSubclass("Message", stored, false))
      continue;
    Ref<NetworkMessage> message = LoadStoredMessage(stored);
    if (message.IsNull())
      continue;
    InitMessageRecord &record = loaded[loaded.Append()];
    record.type = message->GetNMType();
    record.message = message;
  }
  list.Move(loaded);
  archive.CloseSubclass(saved);
  return 0;
}

int32_t PublicVariableEventHandler::Serialize(ParamArchive &archive) {
  if (int32_t error = archive.Serialize("name", name, MessageArchiveFirstVersion))
    return error;
  const int32_t result = archive.Serialize("code", code, MessageArchiveFirstVersion);
  if (!archive.IsSaving() && code.HasData() && code.SingleType() != &GTypeCode)
    code = GameValue();
  return result;
}

int32_t SerializePublicVariableEventHandlers(ParamArchive &archive,
                                             AutoArray<PublicVariableEventHandler> &list) {
  if (archive.GetVersion() < MessageArchiveFirstVersion)
    return 0;
  char itemName[32];
  if (archive.IsSaving()) {
    ParamArchive saved;
    if (int32_t error = OpenSavedList(archive, HandlersName, saved, list.Size()))
      return error;
    for (int32_t i = 0; i < list.Size(); ++i) {
      ItemName(itemName, i);
      ParamArchive item;
      if (!saved.OpenSubclass(itemName, item, true)) {
        saved.OnError(ParamArchive::NoEntryCode(), itemName);
        return ParamArchive::NoEntryCode();
      }
      if (int32_t error = list[i].Serialize(item))
        return error;
      saved.CloseSubclass(item);
    }
    archive.CloseSubclass(saved);
    return 0;
  }
  ParamArchive saved;
  if (!archive.OpenSubclass(HandlersName, saved, false)) {
    if (archive.GetPass() != 2)
      list.Resize(0);
    return 0;
  }
  int32_t items = 0;
  if (int32_t error = ReadListCount(saved, items))
    return error;
  if (archive.GetPass() == 2) {
    // The values read in pass 1 are visited again in the same order.
    for (int32_t n = 0; n < items && n < list.Size(); ++n) {
      ItemName(itemName, n);
      ParamArchive item;
      if (saved.OpenSubclass(itemName, item, false))
        if (int32_t error = list[n].Serialize(item))
          return error;
    }
    return 0;
  }
  AutoArray<PublicVariableEventHandler> loaded;
  for (int32_t n = 0; n < items; ++n) {
    ItemName(itemName, n);
    ParamArchive item;
    if (!saved.OpenSubclass(itemName, item, false)) {
      saved.OnError(ParamArchive::NoEntryCode(), itemName);
      return ParamArchive::NoEntryCode();
    }
    if (int32_t error = loaded[loaded.Append()].Serialize(item))
      return error;
  }
  list.Move(loaded);
  archive.CloseSubclass(saved);
  return 0;
}
