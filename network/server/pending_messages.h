// `PendingMessageList`: the object updates the server sent without guarantee and whose fate the
// transport has not reported yet, one entry per update (an aggregate leaves several with one
// message id). Entries keep their order of creation (the time-out scan reports in it) and are
// found by message id (a hash of id to the chain of its entries) and by update slot (the slot
// names its entry). A slot has at most one entry: a newer one replaces an older entry of the same
// slot, which could no longer settle it. Entries do not own what they name; whoever removes an
// object or player record removes its entries first. Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"

class NetworkObjectInfo;
class NetworkPlayerObjectInfo;
struct UpdateSlot;

struct PendingMessage {
  NetworkObjectInfo *object = nullptr;
  NetworkPlayerObjectInfo *player = nullptr;
  UpdateSlot *slot = nullptr;
  // The transport's id of the datagram that carried the update.
  int32_t messageId = -1;
};

class PendingMessageList {
public:
  PendingMessageList() = default;
  PendingMessageList(const PendingMessageList &) = delete;
  PendingMessageList &operator=(const PendingMessageList &) = delete;

  // Appends the entry (after the slot's older entry is removed) and records it in the slot.
  void Add(const PendingMessage &entry);
  // Removes the slot's entry, if any.
  void RemoveSlot(UpdateSlot &slot);
  // Visits every entry with the message id in creation order, removing each before
  // `visit(entry)` runs (the visit may add and remove entries). The number visited.
  template <class Visit> int32_t TakeAll(int32_t messageId, Visit visit) {
    int32_t count = 0;
    for (int32_t at = FirstOf(messageId); at >= 0; at = FirstOf(messageId)) {
      const PendingMessage entry = _entries[at].entry;
      Remove(at);
      visit(entry);
      ++count;
    }
    return count;
  }
  // Removes the entries for which `drop(entry)` answers true, in creation order; `drop` must not
  // change the list.
  template <class Drop> void RemoveIf(Drop drop) {
    for (int32_t at = _first; at >= 0;) {
      const int32_t next = _entries[at].next;
      if (drop(static_cast<const PendingMessage &>(_entries[at].entry)))
        Remove(at);
      at = next;
    }
  }
  // Calls `visit(entry)` for every entry in creation order; `visit` must not change the list.
  template <class Visit> void ForEach(Visit visit) const {
    for (int32_t at = _first; at >= 0; at = _entries[at].next)
      visit(static_cast<const PendingMessage &>(_entries[at].entry));
  }
  // Removes every entry (the slots they name are left alone: their records are going).
  void Clear();
  int32_t Size() const { return _size; }

private:
  struct Node {
    PendingMessage entry;
    // Creation order, and the chain of the same message id; -1 ends. A free node's `next` links
    // the free list.
    int32_t previous = -1;
    int32_t next = -1;
    int32_t previousOfId = -1;
    int32_t nextOfId = -1;
  };
  // One hash slot: a message id and the first and last node of its chain; first -1 is empty.
  struct Bucket {
    int32_t messageId = 0;
    int32_t first = -1;
    int32_t last = -1;
  };

  int32_t FirstOf(int32_t messageId) const;
  void Remove(int32_t at);
  int32_t FindBucket(int32_t messageId) const;
  void InsertBucket(int32_t messageId, int32_t node);
  void EraseBucket(int32_t bucket);
  void GrowBuckets();
  uint32_t Home(int32_t messageId) const { return (uint32_t(messageId) * 0x9E3779B1u) >> _shift; }

  AutoArray<Node> _entries;
  int32_t _free = -1;
  int32_t _first = -1;
  int32_t _last = -1;
  int32_t _size = 0;
  // Open addressing with linear probing, a power of two of buckets at most half full; removal
  // shifts the following run back, so there are no removed markers.
  AutoArray<Bucket> _buckets;
  int32_t _bucketsUsed = 0;
  uint32_t _shift = 32;
};
