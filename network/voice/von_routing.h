// Routing helpers of the voice client: how many relay records one datagram may carry and how a
// speaker's own clique is cut into runs. Pure functions; any thread.
#pragma once

#include <cstdint>

// Relay records that fit one datagram after a packet of `packetLength` bytes: direct
// (17 + n + 8k + 1 <= 2048) or inside a control message through the server
// (11 + 17 + n + 8k + 1 <= `maxPayload`); at most 255 (the count byte). 0 when none fit.
int32_t VoNMaxRecords(int32_t packetLength, bool throughServer, uint32_t maxPayload);
// The run length for `count` targets reached directly: f = 6 up to 36 targets, else the rounded
// square root; runs of max(1, ceil(count / f)).
int32_t VoNRunLength(int32_t count);
