#include "network/channel/channel_params.h"

#include <atomic>
#include <cstdio>
#include <cstring>

#include "config/param_entry.h"
#include "config/param_value.h"
#include "core/log/frame_functions.h"
#include "core/log/net_log.h"

namespace {

constexpr ChannelParams Defaults{};

// A published record; superseded copies stay reachable until exit, since a reader may still
// hold one.
struct PublishedParams {
  ChannelParams params;
  PublishedParams *older = nullptr;
};

class ParamsHolder {
public:
  constexpr ParamsHolder() = default;
  ~ParamsHolder() {
    PublishedParams *copy = _newest.exchange(nullptr);
    while (copy) {
      PublishedParams *older = copy->older;
      delete copy;
      copy = older;
    }
  }

  const ChannelParams &Current() const {
    const PublishedParams *copy = _newest.load(std::memory_order_acquire);
    return copy ? copy->params : Defaults;
  }

  void Publish(const ChannelParams &params) {
    PublishedParams *copy = new PublishedParams{params, nullptr};
    PublishedParams *older = _newest.load(std::memory_order_relaxed);
    do {
      copy->older = older;
    } while (!_newest.compare_exchange_weak(older, copy, std::memory_order_release,
                                            std::memory_order_relaxed));
  }

private:
  std::atomic<PublishedParams *> _newest{nullptr};
};

constinit ParamsHolder Holder;
constinit std::atomic<bool> ParamsLogged{false};

// One key of the table, in table order: an integer or a float field.
struct KeyEntry {
  const char *name;
  uint32_t ChannelParams::*intField;
  float ChannelParams::*floatField;
  bool readAsInteger;
};

constexpr KeyEntry Keys[] = {
    {"winsockVersion", nullptr, &ChannelParams::winsockVersion, false},
    {"rcvBufSize", &ChannelParams::rcvBufSize, nullptr, false},
    {"maxPacketSize", &ChannelParams::maxPacketSize, nullptr, false},
    {"dropGap", &ChannelParams::dropGap, nullptr, false},
    {"ackTimeoutA", &ChannelParams::ackTimeoutA, nullptr, false},
    {"ackTimeoutB", &ChannelParams::ackTimeoutB, nullptr, false},
    {"ackRedundancy", &ChannelParams::ackRedundancy, nullptr, false},
    {"initBandwidth", &ChannelParams::initBandwidth, nullptr, false},
    {"minBandwidth", &ChannelParams::minBandwidth, nullptr, false},
    {"maxBandwidth", &ChannelParams::maxBandwidth, nullptr, false},
    {"minActivity", &ChannelParams::minActivity, nullptr, false},
    {"initLatency", &ChannelParams::initLatency, nullptr, false},
    {"minLatencyUpdate", &ChannelParams::minLatencyUpdate, nullptr, false},
    {"minLatencyMul", nullptr, &ChannelParams::minLatencyMul, false},
    {"minLatencyAdd", nullptr, &ChannelParams::minLatencyAdd, true},
    {"goodAckBandFade", nullptr, &ChannelParams::goodAckBandFade, false},
    {"outWindow", &ChannelParams::outWindow, nullptr, false},
    {"ackWindow", &ChannelParams::ackWindow, nullptr, false},
    {"maxChannelBitMask", &ChannelParams::maxChannelBitMask, nullptr, false},
    {"lostLatencyMul", nullptr, &ChannelParams::lostLatencyMul, false},
    {"lostLatencyAdd", nullptr, &ChannelParams::lostLatencyAdd, false},
    {"maxOutputAckMask", &ChannelParams::maxOutputAckMask, nullptr, false},
    {"minAckHistory", &ChannelParams::minAckHistory, nullptr, false},
    {"maxDropouts", nullptr, &ChannelParams::maxDropouts, false},
    {"midDropouts", nullptr, &ChannelParams::midDropouts, false},
    {"okDropouts", nullptr, &ChannelParams::okDropouts, false},
    {"minDropouts", nullptr, &ChannelParams::minDropouts, false},
    {"latencyOverMul", nullptr, &ChannelParams::latencyOverMul, false},
    {"latencyOverAdd", nullptr, &ChannelParams::latencyOverAdd, false},
    {"latencyWorseMul", nullptr, &ChannelParams::latencyWorseMul, false},
    {"latencyWorseAdd", nullptr, &ChannelParams::latencyWorseAdd, false},
    {"latencyOkMul", nullptr, &ChannelParams::latencyOkMul, false},
    {"latencyOkAdd", nullptr, &ChannelParams::latencyOkAdd, false},
    {"latencyBestMul", nullptr, &ChannelParams::latencyBestMul, false},
    {"latencyBestAdd", nullptr, &ChannelParams::latencyBestAdd, false},
    {"maxBandOverGood", nullptr, &ChannelParams::maxBandOverGood, false},
    {"safeMaxBandOverGood", nullptr, &ChannelParams::safeMaxBandOverGood, false},
};
static_assert(sizeof(Keys) / sizeof(Keys[0]) == 37);

// An integer setting stored as a float: the fraction is dropped (toward zero), within the
// 32-bit range.
float WholeNumber(float value) {
  if (!(value == value))
    return 0.0f;
  if (value >= 2147483647.0f)
    return 2147483647.0f;
  if (value <= -2147483648.0f)
    return -2147483648.0f;
  return float(int32_t(value));
}

void ReportReplaced(const char *key, const char *was, const char *now) {
  ReportLog("sockets: %s=%s out of range, using %s", key, was, now);
}

void ReplaceInt(uint32_t &value, uint32_t replacement, const char *key) {
  char was[16];
  char now[16];
  snprintf(was, sizeof(was), "%u", value);
  snprintf(now, sizeof(now), "%u", replacement);
  ReportReplaced(key, was, now);
  value = replacement;
}

void ReplaceFloat(float &value, float replacement, const char *key) {
  char was[32];
  char now[32];
  snprintf(was, sizeof(was), "%g", double(value));
  snprintf(now, sizeof(now), "%g", double(replacement));
  ReportReplaced(key, was, now);
  value = replacement;
}

} // namespace

void ReadChannelParams(ChannelParams &out, const ParamEntry &config) {
  out = Defaults;
  ParamEntryRef sockets = config.FindEntry("sockets");
  if (sockets.NotNull() && sockets->IsClass()) {
    for (const KeyEntry &key : Keys) {
      ParamEntryRef entry = sockets->FindEntry(key.name);
      if (entry.IsNull() || entry->IsClass() || entry->IsArray())
        continue;
      if (key.intField)
        out.*key.intField = uint32_t(entry->GetInt());
      else if (key.readAsInteger)
        out.*key.floatField = WholeNumber(entry->GetFloat());
      else
        out.*key.floatField = entry->GetFloat();
    }
    ParamEntryRef grow = sockets->FindEntry("grow");
    if (grow.NotNull() && grow->IsArray() && grow->GetSize() == 12) {
      bool numbers = true;
      for (int32_t i = 0; i < 12; ++i) {
        const IParamArrayValue &item = (*grow)[i];
        numbers = numbers && (item.IsFloatValue() || item.IsIntValue());
      }
      if (numbers) {
        for (int32_t k = 0; k < 6; ++k) {
          out.grow[k].multiplier = (*grow)[2 * k].GetFloat();
          out.grow[k].addend = (*grow)[2 * k + 1].GetFloat();
        }
      }
    }
  }
  if (!ParamsLogged.exchange(true))
    LogChannelParams(out);
}

void LogChannelParams(const ChannelParams &p) {
  NetLog("Par: %.1f,%u,%u,%u,%u,%u,%u,%u,%u,%u,%u,%u,%u,%.3f,%.1f,%.3f,%u,%u,%u",
         double(p.winsockVersion), p.rcvBufSize, p.maxPacketSize, p.dropGap, p.ackTimeoutA,
         p.ackTimeoutB, p.ackRedundancy, p.initBandwidth, p.minBandwidth, p.maxBandwidth,
         p.minActivity, p.initLatency, p.minLatencyUpdate, double(p.minLatencyMul),
         double(p.minLatencyAdd), double(p.goodAckBandFade), p.outWindow, p.ackWindow,
         p.maxChannelBitMask);
  NetLog("Par: %.2f,%.1f,%u,%u,%.4f,%.4f,%.4f,%.4f,%.2f,%.1f,%.2f,%.1f,%.2f,%.1f,%.2f,%.1f,%.2f,"
         "%.2f",
         double(p.lostLatencyMul), double(p.lostLatencyAdd), p.maxOutputAckMask, p.minAckHistory,
         double(p.maxDropouts), double(p.midDropouts), double(p.okDropouts), double(p.minDropouts),
         double(p.latencyOverMul), double(p.latencyOverAdd), double(p.latencyWorseMul),
         double(p.latencyWorseAdd), double(p.latencyOkMul), double(p.latencyOkAdd),
         double(p.latencyBestMul), double(p.latencyBestAdd), double(p.maxBandOverGood),
         double(p.safeMaxBandOverGood));
  char grow[6 * 48];
  size_t used = 0;
  for (const ChannelGrowStep &step : p.grow) {
    int n = snprintf(grow + used, sizeof(grow) - used, " [%.3f,%.1f]", double(step.multiplier),
                     double(step.addend));
    if (n < 0 || size_t(n) >= sizeof(grow) - used)
      break;
    used += size_t(n);
  }
  grow[used] = 0;
  NetLog("Par: %s", grow);
}

bool CorrectChannelParams(ChannelParams &params) {
  bool kept = true;
  if (params.maxPacketSize < ChannelMinPacketSize) {
    ReplaceInt(params.maxPacketSize, ChannelMinPacketSize, "maxPacketSize");
    kept = false;
  } else if (params.maxPacketSize > ChannelMaxPacketSize) {
    ReplaceInt(params.maxPacketSize, ChannelMaxPacketSize, "maxPacketSize");
    kept = false;
  }
  if (params.ackWindow == 0) {
    ReplaceInt(params.ackWindow, Defaults.ackWindow, "ackWindow");
    kept = false;
  }
  if (params.outWindow == 0) {
    ReplaceInt(params.outWindow, Defaults.outWindow, "outWindow");
    kept = false;
  }
  // Also catches NaN.
  if (!(params.maxBandOverGood > 0)) {
    ReplaceFloat(params.maxBandOverGood, Defaults.maxBandOverGood, "maxBandOverGood");
    kept = false;
  }
  if (!(params.safeMaxBandOverGood > 0)) {
    ReplaceFloat(params.safeMaxBandOverGood, Defaults.safeMaxBandOverGood, "safeMaxBandOverGood");
    kept = false;
  }
  return kept;
}

void SetGlobalChannelParams(const ChannelParams &params) {
  ChannelParams copy = params;
  CorrectChannelParams(copy);
  // An unchanged record needs no new copy.
  if (memcmp(&copy, &Holder.Current(), sizeof(copy)) == 0)
    return;
  Holder.Publish(copy);
}

const ChannelParams &GetChannelParams() { return Holder.Current(); }

void ResetChannelParamsForTests() {
  ParamsLogged.store(false);
  SetGlobalChannelParams(Defaults);
}
