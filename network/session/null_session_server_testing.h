// A session server for tests that opens nothing: every operation succeeds or answers its
// neutral value (no players, no addresses, nothing queued). Fakes derive from it and override
// only what they record.
#pragma once

#include "network/session/net_transp.h"

namespace testkit {

class NullSessionServer : public NetTranspServer {
public:
  bool Init(const RefString &, const RefString &, int32_t, int32_t, int32_t, int32_t,
            const NetVersionRecord &, bool, uint32_t) override {
    return true;
  }
  void SetMaxPlayers(int32_t) override {}
  void SetSessionLock(uint8_t, bool) override {}
  bool InitVoice() override { return true; }
  RefString GetSessionName() const override { return RefString(); }
  uint16_t GetPort() const override { return 0; }
  bool SendMsg(uint32_t, const uint8_t *, int32_t, uint32_t &, int32_t) override { return true; }
  void CancelAllSends() override {}
  void GetSendQueueInfo(uint32_t, uint32_t &nonGuaranteedCount, uint32_t &nonGuaranteedBytes,
                        uint32_t &otherCount, uint32_t &otherBytes) override {
    nonGuaranteedCount = nonGuaranteedBytes = otherCount = otherBytes = 0;
  }
  bool GetConnectionInfo(uint32_t, int32_t &, int32_t &) override { return false; }
  float GetLastArrivalAge(uint32_t) override { return 0; }
  void UpdateSessionInfo(uint32_t, const char *, const char *, int32_t, const char *, int32_t,
                         int32_t) override {}
  void KickOff(uint32_t, int32_t, const char *) override {}
  bool GetAddressText(char *, size_t) override { return false; }
  bool GetLocalAddress(sockaddr_in &) override { return false; }
  bool GetPlayerAddress(uint32_t, sockaddr_in &) override { return false; }
  void ProcessUserMessages(NetPlayerMessageFunction, void *) override {}
  void RemoveUserMessages() override {}
  void ProcessSendComplete(NetServerSendCompleteFunction, void *) override {}
  void RemoveSendComplete() override {}
  void ProcessPlayers(NetCreatePlayerFunction, NetDeletePlayerFunction, void *) override {}
  void RemovePlayers() override {}
};

} // namespace testkit
