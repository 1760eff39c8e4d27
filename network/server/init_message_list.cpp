#include "network/server/init_message_list.h"

#include <cstring>

#include "network/messages/catalogue/generated/message_classes_plain.h"

namespace {

template <class Message> Message *As(NetworkMessage *message) {
  return message != nullptr && message->GetNMType() == Message::TypeId
             ? static_cast<Message *>(message)
             : nullptr;
}

const char *TextOf(const RefString &text) { return text.Data(); }

uint32_t Mix(uint32_t h, uint32_t value) {
  h ^= value + 0x9E3779B9u + (h << 6) + (h >> 2);
  return h;
}

} // namespace

bool InitMessageList::IsKeyedType(int32_t type) {
  switch (type) {
  case NetworkMessagePublicVariable::TypeId:
  case NetworkMessageAskForAnimationPhase::TypeId:
  case NetworkMessageStaticObjectDestructed::TypeId:
  case NetworkMessageAskForAirportSetSide::TypeId:
  case NetworkMessageObjectSetVariable::TypeId:
  case NetworkMessageWaypointsCopy::TypeId:
  case NetworkMessageGroupSetVariable::TypeId:
  case NetworkMessageVehMPEventHandlers::TypeId:
    return true;
  default:
    return false;
  }
}

bool InitMessageList::GetKey(int32_t type, NetworkMessage *message, Key &key) {
  key = Key();
  key.type = type;
  switch (type) {
  case NetworkMessagePublicVariable::TypeId:
    if (auto *m = As<NetworkMessagePublicVariable>(message)) {
      key.text = TextOf(m->name);
      return true;
    }
    return false;
  case NetworkMessageAskForAnimationPhase::TypeId:
    if (auto *m = As<NetworkMessageAskForAnimationPhase>(message)) {
      key.creator = m->vehicle.creator;
      key.id = m->vehicle.id;
      key.text = TextOf(m->animation);
      return true;
    }
    return false;
  case NetworkMessageObjectSetVariable::TypeId:
    if (auto *m = As<NetworkMessageObjectSetVariable>(message)) {
      key.creator = m->object.creator;
      key.id = m->object.id;
      key.text = TextOf(m->name);
      return true;
    }
    return false;
  case NetworkMessageGroupSetVariable::TypeId:
    if (auto *m = As<NetworkMessageGroupSetVariable>(message)) {
      key.creator = m->group.creator;
      key.id = m->group.id;
      key.text = TextOf(m->name);
      return true;
    }
    return false;
  case NetworkMessageStaticObjectDestructed::TypeId:
    if (auto *m = As<NetworkMessageStaticObjectDestructed>(message)) {
      key.creator = m->object.creator;
      key.id = m->object.id;
      return true;
    }
    return false;
  case NetworkMessageAskForAirportSetSide::TypeId:
    if (auto *m = As<NetworkMessageAskForAirportSetSide>(message)) {
      key.number = m->airportId;
      return true;
    }
    return false;
  case NetworkMessageWaypointsCopy::TypeId:
    if (auto *m = As<NetworkMessageWaypointsCopy>(message)) {
      key.creator = m->to.creator;
      key.id = m->to.id;
      return true;
    }
    return false;
  case NetworkMessageVehMPEventHandlers::TypeId:
    if (auto *m = As<NetworkMessageVehMPEventHandlers>(message)) {
      key.creator = m->vehicle.creator;
      key.id = m->vehicle.id;
      key.number = m->eventNum;
      return true;
    }
    return false;
  default:
    return false;
  }
}

uint32_t InitMessageList::Hash(const Key &key) {
  uint32_t h = uint32_t(key.type) * 0x85EBCA6Bu;
  h = Mix(h, uint32_t(key.creator));
  h = Mix(h, uint32_t(key.id));
  h = Mix(h, uint32_t(key.number));
  for (const unsigned char *at = reinterpret_cast<const unsigned char *>(key.text); *at != 0; ++at)
    h = h * 33u + *at;
  return h ^ (h >> 15);
}

bool InitMessageList::SameKey(const Key &a, const Key &b) {
  return a.type == b.type && a.creator == b.creator && a.id == b.id && a.number == b.number &&
         strcmp(a.text, b.text) == 0;
}

bool InitMessageList::Add(int32_t type, NetworkMessage *message) {
  Key key;
  if (!GetKey(type, message, key))
    return Append(type, message);
  const uint32_t hash = Hash(key);
  const int32_t slot = FindSlot(key, hash);
  if (slot >= 0) {
    const int32_t position = _slots[slot] - 1;
    EraseSlot(slot);
    _entries[position].message.Release();
    _keyed[position] = 0;
    --_live;
  } else if (_live >= _cap) {
    return false;
  }
  Push(type, message, true, hash);
  return true;
}

bool InitMessageList::Append(int32_t type, NetworkMessage *message) {
  if (_live >= _cap)
    return false;
  Push(type, message, false, 0);
  return true;
}

void InitMessageList::Push(int32_t type, NetworkMessage *message, bool keyed, uint32_t hash) {
  // Holes are squeezed out once they outnumber the entries kept.
  if (_entries.Size() >= 2 * _live + 64)
    Rebuild(0);
  const int32_t position = _entries.Append();
  _entries[position].type = type;
  _entries[position].message = message;
  _hashes.Add(hash);
  _keyed.Add(keyed ? 1 : 0);
  ++_live;
  if (keyed) {
    if (2 * (_indexed + 1) > _slots.Size())
      Rebuild(_slots.Size() * 2);
    InsertSlot(position, hash);
  }
}

int32_t InitMessageList::FindSlot(const Key &key, uint32_t hash) const {
  if (_slots.Size() == 0)
    return -1;
  const uint32_t mask = uint32_t(_slots.Size() - 1);
  for (uint32_t i = hash & mask;; i = (i + 1) & mask) {
    const int32_t value = _slots[int32_t(i)];
    if (value == 0)
      return -1;
    const int32_t position = value - 1;
    if (_hashes[position] != hash)
      continue;
    Key other;
    const InitMessageRecord &entry = _entries[position];
    if (GetKey(entry.type, entry.message.GetRef(), other) && SameKey(key, other))
      return int32_t(i);
  }
}

void InitMessageList::InsertSlot(int32_t position, uint32_t hash) {
  const uint32_t mask = uint32_t(_slots.Size() - 1);
  uint32_t i = hash & mask;
  while (_slots[int32_t(i)] != 0)
    i = (i + 1) & mask;
  _slots[int32_t(i)] = position + 1;
  ++_indexed;
}

void InitMessageList::EraseSlot(int32_t slot) {
  // Backward shift: entries behind the hole that may live in it move up.
  const uint32_t mask = uint32_t(_slots.Size() - 1);
  uint32_t hole = uint32_t(slot);
  for (uint32_t j = (hole + 1) & mask; _slots[int32_t(j)] != 0; j = (j + 1) & mask) {
    const uint32_t home = _hashes[_slots[int32_t(j)] - 1] & mask;
    // The entry at j may fill the hole when its home is not cyclically within (hole, j].
    const bool between = hole <= j ? (home > hole && home <= j) : (home > hole || home <= j);
    if (!between) {
      _slots[int32_t(hole)] = _slots[int32_t(j)];
      hole = j;
    }
  }
  _slots[int32_t(hole)] = 0;
  --_indexed;
}

void InitMessageList::Rebuild(int32_t minimumSlots) {
  int32_t kept = 0;
  int32_t keyed = 0;
  for (int32_t i = 0; i < _entries.Size(); ++i) {
    if (_entries[i].message.IsNull())
      continue;
    if (kept != i) {
      _entries[kept].type = _entries[i].type;
      _entries[kept].message = _entries[i].message;
      _hashes[kept] = _hashes[i];
      _keyed[kept] = _keyed[i];
    }
    keyed += _keyed[kept];
    ++kept;
  }
  for (int32_t i = kept; i < _entries.Size(); ++i)
    _entries[i].message.Release();
  _entries.Resize(kept);
  _hashes.Resize(kept);
  _keyed.Resize(kept);

  int32_t size = 16;
  while (size < minimumSlots || size < 2 * (keyed + 1))
    size *= 2;
  _slots.Resize(size);
  for (int32_t i = 0; i < size; ++i)
    _slots[i] = 0;
  _indexed = 0;
  for (int32_t i = 0; i < kept; ++i)
    if (_keyed[i] != 0)
      InsertSlot(i, _hashes[i]);
}

void InitMessageList::GetEntries(AutoArray<InitMessageRecord> &out) const {
  out.Clear();
  ForEach([&out](int32_t type, NetworkMessage *message) {
    InitMessageRecord &record = out[out.Append()];
    record.type = type;
    record.message = message;
  });
}

void InitMessageList::Clear() {
  _entries.Clear();
  _hashes.Clear();
  _keyed.Clear();
  _slots.Clear();
  _live = 0;
  _indexed = 0;
}
