// Messages that outlive the frame they were handled in: object updates sent without guarantee
// until the transport reports their fate (and the 5 s time-out), requests held while their object
// changes owner, effect messages held for each player until his sending step picks them, and the
// clearing of the object state at the end of a mission.
#include <cstdio>
#include <cstring>

#include "core/log/frame_functions.h"
#include "network/component/network_seams.h"
#include "network/messages/network_message_registry.h"
#include "network/server/network_server.h"
#include "network/server/server_objects.h"
#include "network/server/server_tables.h"
#include "settings/file_names.h"

// --- update slots and pending entries

bool UpdateSlot::Complete(bool delivered) {
  if (lastCreated.IsNull()) {
    DebugLog("Message ID without message");
    messageId = -1;
    sendTime = 0;
    return false;
  }
  if (delivered) {
    lastSent = lastCreated;
    cachedErrorValid = false;
  }
  lastCreated.Release();
  messageId = -1;
  sendTime = 0;
  return true;
}

void NetworkServerImpl::OnSendComplete(int32_t messageId, bool delivered) {
  _pendingMessages.TakeAll(messageId, [&](const PendingMessage &entry) {
    if (entry.slot->messageId == messageId)
      entry.slot->Complete(delivered);
  });
}

void NetworkServerImpl::CheckPendingMessages(uint32_t tick) {
  _pendingMessages.RemoveIf([&](const PendingMessage &entry) {
    UpdateSlot &slot = *entry.slot;
    if (slot.messageId != entry.messageId || slot.lastCreated.IsNull())
      return false;
    // More than 5000 ms since the send, wrap-safe.
    if (int32_t(tick - (slot.sendTime + 5000)) <= 0)
      return false;
    ReportLog("Server: Network message %x is pending", unsigned(entry.messageId));
    slot.lastCreated.Release();
    slot.messageId = -1;
    slot.sendTime = 0;
    return true;
  });
}

void NetworkServerImpl::RemovePendingMessages(const NetworkObjectInfo *object, int32_t player) {
  auto removeOf = [&](const NetworkObjectInfo &record) {
    for (int32_t i = 0; i < record.PlayerObjectCount(); ++i) {
      NetworkPlayerObjectInfo *info = record.PlayerObjectAt(i);
      if (player != 0 && info->player != player)
        continue;
      for (UpdateSlot &slot : info->updates)
        _pendingMessages.RemoveSlot(slot);
    }
  };
  if (object != nullptr) {
    removeOf(*object);
    return;
  }
  for (int32_t i = 0; i < _objects.Size(); ++i)
    removeOf(*_objects[i]);
}

// --- waiting requests

void NetworkServerImpl::AddWaitingMessage(NetworkObjectInfo &record, NetworkMessage *message,
                                          int32_t type) {
  if (record.waitingMessages.Size() >= _maxWaitingMessages) {
    if (!record.waitingCapReported) {
      record.waitingCapReported = true;
      ReportLog("Server: Too many requests wait for object %d:%d (%d), further ones are dropped",
                record.id.creator, record.id.id, _maxWaitingMessages);
    }
    return;
  }
  WaitingMessageInfo &waiting = record.waitingMessages[record.waitingMessages.Append()];
  waiting.message = message;
  waiting.type = type;
}

// --- delayed effect messages

void NetworkServerImpl::AddDelayedMessage(int32_t from, NetworkMessage *message, int32_t type) {
  bool built = false;
  DelayedMessageInfo record;
  for (int32_t i = 0; i < _players.Size(); ++i) {
    NetworkPlayerInfo &info = _players[i];
    if (info.dpnid == from || info.clientState != NCSBriefingRead)
      continue;
    if (!built) {
      record = DelayedMessageInfo(type, message);
      built = true;
    }
    if (info.delayed.Size() >= MaxDelayedMessages)
      info.delayed.Delete(0, info.delayed.Size() - MaxDelayedMessages + 1);
    info.delayed.Add(record);
  }
}

// --- end of a mission

RefString NetworkServerImpl::FormatInitMessageStatistics() const {
  int32_t counts[NetworkMessageTypeCount] = {};
  _initMessages.ForEach([&](int32_t type, NetworkMessage *) {
    if (type >= 0 && type < NetworkMessageTypeCount)
      ++counts[type];
  });
  static constexpr int32_t Room = 69888;
  AutoArray<char> text;
  text.Resize(Room);
  int32_t length = snprintf(text.Data(), size_t(Room),
                            "AddInitAndRemoveOverridden statistics ... total messages = %d\n",
                            _initMessages.Size());
  for (int32_t type = 0; type < NetworkMessageTypeCount && length < Room; ++type) {
    if (counts[type] == 0)
      continue;
    const RefString name = MessageTypeName(type);
    length += snprintf(text.Data() + length, size_t(Room - length), "%d ... %s\n", counts[type],
                       name.Data());
  }
  if (length < Room)
    length += snprintf(text.Data() + length, size_t(Room - length), "\n\n");
  if (length >= Room)
    length = Room - 1;
  return RefString(text.Data(), length);
}

void NetworkServerImpl::ClearObjects() {
  _objects.Clear();
  _pendingMessages.Clear();
  for (int32_t i = 0; i < _players.Size(); ++i) {
    NetworkPlayerInfo &info = _players[i];
    info.person = NetworkId();
    info.unit = NetworkId();
    info.group = NetworkId();
    info.delayed.Clear();
  }
  _personUnits.Clear();
  if (_initMessages.Size() > 0) {
    const RefString text = FormatInitMessageStatistics();
    char folder[1024] = {};
    if (GetUserDirectoryBuf(folder)) {
      RefString path(folder);
      const int32_t length = int32_t(strlen(folder));
      if (length == 0 || folder[length - 1] != '\\')
        path = FormatString("%s\\", folder);
      path = FormatString("%smpStatistics.log", path.Data());
      if (FILE *file = fopen(path.Data(), "a+")) {
        fwrite(text.Data(), 1, strlen(text.Data()), file);
        fclose(file);
      }
    }
  }
  ClearInitMessages();
}
