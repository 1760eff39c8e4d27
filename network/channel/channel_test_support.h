// Test support of the channel tests: a peer that keeps its channels in a map, datagrams made
// by hand, and a fixture with the network log on in a fresh working folder and the global
// message pool.
#pragma once

#include <arpa/inet.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/log/net_log.h"
#include "network/transport/net_channel.h"
#include "network/transport/net_message_pool.h"
#include "network/transport/net_peer.h"
#include "testing/temp_dir.h"

namespace channeltest {

inline sockaddr_in Address(uint8_t a, uint8_t b, uint8_t c, uint8_t d, uint16_t port,
                           sa_family_t family = AF_INET) {
  sockaddr_in out{};
  out.sin_family = family;
  out.sin_port = htons(port);
  out.sin_addr.s_addr = htonl(uint32_t(a) << 24 | uint32_t(b) << 16 | uint32_t(c) << 8 | d);
  return out;
}

inline uint64_t AddressKey(const sockaddr_in &address) {
  return uint64_t(ntohs(address.sin_port)) << 32 | ntohl(address.sin_addr.s_addr);
}

// A peer at 1.2.3.4:2302 that keeps one channel per address, records every registration and
// can refuse them all. Registration takes the peer lock, as the UDP peer does.
class FakePeer final : public NetPeer {
public:
  FakePeer() : NetPeer(nullptr) { _port = 2302; }

  void GetLocalAddress(sockaddr_in &out) override { out = Address(1, 2, 3, 4, 2302); }
  bool AddChannel(const sockaddr_in &address, NetChannel *channel) override {
    ScopedLock lock(_peerLock);
    calls.push_back("add " + std::to_string(channel->GetChannelNumber()));
    if (refuse || channels.count(AddressKey(address)))
      return false;
    channels[AddressKey(address)] = channel;
    return true;
  }
  void RemoveChannel(NetChannel *channel) override {
    ScopedLock lock(_peerLock);
    calls.push_back("remove " + std::to_string(channel->GetChannelNumber()));
    for (auto at = channels.begin(); at != channels.end(); ++at) {
      if (at->second == channel) {
        channels.erase(at);
        return;
      }
    }
  }
  Ref<NetChannel> FindChannel(const sockaddr_in &address) override {
    ScopedLock lock(_peerLock);
    auto at = channels.find(AddressKey(address));
    return at == channels.end() ? nullptr : at->second;
  }
  int GetSocket() override { return -1; }
  void Close() override {}
  void OnDatagram(const uint8_t *, const sockaddr_in &) override {}
  int32_t SendDatagram(const uint8_t *, sockaddr_in) override { return 0; }
  void DropAllQueues() override {}
  int32_t InitStatistics(SendConditions *) override { return 24; }

  std::vector<std::string> calls;
  std::map<uint64_t, NetChannel *> channels;
  bool refuse = false;
};

inline std::vector<uint8_t> Datagram(uint16_t flags, uint32_t serial, uint32_t predecessor = 0) {
  std::vector<uint8_t> bytes(NetHeaderSize + 4, 0);
  NetWriteU16(bytes.data() + NetHeaderLengthOffset, uint16_t(bytes.size()));
  NetWriteU16(bytes.data() + NetHeaderFlagsOffset, flags);
  NetWriteU32(bytes.data() + NetHeaderSerialOffset, serial);
  NetWriteU32(bytes.data() + NetHeaderPredecessorOffset, predecessor);
  return bytes;
}

// A fresh working folder with the network log on, and the global message pool.
class ChannelTest : public testing::Test {
protected:
  ChannelTest() {
    SetNetLogEnabled(false);
    ExitNetLog();
    InitNetLog();
    SetNetLogEnabled(true);
    if (!GetNetMessagePool()) {
      InitNetMessagePool();
      _ownPool = true;
    }
  }
  ~ChannelTest() override {
    if (_ownPool)
      ExitNetMessagePool();
    SetNetLogEnabled(false);
    ExitNetLog();
    InitNetLog();
  }

  // The log's lines without their time stamps.
  std::vector<std::string> LogLines() {
    NetLogFlush();
    std::vector<std::string> lines;
    std::istringstream in(_dir.Dir().Read("net.log"));
    for (std::string line; std::getline(in, line);) {
      size_t text = line.find(": Ch(");
      if (text != std::string::npos)
        lines.push_back(line.substr(text + 2));
    }
    return lines;
  }
  static std::string Ch(NetChannel *channel, const std::string &rest) {
    return "Ch(" + std::to_string(channel->GetChannelNumber()) + "):" + rest;
  }

  testkit::ScopedWorkingDir _dir;
  Ref<FakePeer> peer{new FakePeer};
  const sockaddr_in distant = Address(5, 6, 7, 8, 2304);

private:
  bool _ownPool = false;
};

} // namespace channeltest
