// The one-line connection statistics text of a channel, shared by the session client and the
// session server: the figures are read (under the caller's lock) and then formatted.
#pragma once

#include <cstdint>

#include "core/containers/ref_string.h"
#include "network/channel/channel_stats.h"

class NetChannel;

struct ChannelStatisticsFigures {
  uint32_t latency = 0;
  uint32_t last = 0;
  uint32_t minimum = 0;
  uint32_t allowed = 0;
  ChannelBandwidth bandwidth{};
  uint32_t nonGuaranteedCount = 0;
  uint32_t nonGuaranteedBytes = 0;
  uint32_t otherCount = 0;
  uint32_t otherBytes = 0;
  ChannelPendingStats pending{};
};

// Latency, bandwidth, queue and pending figures of the channel.
void ReadChannelStatistics(NetChannel &channel, ChannelStatisticsFigures &out);
// "ping%4dms(%4u,%4u) BW... lost... queue... ackWait..." of the figures.
RefString FormatChannelStatistics(const ChannelStatisticsFigures &figures);
