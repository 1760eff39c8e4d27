// `NetworkMessage`: the common base of every message object. A message object holds the values
// of one message of one type id, one member per item of the type's format (the generated
// classes of catalogue/). Objects are counted; the last release deletes them. Main thread only,
// apart from the reference count.
#pragma once

#include <cstdint>

#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"

class NetworkMessage : public RefCount {
public:
  NetworkMessage() = default;
  NetworkMessage(const NetworkMessage &) = delete;
  NetworkMessage &operator=(const NetworkMessage &) = delete;
  ~NetworkMessage() override;

  // The type id of the message's class; -1 for the update classes, whose id travels beside the
  // message, and for the intermediate classes.
  virtual int32_t GetNMType() const { return -1; }
  // The class name for diagnostics ("NetworkMessage" followed by the type's name).
  virtual const char *GetClassName() const { return "NetworkMessage"; }

  // Milliseconds of network time at which the message was made or that it carried on the wire.
  int32_t GetTime() const { return _time; }
  void SetTime(int32_t time) { _time = time; }
  // Encoded size in bytes once posted over the network; 0 for a message kept in the process.
  int32_t GetSize() const { return _size; }
  void SetSize(int32_t size) { _size = size; }

  // The sender's records of a queued object update; not owned, set and cleared by the
  // components.
  void *updateRecord = nullptr;
  void *objectRecord = nullptr;
  void *playerObjectRecord = nullptr;

private:
  // Named apart from the members of the items, which may be called "time" or "size".
  int32_t _time = 0;
  int32_t _size = 0;
};

// "Type_%d" with the id: how log lines name a message type.
RefString MessageTypeName(int32_t type);

// A new, empty message object of the type's class with reference count 0, or null after the
// debug line "Unregistered message type %s" for a negative, reserved or too large id, or before
// the catalogue is installed.
NetworkMessage *CreateNetworkMessage(int32_t type);
