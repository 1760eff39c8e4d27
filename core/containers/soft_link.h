// `SoftLink`: a pointer to a `RemoveSoftLinks` object through a shared `SoftLinkTracker` that
// also keeps the object's id, so a target that is unloaded and loaded again (a landscape
// object) can be found again by its id. A tracker is made with the first soft link to an
// object and freed with its last link. Counts are atomic; the tracker list and the object's
// tracker pointer are used by the main thread only.
#pragma once

#include <cstdint>
#include <type_traits>

#include "core/containers/item_relocation.h"
#include "core/containers/object_id.h"
#include "core/containers/ref_count.h"

class RefString;

// What a family of soft-link targets is identified by (`Id`) and what a tracker keeps of it
// (`IdPart`, built from the id; it may hook itself into a list, as `ObjectIdAutoDestroy` does).
template <class IdType, class IdPartType> struct SoftLinkIdTraits {
  using Id = IdType;
  using IdPart = IdPartType;
  static Id GetId(const IdPart &part) {
    if constexpr (std::is_same_v<Id, IdPart>)
      return part;
    else
      return part.GetId();
  }
};

template <class Traits> class RemoveSoftLinksT;

// World objects: ids of the landscape and the world, found again through `GetObjectById`.
struct ObjectIdTraits : SoftLinkIdTraits<ObjectId, ObjectIdAutoDestroy> {
  static RemoveSoftLinksT<ObjectIdTraits> *FindObject(ObjectId id);
};

// The record shared by the soft links of one object: count, object (null while it is not
// loaded) and id part. A plain block from `MainAllocator`, not a counted object.
template <class Traits> class SoftLinkTrackerT {
public:
  using Id = typename Traits::Id;
  using Object = RemoveSoftLinksT<Traits>;

  // The tracker for a new link to the object, with one reference added for the caller: the
  // shared null tracker for null, else the object's tracker, made on first use. Inline while
  // the tracker exists: linking costs one atomic increment.
  static SoftLinkTrackerT *Get(Object *object);
  // A tracker for an object known only by its id (one being loaded), with one reference for
  // the caller and no object.
  static SoftLinkTrackerT *CreateForId(Id id);

  // The shared null tracker (count 1 for its global, no object, id 0), or null outside the
  // core's init and exit.
  static SoftLinkTrackerT *GetNull() { return NullTracker; }
  static void InitNull();
  // Drops the global's reference; links still holding the tracker keep it.
  static void ExitNull();

  void AddRef() { AtomicIncrement(&_count); }
  // The last release clears the object's tracker pointer, unhooks the id part and frees the
  // record.
  void Release() {
    if (AtomicDecrement(&_count) == 0)
      Destroy();
  }

  Object *GetObject() const { return _object; }
  Id GetId() const { return Traits::GetId(_idPart); }
  int32_t RefCounter() const { return AtomicRead(&_count); }

private:
  friend class RemoveSoftLinksT<Traits>;
  SoftLinkTrackerT(Object *object, Id id) : _object(object), _idPart(id) {}
  ~SoftLinkTrackerT() = default;
  static SoftLinkTrackerT *Create(Object *object, Id id);
  // The object's tracker made on first use, or the null tracker, with one reference added.
  static SoftLinkTrackerT *GetSlow(Object *object);
  void Destroy();

  int32_t _count = 0;
  Object *_object;
  typename Traits::IdPart _idPart;

  static SoftLinkTrackerT *NullTracker;
};

// Base of soft-link targets. The object does not hold its tracker; the tracker outlives it
// while links hold it.
template <class Traits> class RemoveSoftLinksT : public RefCount {
public:
  using Id = typename Traits::Id;
  using Tracker = SoftLinkTrackerT<Traits>;

  RemoveSoftLinksT() = default;
  // A copy is a new object: it has no tracker of its own yet.
  RemoveSoftLinksT(const RemoveSoftLinksT &other) : RefCount(other) {}
  RemoveSoftLinksT &operator=(const RemoveSoftLinksT &other) {
    RefCount::operator=(other);
    return *this;
  }
  // The tracker, when there is one, loses its object; its id and links live on.
  ~RemoveSoftLinksT() override;

  // The id by which links find this object again.
  virtual Id GetObjectId() const = 0;
  // Names the object in diagnostics: its address in hexadecimal.
  virtual RefString GetDebugText() const;
  // What a lock of a locked link (`LockedObjectLink`) means for the object: a static landscape
  // object keeps its landscape cell loaded while locked, and `Unlock` releases one such hold.
  // Other objects are never unloaded under a link: by default a lock does nothing.
  virtual void Lock() {}
  virtual void Unlock() {}
  // True for a static landscape object, which a locked link keeps only by id once unlocked.
  virtual bool IsStatic() const { return false; }

  Tracker *GetSoftLinkTracker() const { return _tracker; }

private:
  friend class SoftLinkTrackerT<Traits>;
  Tracker *_tracker = nullptr;
};

template <class Traits> SoftLinkTrackerT<Traits> *SoftLinkTrackerT<Traits>::Get(Object *object) {
  if (object != nullptr)
    if (SoftLinkTrackerT *tracker = object->_tracker) {
      tracker->AddRef();
      return tracker;
    }
  return GetSlow(object);
}

// A soft link to an object of `Type` (derived from `RemoveSoftLinksT<Traits>`), or null.
template <class Type, class Traits = ObjectIdTraits> class SoftLink {
public:
  using Tracker = SoftLinkTrackerT<Traits>;
  // One counted pointer: moves freely in arrays.
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  SoftLink() = default;
  // A link to the object; a null object gives the shared null tracker.
  explicit SoftLink(Type *object) : _tracker(Tracker::Get(object)) {}
  SoftLink(const SoftLink &other) { Assign(other._tracker); }
  SoftLink(SoftLink &&other) noexcept : _tracker(other._tracker) { other._tracker = nullptr; }
  ~SoftLink() { Release(); }

  SoftLink &operator=(const SoftLink &other) {
    Copy(other);
    return *this;
  }
  SoftLink &operator=(SoftLink &&other) noexcept {
    if (this != &other) {
      Release();
      _tracker = other._tracker;
      other._tracker = nullptr;
    }
    return *this;
  }
  SoftLink &operator=(Type *object) {
    Tracker *tracker = Tracker::Get(object);
    Tracker *old = _tracker;
    _tracker = tracker;
    if (old)
      old->Release();
    return *this;
  }

  // Adds a reference to the new tracker, stores it, then releases the old one.
  void Assign(Tracker *tracker) {
    if (tracker)
      tracker->AddRef();
    Tracker *old = _tracker;
    _tracker = tracker;
    if (old)
      old->Release();
  }
  void Copy(const SoftLink &other) { Assign(other._tracker); }
  // Drops the tracker; the link becomes null.
  void Release() {
    if (Tracker *old = _tracker) {
      _tracker = nullptr;
      old->Release();
    }
  }

  // The object, or null while it is not loaded (and for a null link).
  Type *GetLink() const { return _tracker ? static_cast<Type *>(_tracker->GetObject()) : nullptr; }
  operator Type *() const { return GetLink(); }
  Type *operator->() const { return GetLink(); }
  // The id of the target, kept while it is not loaded; the default id for a null link.
  typename Traits::Id GetId() const { return _tracker ? _tracker->GetId() : typename Traits::Id(); }
  Tracker *GetTracker() const { return _tracker; }

  // For a link whose target is not loaded: looks the object up by the kept id and, when it is
  // found, moves the link to the object's own tracker (the id-only tracker goes with its last
  // link). True when the link has an object afterwards.
  bool FindAgain() {
    if (!_tracker || _tracker->GetObject())
      return _tracker != nullptr && _tracker->GetObject() != nullptr;
    auto *object = Traits::FindObject(_tracker->GetId());
    if (!object)
      return false;
    *this = static_cast<Type *>(object);
    return GetLink() != nullptr;
  }

private:
  Tracker *_tracker = nullptr;
};

using SoftLinkTracker = SoftLinkTrackerT<ObjectIdTraits>;
using RemoveSoftLinks = RemoveSoftLinksT<ObjectIdTraits>;

extern template class SoftLinkTrackerT<ObjectIdTraits>;
extern template class RemoveSoftLinksT<ObjectIdTraits>;

// Array items with a soft link and one or two integers. A new item refers to the shared null
// tracker (with a reference) and has 0 in its integers.
template <class Type, class Traits = ObjectIdTraits> struct SoftLinkWithInt {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
  SoftLink<Type, Traits> link{static_cast<Type *>(nullptr)};
  int32_t value = 0;
};
template <class Type, class Traits = ObjectIdTraits> struct SoftLinkWithTwoInts {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
  SoftLink<Type, Traits> link{static_cast<Type *>(nullptr)};
  int32_t value = 0;
  int32_t value2 = 0;
};

// The world object with the id, or null. Answers null until the landscape installs its lookup.
RemoveSoftLinks *GetObjectById(ObjectId id);
using ObjectByIdFunction = RemoveSoftLinks *(*)(ObjectId id);
// Installs the lookup (null restores the one answering null); answers the previous one.
ObjectByIdFunction SetObjectByIdFunction(ObjectByIdFunction function);

// Core static order, second stage: the shared null tracker of world-object soft links.
void InitNullSoftLinkTracker();
void ExitNullSoftLinkTracker();
