#include "network/server/pending_messages.h"

#include "network/server/server_objects.h"

void PendingMessageList::Add(const PendingMessage &entry) {
  if (entry.slot != nullptr && entry.slot->pendingEntry >= 0)
    Remove(entry.slot->pendingEntry);
  int32_t at = _free;
  if (at >= 0) {
    _free = _entries[at].next;
  } else {
    at = _entries.Append();
  }
  Node &node = _entries[at];
  node.entry = entry;
  node.previous = _last;
  node.next = -1;
  if (_last >= 0)
    _entries[_last].next = at;
  else
    _first = at;
  _last = at;
  InsertBucket(entry.messageId, at);
  if (entry.slot != nullptr)
    entry.slot->pendingEntry = at;
  ++_size;
}

void PendingMessageList::RemoveSlot(UpdateSlot &slot) {
  if (slot.pendingEntry >= 0)
    Remove(slot.pendingEntry);
}

void PendingMessageList::Clear() {
  _entries.Clear();
  _buckets.Clear();
  _free = _first = _last = -1;
  _size = 0;
  _bucketsUsed = 0;
  _shift = 32;
}

int32_t PendingMessageList::FirstOf(int32_t messageId) const {
  const int32_t bucket = FindBucket(messageId);
  return bucket >= 0 ? _buckets[bucket].first : -1;
}

void PendingMessageList::Remove(int32_t at) {
  Node &node = _entries[at];
  if (node.entry.slot != nullptr && node.entry.slot->pendingEntry == at)
    node.entry.slot->pendingEntry = -1;
  // The chain of the id.
  if (node.previousOfId >= 0 || node.nextOfId >= 0) {
    if (node.previousOfId >= 0)
      _entries[node.previousOfId].nextOfId = node.nextOfId;
    if (node.nextOfId >= 0)
      _entries[node.nextOfId].previousOfId = node.previousOfId;
    const int32_t bucket = FindBucket(node.entry.messageId);
    if (_buckets[bucket].first == at)
      _buckets[bucket].first = node.nextOfId;
    if (_buckets[bucket].last == at)
      _buckets[bucket].last = node.previousOfId;
  } else {
    EraseBucket(FindBucket(node.entry.messageId));
  }
  // Creation order.
  if (node.previous >= 0)
    _entries[node.previous].next = node.next;
  else
    _first = node.next;
  if (node.next >= 0)
    _entries[node.next].previous = node.previous;
  else
    _last = node.previous;
  node = Node();
  node.next = _free;
  _free = at;
  --_size;
}

int32_t PendingMessageList::FindBucket(int32_t messageId) const {
  if (_bucketsUsed == 0)
    return -1;
  const uint32_t mask = uint32_t(_buckets.Size()) - 1;
  for (uint32_t i = Home(messageId);; i = (i + 1) & mask) {
    const Bucket &bucket = _buckets[int32_t(i)];
    if (bucket.first < 0)
      return -1;
    if (bucket.messageId == messageId)
      return int32_t(i);
  }
}

void PendingMessageList::InsertBucket(int32_t messageId, int32_t node) {
  const int32_t found = FindBucket(messageId);
  Node &added = _entries[node];
  added.nextOfId = -1;
  if (found >= 0) {
    Bucket &bucket = _buckets[found];
    added.previousOfId = bucket.last;
    _entries[bucket.last].nextOfId = node;
    bucket.last = node;
    return;
  }
  added.previousOfId = -1;
  if (2 * (_bucketsUsed + 1) > _buckets.Size())
    GrowBuckets();
  const uint32_t mask = uint32_t(_buckets.Size()) - 1;
  uint32_t i = Home(messageId);
  while (_buckets[int32_t(i)].first >= 0)
    i = (i + 1) & mask;
  _buckets[int32_t(i)] = Bucket{messageId, node, node};
  ++_bucketsUsed;
}

void PendingMessageList::EraseBucket(int32_t bucket) {
  const uint32_t mask = uint32_t(_buckets.Size()) - 1;
  uint32_t hole = uint32_t(bucket);
  // Backward shift: every later member of the run that may live in the hole moves into it.
  for (uint32_t i = (hole + 1) & mask; _buckets[int32_t(i)].first >= 0; i = (i + 1) & mask) {
    const uint32_t home = Home(_buckets[int32_t(i)].messageId);
    // The entry may move when its home does not lie cyclically in (hole, i].
    const bool stays = hole <= i ? (home > hole && home <= i) : (home > hole || home <= i);
    if (stays)
      continue;
    _buckets[int32_t(hole)] = _buckets[int32_t(i)];
    hole = i;
  }
  _buckets[int32_t(hole)] = Bucket();
  --_bucketsUsed;
}

void PendingMessageList::GrowBuckets() {
  const int32_t size = _buckets.Size() == 0 ? 64 : _buckets.Size() * 2;
  AutoArray<Bucket> old(std::move(_buckets));
  _buckets.Resize(size);
  for (Bucket &bucket : _buckets)
    bucket = Bucket();
  uint32_t bits = 0;
  while ((1 << bits) < size)
    ++bits;
  _shift = 32 - bits;
  const uint32_t mask = uint32_t(size) - 1;
  for (const Bucket &bucket : old) {
    if (bucket.first < 0)
      continue;
    uint32_t i = Home(bucket.messageId);
    while (_buckets[int32_t(i)].first >= 0)
      i = (i + 1) & mask;
    _buckets[int32_t(i)] = bucket;
  }
}
