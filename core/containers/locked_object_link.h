// `LockedObjectLink`: how saved objects and script values refer to another world object: a soft
// link, so a landscape object that is unloaded and loaded again is found again by its id.
// `IObjectRegistry`: what these links need of the world's objects (finding them by id, the saved
// id of a created object), installed by the world at start-up. Main thread only.
#pragma once

#include "core/containers/item_relocation.h"
#include "core/containers/object_id.h"
#include "core/containers/soft_link.h"

// Stand-in until the objects and terrain subsystems hold the world's objects: an interface the
// world implements over its lists and the landscape.
class IObjectRegistry {
public:
  // A static landscape object (negative id) while the landscape holds it; else null.
  virtual RemoveSoftLinks *GetObjectById(ObjectId id) = 0;
  // A created object (positive id: its vehicle id + 1) of the world's lists; else null.
  virtual RemoveSoftLinks *FindObject(ObjectId id) = 0;
  // The id under which a created object (whose own ObjectId is 0) is saved: its vehicle id + 1;
  // 0 when the registry does not know it.
  virtual ObjectId GetCreatedObjectId(const RemoveSoftLinks &object) = 0;

protected:
  ~IObjectRegistry() = default;
};

// Installs the registry (null uninstalls) and answers the previous one. While one is installed
// `GetObjectById` asks it; uninstalling restores the lookup that was there before.
IObjectRegistry *SetObjectRegistry(IObjectRegistry *registry);
// The installed registry, or null.
IObjectRegistry *GetObjectRegistry();

// Objects are not locked yet: nothing is unloaded while a link holds it until the landscape
// streams its objects, so the link is its soft link alone.
class LockedObjectLink {
public:
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  LockedObjectLink() = default;
  // A link to the object; null gives a null link.
  explicit LockedObjectLink(RemoveSoftLinks *object) : _link(object) {}

  // The object, or null (no target, or a target that is not loaded now).
  RemoveSoftLinks *GetLink() const { return _link.GetLink(); }
  bool IsNull() const { return GetLink() == nullptr; }
  // The id the link keeps: the target's when it was linked, the tracked one otherwise; 0 for a
  // null link.
  ObjectId GetId() const { return _link.GetId(); }
  SoftLinkTracker *GetTracker() const { return _link.GetTracker(); }

  void SetLink(RemoveSoftLinks *object) { _link = object; }
  void Clear() { _link.Release(); }
  // Follows the object known by id: the loaded object when `GetObjectById` finds it, else a
  // tracker holding only the id, which finds the object again once the landscape loads it.
  void TrackId(ObjectId id);

private:
  SoftLink<RemoveSoftLinks> _link;
};
