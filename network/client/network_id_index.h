// `NetworkIdIndex`: finds a network id in the client's object tables without walking them. Open
// addressing over a power-of-two table of {key, table, position}; the key packs creator and id.
// An id keeps the entry it was first given, unless a later one is of the table that takes
// precedence (the client's remote table over its local one), so a look-up answers what a walk
// of the tables in their order would. Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/item_relocation.h"
#include "network/messages/network_id.h"

class NetworkIdIndex {
public:
  NetworkIdIndex() = default;
  NetworkIdIndex(const NetworkIdIndex &) = delete;
  NetworkIdIndex &operator=(const NetworkIdIndex &) = delete;

  // The position of the id and its table, or -1.
  int32_t Find(const NetworkId &id, int32_t &table) const;
  // Records the id at the position of the table. An id already recorded keeps its entry unless
  // that entry is of `yieldingTable`, which the new entry replaces.
  void Add(const NetworkId &id, int32_t table, int32_t position, int32_t yieldingTable = -1);
  // Forgets every id (the storage stays).
  void Clear();
  int32_t Size() const { return _used; }

  static uint64_t Key(const NetworkId &id) {
    return (uint64_t(uint32_t(id.creator)) << 32) | uint32_t(id.id);
  }

private:
  struct Slot {
    static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

    uint64_t key = 0;
    int32_t table = 0;
    // -1: empty.
    int32_t position = -1;
  };
  void Grow();

  AutoArray<Slot> _slots;
  int32_t _used = 0;
};
