// `NetworkSimpleObject`: the base of every payload, an object that moves its values into a
// message of its type and back; the transfer context that tells a payload which message, which
// component, which message class and which direction; and the transfers of plain members
// (values, strings, byte blocks, arrays). The transfers of object references live with the
// networked objects (network/payload). Payloads and contexts live on the main thread.
#pragma once

#include <cstdint>
#include <cstring>

#include "core/containers/auto_array.h"
#include "core/containers/ref_string.h"
#include "core/memory/mem_functions.h"
#include "network/messages/network_message_registry.h"

class NetworkComponent;
class NetworkMessage;

// The result of a `TransferMsg` and of each member transfer. A chain of member transfers goes
// on after `Ok` and `Passed` (which counts as `Ok`) and stops at any other value, returning it.
struct TransferResult {
  static constexpr int32_t Ok = 0;
  static constexpr int32_t Passed = 1;
  static constexpr bool Stops(int32_t result) { return result != Ok && result != Passed; }
};

// A byte block owned by a payload: a buffer from the main allocator and its length.
class NetworkByteBuffer {
public:
  NetworkByteBuffer() = default;
  NetworkByteBuffer(const NetworkByteBuffer &) = delete;
  NetworkByteBuffer &operator=(const NetworkByteBuffer &) = delete;
  ~NetworkByteBuffer() { Free(); }

  // Replaces the content with a copy of the bytes (length 0 leaves an empty buffer).
  void Assign(const uint8_t *data, int32_t length) {
    Free();
    if (length > 0) {
      _data = static_cast<uint8_t *>(AllocateChecked(MainAllocator, length));
      std::memcpy(_data, data, size_t(length));
    }
    _length = length > 0 ? length : 0;
  }
  void Free() {
    if (_data != nullptr)
      MainAllocator->Free(_data);
    _data = nullptr;
    _length = 0;
  }
  const uint8_t *Data() const { return _data; }
  int32_t Length() const { return _length; }

private:
  uint8_t *_data = nullptr;
  int32_t _length = 0;
};

// Which message a transfer reads or writes, for which component, and in which direction.
struct NetworkMessageContext {
  // Borrowed for the transfer.
  NetworkMessage *message = nullptr;
  // The component the message is sent by or was received by (references are resolved through
  // it); may be null in tools and tests.
  NetworkComponent *component = nullptr;
  // True: payload to message (sending); false: message to payload (receiving).
  bool sending = true;
  // Diagnostic flags of the component (dumps).
  int32_t flags = 0;
  // The message class an object transfers itself for; plain payloads travel with the update
  // class.
  NetworkMessageClass msgClass = NMCUpdateGeneric;
  // True when the message will be sent guaranteed.
  bool guaranteed = false;

  NetworkMessageContext(NetworkMessage *message, NetworkComponent *component, bool sending,
                        int32_t flags = 0)
      : message(message), component(component), sending(sending), flags(flags) {}
  bool IsSending() const { return sending; }
  // A context over a nested message with the same component, class, direction and delivery.
  NetworkMessageContext Nested(NetworkMessage *nested) const {
    NetworkMessageContext context(nested, component, sending, flags);
    context.msgClass = msgClass;
    context.guaranteed = guaranteed;
    return context;
  }

  // Values (integers, floats, bools, enumerations, vectors, matrices): copied one way.
  template <class Type> int32_t TransferValue(Type &messageMember, Type &payloadMember) const {
    if (sending)
      messageMember = payloadMember;
    else
      payloadMember = messageMember;
    return TransferResult::Ok;
  }
  // Strings: the destination shares the source's text.
  int32_t TransferString(RefString &messageMember, RefString &payloadMember) const {
    return TransferValue(messageMember, payloadMember);
  }
  // Arrays of values or strings: the destination becomes a copy of the source (its capacity
  // grows only when below the source's count).
  template <class Type, class Allocator>
  int32_t TransferArray(AutoArray<Type, Allocator> &messageMember,
                        AutoArray<Type, Allocator> &payloadMember) const {
    if (sending)
      messageMember.Copy(payloadMember.Data(), payloadMember.Size());
    else
      payloadMember.Copy(messageMember.Data(), messageMember.Size());
    return TransferResult::Ok;
  }
  // Byte blocks owned by the payload: sized from the message array's count when receiving.
  int32_t TransferBytes(AutoArray<uint8_t> &messageMember, NetworkByteBuffer &payloadMember) const {
    if (sending)
      messageMember.Copy(payloadMember.Data(), payloadMember.Length());
    else
      payloadMember.Assign(messageMember.Data(), messageMember.Size());
    return TransferResult::Ok;
  }
};

class NetworkSimpleObject {
public:
  // The answer of `GetNMType` for a message class the object has no message of.
  static constexpr int32_t NoMessageType = -1;

  virtual ~NetworkSimpleObject() = default;
  // The message type id of the payload for that message class, -1 when it has none. Plain
  // payloads ignore the class.
  virtual int32_t GetNMType(NetworkMessageClass messageClass = NMCCreate) const = 0;
  // Moves the payload's values into the context's message or out of it; 0 (or 1) on success,
  // any other value ends the transfer and is its result.
  virtual int32_t TransferMsg(NetworkMessageContext &context) = 0;
};
