// Test-only pieces around a voice client: a peer-to-peer channel that records what is sent and
// delivers what a test gives it, a channel that records control messages, and a voice system
// stand-in with settable replication sets.
#pragma once

#include <arpa/inet.h>

#include <cstring>
#include <map>
#include <mutex>
#include <vector>

#include "core/log/clock.h"
#include "network/transport/net_message.h"
#include "network/transport/net_message_pool.h"
#include "network/transport/net_peer_to_peer.h"
#include "network/transport/test_channel.h"
#include "network/voice/voice_wire.h"
#include "network/voice/von_client.h"

namespace vontest {

inline sockaddr_in Address(const char *ip, uint16_t port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  inet_pton(AF_INET, ip, &address.sin_addr);
  return address;
}

struct SentDatagram {
  sockaddr_in to;
  std::vector<uint8_t> data;
  int64_t time; // monotonic microseconds
};

class FakePeerChannel final : public NetPeerToPeerChannel {
public:
  bool Init(int32_t) override { return true; }
  void SetReceiveHandler(PeerToPeerReceiveHandler handler, void *context) override {
    _handler = handler;
    _context = context;
  }
  void SetIdleHandler(PeerToPeerIdleHandler handler) override { _idle = handler; }
  int32_t GetPort() override { return 2305; }
  int GetSocket() override { return -1; }
  void SendTo(const sockaddr_in &destination, const void *data, int32_t length) override {
    std::lock_guard<std::mutex> lock(_lock);
    const auto *bytes = static_cast<const uint8_t *>(data);
    sent.push_back(
        {destination, std::vector<uint8_t>(bytes, bytes + length), MonotonicMicroseconds()});
  }
  void Deliver(const std::vector<uint8_t> &data, const sockaddr_in &from) {
    if (_handler)
      _handler(data.data(), int32_t(data.size()), from, _context);
  }
  void Idle() {
    if (_idle)
      _idle(_context);
  }
  std::vector<SentDatagram> Take() {
    std::lock_guard<std::mutex> lock(_lock);
    std::vector<SentDatagram> out;
    out.swap(sent);
    return out;
  }

  std::vector<SentDatagram> sent;

private:
  std::mutex _lock;
  PeerToPeerReceiveHandler _handler = nullptr;
  PeerToPeerIdleHandler _idle = nullptr;
  void *_context = nullptr;
};

struct SentControl {
  uint16_t flags;
  bool urgent;
  std::vector<uint8_t> data;
};

// Records every message sent on it (a copy of its data and flags).
class RecordingChannel final : public transporttest::NeutralChannel {
public:
  void AccountSent(uint32_t bytes) override { accounted += bytes; }
  bool Send(NetMessage *message, bool urgent) override {
    std::lock_guard<std::mutex> lock(_lock);
    const uint8_t *data = message->GetData();
    sent.push_back(
        {message->GetFlags(), urgent, std::vector<uint8_t>(data, data + message->GetDataLength())});
    return true;
  }

  // Control messages of one type (parsed), in order.
  std::vector<std::vector<uint8_t>> Payloads(uint8_t type) {
    std::lock_guard<std::mutex> lock(_lock);
    std::vector<std::vector<uint8_t>> out;
    for (const SentControl &control : sent) {
      VoiceControlView view;
      if (ParseVoiceControl(control.data.data(), uint32_t(control.data.size()), view) &&
          view.type == type)
        out.emplace_back(view.payload, view.payload + view.payloadLength);
    }
    return out;
  }

  std::vector<SentControl> sent;
  uint32_t accounted = 0;

private:
  std::mutex _lock;
};

// The voice system as the client sees it.
class FakeHost final : public VoNClientHost {
public:
  bool onSpeakerRemoved(int32_t id, bool) override { return removed.push_back(id), true; }
  bool onSpeakerEnabled(int32_t, bool) override { return true; }
  bool onCaptureEnabled(bool) override { return true; }
  bool hasVoiceServer() override { return server; }
  Ref<NetChannel> getVoicePlayerChannel(int32_t id) override {
    auto found = channels.find(id);
    return found == channels.end() ? Ref<NetChannel>() : Ref<NetChannel>(found->second);
  }
  bool getSpeakerTargets(int32_t speakerId, AutoArray<int32_t> &out) override {
    out.Clear();
    if (!server)
      return false;
    auto found = targets.find(speakerId);
    if (found != targets.end())
      for (int32_t id : found->second)
        out.Add(id);
    return true;
  }
  void accountVoiceSent(int32_t id, uint32_t bytes) override { accounted[id] += bytes; }

  bool server = false;
  std::map<int32_t, Ref<RecordingChannel>> channels;
  std::map<int32_t, std::vector<int32_t>> targets;
  std::map<int32_t, uint32_t> accounted;
  std::vector<int32_t> removed;
};

// A speaker that counts what it plays.
class CountingSpeaker final : public VoNSpeaker {
public:
  void play(NetMessage *message, uint8_t channel) override {
    VoNSpeaker::play(message, channel);
    ++played;
    lastLength = message ? message->GetDataLength() : 0;
  }
  void playData(NetMessage *) override { ++playedData; }
  int32_t played = 0;
  int32_t playedData = 0;
  uint32_t lastLength = 0;
};

// A voice packet: speaker id, channel byte, marker 1, `voiceLength` bytes of voice, then the
// records and their count.
inline std::vector<uint8_t> VoicePacket(int32_t speaker, uint8_t channel, uint16_t voiceLength,
                                        const std::vector<VoiceRelayRecord> &records = {}) {
  std::vector<uint8_t> out(VoicePacketHeaderSize + voiceLength, 0);
  NetWriteU32(out.data(), uint32_t(speaker));
  out[4] = channel;
  NetWriteU16(out.data() + 13, 1);
  NetWriteU16(out.data() + 15, voiceLength);
  for (uint16_t i = 0; i < voiceLength; ++i)
    out[VoicePacketHeaderSize + i] = uint8_t(i * 7 + 1);
  for (const VoiceRelayRecord &record : records) {
    uint8_t bytes[8] = {};
    NetWriteU32(bytes, uint32_t(record.playerId));
    bytes[4] = record.channel;
    out.insert(out.end(), bytes, bytes + 8);
  }
  out.push_back(uint8_t(records.size()));
  return out;
}

inline std::vector<uint8_t> Special(int32_t sender, int64_t value) {
  std::vector<uint8_t> out(VoicePacketHeaderSize);
  WriteVoiceSpecial(out.data(), VoicePacketHeaderSize, sender, value);
  return out;
}

// A control message flagged 0x0008 as a channel delivers it.
inline Ref<NetMessage> ControlMessage(int32_t playerId, uint8_t type,
                                      const std::vector<uint8_t> &payload,
                                      const sockaddr_in &from = sockaddr_in{}) {
  uint32_t size = VoiceControlHeaderSize + uint32_t(payload.size());
  Ref<NetMessage> message = GetNetMessagePool()->NewMessage(size, nullptr);
  message->SetFlags(0, NetFlagGuaranteed | NetFlagVoice);
  message->SetDataLength(size);
  WriteVoiceControl(message->GetData(), size, playerId, type, payload.data(),
                    uint16_t(payload.size()));
  message->SetAddress(from);
  return message;
}

inline std::vector<uint8_t> Ints(const std::vector<int32_t> &values) {
  std::vector<uint8_t> out(values.size() * 4);
  for (size_t i = 0; i < values.size(); ++i)
    NetWriteU32(out.data() + i * 4, uint32_t(values[i]));
  return out;
}

} // namespace vontest
