// Objects that a file request notifies when its data have arrived (scripts, materials, state
// machines, read handles), and the context handed back with the notice. The file server calls
// `RequestDone` on the thread the object names, or at once where it allows; links to these
// objects clear themselves when they die, so a notice for a dead object is dropped.
#pragma once

#include <cstdint>

#include "core/containers/llink.h"

// What a caller hands along with a request, given back with its notice. The file server owns it
// from the moment it is handed over and deletes it after the notice (or when it is dropped).
class RequestContext {
public:
  virtual ~RequestContext() = default;
};

class RequestableObject : public RemoveLLinks {
public:
  // The thread that must receive the notice: -1 any thread, 0 the main thread, 1 to 6 others.
  virtual int32_t RequestThread() const = 0;
  // The notice: `context` as handed over (still owned by the server), `failed` when the data
  // could not be read.
  virtual void RequestDone(RequestContext *context, bool failed) = 0;
  // True to be told at once on whatever thread completes the request.
  virtual bool DeliverAtOnce() const { return false; }
};
