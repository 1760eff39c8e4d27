// What the payloads of the routed message families share: the context's message as the class
// of the payload's type. Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/ref_count.h"
#include "core/log/frame_functions.h"
#include "network/messages/network_message.h"
#include "network/messages/network_simple_object.h"

// The answer of a payload's `TransferMsg` when the context holds no message of its type.
constexpr int32_t NoFamilyMessage = -1;

// The context's message as `Message` (a generated message class with `TypeId`); null when the
// context holds none or one of another type.
template <class Message> Message *FamilyMessageOf(const NetworkMessageContext &context) {
  if (context.message == nullptr || context.message->GetNMType() != Message::TypeId)
    return nullptr;
  return static_cast<Message *>(context.message);
}

// A nested record held by value (a waypoint, a marker, a waypoint's effects): never missing, so
// neither side tests for one. Sending makes a new message of the record's type for the
// context's class (the member's earlier message released) and lets the record fill it through
// a nested context; receiving lets the record read the nested message the decoder made (a
// member that holds none leaves the record as it is). The record's result is judged by the
// chain rule; a type without a message class answers -1.
template <class Record>
int32_t TransferNestedRecord(const NetworkMessageContext &context,
                             Ref<NetworkMessage> &messageMember, Record &record) {
  if (context.IsSending()) {
    messageMember = CreateNetworkMessage(record.GetNMType(context.msgClass));
    if (messageMember.IsNull())
      return NoFamilyMessage;
  } else if (messageMember.IsNull()) {
    return TransferResult::Ok;
  }
  NetworkMessageContext nested = context.Nested(messageMember.GetRef());
  const int32_t result = record.TransferMsg(nested);
  return TransferResult::Stops(result) ? result : TransferResult::Ok;
}

// Runs one member transfer of a `TransferMsg`; a result other than 0 or 1 ends the routine and
// is its result.
#define FAMILY_TRANSFER(transfer)                                                                  \
  do {                                                                                             \
    const int32_t familyResult_ = (transfer);                                                      \
    if (TransferResult::Stops(familyResult_))                                                      \
      return familyResult_;                                                                        \
  } while (false)

// The result of a sending transfer whose always-present nested record has nothing to fill it
// (a missing magazine, a missing vehicle): the message is not sent, since the encoder needs
// the record.
constexpr int32_t TransferMissingRecord = 2;

// Reports the missing record `what` of a message of `type` as one debug line and answers
// `TransferMissingRecord`.
inline int32_t MissingRecord(int32_t type, const char *what) {
  DebugLog("Type_%d: no %s to send", type, what);
  return TransferMissingRecord;
}
