// What threads wait on: an acquire with a time-out in milliseconds (0xFFFFFFFF for none) and a
// release. Any thread may call both on a shared blocker.
#pragma once

#include <cstdint>

namespace MultiThread {

class IBlocker {
public:
  IBlocker() = default;
  virtual ~IBlocker() = default;

  // True when obtained; false on time-out, when the blocker was destroyed during the wait and
  // at once when the calling thread has no current thread object.
  virtual bool Acquire(uint32_t timeoutMs) = 0;
  virtual void Release() = 0;
};

} // namespace MultiThread
