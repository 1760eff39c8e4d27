// The server's record of one replicated object, as far as the message dispatcher reads it: the
// owner that requests on the object go to, a hand-over in progress and the messages held back
// for it, the object's create message and its newest generic update. The object registry
// fills and replaces these records; until it lands the server keeps an empty list of them.
// Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/item_relocation.h"
#include "core/containers/ref_count.h"
#include "network/messages/network_id.h"
#include "network/messages/network_message.h"
#include "network/payload/message_archives.h"

struct NetworkObjectInfo {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  NetworkId id;
  // The player who simulates the object, and the one it is being handed to (0: none).
  int32_t owner = 0;
  int32_t pendingOwner = 0;
  // Requests held back while the object changes owner, in arrival order.
  AutoArray<InitMessageRecord> waitingMessages;
  // The object's create message and its newest generic update (type -1: none).
  Ref<NetworkMessage> createMessage;
  int32_t createType = -1;
  Ref<NetworkMessage> lastUpdate;
  int32_t lastUpdateType = -1;
};
