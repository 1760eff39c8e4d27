// The NAT packet filter runs on the voice socket's receiving thread while the main thread
// starts negotiations and drives the kit: every kit call is made under the one kit lock.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "core/log/clock.h"
#include "network/client/client_message_test_support.h"
#include "network/client/client_voice.h"
#include "network/payload/chat_messages.h"
#include "network/session/session_state.h"

namespace {

using clienttest::As;
using clienttest::DispatchClient;
using clienttest::MessageTest;
using clienttest::NewMessage;
using clienttest::Queued;

class VoiceSocketTransport : public clienttest::RecordingTransport {
public:
  int GetVoiceSocket() override { return 7; }
};

class ClientVoiceConcurrency : public MessageTest {
protected:
  void TearDown() override {
    SetNetworkManager(nullptr);
    MessageTest::TearDown();
  }
};

TEST_F(ClientVoiceConcurrency, TheFilterThreadAndTheMainThreadShareOnlyTheKitLock) {
  DispatchClient &c = MakeDispatchClient();
  c.AdoptTransport(new VoiceSocketTransport());
  manager.Attach(nullptr, &c);
  SetNetworkManager(&manager);

  constexpr int32_t Rounds = 200;
  std::atomic<bool> started{false};
  std::atomic<bool> stop{false};
  std::atomic<int32_t> consumed{0};
  std::thread receiver([&] {
    uint8_t packet[12] = {};
    std::memcpy(packet, NatNegotiationMagic, sizeof NatNegotiationMagic);
    uint8_t voice[12] = {1, 2, 3, 4, 5, 6};
    sockaddr_in from{};
    // At least one round, then until the main thread is done (bounded).
    int32_t i = 0;
    do {
      if (FilterNatNegotiationPacket(packet, sizeof packet, from, nullptr))
        consumed.fetch_add(1);
      FilterNatNegotiationPacket(voice, sizeof voice, from, nullptr);
      started.store(true);
    } while (++i < 1000000 && !stop.load());
  });
  // Both threads at work together: the main thread starts once the filter has run (at most 10 s).
  for (int32_t wait = 0; wait < 10000 && !started.load(); ++wait)
    SleepMs(1);

  for (int32_t round = 0; round < Rounds; ++round) {
    Ref<NetworkMessage> nat = NewMessage<NetworkMessageConnectVoiceNatNeg>();
    As<NetworkMessageConnectVoiceNatNeg>(nat).dpnid = 100 + round;
    Deliver(c, nat);
    // The manager's step: the kit under its lock, then the client's frame.
    manager.OnSimulate();
  }
  stop.store(true);
  receiver.join();

  EXPECT_GT(consumed.load(), 0);
  // Every refused start was reported once, queued or already sent by the client's frame.
  int32_t reported = int32_t(Queued<NetworkMessageNatNegResult>(c).size());
  for (const auto &frame : c.Transport()->sent)
    if (frame.type == NetworkMessageNatNegResult::TypeId)
      ++reported;
  EXPECT_EQ(reported, Rounds);
}

} // namespace
