#include "core/containers/object_id.h"

namespace {

constinit ObjectIdTrackerNode GTrackerSentinel{&GTrackerSentinel, &GTrackerSentinel};

} // namespace

ObjectIdTrackerNode &ObjectIdTrackerList() { return GTrackerSentinel; }

ObjectIdAutoDestroy::ObjectIdAutoDestroy(ObjectId id) : _id(id) {
  if (id.IsNull())
    return;
  // Append at the tail: the old tail and the sentinel point at the new node.
  next = &GTrackerSentinel;
  prev = GTrackerSentinel.prev;
  prev->next = this;
  GTrackerSentinel.prev = this;
}

void ObjectIdAutoDestroy::Unhook() {
  if (!next)
    return;
  prev->next = next;
  next->prev = prev;
  next = nullptr;
  prev = nullptr;
}
