// Test support for the message families: one table per family, each row a type id, the golden
// list of its items (name, data type, coding, in order, as the family's description gives them)
// and a round trip of a filled payload through its message and the wire. A family's test file
// builds its rows and hands them to `CheckFamilyTable`. Test-only; main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/containers/ref_count.h"
#include "network/component/network_component.h"
#include "network/component/test_components.h"
#include "network/messages/network_data_types.h"
#include "network/messages/network_message.h"

namespace testkit {

struct GoldenItem {
  const char *name;
  NetworkDataType type;
  NetworkCompression compression;
};

struct FamilyRow {
  int32_t type;
  std::vector<GoldenItem> items;
  // Fills the payload (or, for a type whose payload belongs elsewhere, the message) with values
  // other than the defaults, sends it round through `component` and compares with EXPECT_*.
  std::function<void(NetworkComponent &component)> roundTrip;
};

// The encoded bytes of the message's items by this program's own format of the type, decoded
// into a new message of the type; null (after a test failure) when either step fails.
Ref<NetworkMessage> EncodeDecode(NetworkComponent &component, NetworkMessage *message,
                                 int32_t type);

// Payload -> message -> wire -> message -> payload; false (after a test failure) when a step
// fails. The payload's type is its `GetNMType`.
template <class Payload>
bool PayloadRoundTrip(NetworkComponent &component, Payload &sent, Payload &received) {
  const int32_t type = sent.GetNMType(NMCCreate);
  Ref<NetworkMessage> message = CreateNetworkMessage(type);
  if (message.GetRef() == nullptr) {
    ADD_FAILURE() << "no message of type " << type;
    return false;
  }
  NetworkMessageContext sending(message.GetRef(), &component, true);
  if (sent.TransferMsg(sending) != 0) {
    ADD_FAILURE() << "sending transfer of type " << type;
    return false;
  }
  Ref<NetworkMessage> decoded = EncodeDecode(component, message.GetRef(), type);
  if (decoded.GetRef() == nullptr)
    return false;
  NetworkMessageContext receiving(decoded.GetRef(), &component, false);
  if (received.TransferMsg(receiving) != 0) {
    ADD_FAILURE() << "receiving transfer of type " << type;
    return false;
  }
  return true;
}

// For every row: the type's own format holds exactly the golden items, and the round trip.
void CheckFamilyTable(NetworkComponent &component, const std::vector<FamilyRow> &rows);

} // namespace testkit
