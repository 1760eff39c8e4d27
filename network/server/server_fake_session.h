// Test and benchmark support of the server's sending step: a stand-in session that gives every
// frame the next message id and records it (receiver, flags, size, type and, for an aggregate,
// its message count), and answers per player what it still holds and his connection data. The
// tests report the frames' fates to the server themselves. Test-only; main thread.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "network/messages/network_message_raw.h"
#include "network/session/null_session_server_testing.h"

namespace sendtest {

class FakeSession final : public testkit::NullSessionServer {
public:
  struct Frame {
    uint32_t to = 0;
    int32_t flags = 0;
    uint32_t id = 0;
    int32_t size = 0;
    int32_t type = -1;
    // Messages in the frame: the aggregate's count, else 1.
    int32_t count = 1;
  };
  struct Held {
    uint32_t messages = 0;
    uint32_t bytes = 0;
    uint32_t otherMessages = 0;
    uint32_t otherBytes = 0;
  };
  struct Connection {
    int32_t latency = 0;
    int32_t bandwidth = 0;
  };

  // With `record` false only the ids are kept (benchmarks).
  bool record = true;
  uint32_t nextId = 100;
  std::vector<Frame> frames;
  std::vector<uint32_t> ids;
  std::map<uint32_t, Held> held;
  std::map<uint32_t, Connection> connections;
  uint32_t maxBandwidth = 0x7FFFFFFF;

  bool SendMsg(uint32_t to, const uint8_t *data, int32_t size, uint32_t &messageId,
               int32_t flags) override {
    messageId = nextId++;
    ids.push_back(messageId);
    if (!record)
      return true;
    Frame frame;
    frame.to = to;
    frame.flags = flags;
    frame.id = messageId;
    frame.size = size;
    NetworkMessageRaw in(data, size);
    uint32_t type = 0;
    if (in.ReadVarUInt(type)) {
      frame.type = int32_t(type);
      int32_t time = 0;
      uint32_t count = 0;
      if (type == 3 && in.ReadTime(time, CompressNone) && in.ReadVarUInt(count))
        frame.count = int32_t(count);
    }
    frames.push_back(frame);
    return true;
  }
  void GetSendQueueInfo(uint32_t player, uint32_t &messages, uint32_t &bytes,
                        uint32_t &otherMessages, uint32_t &otherBytes) override {
    const auto found = held.find(player);
    const Held value = found != held.end() ? found->second : Held();
    messages = value.messages;
    bytes = value.bytes;
    otherMessages = value.otherMessages;
    otherBytes = value.otherBytes;
  }
  bool GetConnectionInfo(uint32_t player, int32_t &latency, int32_t &bandwidth) override {
    const auto found = connections.find(player);
    if (found == connections.end())
      return false;
    latency = found->second.latency;
    bandwidth = found->second.bandwidth;
    return true;
  }
  void GetMaxBandwidth(uint32_t &out) override { out = maxBandwidth; }
  float GetLastArrivalAge(uint32_t) override { return 1.0f; }
};

} // namespace sendtest
