// The transfers of object references and nested records between payloads and messages: a link
// to a live networked object becomes its `NetworkId` when a message is written, and a
// `NetworkId` becomes a link again (through the context's component) when one is read. One
// instance per referenced class; the class test on receipt is `DynCast`. Main thread only.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/dyn_cast.h"
#include "core/containers/locked_object_link.h"
#include "core/containers/ref_count.h"
#include "core/containers/soft_link.h"
#include "core/log/frame_functions.h"
#include "network/component/network_component.h"
#include "network/messages/network_id.h"
#include "network/messages/network_message.h"
#include "network/messages/network_simple_object.h"
#include "network/payload/network_object.h"

namespace network_transfer_detail {

// The id of the object as sent: {0, 0} for none; an object without a network id is sent with
// the id it gave and reported.
inline NetworkId SentId(const NetworkObject *object) {
  if (object == nullptr)
    return NetworkId();
  const NetworkId id = object->GetNetworkId();
  if (id.creator == 0) {
    const RefString name = object->GetDebugName();
    DebugLog("Ref to nonnetwork object %s", name.Data());
  }
  return id;
}

// The object of a received id, or null: creator 0 asks nothing.
inline NetworkObject *ReceivedObject(const NetworkMessageContext &context, const NetworkId &id) {
  if (id.creator == 0 || context.component == nullptr)
    return nullptr;
  return context.component->GetObject(id);
}

template <class Type> Type *ReceivedAs(const NetworkMessageContext &context, const NetworkId &id) {
  NetworkObject *object = ReceivedObject(context, id);
  if constexpr (std::is_same_v<Type, NetworkObject>)
    return object;
  else
    return DynCast<Type>(object);
}

} // namespace network_transfer_detail

// An object reference held as a soft link.
template <class Type>
int32_t TransferRef(const NetworkMessageContext &context, NetworkId &messageMember,
                    SoftLink<Type> &payloadMember) {
  if (context.sending) {
    messageMember = network_transfer_detail::SentId(payloadMember.GetLink());
    return TransferResult::Ok;
  }
  payloadMember = network_transfer_detail::ReceivedAs<Type>(context, messageMember);
  return TransferResult::Ok;
}

// An object reference held as a locked link to an object of `Type` (`NetworkObject`: no class
// test). The link's target is always a networked object. On receipt the member's lock moves to
// the received object (a static one ends with exactly one hold on its cell).
template <class Type>
int32_t TransferLockedRef(const NetworkMessageContext &context, NetworkId &messageMember,
                          LockedObjectLink &payloadMember) {
  if (context.sending) {
    messageMember =
        network_transfer_detail::SentId(static_cast<NetworkObject *>(payloadMember.GetLink()));
    return TransferResult::Ok;
  }
  NetworkObject *object = network_transfer_detail::ReceivedAs<Type>(context, messageMember);
  payloadMember = LockedObjectLink(object);
  return TransferResult::Ok;
}

// An array of counted references, without a class test on receipt.
inline int32_t TransferRefArray(const NetworkMessageContext &context,
                                AutoArray<NetworkId> &messageMember,
                                AutoArray<Ref<NetworkObject>> &payloadMember) {
  if (context.sending) {
    messageMember.Resize(payloadMember.Size());
    for (int32_t i = 0; i < payloadMember.Size(); ++i)
      messageMember[i] = network_transfer_detail::SentId(payloadMember[i].GetRef());
    return TransferResult::Ok;
  }
  payloadMember.Resize(messageMember.Size());
  for (int32_t i = 0; i < messageMember.Size(); ++i)
    payloadMember[i] = network_transfer_detail::ReceivedObject(context, messageMember[i]);
  return TransferResult::Ok;
}

// An array of soft links, with the class test of `TransferRef` on receipt.
template <class Type>
int32_t TransferSoftRefArray(const NetworkMessageContext &context,
                             AutoArray<NetworkId> &messageMember,
                             AutoArray<SoftLink<Type>> &payloadMember) {
  if (context.sending) {
    messageMember.Resize(payloadMember.Size());
    for (int32_t i = 0; i < payloadMember.Size(); ++i)
      messageMember[i] = network_transfer_detail::SentId(payloadMember[i].GetLink());
    return TransferResult::Ok;
  }
  payloadMember.Resize(messageMember.Size());
  for (int32_t i = 0; i < messageMember.Size(); ++i)
    payloadMember[i] = network_transfer_detail::ReceivedAs<Type>(context, messageMember[i]);
  return TransferResult::Ok;
}

// A nested record: the nested object's own transfer over a nested message of its type. `Type`
// is a counted payload with `static Type *CreateObject(NetworkMessageContext &)` (null when the
// message does not make one).
template <class Type>
int32_t TransferNested(const NetworkMessageContext &context, Ref<NetworkMessage> &messageMember,
                       Ref<Type> &payloadMember) {
  if (context.sending) {
    if (payloadMember.IsNull()) {
      messageMember.Release();
      return TransferResult::Ok;
    }
    messageMember = CreateNetworkMessage(payloadMember->GetNMType(context.msgClass));
    if (messageMember.IsNull())
      return TransferResult::Ok;
    NetworkMessageContext nested = context.Nested(messageMember.GetRef());
    return payloadMember->TransferMsg(nested);
  }
  if (messageMember.IsNull()) {
    payloadMember.Release();
    return TransferResult::Ok;
  }
  NetworkMessageContext nested = context.Nested(messageMember.GetRef());
  if (payloadMember.IsNull()) {
    payloadMember = Type::CreateObject(nested);
    if (payloadMember.IsNull())
      return TransferResult::Ok;
  }
  const int32_t result = payloadMember->TransferMsg(nested);
  return TransferResult::Stops(result) ? result : TransferResult::Ok;
}
