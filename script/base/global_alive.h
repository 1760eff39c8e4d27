// The progress receiver that long loads signal through GlobalAlive (core/platform/keep_alive.h):
// a list of callbacks without arguments, called in the order they were added. The display code
// installs one with SetGlobalAliveInterface. Main thread.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/platform/keep_alive.h"

class GlobalAliveImplementation : public GlobalAliveInterface {
public:
  using Callback = void (*)();

  // Calls every callback in registration order; one removed meanwhile is not called.
  void Alive() override;
  // Appends the callback unless present: its index, or -1 when present.
  int AddCallback(Callback function) override;
  // Takes the callback out of the list: true when it was there.
  bool RemoveCallback(Callback function) override;
  int32_t CallbackCount() const { return _callbacks.Size(); }

private:
  AutoArray<Callback> _callbacks;
};
