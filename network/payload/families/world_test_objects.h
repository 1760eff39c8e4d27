// Test and fuzz support of the message families: a concrete object of the world object class or
// of any stand-in class (a soldier, a vehicle, a group ...) with a settable network id, object
// id and debug name, local to this machine. Test-only; main thread.
#pragma once

#include <cstdint>

#include "core/containers/ref_string.h"
#include "network/payload/families/world_classes.h"

namespace testkit {

// The class a test object derives from: `Base` built without arguments, or the engine's world
// object built without a model and with no ids.
template <class Base> class TestWorldBase : public Base {};
template <> class TestWorldBase<Object> : public Object {
public:
  TestWorldBase() : Object(nullptr, ObjectIds{}) {}
};

template <class Base> class TestWorld : public TestWorldBase<Base> {
public:
  explicit TestWorld(int32_t creator = 0, int32_t id = 0, const char *name = "")
      : networkId{creator, id}, name(name) {}
  int32_t GetNMType(NetworkMessageClass) const override {
    return NetworkSimpleObject::NoMessageType;
  }
  ObjectId GetObjectId() const override { return objectId; }
  RefString GetDebugName() const override { return name; }
  void SetNetworkId(const NetworkId &id) override { networkId = id; }
  NetworkId GetNetworkId() const override { return networkId; }
  Vector3 GetCurrentPosition() const override { return Vector3(); }
  bool IsLocal() const override { return true; }
  void SetLocal(bool) override {}
  void DestroyObject() override {}
  int32_t GetObjectSize() const override { return int32_t(sizeof(TestWorld)); }

  NetworkId networkId;
  ObjectId objectId;
  RefString name;
};

} // namespace testkit
