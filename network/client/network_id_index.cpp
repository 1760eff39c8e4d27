#include "network/client/network_id_index.h"

namespace {

// Fibonacci hashing of the packed id: the high half of the product spreads neighbouring ids.
uint32_t SlotOf(uint64_t key, uint32_t mask) {
  return uint32_t((key * 0x9E3779B97F4A7C15ull) >> 32) & mask;
}

} // namespace

int32_t NetworkIdIndex::Find(const NetworkId &id, int32_t &table) const {
  const int32_t capacity = _slots.Size();
  if (capacity == 0)
    return -1;
  const uint64_t key = Key(id);
  const uint32_t mask = uint32_t(capacity - 1);
  const Slot *slots = _slots.Data();
  for (uint32_t slot = SlotOf(key, mask);; slot = (slot + 1) & mask) {
    const Slot &entry = slots[slot];
    if (entry.position < 0)
      return -1;
    if (entry.key == key) {
      table = entry.table;
      return entry.position;
    }
  }
}

void NetworkIdIndex::Add(const NetworkId &id, int32_t table, int32_t position,
                         int32_t yieldingTable) {
  // At most half full, so a probe always meets an empty slot soon.
  if ((_used + 1) * 2 > _slots.Size())
    Grow();
  const uint64_t key = Key(id);
  const uint32_t mask = uint32_t(_slots.Size() - 1);
  for (uint32_t slot = SlotOf(key, mask);; slot = (slot + 1) & mask) {
    Slot &entry = _slots[int32_t(slot)];
    if (entry.position < 0) {
      entry.key = key;
      entry.table = table;
      entry.position = position;
      ++_used;
      return;
    }
    if (entry.key == key) {
      if (entry.table == yieldingTable && table != yieldingTable) {
        entry.table = table;
        entry.position = position;
      }
      return;
    }
  }
}

void NetworkIdIndex::Clear() {
  for (int32_t i = 0; i < _slots.Size(); ++i)
    _slots[i].position = -1;
  _used = 0;
}

void NetworkIdIndex::Grow() {
  AutoArray<Slot> old;
  old.Move(_slots);
  const int32_t capacity = old.Size() == 0 ? 16 : old.Size() * 2;
  _slots.Resize(capacity);
  for (int32_t i = 0; i < capacity; ++i)
    _slots[i] = Slot();
  _used = 0;
  const uint32_t mask = uint32_t(capacity - 1);
  for (int32_t i = 0; i < old.Size(); ++i) {
    if (old[i].position < 0)
      continue;
    for (uint32_t slot = SlotOf(old[i].key, mask);; slot = (slot + 1) & mask) {
      Slot &entry = _slots[int32_t(slot)];
      if (entry.position < 0) {
        entry = old[i];
        ++_used;
        break;
      }
    }
  }
}
