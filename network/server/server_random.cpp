#include "network/server/server_random.h"

#include "core/log/clock.h"

ServerRandom::ServerRandom() : _state(uint64_t(MonotonicMicroseconds()) | 1u) {}

int32_t ServerRandom::RandomInt() {
  // SplitMix64: a full-period generator whose top bits are well mixed.
  _state += 0x9E3779B97F4A7C15ull;
  uint64_t z = _state;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  z ^= z >> 31;
  return int32_t(z >> 33);
}

float ServerRandom::RandomValue() {
  // 24 bits: every value is exact in a float and below 1.
  return float(RandomInt() >> 7) * (1.0f / 16777216.0f);
}
