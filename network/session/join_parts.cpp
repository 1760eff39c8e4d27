#include "network/session/join_parts.h"

#include <cstring>

#include "core/log/frame_functions.h"
#include "network/transport/net_message_pool.h"

void SplitPartList::Clear() {
  ReleaseMessageChain(head);
  tail = nullptr;
  parts = 0;
  bytes = 0;
  discarding = false;
}

Ref<NetMessage> JoinParts(NetMessage *head) {
  if (!head)
    return nullptr;
  uint64_t total = 0;
  NetMessage *last = head;
  for (NetMessage *m = head; m; m = m->next) {
    total += m->GetDataLength();
    last = m;
  }
  NetMessagePool *pool = GetNetMessagePool();
  if (!pool || total > uint64_t(INT32_MAX) - NetHeaderSize)
    return nullptr;
  Ref<NetMessage> joined = pool->NewMessage(uint32_t(total), head->GetChannel());
  if (!joined)
    return nullptr;
  joined->CopyHeaderFrom(*last);
  uint8_t *out = joined->GetData();
  uint32_t at = 0;
  for (NetMessage *m = head; m; m = m->next) {
    const uint32_t n = m->GetDataLength();
    if (n > 0)
      std::memcpy(out + at, m->GetData(), n);
    at += n;
  }
  joined->SetDataLength(at);
  return joined;
}

Ref<NetMessage> AddSplitPart(SplitPartList &list, NetMessage *part, const char *owner,
                             int64_t player) {
  const bool last = (part->GetFlags() & NetFlagLastPart) != 0;
  if (list.discarding) {
    if (last)
      list.discarding = false;
    return nullptr;
  }
  if (last && !list.head) {
    // The first parts of this message were dropped (or never came): its tail alone is no
    // message.
    return nullptr;
  }
  const uint64_t bytes = uint64_t(list.bytes) + part->GetDataLength();
  if (list.parts + 1 > SplitPartList::MaxParts || bytes > SplitPartList::MaxBytes) {
    const unsigned shown = unsigned(bytes > 0xFFFFFFFFu ? 0xFFFFFFFFu : bytes);
    if (player >= 0)
      ReportLog("%s: split message from player %u over %u bytes dropped", owner, unsigned(player),
                shown);
    else
      ReportLog("%s: split message over %u bytes dropped", owner, shown);
    list.Clear();
    list.discarding = !last;
    return nullptr;
  }
  part->next = nullptr;
  if (list.tail)
    list.tail->next = part;
  else
    list.head = part;
  list.tail = part;
  ++list.parts;
  list.bytes = uint32_t(bytes);
  if (!last)
    return nullptr;
  Ref<NetMessage> joined = JoinParts(list.head);
  list.Clear();
  return joined;
}
