// Definitions of the soft-link templates, for the sources that instantiate them for a family
// of targets (soft_link.cpp does it for world objects).
#pragma once

#include <new>

#include "core/containers/ref_string.h"
#include "core/containers/soft_link.h"
#include "core/log/frame_functions.h"
#include "core/memory/mem_functions.h"

template <class Traits> SoftLinkTrackerT<Traits> *SoftLinkTrackerT<Traits>::NullTracker = nullptr;

template <class Traits>
SoftLinkTrackerT<Traits> *SoftLinkTrackerT<Traits>::Create(Object *object, Id id) {
  void *block = AllocateChecked(MainAllocator, int32_t(sizeof(SoftLinkTrackerT)));
  return ::new (block) SoftLinkTrackerT(object, id);
}

template <class Traits>
SoftLinkTrackerT<Traits> *SoftLinkTrackerT<Traits>::GetSlow(Object *object) {
  if (!object) {
    if (NullTracker)
      NullTracker->AddRef();
    return NullTracker;
  }
  SoftLinkTrackerT *tracker = object->_tracker;
  if (!tracker) {
    tracker = Create(object, object->GetObjectId());
    object->_tracker = tracker;
  }
  tracker->AddRef();
  return tracker;
}

template <class Traits> SoftLinkTrackerT<Traits> *SoftLinkTrackerT<Traits>::CreateForId(Id id) {
  SoftLinkTrackerT *tracker = Create(nullptr, id);
  tracker->AddRef();
  return tracker;
}

template <class Traits> void SoftLinkTrackerT<Traits>::Destroy() {
  if (_object)
    _object->_tracker = nullptr;
  _object = nullptr;
  // The id part leaves the tracker list with the destructor.
  this->~SoftLinkTrackerT();
  MainAllocator->Free(this);
}

template <class Traits> void SoftLinkTrackerT<Traits>::InitNull() {
  if (!NullTracker)
    NullTracker = CreateForId(Id());
}

template <class Traits> void SoftLinkTrackerT<Traits>::ExitNull() {
  SoftLinkTrackerT *tracker = NullTracker;
  NullTracker = nullptr;
  if (tracker)
    tracker->Release();
}

template <class Traits> RemoveSoftLinksT<Traits>::~RemoveSoftLinksT() {
  if (_tracker) {
    _tracker->_object = nullptr;
    _tracker = nullptr;
  }
}

template <class Traits> RefString RemoveSoftLinksT<Traits>::GetDebugText() const {
  return FormatString("%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(this)));
}
