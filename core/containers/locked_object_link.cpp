#include "core/containers/locked_object_link.h"

namespace {

IObjectRegistry *GRegistry = nullptr;
ObjectByIdFunction GLookupBefore = nullptr;

RemoveSoftLinks *RegistryObjectById(ObjectId id) {
  return GRegistry ? GRegistry->GetObjectById(id) : nullptr;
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

void LockedObjectLink::TrackId(ObjectId id) {
  if (RemoveSoftLinks *object = ::GetObjectById(id)) {
    _link = object;
    return;
  }
  SoftLinkTracker *tracker = SoftLinkTracker::CreateForId(id);
  _link.Assign(tracker);
  tracker->Release();
}
