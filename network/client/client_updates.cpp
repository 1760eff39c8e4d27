// The client's outgoing traffic of a frame: the budget that follows from the connection and the
// frame time, the guaranteed queue packed into aggregates, the updates of the local objects
// chosen by their error, the common queue packed the same way, and the transport's verdicts on
// what was sent (delivered updates become the base of the next error estimate).
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>

#include "core/log/frame_functions.h"
#include "engine/engine.h"
#include "network/client/network_client.h"
#include "network/manager/network_manager.h"
#include "network/messages/network_message_registry.h"
#include "network/payload/families/damage_messages.h"
#include "network/payload/network_object.h"
#include "network/payload/session_messages.h"
#include "network/session/net_transp.h"
#include "settings/basic_config.h"

namespace {

// The error of a class never sent: the largest float.
constexpr float NeverSentError = 3.4028235e38f;
// A damage update of at least this error leaves at once, guaranteed, whatever the budget.
constexpr float UrgentDamageError = 10000.0f;
// Type ids that only the server sends or that a dedicated server's client never updates.
constexpr int32_t ClientInfoUpdateType = 127;
constexpr int32_t ClientInfoDpidType = 244;

NetworkObject *RecordObject(const LocalObjectRecord &record) {
  return static_cast<NetworkObject *>(record.object.GetLink());
}

void ResetPending(NetworkUpdateInfo &info) {
  if (info.lastCreatedMsg.NotNull() && info.lastCreatedMsg->updateRecord == &info)
    info.lastCreatedMsg->updateRecord = nullptr;
  info.lastCreatedMsg = nullptr;
  info.lastCreatedMsgId = -1;
  info.lastCreatedMsgTime = 0;
}

} // namespace

float NetworkClientImpl::GetAverageFrameDuration() {
  return GEngine != nullptr ? GEngine->AvgFrameDuration(8) : 0.0f;
}

void NetworkClientImpl::GetSendBudget(int32_t &messages, int32_t &bytes) {
  if (_manager != nullptr && _manager->GetServerComponent() != nullptr) {
    // Beside the server of this process everything is handed over in process.
    messages = bytes = INT32_MAX;
    return;
  }
  uint32_t commonCount = 0, commonBytes = 0, guaranteedCount = 0, guaranteedBytes = 0;
  if (_client != nullptr)
    _client->GetSendQueueInfo(commonCount, commonBytes, guaranteedCount, guaranteedBytes);
  int64_t pendingMessages = commonCount, pendingBytes = commonBytes;
  if (guaranteedCount > 0) {
    pendingMessages += guaranteedCount;
    pendingBytes += guaranteedBytes;
  }
  messages = GetMaxMsgSend(false);
  int64_t rate = 1024;
  int32_t latency = 0, bandwidth = 0;
  if (_client != nullptr && _client->GetConnectionInfo(latency, bandwidth)) {
    rate += int64_t(bandwidth) + (int64_t(bandwidth) >> 2);
    if (_lagLevel <= 0 && latency > 499)
      _lagLevel = 1;
  }
  if (_identities.Size() >= 2) {
    rate = std::max<int64_t>(rate, GetMinBandwidth(false) / 8);
    rate = std::min<int64_t>(rate, GetMaxBandwidth() / 8);
  }
  const float frame = GetAverageFrameDuration() * 0.001f * float(rate);
  const int64_t budget = int64_t(std::lround(frame)) - pendingBytes;
  bytes = int32_t(std::clamp<int64_t>(budget, INT32_MIN, INT32_MAX));
  messages =
      int32_t(std::clamp<int64_t>(int64_t(messages) - pendingMessages, INT32_MIN, INT32_MAX));
}

void NetworkClientImpl::CollectUpdateCandidates(AutoArray<UpdateCandidate> &list) {
  const float minError = GetMinErrorToSend();
  for (int32_t i = 0; i < _localObjects.Size(); ++i) {
    LocalObjectRecord &record = _localObjects[i];
    NetworkObject *object = RecordObject(record);
    if (object == nullptr)
      continue;
    for (int32_t messageClass = 0; messageClass < 3; ++messageClass) {
      NetworkUpdateInfo &info = record.updates[messageClass];
      if (info.lastCreatedMsg.NotNull())
        continue;
      const int32_t type = object->GetNMType(NetworkMessageClass(messageClass));
      if (type == -1 || type == ClientInfoDpidType)
        continue;
      float error = NeverSentError;
      if (info.lastSentMsg.NotNull()) {
        if (GetFormat(type) == nullptr) {
          ReportLog("Client: Bad message %d(%s) format", type, MessageTypeName(type).Data());
          continue;
        }
        NetworkMessageContext context(info.lastSentMsg.GetRef(), this, false);
        context.msgClass = NetworkMessageClass(messageClass);
        error = object->CalculateError(context);
      }
      if (!(error > minError))
        continue;
      UpdateCandidate &candidate = list[list.Append()];
      candidate.objectIndex = i;
      candidate.messageClass = messageClass;
      candidate.error = error;
      candidate.done = false;
    }
  }
  SortUpdateCandidates(list);
}

void NetworkClientImpl::SortUpdateCandidates(AutoArray<UpdateCandidate> &list) {
  std::sort(list.begin(), list.end(),
            [](const UpdateCandidate &a, const UpdateCandidate &b) { return a.error > b.error; });
}

bool NetworkClientImpl::CreateNextUpdate(AutoArray<UpdateCandidate> &list, int32_t &next) {
  while (next < list.Size()) {
    UpdateCandidate &candidate = list[next++];
    if (candidate.done || candidate.objectIndex >= _localObjects.Size())
      continue;
    NetworkObject *object = RecordObject(_localObjects[candidate.objectIndex]);
    if (UpdateObject(object, candidate.messageClass, 0) >= 0)
      return true;
  }
  return false;
}

int32_t NetworkClientImpl::UpdateObject(NetworkObject *object, int32_t messageClass,
                                        int32_t flags) {
  if (object == nullptr || _clientState <= NCSRoleAssigned || messageClass < 0 || messageClass > 2)
    return -1;
  const NetworkId id = object->GetNetworkId();
  if (id.creator == 0) {
    ReportLog("Client: Nonnetwork object %x.", uint32_t(uintptr_t(object)));
    return -1;
  }
  if (!object->IsLocal()) {
    ReportLog("Update of nonlocal object %d:%d called", id.creator, id.id);
    return -1;
  }
  NetworkUpdateInfo *info = nullptr;
  for (int32_t i = 0; i < _localObjects.Size(); ++i)
    if (_localObjects[i].id.creator == id.creator && _localObjects[i].id.id == id.id) {
      info = &_localObjects[i].updates[messageClass];
      break;
    }
  if (info == nullptr)
    return -1;
  const int32_t type = object->GetNMType(NetworkMessageClass(messageClass));
  if (type == -1)
    return -1;
  const bool hosting = _manager != nullptr && _manager->GetServerComponent() != nullptr;
  // This program is always a dedicated server: its own client never updates its info object.
  if ((type == ClientInfoUpdateType || type == ClientInfoDpidType) && hosting)
    return -1;
  Ref<NetworkMessage> message = CreateNetworkMessage(type);
  if (message.IsNull())
    return -1;
  message->SetTime(NetworkTime());
  NetworkMessageContext context(message.GetRef(), this, true);
  context.msgClass = NetworkMessageClass(messageClass);
  context.guaranteed = (flags & MsgGuaranteed) != 0;
  if (object->TransferMsg(context) != 0)
    return -1;
  message->updateRecord = nullptr;
  const int32_t posted = PostMsg(ServerPlayerId, message.GetRef(), type, flags);
  if (posted < 0)
    return -1;
  if (posted > 0) {
    // Waits in the common queue until this frame's sending.
    message->updateRecord = info;
    info->lastCreatedMsg = message;
    info->lastCreatedMsgId = 0;
    info->lastCreatedMsgTime = GlobalTickCount();
  } else {
    // Guaranteed, at once or handed to the server of this process: counts as delivered.
    ResetPending(*info);
    info->lastSentMsg = message;
  }
  return message->GetSize();
}

void NetworkClientImpl::UpdateObjectAll(NetworkObject *object, int32_t flags) {
  if (object == nullptr)
    return;
  const NetworkId id = object->GetNetworkId();
  if (id.creator == 0) {
    ReportLog("Client: Nonnetwork object %x.", uint32_t(uintptr_t(object)));
    return;
  }
  int32_t index = -1;
  for (int32_t i = 0; i < _localObjects.Size() && index < 0; ++i)
    if (_localObjects[i].id.creator == id.creator && _localObjects[i].id.id == id.id)
      index = i;
  if (index < 0)
    return;
  for (int32_t messageClass = 0; messageClass < 3; ++messageClass) {
    const int32_t type = object->GetNMType(NetworkMessageClass(messageClass));
    if (type == -1 || type == ClientInfoDpidType)
      continue;
    Ref<NetworkMessage> message = CreateNetworkMessage(type);
    if (message.IsNull())
      return;
    message->SetTime(NetworkTime());
    NetworkMessageContext context(message.GetRef(), this, true);
    context.msgClass = NetworkMessageClass(messageClass);
    context.guaranteed = (flags & MsgGuaranteed) != 0;
    if (object->TransferMsg(context) != 0)
      return;
    message->updateRecord = nullptr;
    const int32_t posted = PostMsg(ServerPlayerId, message.GetRef(), type, flags);
    if (posted < 0)
      return;
    // The records may not have moved: posting adds no object.
    NetworkUpdateInfo &info = _localObjects[index].updates[messageClass];
    if (posted > 0) {
      ResetPending(info);
      message->updateRecord = &info;
      info.lastCreatedMsg = message;
      info.lastCreatedMsgId = 0;
      info.lastCreatedMsgTime = GlobalTickCount();
    } else {
      ResetPending(info);
      info.lastSentMsg = message;
    }
  }
}

void NetworkClientImpl::NoteUpdateSent(const NetworkMessageQueueItem &item, int32_t messageId) {
  NetworkMessage *message = item.message.GetRef();
  if (message == nullptr || message->updateRecord == nullptr)
    return;
  auto *info = static_cast<NetworkUpdateInfo *>(message->updateRecord);
  if (info->lastCreatedMsg.GetRef() != message) {
    ReportLog("Last created message is bad:");
    ReportLog("  sending message: %x (type %s), id = %x", uint32_t(uintptr_t(message)),
              MessageTypeName(item.type).Data(), uint32_t(messageId));
    ReportLog("  attached object info: %x", uint32_t(uintptr_t(info)));
    ReportLog("  last created message: %x, id = %x",
              uint32_t(uintptr_t(info->lastCreatedMsg.GetRef())), uint32_t(info->lastCreatedMsgId));
    ReportLog("  last sent message: %x", uint32_t(uintptr_t(info->lastSentMsg.GetRef())));
    info->lastCreatedMsg = message;
  }
  info->lastCreatedMsgId = messageId;
  if (messageId > 0) {
    SentUpdate sentUpdate;
    sentUpdate.messageId = messageId;
    sentUpdate.message = message;
    _sentUpdates.Add(static_cast<SentUpdate &&>(sentUpdate));
  }
  if (messageId == -1) {
    // The send failed: the class is idle and a candidate again.
    message->updateRecord = nullptr;
    info->lastCreatedMsg = nullptr;
    info->lastCreatedMsgTime = 0;
  }
}

void NetworkClientImpl::SendCommonRun(int32_t count, int32_t &sent, int32_t &sentBytes) {
  int64_t total = 0;
  for (int32_t i = 0; i < count; ++i)
    total += _sendQueueCommon[i].message->GetSize();
  const int32_t messageId = count == 1
                                ? SendMsgNow(ServerPlayerId, _sendQueueCommon[0].message.GetRef(),
                                             _sendQueueCommon[0].type, 4)
                                : SendMsgsAggregated(ServerPlayerId, _sendQueueCommon, 0, count, 0);
  for (int32_t i = 0; i < count; ++i)
    NoteUpdateSent(_sendQueueCommon[i], messageId);
  _sendQueueCommon.Delete(0, count);
  sent += 1;
  sentBytes = int32_t(std::min<int64_t>(int64_t(sentBytes) + total, INT32_MAX));
}

void NetworkClientImpl::PrepareNextUpdate() {
  int32_t messages = 0, bytes = 0;
  GetSendBudget(messages, bytes);
  int32_t sent = 0, sentBytes = 0;
  auto addBytes = [&sentBytes](int64_t size) {
    sentBytes = int32_t(std::min<int64_t>(int64_t(sentBytes) + size, INT32_MAX));
  };

  // The guaranteed queue, packed into aggregates, within the budget.
  const int32_t maxGuaranteed = GetMaxSizeGuaranteed();
  while (_sendQueueGuaranteed.Size() > 0 && sent < messages && sentBytes < bytes) {
    NetworkMessageQueueItem &first = _sendQueueGuaranteed[0];
    const int32_t firstSize = first.message->GetSize();
    if (firstSize >= maxGuaranteed) {
      SendMsgNow(ServerPlayerId, first.message.GetRef(), first.type, 5);
      _sendQueueGuaranteed.Delete(0);
      sent += 1;
      addBytes(firstSize);
      continue;
    }
    int64_t total = firstSize;
    int32_t run = 1;
    while (run < _sendQueueGuaranteed.Size() &&
           total + _sendQueueGuaranteed[run].message->GetSize() <= maxGuaranteed)
      total += _sendQueueGuaranteed[run++].message->GetSize();
    SendMsgsAggregated(ServerPlayerId, _sendQueueGuaranteed, 0, run, MsgGuaranteed);
    _sendQueueGuaranteed.Delete(0, run);
    sent += 1;
    addBytes(total);
  }

  AutoArray<UpdateCandidate> list;
  if (_clientState == NCSBriefingRead) {
    // Objects gone since the last frame are announced and forgotten.
    for (int32_t i = 0; i < _localObjects.Size();) {
      if (RecordObject(_localObjects[i]) != nullptr) {
        ++i;
        continue;
      }
      DeleteObjectMessage gone;
      gone.creator = _localObjects[i].id.creator;
      gone.id = _localObjects[i].id.id;
      SendToServer(&gone, MsgGuaranteed);
      DeleteLocalObjects(i);
    }
    CollectUpdateCandidates(list);
    // Urgent damage updates leave at once, whatever the budget.
    for (int32_t i = 0; i < list.Size(); ++i) {
      UpdateCandidate &candidate = list[i];
      if (candidate.messageClass != 2 || candidate.error < UrgentDamageError)
        continue;
      candidate.done = true;
      const int32_t size = UpdateObject(RecordObject(_localObjects[candidate.objectIndex]), 2,
                                        MsgGuaranteed | MsgUrgent);
      if (size >= 0) {
        sent += 1;
        addBytes(size);
      }
    }
  }

  // The common queue and the new updates: once an update was created, the queue is emptied.
  const bool hosting = _manager != nullptr && _manager->GetServerComponent() != nullptr;
  const int32_t maxCommon = GetMaxSizeNonguaranteed();
  int32_t next = 0;
  bool started = false;
  // Every round sends a message or creates an update; bounded by the queue and the list.
  for (;;) {
    if (!started || _sendQueueCommon.Size() == 0) {
      if (sent >= messages || sentBytes >= bytes)
        break;
      if (_sendQueueCommon.Size() == 0) {
        const int32_t tried = next;
        if (!CreateNextUpdate(list, next))
          break;
        started = true;
        if (hosting) {
          sent += 1;
          continue;
        }
        if (_sendQueueCommon.Size() == 0) {
          ReportLog("PrepareNextUpdate - no message was prepared - next %d, object 0x%x", tried,
                    uint32_t(uintptr_t(&list[tried])));
          int32_t again = tried;
          CreateNextUpdate(list, again);
          next = std::max(next, again);
          sent += 1;
          continue;
        }
      }
    }
    NetworkMessageQueueItem &first = _sendQueueCommon[0];
    const int32_t firstSize = first.message->GetSize();
    if (firstSize >= maxCommon || sent >= messages || sentBytes >= bytes) {
      SendCommonRun(1, sent, sentBytes);
      continue;
    }
    int64_t total = 0;
    int32_t run = 0;
    for (;;) {
      if (run >= _sendQueueCommon.Size()) {
        // The queue ran out below the limit: the next candidate's update joins the run.
        const int32_t before = _sendQueueCommon.Size();
        if (!CreateNextUpdate(list, next))
          break;
        started = true;
        if (_sendQueueCommon.Size() == before)
          continue;
      }
      const int32_t size = _sendQueueCommon[run].message->GetSize();
      if (run > 0 && total + size > maxCommon)
        break;
      total += size;
      ++run;
    }
    SendCommonRun(run, sent, sentBytes);
  }
}

void NetworkClientImpl::ExpirePendingUpdates() {
  const uint32_t now = GlobalTickCount();
  for (int32_t i = 0; i < _localObjects.Size(); ++i)
    for (NetworkUpdateInfo &info : _localObjects[i].updates) {
      // Wrap-safe: pending for more than the limit.
      if (info.lastCreatedMsg.IsNull() ||
          int32_t(now - (info.lastCreatedMsgTime + PendingUpdateMs)) <= 0)
        continue;
      ReportLog("Client: Network message %x (update info %x) is pending",
                uint32_t(info.lastCreatedMsgId), uint32_t(uintptr_t(&info)));
      ResetPending(info);
    }
  // Sent updates whose record let go of them wait for no verdict.
  for (int32_t i = 0; i < _sentUpdates.Size();) {
    if (IsSentUpdatePending(_sentUpdates[i]))
      ++i;
    else
      _sentUpdates.Delete(i);
  }
}

bool NetworkClientImpl::IsSentUpdatePending(const SentUpdate &sent) {
  const auto *info = sent.message.NotNull()
                         ? static_cast<const NetworkUpdateInfo *>(sent.message->updateRecord)
                         : nullptr;
  return info != nullptr && info->lastCreatedMsg.GetRef() == sent.message.GetRef() &&
         info->lastCreatedMsgId == sent.messageId;
}

void NetworkClientImpl::OnSendComplete(int32_t messageId, bool delivered) {
  // Every update packed into one aggregate shares its id: all of them are resolved. The updates
  // sent under ids, in sending order, lead to their records (the messages point at them).
  for (int32_t i = 0; i < _sentUpdates.Size();) {
    SentUpdate &sent = _sentUpdates[i];
    if (sent.messageId != messageId) {
      ++i;
      continue;
    }
    if (IsSentUpdatePending(sent)) {
      auto *info = static_cast<NetworkUpdateInfo *>(sent.message->updateRecord);
      if (delivered)
        info->lastSentMsg = info->lastCreatedMsg;
      ResetPending(*info);
    }
    _sentUpdates.Delete(i);
  }
}

void NetworkClientImpl::SendCompleteCallback(uint32_t messageId, bool sent, void *context) {
  if (context != nullptr)
    static_cast<NetworkClientImpl *>(context)->OnSendComplete(int32_t(messageId), sent);
}

void NetworkClientImpl::RelinkUpdateRecords() {
  for (int32_t i = 0; i < _localObjects.Size(); ++i)
    for (NetworkUpdateInfo &info : _localObjects[i].updates)
      if (info.lastCreatedMsg.NotNull())
        info.lastCreatedMsg->updateRecord = &info;
}
