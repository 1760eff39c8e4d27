// `LLink`: a pointer to a `RemoveLLinks` object through a small shared record, `TrackLLinks`,
// that the object owns and clears when it dies. Links hold references to the record, so
// neither side ever walks a list. Counts are atomic; one link is used by one thread at a time.
// A link to no object refers to the shared null tracker, which the core's static init builds.
#pragma once

#include "core/containers/auto_array.h"
#include "core/containers/item_relocation.h"
#include "core/containers/ref_count.h"

class RemoveLLinks;

// The shared record between a `RemoveLLinks` object and its links; its count is the object's
// own reference plus one per link. Reads null once the object has died.
class TrackLLinks : public RefCount {
public:
  explicit TrackLLinks(RemoveLLinks *target) : _target(target) {}
  ~TrackLLinks() override;

  RemoveLLinks *GetTarget() const { return _target; }

private:
  friend class RemoveLLinks;
  RemoveLLinks *_target;
};

// The shared null tracker (null target), or null outside the core's init and exit.
TrackLLinks *GetNullTrackLLinks();
// Core static order, second stage: the null tracker with count 1 held by its global pointer.
// Exit drops that reference (links still holding it keep it alive) and nulls the pointer.
void InitNullTrackLLinks();
void ExitNullTrackLLinks();

// Base of objects that `LLink`s point at. Every object has its tracker from construction on.
class RemoveLLinks : public RefCount {
public:
  RemoveLLinks();
  // A copy gets a tracker of its own; assignment keeps this object's tracker.
  RemoveLLinks(const RemoveLLinks &other);
  RemoveLLinks &operator=(const RemoveLLinks &other) {
    RefCount::operator=(other);
    return *this;
  }
  ~RemoveLLinks() override;

  TrackLLinks *GetTrackLLinks() const { return _tracker; }

private:
  Ref<TrackLLinks> _tracker;
};

// How an `LLink` finds the tracker of an object and the object of a tracker.
template <class Type> struct DefLLinkTraits {
  static TrackLLinks *GetTracker(const Type *object) {
    return object ? object->GetTrackLLinks() : GetNullTrackLLinks();
  }
  static Type *GetObject(RemoveLLinks *target) { return static_cast<Type *>(target); }
};

template <class Type, class Traits = DefLLinkTraits<Type>> class LLink {
public:
  // One counted pointer: moves freely in arrays.
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  LLink() : _tracker(GetNullTrackLLinks()) {}
  LLink(Type *object) : _tracker(Traits::GetTracker(object)) {}
  // Takes the new tracker's reference before it drops the old one.
  LLink &operator=(Type *object) {
    _tracker = Traits::GetTracker(object);
    return *this;
  }

  // The object, or null once it has died (and for a null link).
  Type *GetLink() const {
    RemoveLLinks *target = _tracker ? _tracker->GetTarget() : nullptr;
    return target ? Traits::GetObject(target) : nullptr;
  }
  operator Type *() const { return GetLink(); }
  Type *operator->() const { return GetLink(); }
  bool IsNull() const { return GetLink() == nullptr; }
  TrackLLinks *GetTracker() const { return _tracker; }

private:
  Ref<TrackLLinks> _tracker;
};

// The array of `LLink` items that the banks of types, shapes and materials use as buckets.
template <class Type, class Allocator = MemAllocD>
using LLinkArray = AutoArray<LLink<Type>, Allocator>;
