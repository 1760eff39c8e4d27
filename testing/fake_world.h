// Test-only fakes of the world seen by save archives and line scripts: a world whose game clock
// the test sets (the program's clock is the FakeClock of fake_clock.h) and an in-memory object
// registry with plain objects. Header only, so only tests that use them link the archive layer.
// Constructing a fake installs it; destroying it puts the previous one back. Main thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>

#include "config/archive/game_world.h"
#include "core/containers/locked_object_link.h"
#include "core/containers/soft_link.h"

namespace testkit {

class FakeGameWorld : public IGameWorld {
public:
  FakeGameWorld() : _previous(SetGameWorld(this)) {}
  ~FakeGameWorld() { SetGameWorld(_previous); }
  FakeGameWorld(const FakeGameWorld &) = delete;
  FakeGameWorld &operator=(const FakeGameWorld &) = delete;

  void SetGameTime(int32_t ms) { _gameTime = ms; }
  void AdvanceGameTime(int32_t ms) { _gameTime += ms; }
  int32_t GetGameTime() const override { return _gameTime; }
  // Scripts are handed to the hook when one is set; otherwise they are not kept.
  void SetAddScriptHook(std::function<void(Script *, bool)> hook) { _addScript = std::move(hook); }
  void AddScript(Script *script, bool runNow) override {
    if (_addScript)
      _addScript(script, runNow);
  }

private:
  int32_t _gameTime = 0;
  std::function<void(Script *, bool)> _addScript;
  IGameWorld *_previous;
};

// A world object with an id; created objects have id 0 and a vehicle id.
struct FakeObject : RemoveSoftLinks {
  explicit FakeObject(ObjectId objectId, int32_t vehicle = -1) : id(objectId), vehicleId(vehicle) {}
  ObjectId GetObjectId() const override { return id; }
  ObjectId id;
  int32_t vehicleId;
};

// Objects by id: negative ids are landscape objects, positive ones created objects (their vehicle
// id + 1). Objects are borrowed; remove them before they die.
class FakeObjectRegistry : public IObjectRegistry {
public:
  FakeObjectRegistry() : _previous(SetObjectRegistry(this)) {}
  ~FakeObjectRegistry() { SetObjectRegistry(_previous); }
  FakeObjectRegistry(const FakeObjectRegistry &) = delete;
  FakeObjectRegistry &operator=(const FakeObjectRegistry &) = delete;

  void Add(FakeObject &object) { _objects[KeyOf(object)] = &object; }
  void Remove(FakeObject &object) { _objects.erase(KeyOf(object)); }

  RemoveSoftLinks *GetObjectById(ObjectId id) override {
    return id.IsStatic() ? Find(id) : nullptr;
  }
  RemoveSoftLinks *FindObject(ObjectId id) override { return id.IsStatic() ? nullptr : Find(id); }
  ObjectId GetCreatedObjectId(const RemoveSoftLinks &object) override {
    const auto &fake = static_cast<const FakeObject &>(object);
    return fake.vehicleId >= 0 ? ObjectId(fake.vehicleId + 1) : ObjectId();
  }

private:
  static int32_t KeyOf(const FakeObject &object) {
    return object.id.IsNull() ? object.vehicleId + 1 : object.id.Encode();
  }
  RemoveSoftLinks *Find(ObjectId id) {
    auto found = _objects.find(id.Encode());
    return found == _objects.end() ? nullptr : found->second;
  }

  std::map<int32_t, FakeObject *> _objects;
  IObjectRegistry *_previous;
};

} // namespace testkit
