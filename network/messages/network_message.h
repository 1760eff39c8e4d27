// `NetworkMessage`: the common base of every message object. A message object holds the values
// of one message of one type id, one member per item of the type's format (the generated
// classes of catalogue/). Objects are counted; the last release deletes them. Main thread only,
// apart from the reference count.
#pragma once

#include <cstdint>

#include "config/archive/param_archive.h"
#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"

class NetworkMessage : public RefCount, public SerializeClass {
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

  // The error built up against `previous`, a message of the same class sent earlier for the
  // same object: 0 for every message that is not an update.
  virtual float CalculateError(const NetworkMessage &previous) const {
    (void)previous;
    return 0.0f;
  }
  // The error that grows with the seconds since `previous`; 0 here.
  virtual float CalculateTimeError(const NetworkMessage &previous, float seconds) const {
    (void)previous;
    (void)seconds;
    return 0.0f;
  }
  // The size in bytes of the message's class (the size its factory allocates).
  virtual int32_t GetObjectSize() const { return int32_t(sizeof(NetworkMessage)); }
  // True for the classes that save and load their members in archives.
  virtual bool CanSerialize() const { return false; }
  // Classes that cannot be saved report "Only selected NetworkMessages can be serialized!" and
  // leave the archive untouched; success.
  int32_t Serialize(ParamArchive &archive) override;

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
inline RefString GetMsgTypeName(int32_t type) { return MessageTypeName(type); }

// A new, empty message object of the type's class with reference count 0, or null after the
// debug line "Unregistered message type %s" for a negative, reserved or too large id, or before
// the catalogue is installed.
NetworkMessage *CreateNetworkMessage(int32_t type);
