// A peer without a socket for tests, benchmarks and test tools: it sends nothing, finds no
// channel, and either accepts every channel registration or refuses them all. Its local
// address is the given IPv4 address and port (all zero when both are 0).
#pragma once

#include <arpa/inet.h>

#include "network/transport/net_peer.h"

class SilentPeer final : public NetPeer {
public:
  explicit SilentPeer(uint16_t port = 0, uint32_t hostAddress = 0, bool acceptChannels = true)
      : NetPeer(nullptr), _host(hostAddress), _accept(acceptChannels) {
    _port = port;
  }
  void GetLocalAddress(sockaddr_in &out) override {
    out = sockaddr_in{};
    if (_port == 0 && _host == 0)
      return;
    out.sin_family = AF_INET;
    out.sin_port = htons(_port);
    out.sin_addr.s_addr = htonl(_host);
  }
  bool AddChannel(const sockaddr_in &, NetChannel *) override { return _accept; }
  void RemoveChannel(NetChannel *) override {}
  Ref<NetChannel> FindChannel(const sockaddr_in &) override { return nullptr; }
  int GetSocket() override { return -1; }
  void Close() override {}
  void OnDatagram(const uint8_t *, const sockaddr_in &) override {}
  int32_t SendDatagram(const uint8_t *, sockaddr_in) override { return 0; }
  void DropAllQueues() override {}
  int32_t InitStatistics(SendConditions *) override { return 24; }

private:
  uint32_t _host;
  bool _accept;
};
