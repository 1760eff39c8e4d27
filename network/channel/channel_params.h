// `ChannelParams`: every tuning value of the UDP channels in one record, with compiled-in
// defaults that the class "sockets" of the basic configuration overrides. One global record
// serves every channel: each write publishes a new immutable copy, so a change takes effect
// everywhere at once and a reader never sees half a record. Times are microseconds unless
// stated, bandwidths bytes per second.
#pragma once

#include <cstdint>

class ParamEntry;

struct ChannelGrowStep {
  float multiplier;
  float addend;
};

struct ChannelParams {
  float winsockVersion = 1.1f;     // read and logged only
  uint32_t rcvBufSize = 65535;     // bytes asked for each socket's receive buffer
  uint32_t maxPacketSize = 1490;   // largest datagram with IP and UDP overhead
  uint32_t dropGap = 90;           // seconds of silence after which a channel is dropped
  uint32_t ackTimeoutA = 3;        // acknowledgement timeout = A * latency + B
  uint32_t ackTimeoutB = 400000;   //
  uint32_t ackRedundancy = 2;      // outgoing headers that report each received serial
  uint32_t initBandwidth = 32000;  // allowed and good-ack bandwidth of a new channel
  uint32_t minBandwidth = 8000;    // allowed bandwidth bounds
  uint32_t maxBandwidth = 2000000; //
  uint32_t minActivity = 400;      // send rate below which the allowance is not raised
  uint32_t initLatency = 0;        // latency of a new channel
  uint32_t minLatencyUpdate = 6000000;
  float minLatencyMul = 1.04f;   // stale minimum latency grows to min * Mul + Add
  float minLatencyAdd = 1000.0f; //
  float goodAckBandFade = 0.98f; // good-ack bandwidth decay at each such raise
  uint32_t outWindow = 3000000;  // send rate, drop-out and retention window
  uint32_t ackWindow = 3000000;  // acknowledged-bytes rate window
  uint32_t maxChannelBitMask = 65536;
  float lostLatencyMul = 2.5f;      // unacknowledged after latency * Mul + Add: lost
  float lostLatencyAdd = 150000.0f; //
  uint32_t maxOutputAckMask = 400;
  uint32_t minAckHistory = 15;
  float maxDropouts = 0.15f;
  float midDropouts = 0.1f;
  float okDropouts = 0.05f;
  float minDropouts = 0.02f;
  float latencyOverMul = 2.2f;
  float latencyOverAdd = 30000.0f;
  float latencyWorseMul = 1.8f;
  float latencyWorseAdd = 20000.0f;
  float latencyOkMul = 1.4f;
  float latencyOkAdd = 10000.0f;
  float latencyBestMul = 1.1f;
  float latencyBestAdd = 3000.0f;
  float maxBandOverGood = 1.4f;
  float safeMaxBandOverGood = 1.2f;
  // Bandwidth step per combined level -2 .. 3.
  ChannelGrowStep grow[6] = {{0.9f, 20.0f},  {0.98f, 10.0f}, {1.0f, 0.0f},
                             {1.02f, 20.0f}, {1.1f, 40.0f},  {1.3f, 50.0f}};
};

// Smallest and largest "maxPacketSize": the least datagram every IPv4 host takes, and the
// largest whose datagram (without the 28 bytes of overhead) any peer reads.
constexpr uint32_t ChannelMinPacketSize = 576;
constexpr uint32_t ChannelMaxPacketSize = 2075;

// Defaults first, then each key of the class "sockets" (found with inheritance) that `config`
// holds; "grow" only as an array of exactly 12 numbers. Values are taken as given. The first
// call of the process writes the three "Par:" lines to the network log.
void ReadChannelParams(ChannelParams &out, const ParamEntry &config);
// Publishes a copy of the record (corrected) as the global one.
void SetGlobalChannelParams(const ChannelParams &params);
// The global record: the defaults until the first `SetGlobalChannelParams`. The reference stays
// valid until exit; load it once per operation.
const ChannelParams &GetChannelParams();
// Replaces values that make a limit or a divisor meaningless, one report line each
// ("sockets: %s=%s out of range, using %s"); false when something was replaced.
bool CorrectChannelParams(ChannelParams &params);
// The three "Par:" lines of the record.
void LogChannelParams(const ChannelParams &params);
// Tests: lets the next `ReadChannelParams` write its lines again, and puts the defaults back.
void ResetChannelParamsForTests();
