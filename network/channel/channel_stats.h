// The records the UDP channel's statistics queries fill: `GetBandwidth` and `GetPendingStats`.
// Plain values; the caller owns the record.
#pragma once

#include <cstdint>

// Bandwidths in bytes per second; levels from -2 (worst) to 2 (best), 3 for the start phase.
struct ChannelBandwidth {
  uint32_t ackRate;          // acknowledged bytes over "ackWindow"
  uint32_t goodAckBandwidth; // G
  uint32_t sendRate;         // bytes handed out over "outWindow"
  uint32_t distantReceive;   // D: what the distant end reports it receives
  uint32_t ownReceive;       // E: what this end measures from datagram pairs
  int32_t combinedLevel;
  int32_t dropoutLevel;
  int32_t latencyLevel;
};
static_assert(sizeof(ChannelBandwidth) == 32);

// Guaranteed messages sent and not yet acknowledged, with their ages (microseconds since their
// last transmission), and the drop-out window.
struct ChannelPendingStats {
  uint32_t count;
  uint32_t averageAge;
  uint32_t largestAge;
  uint32_t dropoutWindow; // serials from the window start to the end of first-sent serials
  uint32_t lost;          // serials in the lost set
};
static_assert(sizeof(ChannelPendingStats) == 20);
