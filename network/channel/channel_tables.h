// The two message tables of a UDP channel: the sent table holds transmitted messages by serial
// until they are acknowledged or dropped; the wait table holds received ordered messages under
// the serial of the predecessor they wait for. Each has its own lock, taken after the channel
// lock when both are held.
#pragma once

#include <cstdint>

#include "network/transport/net_message.h"
#include "network/transport/ref_hash_table.h"

// A little-endian header word, read inline: every probe of the tables reads one.
inline uint32_t NetHeaderWord(const NetMessage *message, uint32_t offset) {
  const uint8_t *at = message->GetHeader() + offset;
  return uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) |
         (uint32_t(at[3]) << 24);
}

struct NetSerialTraits {
  using KeyType = uint32_t;
  static KeyType GetKey(const NetMessage *message) {
    return NetHeaderWord(message, NetHeaderSerialOffset);
  }
};

struct NetPredecessorTraits {
  using KeyType = uint32_t;
  static KeyType GetKey(const NetMessage *message) {
    return NetHeaderWord(message, NetHeaderPredecessorOffset);
  }
};

// Load 0.75, made with room for 80 messages (127 slots).
class NetSentTable : public RefHashTable<NetMessage, NetSerialTraits> {
public:
  static constexpr float MaxLoad = 0.75f;
  static constexpr uint32_t InitialRoom = 80;
  NetSentTable() : RefHashTable(MaxLoad) { Rebuild(InitialRoom); }
};

// Load 0.5, made with room for 5 messages (13 slots). Several messages waiting for one serial
// form a chain through `next`, the newest first.
class NetWaitTable : public RefHashTable<NetMessage, NetPredecessorTraits> {
public:
  static constexpr float MaxLoad = 0.5f;
  static constexpr uint32_t InitialRoom = 5;
  NetWaitTable() : RefHashTable(MaxLoad) { Rebuild(InitialRoom); }

  // Stores the message; one already waiting under the same serial becomes its `next`.
  bool InsertChained(NetMessage *message);
  // Takes the chain waiting for `serial` out of the table (null when none).
  Ref<NetMessage> TakeChain(uint32_t serial);
};
