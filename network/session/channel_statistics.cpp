#include "network/session/channel_statistics.h"

#include <cstdio>

#include "network/transport/net_channel.h"

void ReadChannelStatistics(NetChannel &channel, ChannelStatisticsFigures &out) {
  out.latency = channel.GetLatency(&out.last, &out.minimum);
  out.allowed = channel.GetBandwidth(&out.bandwidth);
  channel.GetQueueStats(out.nonGuaranteedCount, out.nonGuaranteedBytes, out.otherCount,
                        out.otherBytes);
  channel.GetPendingStats(out.pending);
}

RefString FormatChannelStatistics(const ChannelStatisticsFigures &f) {
  const ChannelBandwidth &bw = f.bandwidth;
  const ChannelPendingStats &pending = f.pending;
  const int32_t band = int32_t(f.allowed);
  const bool mega = f.allowed > 0x11FFFF;
  const int32_t shown = mega ? (band + 0x10000) >> 17 : (band + 64) >> 7;
  const double lost = pending.dropoutWindow ? pending.lost * 100.0 / pending.dropoutWindow : 0.0;
  char text[256];
  std::snprintf(
      text, sizeof text,
      "ping%4dms(%4u,%4u) BW%c%c%c%5d%cb(%4u,%4u,%4u) lost%4.1f%%%%(%3u) queue%4dB(%4d) "
      "ackWait%3u(%3.1f,%3.1f)",
      int32_t(f.latency / 1000), f.last / 1000, f.minimum / 1000, char('c' + bw.combinedLevel),
      char('c' + bw.latencyLevel), char('c' + bw.dropoutLevel), shown, mega ? 'M' : 'K',
      unsigned((int32_t(bw.ackRate) + 64) >> 7), unsigned((int32_t(bw.goodAckBandwidth) + 64) >> 7),
      unsigned((int32_t(bw.sendRate) + 64) >> 7), lost, pending.lost, int32_t(f.nonGuaranteedBytes),
      int32_t(f.otherBytes), pending.count, pending.averageAge / 1e6, pending.largestAge / 1e6);
  return RefString(text);
}
