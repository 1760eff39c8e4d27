// Test-only fake of the landscape seen by locked links: static objects found by id through
// `GetObjectById`, and a count of the holds on each landscape cell (a successful lookup takes
// one, as a lock of a static object does; an unlock releases one). Constructing it installs
// its lookup; destroying it puts the previous one back. Header only. Main thread.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "core/containers/object_id.h"
#include "core/containers/soft_link.h"

namespace testkit {

class CountingLandscape {
public:
  CountingLandscape() : _previous(SetObjectByIdFunction(&Lookup)) { Current() = this; }
  ~CountingLandscape() {
    SetObjectByIdFunction(_previous);
    Current() = nullptr;
  }
  CountingLandscape(const CountingLandscape &) = delete;
  CountingLandscape &operator=(const CountingLandscape &) = delete;

  // Objects are borrowed: remove them (unload) before they die.
  void Add(RemoveSoftLinks &object) { _objects[object.GetObjectId().Encode()] = &object; }
  void Remove(RemoveSoftLinks &object) { _objects.erase(object.GetObjectId().Encode()); }

  void Hold(ObjectId id) { ++_holds[CellOf(id)]; }
  void Release(ObjectId id) { --_holds[CellOf(id)]; }
  // Holds on the cell of the id (negative: more releases than holds).
  int32_t Holds(ObjectId id) const {
    auto found = _holds.find(CellOf(id));
    return found == _holds.end() ? 0 : found->second;
  }
  int32_t Lookups() const { return _lookups; }

  static CountingLandscape *Get() { return Current(); }

private:
  static std::pair<int32_t, int32_t> CellOf(ObjectId id) { return {id.GetCellX(), id.GetCellZ()}; }
  static CountingLandscape *&Current() {
    static CountingLandscape *current = nullptr;
    return current;
  }
  static RemoveSoftLinks *Lookup(ObjectId id) {
    CountingLandscape *self = Current();
    if (!self)
      return nullptr;
    ++self->_lookups;
    auto found = self->_objects.find(id.Encode());
    if (found == self->_objects.end())
      return nullptr;
    self->Hold(id);
    return found->second;
  }

  std::map<int32_t, RemoveSoftLinks *> _objects;
  std::map<std::pair<int32_t, int32_t>, int32_t> _holds;
  int32_t _lookups = 0;
  ObjectByIdFunction _previous;
};

// A static landscape object of class `Base` (a soft-link target with a settable `objectId` or
// an id given at construction): its locks hold its cell in the current `CountingLandscape`.
template <class Base> class CountingStaticObject : public Base {
public:
  using Base::Base;
  void Lock() override {
    if (CountingLandscape *landscape = CountingLandscape::Get())
      landscape->Hold(this->GetObjectId());
  }
  void Unlock() override {
    if (CountingLandscape *landscape = CountingLandscape::Get())
      landscape->Release(this->GetObjectId());
  }
  bool IsStatic() const override { return this->GetObjectId().IsStatic(); }
};

} // namespace testkit
