// Test support: replicated objects of two classes with settable answers, a component that
// resolves ids from a table, and a fake network clock. Test-only; main thread.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "core/containers/ref_count.h"
#include "network/component/network_seams.h"
#include "network/component/test_components.h"
#include "network/payload/ai_unit_link.h"
#include "network/payload/network_object.h"

namespace testkit {

// The network clock of the tests: install on construction, restore on destruction.
class FakeNetworkClock {
public:
  FakeNetworkClock() { SetGlobalGameTimeSource(&Read); }
  ~FakeNetworkClock() { SetGlobalGameTimeSource(nullptr); }
  FakeNetworkClock(const FakeNetworkClock &) = delete;
  FakeNetworkClock &operator=(const FakeNetworkClock &) = delete;
  void Set(int32_t ms) { Now() = ms; }

private:
  static int32_t &Now() {
    static int32_t now = 0;
    return now;
  }
  static int32_t Read() { return Now(); }
};

// A unit (and so a brain) with a settable network id and name, local to this machine.
class TestUnit : public AIUnit {
public:
  TestUnit(int32_t creator = 0, int32_t id = 0, const char *name = "")
      : networkId{creator, id}, name(name) {}
  int32_t GetNMType(NetworkMessageClass) const override { return NoMessageType; }
  RefString GetDebugName() const override { return name; }
  void SetNetworkId(const NetworkId &id) override { networkId = id; }
  NetworkId GetNetworkId() const override { return networkId; }
  Vector3 GetCurrentPosition() const override { return Vector3(); }
  bool IsLocal() const override { return true; }
  void SetLocal(bool) override {}
  void DestroyObject() override {}
  int32_t GetObjectSize() const override { return int32_t(sizeof(TestUnit)); }

  NetworkId networkId;
  RefString name;
};

class TestNetObject : public NetworkObject {
public:
  static const ClassToken Token;

  int32_t GetNMType(NetworkMessageClass messageClass) const override {
    switch (messageClass) {
    case NMCCreate:
      return 66;
    case NMCUpdateGeneric:
      return 67;
    case NMCUpdateDamage:
      return 125;
    default:
      return NoMessageType;
    }
  }
  ObjectId GetObjectId() const override { return objectId; }
  RefString GetDebugName() const override { return name; }
  void SetNetworkId(const NetworkId &id) override { networkId = id; }
  NetworkId GetNetworkId() const override { return networkId; }
  Vector3 GetCurrentPosition() const override { return position; }
  bool IsLocal() const override { return local; }
  void SetLocal(bool value) override { local = value; }
  void DestroyObject() override {}
  float GetMaxUpdateInterval() const override { return interval; }
  int32_t GetObjectSize() const override { return int32_t(sizeof(TestNetObject)); }
  bool IsKindOf(const ClassToken *token) const override {
    return token == &Token || NetworkObject::IsKindOf(token);
  }

  NetworkId networkId;
  ObjectId objectId;
  RefString name;
  Vector3 position;
  bool local = false;
  float interval = 10.0f;
};
inline const ClassToken TestNetObject::Token = {"TestNetObject"};

// A class beside `TestNetObject`: fails its class test.
class OtherNetObject : public TestNetObject {
public:
  static const ClassToken Token;
  bool IsKindOf(const ClassToken *token) const override {
    return token == &Token || NetworkObject::IsKindOf(token);
  }
};
inline const ClassToken OtherNetObject::Token = {"OtherNetObject"};

// A component that resolves ids from its table and counts the lookups.
class ResolvingComponent : public TestComponent {
public:
  ResolvingComponent() : TestComponent(nullptr, false) {}
  NetworkObject *GetObject(const NetworkId &id) override {
    ++lookups;
    auto found = objects.find({id.creator, id.id});
    return found != objects.end() ? found->second : nullptr;
  }
  void Add(NetworkObject *object) {
    const NetworkId id = object->GetNetworkId();
    objects[{id.creator, id.id}] = object;
  }

  std::map<std::pair<int32_t, int32_t>, NetworkObject *> objects;
  int32_t lookups = 0;
};

} // namespace testkit
