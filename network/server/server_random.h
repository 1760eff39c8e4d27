// `ServerRandom`: the one source of the server's random draws (check schedules, bank indexes,
// the players picked for checks, voice cookies). The server holds a built-in one; tests put a
// scripted one in its place. Main thread only.
#pragma once

#include <cstdint>

class ServerRandom {
public:
  ServerRandom();
  virtual ~ServerRandom() = default;
  // A value in [0, 1).
  virtual float RandomValue();
  // A value in 0..0x7FFFFFFF.
  virtual int32_t RandomInt();

private:
  uint64_t _state;
};
