// `NetworkIdIndex`: finds the position of a network id in one of the client's object tables
// without walking the table. Open addressing over a power-of-two table of {key, position}; the
// key packs creator and id. It keeps the first (lowest) position of an id that appears more than
// once, so a look-up answers what a walk from the front would. Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "network/messages/network_id.h"

class NetworkIdIndex {
public:
  NetworkIdIndex() = default;
  NetworkIdIndex(const NetworkIdIndex &) = delete;
  NetworkIdIndex &operator=(const NetworkIdIndex &) = delete;

  // The position of the id, or -1.
  int32_t Find(const NetworkId &id) const;
  // Records the id at the position unless the id is already recorded (at a lower position).
  void Add(const NetworkId &id, int32_t position);
  // Forgets every id.
  void Clear();
  int32_t Size() const { return _used; }

  static uint64_t Key(const NetworkId &id) {
    return (uint64_t(uint32_t(id.creator)) << 32) | uint32_t(id.id);
  }

private:
  struct Slot {
    uint64_t key = 0;
    // -1: empty.
    int32_t position = -1;
  };
  void Grow();

  AutoArray<Slot> _slots;
  int32_t _used = 0;
};
