#include "core/containers/llink.h"

namespace {

TrackLLinks *GNullTracker = nullptr;

} // namespace

TrackLLinks::~TrackLLinks() { _target = nullptr; }

TrackLLinks *GetNullTrackLLinks() { return GNullTracker; }

void InitNullTrackLLinks() {
  if (GNullTracker)
    return;
  GNullTracker = new TrackLLinks(nullptr);
  GNullTracker->AddRef();
}

void ExitNullTrackLLinks() {
  TrackLLinks *tracker = GNullTracker;
  GNullTracker = nullptr;
  if (tracker)
    tracker->Release();
}

RemoveLLinks::RemoveLLinks() : _tracker(new TrackLLinks(this)) {}

RemoveLLinks::RemoveLLinks(const RemoveLLinks &other)
    : RefCount(other), _tracker(new TrackLLinks(this)) {}

RemoveLLinks::~RemoveLLinks() {
  _tracker->_target = nullptr;
  _tracker.Release();
}
