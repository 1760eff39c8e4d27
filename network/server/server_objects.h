// The server's registry of replicated objects: one `NetworkObjectInfo` per object that a
// player (or the server's own local client) simulates, with its owner, a hand-over in
// progress, its create message, the newest update of each update class and, per player, what
// that player has received of it (`NetworkPlayerObjectInfo`). The server owns the registry;
// records are counted and may be held a little longer by the sending step. Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/item_relocation.h"
#include "core/containers/ref_count.h"
#include "network/messages/network_id.h"
#include "network/messages/network_message.h"
#include "network/session/ref_hash_map.h"

// The update classes of an object: 0 generic, 1 position, 2 damage.
constexpr int32_t ObjectUpdateClassCount = 3;
// The player id of no owner: no hand-over under way, an object nobody owns.
constexpr int32_t NoObjectOwner = 0;

// True when the message object is of the class of the type id (the classes of update types
// do not tell their id themselves); false for null.
bool IsMessageOfType(const NetworkMessage *message, int32_t type);

// What one player has of one update class of one object.
struct UpdateSlot {
  // The update queued or sent to the player without guarantee whose delivery is not known
  // yet; null when none is in flight.
  Ref<NetworkMessage> lastCreated;
  // -1 none; 0 queued but not handed to the transport; else the transport's message id.
  int32_t messageId = -1;
  // Tick (ms) at which the last created message was queued; 0 when none.
  uint32_t sendTime = 0;
  // The update the player is known to have (delivered, or sent guaranteed); null when he never
  // had one of this class.
  Ref<NetworkMessage> lastSent;
  // The error of the object's newest update against last sent, valid until a newer update
  // arrives or last sent changes.
  float cachedError = 0;
  bool cachedErrorValid = false;
  bool sentWithoutGuarantee = false;
  // The slot's entry in the server's pending list, -1 for none (kept by that list).
  int32_t pendingEntry = -1;

  // Settles the slot once the transport reports the fate of its in-flight update: delivered
  // makes it last sent. False (after a debug line) when no message was in flight. Defined with
  // the pending messages.
  bool Complete(bool delivered);
};

// What one player has received of one object.
class NetworkPlayerObjectInfo : public RefCount {
public:
  explicit NetworkPlayerObjectInfo(int32_t playerId) : player(playerId) {}

  int32_t player = 0;
  UpdateSlot updates[ObjectUpdateClassCount];
};

// A request on an object held back while the object changes owner.
struct WaitingMessageInfo {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  Ref<NetworkMessage> message;
  int32_t type = 0;
};

// The newest update of one class of an object.
struct ObjectClassUpdate {
  // Message type id; -1 while the class has had no update.
  int32_t type = -1;
  // The player the update came from (the owner; 2 once a leaving sender's update was dropped).
  int32_t sender = 0;
  Ref<NetworkMessage> message;
  // Set by a completed hand-over: the next update (of the new owner, whose clock may be behind)
  // is taken whatever its time says.
  bool anyTime = false;
};

class NetworkObjectInfo : public RefCount {
public:
  NetworkObjectInfo();
  ~NetworkObjectInfo() override;

  NetworkId id;
  // The player who simulates the object, and the one it is being handed to (0: none).
  int32_t owner = 0;
  int32_t pendingOwner = 0;
  // The type of the create message and the player who created the object.
  int32_t createType = -1;
  int32_t creator = 0;
  // Replayed to players who join later; null for objects registered without one.
  Ref<NetworkMessage> createMessage;
  ObjectClassUpdate updates[ObjectUpdateClassCount];
  // Requests that arrived while a hand-over was in progress, in arrival order, and whether the
  // list's cap was reported for this object.
  AutoArray<WaitingMessageInfo> waitingMessages;
  bool waitingCapReported = false;

  // The player's record; null when he has none.
  NetworkPlayerObjectInfo *FindPlayerObjectInfo(int32_t player) const;
  // The player's record, made when missing.
  NetworkPlayerObjectInfo *GetPlayerObjectInfo(int32_t player);
  // Drops the player's record, if any.
  void RemovePlayerObjectInfo(int32_t player);
  // The records in ascending player id.
  int32_t PlayerObjectCount() const { return _playerObjects.Size(); }
  NetworkPlayerObjectInfo *PlayerObjectAt(int32_t index) const {
    return _playerObjects[index].GetRef();
  }

private:
  // Kept sorted by player id: the ids apart, so a search reads one small array.
  AutoArray<int32_t> _playerIds;
  AutoArray<Ref<NetworkPlayerObjectInfo>> _playerObjects;
};

// The key of a network id in the registry's index: creator in the high word, id in the low.
// The none id's creator 0 holds the index's two markers, so no id of creator 0 is indexed.
inline uint64_t ObjectKey(const NetworkId &id) {
  return (uint64_t(uint32_t(id.creator)) << 32) | uint32_t(id.id);
}

struct ObjectIndexTraits {
  using KeyType = uint64_t;
  using ValueType = NetworkObjectInfo *;
  static constexpr KeyType EmptyKey() { return 0; }
  static constexpr KeyType RemovedKey() { return 1; }
  static uint64_t Home(KeyType key) { return (key ^ (key >> 29)) * 0x9E3779B97F4A7C15ULL >> 20; }
  static bool IsEmpty(const ValueType &value) { return value == nullptr; }
};

// The records in order of creation (a joining player receives the objects in that order) with
// an index by network id.
class NetworkObjectRegistry {
public:
  NetworkObjectRegistry() = default;
  NetworkObjectRegistry(const NetworkObjectRegistry &) = delete;
  NetworkObjectRegistry &operator=(const NetworkObjectRegistry &) = delete;
  ~NetworkObjectRegistry();

  // The record of the id, or null (always null for an id of creator 0).
  NetworkObjectInfo *Find(const NetworkId &id) const;
  // Appends a new record for an id not yet registered; null for an id of creator 0 or one
  // already there.
  NetworkObjectInfo *Add(const NetworkId &id);
  // Takes the record out of the registry; the caller holds the last reference. Null when the id
  // is not registered.
  Ref<NetworkObjectInfo> Remove(const NetworkId &id);
  // Releases every record.
  void Clear();

  int32_t Size() const { return _objects.Size(); }
  NetworkObjectInfo *operator[](int32_t index) const { return _objects[index].GetRef(); }

private:
  AutoArray<Ref<NetworkObjectInfo>> _objects;
  RefHashMap<ObjectIndexTraits> _index;
};

// A person and the unit (the AI brain) that controls it, as the server learned them from
// creates of AI brains, units and agents.
struct PersonUnitPair {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  NetworkId person;
  NetworkId unit;
};
