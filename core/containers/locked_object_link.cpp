#include "core/containers/locked_object_link.h"

#include <utility>

namespace {

IObjectRegistry *GRegistry = nullptr;
ObjectByIdFunction GLookupBefore = nullptr;

RemoveSoftLinks *RegistryObjectById(ObjectId id) {
  return GRegistry ? GRegistry->GetObjectById(id) : nullptr;
}

// Points the link at the tracker a new lock on `object` starts from, as `TrackerFor` and
// `Adopt` do, with one atomic step for a loaded object (and for none): its own tracker gains
// one reference and the one held before is released. Links are made for every message that
// names an entity, so the steps count.
void StartLink(SoftLink<RemoveSoftLinks> &link, RemoveSoftLinks *object) {
  if (object != nullptr && object->IsStatic()) {
    SoftLinkTracker *tracker = SoftLinkTracker::CreateForId(object->GetObjectId());
    link.Assign(tracker);
    tracker->Release();
    return;
  }
  link = object;
}

} // namespace

IObjectRegistry *SetObjectRegistry(IObjectRegistry *registry) {
  IObjectRegistry *previous = GRegistry;
  if (registry && !previous)
    GLookupBefore = SetObjectByIdFunction(&RegistryObjectById);
  else if (!registry && previous) {
    SetObjectByIdFunction(GLookupBefore);
    GLookupBefore = nullptr;
  }
  GRegistry = registry;
  return previous;
}

IObjectRegistry *GetObjectRegistry() { return GRegistry; }

SoftLinkTracker *LockedObjectLink::TrackerFor(RemoveSoftLinks *object) {
  if (object && object->IsStatic())
    return SoftLinkTracker::CreateForId(object->GetObjectId());
  return SoftLinkTracker::Get(object);
}

void LockedObjectLink::Adopt(SoftLinkTracker *tracker) {
  _link.Assign(tracker);
  if (tracker)
    tracker->Release();
}

void LockedObjectLink::LockTarget() {
  if (RemoveSoftLinks *object = _link.GetLink()) {
    object->Lock();
    return;
  }
  const ObjectId id = _link.GetId();
  if (id.IsNull())
    return;
  // The lookup holds the object's cell as a lock does; the id-only tracker goes.
  _link = ::GetObjectById(id);
}

LockedObjectLink::LockedObjectLink(RemoveSoftLinks *object) {
  StartLink(_link, object);
  _lockCount = 1;
  LockTarget();
}

LockedObjectLink::LockedObjectLink(const LockedObjectLink &other) {
  RemoveSoftLinks *object = other.GetLink();
  if (object)
    StartLink(_link, object);
  else
    _link.Copy(other._link);
  _lockCount = 1;
  LockTarget();
}

LockedObjectLink::LockedObjectLink(LockedObjectLink &&other) noexcept
    : _link(std::move(other._link)), _lockCount(other._lockCount) {
  other._lockCount = 0;
}

LockedObjectLink::~LockedObjectLink() { ReleaseLocks(); }

void LockedObjectLink::ReleaseLocks() {
  const int32_t held = _lockCount;
  _lockCount = 0;
  if (RemoveSoftLinks *object = _link.GetLink())
    for (int32_t i = 0; i < held; ++i)
      object->Unlock();
}

LockedObjectLink &LockedObjectLink::operator=(const LockedObjectLink &other) {
  if (this == &other)
    return *this;
  ReleaseLocks();
  RemoveSoftLinks *object = other.GetLink();
  if (object)
    StartLink(_link, object);
  else
    _link.Copy(other._link);
  _lockCount = 1;
  LockTarget();
  return *this;
}

LockedObjectLink &LockedObjectLink::operator=(LockedObjectLink &&other) noexcept {
  if (this == &other)
    return *this;
  ReleaseLocks();
  _link = std::move(other._link);
  _lockCount = other._lockCount;
  other._lockCount = 0;
  return *this;
}

void LockedObjectLink::Lock() {
  ++_lockCount;
  LockTarget();
}

void LockedObjectLink::Unlock() {
  if (_lockCount <= 0)
    return;
  const int32_t held = _lockCount--;
  RemoveSoftLinks *object = _link.GetLink();
  if (object == nullptr)
    return;
  if (held == 1 && object->IsStatic())
    Adopt(SoftLinkTracker::CreateForId(object->GetObjectId()));
  object->Unlock();
}

LockedObjectLink LockedObjectLink::GetIdTracker(ObjectId id) {
  LockedObjectLink link;
  link._lockCount = 0;
  if (!id.IsNull())
    link.Adopt(SoftLinkTracker::CreateForId(id));
  return link;
}

LockedObjectLink LockedObjectLink::GetTracker(ObjectId id) {
  LockedObjectLink link;
  if (id.IsNull())
    return link;
  if (RemoveSoftLinks *object = ::GetObjectById(id))
    link._link = object;
  return link;
}

void LockedObjectLink::TrackId(ObjectId id) {
  ReleaseLocks();
  if (RemoveSoftLinks *object = ::GetObjectById(id)) {
    _link = object;
    _lockCount = 1;
    return;
  }
  Adopt(SoftLinkTracker::CreateForId(id));
}
