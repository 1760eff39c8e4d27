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

// A soft link that keeps its target locked while it holds it (`RemoveSoftLinks::Lock`), so a
// static landscape object stays loaded. A link is locked once from construction until
// destruction; an assignment moves that lock from the old target to the new one. A link to a
// static object does not keep the object's own tracker across its last unlock: it drops to a
// tracker holding only the id, and the next lock finds the object again by id
// (`GetObjectById`, which takes the same hold as a lock), or falls to no object when the
// landscape no longer has it.
class LockedObjectLink {
public:
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  LockedObjectLink() : LockedObjectLink(nullptr) {}
  // A locked link to the object; null gives a null link.
  explicit LockedObjectLink(RemoveSoftLinks *object);
  // A second lock on the other link's target.
  LockedObjectLink(const LockedObjectLink &other);
  // Takes over the other link's target and locks; the other link is left empty and unlocked.
  LockedObjectLink(LockedObjectLink &&other) noexcept;
  ~LockedObjectLink();

  // Releases this link's lock, then locks the other link's target.
  LockedObjectLink &operator=(const LockedObjectLink &other);
  // Releases this link's lock, then takes over the other link's target and locks.
  LockedObjectLink &operator=(LockedObjectLink &&other) noexcept;

  // The object, or null (no target, or a target that is not loaded now).
  RemoveSoftLinks *GetLink() const { return _link.GetLink(); }
  bool IsNull() const { return GetLink() == nullptr; }
  // The id the link keeps: the target's when it was linked, the tracked one otherwise; 0 for a
  // null link.
  ObjectId GetId() const { return _link.GetId(); }
  SoftLinkTracker *GetTracker() const { return _link.GetTracker(); }
  // How many locks the link holds: 1 from construction to destruction, 0 after the last
  // `Unlock`.
  int32_t GetLockCount() const { return _lockCount; }

  // One more lock: the loaded target is locked; a target known by id only is looked up again
  // (the lookup takes the hold), and a link whose target is gone falls to no object.
  void Lock();
  // Releases one lock. The last one of a static target leaves the link with the id alone, so
  // the object may be unloaded. A link without locks is left as it is.
  void Unlock();

  // An unresolved link to the id, without a lock and without a lookup: a tracker holding only
  // the id (registered in the tracker list), or the shared null tracker for id 0.
  static LockedObjectLink GetIdTracker(ObjectId id);
  // A locked link to the object of the id: the object's own tracker when `GetObjectById` finds
  // it (the lookup's hold is the link's lock), else the shared null tracker.
  static LockedObjectLink GetTracker(ObjectId id);

  // As assigning a new link to the object (null: a null link).
  void SetLink(RemoveSoftLinks *object) { *this = LockedObjectLink(object); }
  void Clear() { SetLink(nullptr); }
  // Follows the object known by id: the loaded object when `GetObjectById` finds it (its hold
  // is this link's lock), else a tracker holding only the id and no lock, which finds the
  // object again once the landscape loads it.
  void TrackId(ObjectId id);

private:
  // The tracker a new lock on `object` starts from: a static object by its id alone, any
  // other by its own tracker (a reference is added).
  static SoftLinkTracker *TrackerFor(RemoveSoftLinks *object);
  // Stores the tracker (whose reference the link takes over) and releases the one held before.
  void Adopt(SoftLinkTracker *tracker);
  // The lock step: locks the loaded target, or looks an id-only target up.
  void LockTarget();
  // Releases every lock of the link on its loaded target; the tracker stays (the caller
  // replaces or drops it).
  void ReleaseLocks();

  SoftLink<RemoveSoftLinks> _link;
  int32_t _lockCount = 0;
};
