// Split messages: a sender cuts a guaranteed message larger than the channel's largest payload
// into parts (flag 0x0020, the last one also 0x0010); the receiver keeps the parts of each
// class (normal, urgent) in a list and joins them into one message when the last part comes.
// Shared by the session client and the session server. A list is bounded: an overlong one is
// dropped with its report, and so is the rest of that message. The caller guards the list.
#pragma once

#include <cstdint>

#include "core/containers/ref_count.h"
#include "network/transport/net_message.h"

// The parts of one unfinished split message of one class.
struct SplitPartList {
  // Bounds of one list; beyond them the message is dropped.
  static constexpr uint32_t MaxParts = 1024;
  static constexpr uint32_t MaxBytes = 1048576;

  Ref<NetMessage> head;
  NetMessage *tail = nullptr;
  uint32_t parts = 0;
  uint32_t bytes = 0;
  // The list was dropped: parts up to and including the next last part are dropped too.
  bool discarding = false;

  // Drops the parts held (and the discarding state).
  void Clear();
};

// One message of the parts' total length with the attributes of the last part (without the
// split bits) and the payloads in list order; null when the pool gives none or the list is
// empty. The parts stay in the list.
Ref<NetMessage> JoinParts(NetMessage *head);

// Appends a part (flag 0x0020) to the list. When it is the last part, the list is joined and
// emptied and the whole message is answered (null when the join failed). Null too while the
// message is unfinished, and for parts dropped: an overlong list (reported once as "<owner>:
// split message over %u bytes dropped" with the bytes it would have held), the parts after it
// up to its last part, and a last part on an empty list. With a sender (`player` >= 0) the report
// reads "<owner>: split message from player %u over %u bytes dropped".
Ref<NetMessage> AddSplitPart(SplitPartList &list, NetMessage *part, const char *owner,
                             int64_t player = -1);
