// `NetworkSimpleObject`: the base of every payload, an object that moves its values into a
// message of its type and back; and the transfer context that tells a payload which message,
// which component and which direction. Payloads and contexts live on the main thread.
#pragma once

#include <cstdint>

#include "network/messages/network_message_registry.h"

class NetworkComponent;
class NetworkMessage;

// Which message a transfer reads or writes, for which component, and in which direction.
struct NetworkMessageContext {
  // Borrowed for the transfer.
  NetworkMessage *message = nullptr;
  // The component the message is sent by or was received by; may be null in tools and tests.
  NetworkComponent *component = nullptr;
  // True: payload to message (sending); false: message to payload (receiving).
  bool sending = true;
  // Diagnostic flags of the component (dumps).
  int32_t flags = 0;

  NetworkMessageContext(NetworkMessage *message, NetworkComponent *component, bool sending,
                        int32_t flags = 0)
      : message(message), component(component), sending(sending), flags(flags) {}
  bool IsSending() const { return sending; }
};

class NetworkSimpleObject {
public:
  virtual ~NetworkSimpleObject() = default;
  // The message type id of the payload for that message class, -1 when it has none.
  virtual int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const = 0;
  // Moves the payload's values into the context's message or out of it; 0 (or 1) on success,
  // any other value ends the transfer and is its result.
  virtual int32_t TransferMsg(NetworkMessageContext &context) = 0;
};
