// A call postponed to later in the frame (script events, damage, respawns): the world holds
// them as references in its event queue, runs each once and drops it. Main thread.
#pragma once

#include "core/containers/ref_count.h"

class IPostponedEvent : public RefCount {
public:
  // Performs the postponed call.
  virtual void Run() = 0;
};
