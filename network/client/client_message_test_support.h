// Test support of the client's dispatcher, session control and voice: a client with the
// program's own formats received for every type, messages made and handed to the dispatcher,
// and the messages the client queued for the server. Test-only; main thread.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "files/fileserver/file_server.h"
#include "network/client/client_test_support.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/messages/network_message_registry.h"

namespace clienttest {

class DispatchClient : public TestClient {
public:
  using NetworkClientImpl::_gameMaster;
  using NetworkClientImpl::_identities;
  using NetworkClientImpl::_natResults;
  using NetworkClientImpl::_remoteMuteList;
  using NetworkClientImpl::_serverAdmin;
  using NetworkClientImpl::_serverEndTime;
  using NetworkClientImpl::_serverTime;
  using NetworkClientImpl::_serverTimeOffset;
  using NetworkClientImpl::_squads;
  using NetworkClientImpl::_toCreateTotal;
  using NetworkClientImpl::_toUpdate;
  using NetworkClientImpl::_toUpdateTotal;
  using TestClient::TestClient;

  // The seams of the parts built elsewhere, recorded.
  void OnPartMessage(MessagePart part, int32_t from, NetworkMessageContext &context,
                     int32_t type) override {
    (void)from, (void)context;
    parts.push_back({part, type});
  }
  void SetVoicePlayerPosition(int32_t player, const Vector3 &position, float value) override {
    speakers.push_back({player, position, value});
  }
  void AssignRole(int32_t roleIndex, int32_t player, int32_t flags, bool update) override {
    (void)flags, (void)update;
    roleAssignments.push_back({roleIndex, player});
  }
  void ForceDeleteObject(NetworkObject *object) override { forceDeleted.push_back(object); }
  void OnSimulate() override {
    ++steps;
    TestClient::OnSimulate();
  }
  void ApplySelectPlayer(Person *person, bool respawn, const Vector3 &position) override {
    selections.push_back({person, respawn, position});
  }

  struct Selection {
    Person *person;
    bool respawn;
    Vector3 position;
  };
  std::vector<std::pair<MessagePart, int32_t>> parts;
  std::vector<Selection> selections;
  struct Speaker {
    int32_t player;
    Vector3 position;
    float speed;
  };
  std::vector<Speaker> speakers;
  std::vector<std::pair<int32_t, int32_t>> roleAssignments;
  std::vector<NetworkObject *> forceDeleted;
  int32_t steps = 0;
};

// Game services that keep the chat lines.
class ChatServices : public RecordingServices {
public:
  void AddChatLine(int32_t channel, const RefString &name, const RefString &text) override {
    (void)channel, (void)name;
    lines.push_back(text.Data() != nullptr ? text.Data() : "");
  }
  std::vector<std::string> lines;
};

// The format message of the program's own format of the type, as the server sends it.
inline Ref<NetworkMessage> OwnFormatMessage(NetworkComponent &component, int32_t type) {
  Ref<NetworkMessage> message = CreateNetworkMessage(NetworkMessageMsgFormat::TypeId);
  static_cast<NetworkMessageMsgFormat &>(*message).index = type;
  NetworkMessageContext context(message.GetRef(), &component, true);
  EXPECT_EQ(MessageFormats[type]->TransferMsg(context), 0);
  return message;
}

// Every format from 4 to 272, as the server sends them when the player has connected.
inline void GiveAllFormats(NetworkClientImpl &client) {
  for (int32_t type = 4; type <= NetworkClientImpl::MaxMessageType; ++type)
    client.OnMsgFormat(OwnFormatMessage(client, type).GetRef());
}

// A new message of the type with the program's defaults.
template <class Message> Ref<NetworkMessage> NewMessage() {
  Ref<NetworkMessage> message = CreateNetworkMessage(Message::TypeId);
  NetworkComponent::SetOwnFormatDefaults(message.GetRef(), Message::TypeId);
  return message;
}
template <class Message> Message &As(const Ref<NetworkMessage> &message) {
  return static_cast<Message &>(*message);
}

// The queued messages of the type (guaranteed queue), in order.
template <class Message> std::vector<Message *> Queued(const NetworkClientImpl &client) {
  std::vector<Message *> found;
  const AutoArray<NetworkMessageQueueItem> &queue =
      const_cast<NetworkClientImpl &>(client).GetGuaranteedQueue();
  for (int32_t i = 0; i < queue.Size(); ++i)
    if (queue[i].type == Message::TypeId)
      found.push_back(static_cast<Message *>(queue[i].message.GetRef()));
  return found;
}

// The fixture: a client with a recording transport, the server's formats and a server state.
class MessageTest : public ClientTest {
protected:
  DispatchClient &MakeDispatchClient(bool formats = true) {
    auto *made = new DispatchClient(&manager);
    client = made;
    made->UseTransport();
    if (formats)
      GiveAllFormats(*made);
    made->_serverState = NGSSelectingMission;
    made->_clientState = NCSConnected;
    return *made;
  }
  void TearDown() override {
    manager.Attach(nullptr, nullptr);
    ClientTest::TearDown();
  }
  void Deliver(NetworkClientImpl &c, const Ref<NetworkMessage> &message) {
    c.OnMessage(ServerPlayerId, message.GetRef(), message->GetNMType());
  }
  // The frame of the message as the server would send it (the client's formats).
  std::vector<uint8_t> Frame(DispatchClient &c, const Ref<NetworkMessage> &message) {
    RecordingTransport &transport = *c.Transport();
    const size_t before = transport.sent.size();
    EXPECT_GE(c.SendMsgNow(ServerPlayerId, message.GetRef(), message->GetNMType(), MsgGuaranteed),
              0);
    std::vector<uint8_t> bytes = transport.sent.at(before).bytes;
    transport.sent.resize(before);
    return bytes;
  }
};

// The fixture with the program's file server for the whole suite, made when none runs yet.
class FileMessageTest : public MessageTest {
protected:
  static void SetUpTestSuite() {
    if (GFileServer == nullptr) {
      InitFileServer();
      madeFileServer = true;
    }
  }
  static void TearDownTestSuite() {
    if (madeFileServer)
      ExitFileServer();
    madeFileServer = false;
  }
  static inline bool madeFileServer = false;
};

} // namespace clienttest
