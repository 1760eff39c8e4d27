// The frames against the known-answer files that an independent generator writes from the
// frame description (frame_fixtures.py): the same messages encode to those bytes, the files
// decode to those messages, and the generator reproduces the committed files.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "network/component/test_components.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "testing/fixtures.h"
#include "testing/temp_dir.h"

namespace {

using testkit::TestComponent;
using testkit::TestOwner;

const char *const FrameFiles[] = {"server_state.bin", "aggregate.bin", "chat.bin",
                                  "magazine_cargo.bin", "format_ammo.bin"};

std::vector<uint8_t> ReadFile(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  const std::string text = bytes.str();
  return std::vector<uint8_t>(text.begin(), text.end());
}

std::vector<uint8_t> Fixture(const char *name) {
  return ReadFile(testkit::FixturePath(std::string("network_component/") + name));
}

int32_t Time1000() { return 1000; }

class FrameFixtures : public testkit::ComponentTest {
protected:
  std::vector<uint8_t> Sent(NetworkMessage *message, int32_t type) {
    server.frames.clear();
    EXPECT_GE(server.SendMsgNow(4, message, type, MsgGuaranteed), 0);
    return server.frames.empty() ? std::vector<uint8_t>() : server.frames[0].bytes;
  }
  void Receive(const std::vector<uint8_t> &bytes) {
    server.handled.clear();
    NetworkMessageRaw in(bytes.data(), int32_t(bytes.size()));
    server.DecodeMessage(4, in);
  }
  template <class Message> Message &Handled(size_t index) {
    return static_cast<Message &>(*server.handled.at(index).message);
  }

  TestOwner owner;
  TestComponent server{&owner, true};
};

TEST_F(FrameFixtures, MessagesEncodeToTheFilesAndTheFilesDecodeBack) {
  {
    SCOPED_TRACE("server state");
    Ref<NetworkMessage> message = CreateNetworkMessage(4);
    static_cast<NetworkMessageServerState &>(*message).serverState = 300;
    message->SetTime(0x12345);
    EXPECT_EQ(Sent(message.GetRef(), 4), Fixture("server_state.bin"));
    Receive(Fixture("server_state.bin"));
    ASSERT_EQ(server.handled.size(), 1u);
    EXPECT_EQ(Handled<NetworkMessageServerState>(0).serverState, 300);
    EXPECT_EQ(server.handled[0].time, 0x12345);
  }
  {
    SCOPED_TRACE("aggregate");
    SetGlobalGameTimeSource(Time1000);
    AutoArray<NetworkMessageQueueItem> queue;
    auto *first = static_cast<NetworkMessageServerState *>(CreateNetworkMessage(4));
    first->serverState = 5;
    auto *second = static_cast<NetworkMessageClientState *>(CreateNetworkMessage(5));
    second->clientState = 7;
    queue.Add({4, first});
    queue.Add({5, second});
    server.frames.clear();
    server.SendMsgsAggregated(4, queue, 0, 2, MsgGuaranteed);
    ASSERT_EQ(server.frames.size(), 1u);
    EXPECT_EQ(server.frames[0].bytes, Fixture("aggregate.bin"));
    Receive(Fixture("aggregate.bin"));
    ASSERT_EQ(server.handled.size(), 2u);
    EXPECT_EQ(Handled<NetworkMessageServerState>(0).serverState, 5);
    EXPECT_EQ(Handled<NetworkMessageClientState>(1).clientState, 7);
    EXPECT_EQ(server.handled[1].time, 1000);
  }
  {
    SCOPED_TRACE("chat");
    Ref<NetworkMessage> message = CreateNetworkMessage(12);
    auto &chat = static_cast<NetworkMessageChat &>(*message);
    chat.channel = -2;
    chat.sender = {2, 150};
    chat.units.Add({2, 5});
    chat.units.Add({3, 200});
    chat.name = "Joe";
    chat.text = "hello";
    message->SetTime(77);
    EXPECT_EQ(Sent(message.GetRef(), 12), Fixture("chat.bin"));
    Receive(Fixture("chat.bin"));
    ASSERT_EQ(server.handled.size(), 1u);
    const auto &back = Handled<NetworkMessageChat>(0);
    EXPECT_EQ(back.channel, -2);
    ASSERT_EQ(back.units.Size(), 2);
    EXPECT_EQ(back.units[1].id, 200);
    EXPECT_STREQ(back.text.Data(), "hello");
  }
  {
    SCOPED_TRACE("magazine cargo");
    Ref<NetworkMessage> message = CreateNetworkMessage(42);
    auto &cargo = static_cast<NetworkMessageAddMagazineCargo &>(*message);
    cargo.vehicle = {2, 9};
    auto *magazine = static_cast<NetworkMessageMagazine *>(CreateNetworkMessage(113));
    magazine->type = "HandGrenade";
    magazine->ammo = 1;
    magazine->reload = 0.5f;
    magazine->reloadMagazine = 2.0f;
    magazine->creator = 2;
    magazine->id = 300;
    cargo.magazine = magazine;
    message->SetTime(5);
    EXPECT_EQ(Sent(message.GetRef(), 42), Fixture("magazine_cargo.bin"));
    Receive(Fixture("magazine_cargo.bin"));
    ASSERT_EQ(server.handled.size(), 1u);
    const auto &back = Handled<NetworkMessageAddMagazineCargo>(0);
    ASSERT_NE(back.magazine.GetRef(), nullptr);
    const auto &backMagazine = static_cast<const NetworkMessageMagazine &>(*back.magazine);
    EXPECT_STREQ(backMagazine.type.Data(), "HandGrenade");
    EXPECT_EQ(backMagazine.reloadMagazine, 2.0f);
    EXPECT_EQ(backMagazine.id, 300);
    EXPECT_EQ(backMagazine.GetTime(), 5);
  }
  {
    SCOPED_TRACE("format message");
    NetworkMessageFormat format;
    format.Add("ammo", DataInt, CompressUnsigned);
    format.GetItem(0).defValue.Allocate();
    Ref<NetworkMessage> message = CreateNetworkMessage(1);
    static_cast<NetworkMessageMsgFormat &>(*message).index = 113;
    NetworkMessageContext context(message.GetRef(), &server, true);
    ASSERT_EQ(format.TransferMsg(context), 0);
    EXPECT_EQ(Sent(message.GetRef(), 1), Fixture("format_ammo.bin"));
  }
}

TEST(FrameFixtureFiles, GeneratorReproducesTheCommittedFiles) {
  testkit::ExpectGeneratorReproduces(NETWORK_FRAME_GENERATOR, "network_component",
                                     {std::begin(FrameFiles), std::end(FrameFiles)});
}

} // namespace
