// `InitMessageList`: the server's replay list, the messages a player who joins a running game
// receives to see the current state, in order of arrival. Keyed types (public, object and group
// variables, animation phases, destroyed static objects, airport sides, copied waypoints and a
// vehicle's event handlers) keep only their newest message per key; the others accumulate. An
// index on (type, key) finds the entry a keyed message replaces; removed entries leave holes
// that are squeezed out once they outnumber the kept ones, so order is kept without moving the
// list on every replacement. The list holds at most `GetCap` entries. Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "network/messages/network_message.h"
#include "network/payload/message_archives.h"

class InitMessageList {
public:
  static constexpr int32_t DefaultCap = 10000;

  InitMessageList() = default;
  InitMessageList(const InitMessageList &) = delete;
  InitMessageList &operator=(const InitMessageList &) = delete;

  // True for the types that replace an earlier message with the same key.
  static bool IsKeyedType(int32_t type);

  // The replay rule: an earlier entry of a keyed type with the same key is removed, then the
  // message is appended. False when the list is at its cap (the message is not kept; a
  // replacement of an entry that is kept always fits).
  bool Add(int32_t type, NetworkMessage *message);
  // Appends without looking for an earlier entry (cargo changes). False at the cap.
  bool Append(int32_t type, NetworkMessage *message);

  // The entries kept.
  int32_t Size() const { return _live; }
  // The entries kept, in order, into `out` (emptied first).
  void GetEntries(AutoArray<InitMessageRecord> &out) const;
  // Calls `function(type, message)` for every entry kept, in order.
  template <class Function> void ForEach(Function function) const {
    for (int32_t i = 0; i < _entries.Size(); ++i)
      if (_entries[i].message.NotNull())
        function(_entries[i].type, _entries[i].message.GetRef());
  }
  // Empties the list (the end of a mission).
  void Clear();

  int32_t GetCap() const { return _cap; }
  // A cap below 0 is taken as 0.
  void SetCap(int32_t cap) { _cap = cap < 0 ? 0 : cap; }

private:
  struct Key {
    int32_t type = 0;
    int32_t creator = 0;
    int32_t id = 0;
    int32_t number = 0;
    const char *text = "";
  };
  // The key of a keyed type's message; false for other types and for a message whose class is
  // not the type's.
  static bool GetKey(int32_t type, NetworkMessage *message, Key &key);
  static uint32_t Hash(const Key &key);
  static bool SameKey(const Key &a, const Key &b);

  void Push(int32_t type, NetworkMessage *message, bool keyed, uint32_t hash);
  // Index slot of the entry with the key, -1 when none.
  int32_t FindSlot(const Key &key, uint32_t hash) const;
  void InsertSlot(int32_t position, uint32_t hash);
  void EraseSlot(int32_t slot);
  // Squeezes out the holes and rebuilds the index (at least `minimumSlots` slots).
  void Rebuild(int32_t minimumSlots);

  // Entries in order; a removed one has a null message.
  AutoArray<InitMessageRecord> _entries;
  // Per entry: its key's hash (keyed types) and whether it is in the index.
  AutoArray<uint32_t> _hashes;
  AutoArray<uint8_t> _keyed;
  int32_t _live = 0;
  int32_t _indexed = 0;
  // Open addressing with linear probing: entry position + 1, 0 for an empty slot. Size a power
  // of two, at most half full.
  AutoArray<int32_t> _slots;
  int32_t _cap = DefaultCap;
};
