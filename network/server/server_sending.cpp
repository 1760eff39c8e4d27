// The server's per-frame sending: every player's queued messages within his share of the
// bandwidth, then the object updates and effect messages that matter most to him. Updates are
// rated by how far the newest one has drifted from what the player has, how old that is and how
// near the object is to his camera; the best go first, small messages travel in aggregates, and
// an update sent without guarantee is tracked until the transport reports its fate.
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>

#include "core/log/frame_functions.h"
#include "engine/engine.h"
#include "network/component/network_seams.h"
#include "network/messages/catalogue/generated/message_classes_objects.h"
#include "network/messages/network_message_registry.h"
#include "network/payload/pending_identity.h"
#include "network/server/network_server.h"
#include "network/server/server_objects.h"
#include "network/server/server_tables.h"
#include "network/session/net_transp.h"
#include "settings/basic_config.h"

namespace {

constexpr float Unknown = -3.4028235e38f;
constexpr float NeverSent = 3.4028235e38f;

// What the sending step knows of an update type.
enum UpdateTypeFlags : uint8_t {
  PositionUpdate = 1,
  DistanceRated = 2,
  Unrated = 4,
  CrewedVehicle = 8,
  TurretUpdate = 16,
};

struct UpdateTypeTable {
  uint8_t of[NetworkMessageTypeCount] = {};
};

constexpr UpdateTypeTable MakeUpdateTypeTable() {
  constexpr int32_t Positions[] = {70, 99, 102, 105, 107, 109, 112, 116, 122, 247};
  constexpr int32_t Rated[] = {67,  69,  70,  72,  73,  75,  82,  85,  87,  89,  91,
                               93,  94,  96,  97,  98,  99,  100, 101, 102, 103, 104,
                               105, 106, 107, 108, 109, 110, 111, 112, 115, 116, 121,
                               122, 124, 125, 137, 140, 202, 203, 225, 246, 247};
  constexpr int32_t Unrateds[] = {80, 127, 244, 149, 268};
  constexpr int32_t Crewed[] = {97, 100, 101, 104, 106, 108, 110, 111, 115, 246};
  UpdateTypeTable table;
  for (int32_t type : Positions)
    table.of[type] |= PositionUpdate;
  for (int32_t type : Rated)
    table.of[type] |= DistanceRated;
  for (int32_t type : Unrateds)
    table.of[type] |= Unrated;
  for (int32_t type : Crewed)
    table.of[type] |= CrewedVehicle;
  table.of[NetworkMessageUpdateTurret::TypeId] |= TurretUpdate;
  return table;
}

constexpr UpdateTypeTable UpdateTypes = MakeUpdateTypeTable();

uint8_t TypeFlags(int32_t type) {
  return type >= 0 && type < NetworkMessageTypeCount ? UpdateTypes.of[type] : 0;
}

bool SameId(const NetworkId &a, const NetworkId &b) {
  return a.creator == b.creator && a.id == b.id;
}

// Milliseconds from `earlier` to `later` of message times, wrap-safe.
int32_t TimeDifference(int32_t later, int32_t earlier) {
  return int32_t(uint32_t(later) - uint32_t(earlier));
}

float DistanceFactorOf(bool cameraKnown, const float *camera, const Vector3 &position) {
  if (!cameraKnown)
    return 1.0f;
  const float dx = position.x - camera[0];
  const float dy = position.y - camera[1];
  const float dz = position.z - camera[2];
  const float d2 = dx * dx + dy * dy + dz * dz;
  return d2 <= 400.0f ? 1.0f : 400.0f / d2;
}

// Whether the newest update of the record names the person as its driver or cargo (crewed
// vehicles) or gunner (turrets).
bool Carries(const ObjectClassUpdate &update, const NetworkId &person) {
  const uint8_t flags = TypeFlags(update.type);
  if (flags & CrewedVehicle) {
    const auto *vehicle =
        static_cast<const NetworkMessageUpdateTransport *>(update.message.GetRef());
    if (SameId(vehicle->driver, person))
      return true;
    for (const NetworkId &cargo : vehicle->manCargo)
      if (SameId(cargo, person))
        return true;
  } else if (flags & TurretUpdate) {
    const auto *turret = static_cast<const NetworkMessageUpdateTurret *>(update.message.GetRef());
    return SameId(turret->gunner, person);
  }
  return false;
}

// The item "objectPosition" of a distance-rated update (every such type is an object's update);
// none for the others, whose position is not read.
Vector3 PositionOf(const ObjectClassUpdate &update) {
  if (!(TypeFlags(update.type) & DistanceRated))
    return Vector3();
  return static_cast<const NetworkMessageNetworkObject *>(update.message.GetRef())->objectPosition;
}

// Bytes of a queued message (the size posting recorded).
int32_t SizeOf(const NetworkMessageQueueItem &item) {
  return item.message.NotNull() ? item.message->GetSize() : 0;
}

int32_t Saturate(int64_t value) {
  return value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : int32_t(value);
}

} // namespace

// --- the player's queues

void NetworkServerImpl::EnqueueGuaranteed(int32_t to, NetworkMessage *message, int32_t type) {
  NetworkPlayerInfo *info = FindPlayerInfo(to);
  if (info == nullptr) {
    DebugLog("PlayerInfo");
    return;
  }
  NetworkMessageQueueItem &item = info->guaranteedQueue[info->guaranteedQueue.Append()];
  item.type = type;
  item.message = message;
}

void NetworkServerImpl::EnqueueCommon(int32_t to, NetworkMessage *message, int32_t type) {
  NetworkPlayerInfo *info = FindPlayerInfo(to);
  if (info == nullptr) {
    DebugLog("PlayerInfo");
    return;
  }
  NetworkMessageQueueItem &item = info->commonQueue[info->commonQueue.Append()];
  item.type = type;
  item.message = message;
}

// --- limits

void NetworkServerImpl::GetSendLimits(NetworkPlayerInfo &info, int32_t n, int32_t &maxMessages,
                                      int32_t &maxBytes) {
  if (info.dpnid == LocalClientPlayerId) {
    maxMessages = maxBytes = INT32_MAX;
    info.latency.Add(0, 1);
    info.bandwidth.Add(2147483648.0f, 1);
    return;
  }
  NetTranspServer *transport = Transport();
  const uint32_t player = uint32_t(info.dpnid);
  uint32_t heldMessages = 0, heldBytes = 0, otherMessages = 0, otherBytes = 0;
  if (transport != nullptr)
    transport->GetSendQueueInfo(player, heldMessages, heldBytes, otherMessages, otherBytes);
  int64_t messages = heldMessages, bytes = heldBytes;
  if (int32_t(otherMessages) > 0) {
    messages += otherMessages;
    bytes += otherBytes;
  }
  int32_t latency = 0, estimate = 0;
  int64_t floorRate = 100;
  if (transport != nullptr && transport->GetConnectionInfo(player, latency, estimate))
    floorRate = int64_t(estimate) + (estimate >> 2) + 100;
  int64_t rate = floorRate;
  if (n > 0) {
    uint32_t channelLimit = 0x7FFFFFFF;
    if (transport != nullptr)
      transport->GetMaxBandwidth(channelLimit);
    rate = std::min<int64_t>(int64_t(GetMinBandwidth(_dedicated)) / (int64_t(n) * 8),
                             int64_t(channelLimit));
    rate = std::max(rate, floorRate);
    rate = std::min<int64_t>(rate, int64_t(GetMaxBandwidth()) / 8);
  }
  const float frame = GEngine != nullptr ? GEngine->AvgFrameDuration(8) : AvgFrameDuration(8);
  const double budget = std::nearbyint(double(frame) * 0.001 * double(rate));
  maxBytes = Saturate((budget >= 4e9    ? int64_t(4e9)
                       : budget <= -4e9 ? int64_t(-4e9)
                                        : int64_t(budget)) -
                      bytes);
  maxMessages = Saturate(int64_t(GetMaxMsgSend(_dedicated)) - messages);
  latency = estimate = 0;
  if (transport == nullptr || !transport->GetConnectionInfo(player, latency, estimate))
    latency = estimate = 0;
  info.latency.Add(float(latency), 1);
  info.bandwidth.Add(float(estimate), 1);
}

// --- rating

float NetworkServerImpl::DistanceFactor(int32_t type, const float *camera,
                                        const Vector3 &position) {
  const uint8_t flags = TypeFlags(type);
  if (flags & DistanceRated)
    return DistanceFactorOf(camera[0] != Unknown, camera, position);
  if (flags & Unrated)
    return 1.0f;
  ReportLog("Server: Unknown update message %d(%s)", type, MessageTypeName(type).Data());
  return 0.0f;
}

float NetworkServerImpl::RelevanceFactor(const NetworkPlayerInfo &info,
                                         const NetworkObjectInfo &record) {
  const ObjectClassUpdate &generic = record.updates[0];
  if (generic.message.NotNull() && info.person.creator != 0 && Carries(generic, info.person))
    return 2.0f;
  const int32_t chosen = NewestUpdateClass(record);
  if (chosen < 0)
    return -1.0f;
  const ObjectClassUpdate &update = record.updates[chosen];
  return DistanceFactor(update.type, info.cameraPosition, PositionOf(update));
}

int32_t NetworkServerImpl::NewestUpdateClass(const NetworkObjectInfo &record) {
  int32_t chosen = -1;
  int32_t time = 0;
  for (int32_t k = 0; k < ObjectUpdateClassCount; ++k) {
    const NetworkMessage *message = record.updates[k].message.GetRef();
    if (message == nullptr)
      continue;
    const int32_t at = message->GetTime();
    const bool later = chosen < 0 ? at > -2147483647 : TimeDifference(at, time) > 0;
    if (later) {
      chosen = k;
      time = at;
    }
  }
  return chosen;
}

float NetworkServerImpl::AgeError(int32_t type, const NetworkMessage &update,
                                  const NetworkMessage &lastSent) {
  if (type < 0 || type >= NetworkMessageTypeCount) {
    ReportLog("Server: Bad message %d format", type);
    return 0.0f;
  }
  const float factor = (TypeFlags(type) & PositionUpdate) ? 0.005f : 0.002f;
  return float(TimeDifference(update.GetTime(), lastSent.GetTime())) * 0.001f * factor;
}

// --- candidates

void NetworkServerImpl::PrepareRecordViews() {
  _recordViews.Resize(_objects.Size());
  for (int32_t i = 0; i < _objects.Size(); ++i) {
    const NetworkObjectInfo &record = *_objects[i];
    UpdateRecordView &view = _recordViews[i];
    const ObjectClassUpdate &generic = record.updates[0];
    view.carrierFlags = generic.message.NotNull()
                            ? uint8_t(TypeFlags(generic.type) & (CrewedVehicle | TurretUpdate))
                            : 0;
    view.chosenClass = NewestUpdateClass(record);
    view.chosenFlags = 0;
    view.chosenType = -1;
    if (view.chosenClass >= 0) {
      const ObjectClassUpdate &update = record.updates[view.chosenClass];
      view.chosenType = update.type;
      view.chosenFlags = uint8_t(TypeFlags(update.type) & (DistanceRated | Unrated));
      view.position = PositionOf(update);
    }
  }
}

void NetworkServerImpl::CollectUpdates() {
  // Record by record, every collecting player at once: the players' records of an object lie
  // side by side in ascending player id, as the turns do.
  const float minError = GetMinErrorToSend();
  const int32_t turns = _sendTurns.Size();
  for (int32_t i = 0; i < _objects.Size(); ++i) {
    NetworkObjectInfo &record = *_objects[i];
    const UpdateRecordView &view = _recordViews[i];
    int32_t at = 0;
    for (int32_t t = 0; t < turns; ++t) {
      UpdateSendTurn &turn = _sendTurns[t];
      if (!turn.collect || record.owner == turn.player)
        continue;
      const NetworkPlayerInfo &info = _players[turn.index];
      float factor;
      if (view.carrierFlags != 0 && info.person.creator != 0 &&
          Carries(record.updates[0], info.person)) {
        factor = 2.0f;
      } else if (view.chosenClass < 0) {
        continue;
      } else if (view.chosenFlags & DistanceRated) {
        factor =
            DistanceFactorOf(info.cameraPosition[0] != Unknown, info.cameraPosition, view.position);
      } else if (view.chosenFlags & Unrated) {
        factor = 1.0f;
      } else {
        // Reported in the player's turn.
        factor = 0.0f;
      }
      while (at < record.PlayerObjectCount() && record.PlayerObjectAt(at)->player < turn.player)
        ++at;
      NetworkPlayerObjectInfo *received =
          at < record.PlayerObjectCount() && record.PlayerObjectAt(at)->player == turn.player
              ? record.PlayerObjectAt(at)
              : record.GetPlayerObjectInfo(turn.player);
      for (int32_t k = 0; k < ObjectUpdateClassCount; ++k) {
        const ObjectClassUpdate &update = record.updates[k];
        NetworkMessage *message = update.message.GetRef();
        if (message == nullptr)
          continue;
        UpdateSlot &slot = received->updates[k];
        if (slot.lastCreated.NotNull())
          continue;
        float error, priority;
        const NetworkMessage *sent = slot.lastSent.GetRef();
        if (sent == nullptr) {
          error = priority = NeverSent;
        } else {
          if (!slot.cachedErrorValid) {
            slot.cachedError = message->CalculateError(*sent);
            slot.cachedErrorValid = true;
          }
          const float seconds = float(TimeDifference(message->GetTime(), sent->GetTime())) * 0.001f;
          error = message->CalculateTimeError(*sent, seconds) + slot.cachedError +
                  AgeError(update.type, *message, *sent);
          priority = factor * error;
        }
        if (minError < priority) {
          UpdateCandidate &candidate = turn.candidates[turn.candidates.Append()];
          candidate.delayed = -1;
          candidate.object = &record;
          candidate.playerObject = received;
          candidate.kind = k;
          candidate.priority = priority;
          candidate.error = error;
        }
      }
    }
  }
}

void NetworkServerImpl::CollectDelayed(NetworkPlayerInfo &info, UpdateCandidateList &candidates) {
  // Rated by distance and age; those below the threshold leave the player's list.
  const float minError = GetMinErrorToSend();
  const bool cameraKnown = info.cameraPosition[0] != Unknown;
  const int32_t now = GlobalGameTime();
  int32_t kept = 0;
  for (int32_t i = 0; i < info.delayed.Size(); ++i) {
    DelayedMessageInfo &delayed = info.delayed[i];
    float factor = 1.0f;
    if (cameraKnown && delayed.position[0] != Unknown)
      factor =
          DistanceFactorOf(true, info.cameraPosition,
                           Vector3(delayed.position[0], delayed.position[1], delayed.position[2]));
    const float error =
        (1.0f - float(TimeDifference(now, delayed.creationTime)) * 0.001f * delayed.decay) *
        delayed.baseError;
    const float priority = factor * error;
    if (priority < minError)
      continue;
    if (kept != i)
      info.delayed[kept] = std::move(delayed);
    UpdateCandidate &candidate = candidates[candidates.Append()];
    candidate.delayed = kept;
    candidate.object = nullptr;
    candidate.playerObject = nullptr;
    candidate.kind = 3;
    candidate.priority = priority;
    candidate.error = error;
    ++kept;
  }
  if (kept != info.delayed.Size())
    info.delayed.Resize(kept);
}

namespace {

struct LowerPriority {
  bool operator()(const UpdateCandidate &a, const UpdateCandidate &b) const {
    return a.priority < b.priority;
  }
};

} // namespace

bool NetworkServerImpl::QueueNextUpdate(NetworkPlayerInfo &info, UpdateCandidateList &heap,
                                        int32_t &heapSize) {
  while (heapSize > 0) {
    std::pop_heap(heap.Data(), heap.Data() + heapSize, LowerPriority());
    const UpdateCandidate &candidate = heap[--heapSize];
    if (candidate.kind == 3) {
      DelayedMessageInfo &delayed = info.delayed[candidate.delayed];
      const int32_t posted = PostMsg(info.dpnid, delayed.message.GetRef(), delayed.type, 0);
      delayed.baseError = 0;
      if (posted >= 0)
        return true;
      continue;
    }
    if (SendObjectUpdate(info, *candidate.object, candidate.kind, 0) >= 0)
      return true;
  }
  return false;
}

// --- posting one update

int32_t NetworkServerImpl::SendObjectUpdate(NetworkPlayerInfo &player, NetworkObjectInfo &object,
                                            int32_t updateClass, int32_t flags) {
  if (updateClass < 0 || updateClass >= ObjectUpdateClassCount)
    return -1;
  const ObjectClassUpdate &update = object.updates[updateClass];
  NetworkMessage *message = update.message.GetRef();
  if (message == nullptr)
    return -1;
  // The message stays alive through the call even when posting replaces the class's update.
  const Ref<NetworkMessage> hold(message);
  const int32_t answer = PostMsg(player.dpnid, message, update.type, flags);
  if (answer < 0)
    return -1;
  NetworkPlayerObjectInfo *received = object.GetPlayerObjectInfo(player.dpnid);
  UpdateSlot &slot = received->updates[updateClass];
  if (answer == 1) {
    message->updateRecord = &slot;
    message->objectRecord = &object;
    message->playerObjectRecord = received;
    slot.lastCreated = message;
    slot.messageId = 0;
    slot.sendTime = GlobalTickCount();
    slot.sentWithoutGuarantee = (flags & MsgGuaranteed) == 0;
  } else {
    if (slot.lastCreated.NotNull()) {
      _pendingMessages.RemoveSlot(slot);
      slot.lastCreated.Release();
    }
    slot.messageId = -1;
    slot.sendTime = 0;
    slot.lastSent = message;
    slot.cachedErrorValid = false;
  }
  return message->GetSize();
}

void NetworkServerImpl::OnUpdateSent(int32_t messageId, const NetworkMessageQueueItem &item) {
  NetworkMessage *message = item.message.GetRef();
  if (message == nullptr || message->updateRecord == nullptr)
    return;
  auto *slot = static_cast<UpdateSlot *>(message->updateRecord);
  auto *object = static_cast<NetworkObjectInfo *>(message->objectRecord);
  auto *received = static_cast<NetworkPlayerObjectInfo *>(message->playerObjectRecord);
  // The back references served this turn; nothing may follow them later.
  message->updateRecord = message->objectRecord = message->playerObjectRecord = nullptr;
  if (slot->lastCreated.GetRef() != message) {
    ReportLog("Last created message is bad:");
    ReportLog("  sending message: %x (type %s), id = %x", unsigned(uintptr_t(message)),
              MessageTypeName(item.type).Data(), unsigned(messageId));
    ReportLog("  attached object info: %x", unsigned(uintptr_t(slot)));
    ReportLog("  last created message: %x, id = %x",
              unsigned(uintptr_t(slot->lastCreated.GetRef())), unsigned(slot->messageId));
    ReportLog("  last sent message: %x", unsigned(uintptr_t(slot->lastSent.GetRef())));
    slot->lastCreated = message;
  }
  slot->messageId = messageId;
  if (messageId != -1) {
    _pendingMessages.Add(PendingMessage{object, received, slot, messageId});
    return;
  }
  slot->lastCreated.Release();
  slot->sendTime = 0;
}

// --- the frame's sending

void NetworkServerImpl::SendQueuedMessages() {
  const int32_t maxGuaranteed = GetMaxSizeGuaranteed();
  const int32_t maxCommon = GetMaxSizeNonguaranteed();
  const bool playing = _gameState == NGSPlaying;
  // The turns in ascending player id (as an object's player records), each knowing whether the
  // player collects updates this frame; the candidates of all of them are collected first, in one
  // pass over the registry (nothing a turn sends changes what another player is offered).
  _sendTurns.Resize(_players.Size());
  bool anyCollects = false;
  for (int32_t p = 0; p < _players.Size(); ++p) {
    UpdateSendTurn &turn = _sendTurns[p];
    turn.player = _players[p].dpnid;
    turn.index = p;
    turn.collect = playing && _players[p].clientState == NCSBriefingRead;
    turn.candidates.Resize(0);
    anyCollects |= turn.collect;
  }
  std::sort(_sendTurns.Data(), _sendTurns.Data() + _sendTurns.Size(),
            [](const UpdateSendTurn &a, const UpdateSendTurn &b) { return a.player < b.player; });
  AutoArray<int32_t> unknownTypes;
  if (anyCollects) {
    PrepareRecordViews();
    for (int32_t i = 0; i < _recordViews.Size(); ++i)
      if (_recordViews[i].chosenClass >= 0 &&
          !(_recordViews[i].chosenFlags & (DistanceRated | Unrated)))
        unknownTypes.Add(i);
    CollectUpdates();
  }
  // The turn of each player, in the order of the player array.
  AutoArray<int32_t> turnOf;
  turnOf.Resize(_players.Size());
  for (int32_t t = 0; t < _sendTurns.Size(); ++t)
    turnOf[_sendTurns[t].index] = t;

  for (int32_t p = 0; p < _players.Size(); ++p) {
    NetworkPlayerInfo &info = _players[p];
    UpdateSendTurn &turn = _sendTurns[turnOf[p]];
    UpdateCandidateList &candidates = turn.candidates;
    const int32_t to = info.dpnid;
    int32_t maxMessages = 0, maxBytes = 0;
    GetSendLimits(info, _identities.Size(), maxMessages, maxBytes);
    int64_t messagesSent = 0, bytesSent = 0;

    // Guaranteed queue: runs of small messages as aggregates, big ones alone.
    AutoArray<NetworkMessageQueueItem> &guaranteed = info.guaranteedQueue;
    int32_t first = 0;
    while (first < guaranteed.Size() && messagesSent < maxMessages && bytesSent < maxBytes) {
      const int32_t size = SizeOf(guaranteed[first]);
      if (size < maxGuaranteed) {
        int32_t end = first, total = 0;
        while (end < guaranteed.Size() && total + SizeOf(guaranteed[end]) <= maxGuaranteed)
          total += SizeOf(guaranteed[end++]);
        SendMsgsAggregated(to, guaranteed, first, end, MsgGuaranteed);
        first = end;
        bytesSent += total;
      } else {
        SendMsgNow(to, guaranteed[first].message.GetRef(), guaranteed[first].type, 5);
        ++first;
        bytesSent += size;
      }
      ++messagesSent;
    }
    if (first > 0)
      guaranteed.Delete(0, first);

    int32_t heapSize = 0;
    if (turn.collect) {
      for (int32_t i : unknownTypes)
        if (_objects[i]->owner != to &&
            !(_recordViews[i].carrierFlags != 0 && info.person.creator != 0 &&
              Carries(_objects[i]->updates[0], info.person)))
          DistanceFactor(_recordViews[i].chosenType, info.cameraPosition, _recordViews[i].position);
      CollectDelayed(info, candidates);
      // Damage the player has never seen, or that changed a lot, goes at once and guaranteed.
      int32_t urgent = 0;
      for (int32_t i = 0; i < candidates.Size(); ++i) {
        UpdateCandidate &candidate = candidates[i];
        if (candidate.kind == 2 && candidate.priority >= 100 && candidate.error >= 10000) {
          if (i != urgent)
            std::swap(candidates[i], candidates[urgent]);
          ++urgent;
        }
      }
      std::sort(candidates.Data(), candidates.Data() + urgent,
                [](const UpdateCandidate &a, const UpdateCandidate &b) {
                  return a.priority > b.priority;
                });
      for (int32_t i = 0; i < urgent; ++i) {
        const int32_t size = SendObjectUpdate(info, *candidates[i].object, candidates[i].kind,
                                              MsgGuaranteed | MsgUrgent);
        if (size >= 0) {
          ++messagesSent;
          bytesSent += size;
        }
      }
      if (urgent > 0)
        candidates.Delete(0, urgent);
      heapSize = candidates.Size();
      std::make_heap(candidates.Data(), candidates.Data() + heapSize, LowerPriority());
    }

    // The unguaranteed queue, filled from the candidates once the queued messages are out.
    AutoArray<NetworkMessageQueueItem> &common = info.commonQueue;
    bool pulled = false;
    for (;;) {
      if ((!pulled || common.Size() == 0) && (messagesSent >= maxMessages || bytesSent >= maxBytes))
        break;
      if (common.Size() == 0) {
        if (!QueueNextUpdate(info, candidates, heapSize))
          break;
        pulled = true;
        // The local client's updates are delivered in the process and never queued.
        if (common.Size() == 0) {
          ++messagesSent;
          continue;
        }
      }
      do {
        const int32_t size = SizeOf(common[0]);
        if (size < maxCommon && messagesSent < maxMessages && bytesSent < maxBytes) {
          int32_t count = 0, total = 0;
          for (;;) {
            if (count == common.Size()) {
              const bool more = QueueNextUpdate(info, candidates, heapSize);
              pulled = true;
              if (!more || count == common.Size())
                break;
            }
            const int32_t next = SizeOf(common[count]);
            if (total + next > maxCommon)
              break;
            total += next;
            ++count;
          }
          const int32_t id = SendMsgsAggregated(to, common, 0, count, 0);
          for (int32_t i = 0; i < count; ++i)
            OnUpdateSent(id, common[i]);
          common.Delete(0, count);
          bytesSent += total;
        } else {
          const int32_t id = SendMsgNow(to, common[0].message.GetRef(), common[0].type, 4);
          OnUpdateSent(id, common[0]);
          common.Delete(0);
          bytesSent += size;
        }
        ++messagesSent;
      } while (pulled && common.Size() > 0);
    }

    // Desync: the best candidate left unsent that the player has had before.
    bool found = false;
    float best = 0;
    for (int32_t i = 0; i < heapSize; ++i)
      if (candidates[i].priority < NeverSent && (!found || candidates[i].priority > best)) {
        best = candidates[i].priority;
        found = true;
      }
    info.desync.Add(found ? std::min(best, 1e9f) : 0.0f, 0.001f);
    candidates.Resize(0);
  }
}
