// Test-only channels: a neutral one to derive from, and one whose last guaranteed message and
// the messages handed to Send can be set and inspected.
#pragma once

#include <vector>

#include "network/transport/net_channel.h"

namespace transporttest {

// Every operation answers neutrally: nothing opens, nothing is sent, nothing is queued.
class NeutralChannel : public NetChannel {
public:
  int32_t Open(NetPeer *, const sockaddr_in &) override { return 0; }
  int32_t ChangeAddress(const sockaddr_in &) override { return 0; }
  void GetDistantAddress(sockaddr_in &out) override { out = sockaddr_in{}; }
  const char *GetDescription(char *buffer, size_t) override { return buffer; }
  const char *GetDiagnostics(char *buffer, size_t) override { return buffer; }
  uint32_t GetLatency(uint32_t *, uint32_t *) override { return 0; }
  uint32_t GetBandwidth(ChannelBandwidth *) override { return 0; }
  int64_t GetLastArrival() override { return 0; }
  void GetQueueStats(uint32_t &a, uint32_t &b, uint32_t &c, uint32_t &d) override {
    a = b = c = d = 0;
  }
  void Receive(const uint8_t *, const sockaddr_in &) override {}
  bool Send(NetMessage *, bool) override { return false; }
  Ref<NetMessage> GetLastGuaranteed(bool) override { return nullptr; }
  void AddQueueCounts(SendConditions &) override {}
  bool PickNext(SendConditions *) override { return false; }
  int64_t DatagramLeaving(int64_t) override { return 0; }
  void MessageSent() override {}
  int64_t GetSendTime(uint32_t) override { return 0; }
  void CancelAll() override {}
  void SendStatus(int64_t) override {}
  bool IsDropped() override { return false; }
  void Tick() override {}
  void Close() override {}
};

class FakeChannel final : public NeutralChannel {
public:
  bool Send(NetMessage *message, bool urgent) override {
    sent.push_back({message, urgent});
    return true;
  }
  Ref<NetMessage> GetLastGuaranteed(bool urgent) override {
    askedUrgent.push_back(urgent);
    return urgent ? lastUrgent : lastNormal;
  }

  struct SentCall {
    NetMessage *message;
    bool urgent;
  };
  std::vector<SentCall> sent;
  std::vector<bool> askedUrgent;
  Ref<NetMessage> lastNormal;
  Ref<NetMessage> lastUrgent;
};

} // namespace transporttest
