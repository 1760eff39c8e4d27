#include "script/base/global_alive.h"

namespace {

template <class Array>
int32_t IndexOf(const Array &callbacks, GlobalAliveImplementation::Callback function) {
  for (int32_t i = 0; i < callbacks.Size(); ++i)
    if (callbacks[i] == function)
      return i;
  return -1;
}

} // namespace

void GlobalAliveImplementation::Alive() {
  // A callback may add or remove callbacks: walk a copy and skip the ones removed meanwhile.
  AutoArray<Callback, MemAllocLocal<Callback, 16>> calls;
  calls.Copy(_callbacks.Data(), _callbacks.Size());
  for (Callback function : calls)
    if (IndexOf(_callbacks, function) >= 0)
      function();
}

int GlobalAliveImplementation::AddCallback(Callback function) {
  if (!function || IndexOf(_callbacks, function) >= 0)
    return -1;
  return _callbacks.Add(function);
}

bool GlobalAliveImplementation::RemoveCallback(Callback function) {
  int32_t index = IndexOf(_callbacks, function);
  if (index < 0)
    return false;
  _callbacks.Delete(index);
  return true;
}
