#include "core/containers/soft_link_impl.h"

template class SoftLinkTrackerT<ObjectIdTraits>;
template class RemoveSoftLinksT<ObjectIdTraits>;

namespace {

RemoveSoftLinks *NoObjectById(ObjectId) { return nullptr; }

ObjectByIdFunction GObjectById = &NoObjectById;

} // namespace

RemoveSoftLinks *ObjectIdTraits::FindObject(ObjectId id) { return GetObjectById(id); }

RemoveSoftLinks *GetObjectById(ObjectId id) { return GObjectById(id); }

ObjectByIdFunction SetObjectByIdFunction(ObjectByIdFunction function) {
  ObjectByIdFunction previous = GObjectById;
  GObjectById = function ? function : &NoObjectById;
  return previous;
}

void InitNullSoftLinkTracker() { SoftLinkTracker::InitNull(); }

void ExitNullSoftLinkTracker() { SoftLinkTracker::ExitNull(); }
