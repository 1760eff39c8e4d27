#include "network/channel/channel_tables.h"

bool NetWaitTable::InsertChained(NetMessage *message) {
  if (!message)
    return false;
  NetMessage *waiting = Find(NetPredecessorTraits::GetKey(message));
  if (waiting == message)
    return true;
  if (waiting)
    message->next = waiting;
  return Insert(message);
}

Ref<NetMessage> NetWaitTable::TakeChain(uint32_t serial) {
  Ref<NetMessage> chain(Find(serial));
  if (chain)
    Remove(serial);
  return chain;
}
