// Test support of the network client: a transport that records what is sent and hands over
// queued frames, a client that publishes its members and records the handled messages and the
// calls of the seams it reaches, game services that record, and the fixture. Test-only; main
// thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "network/client/client_game_services.h"
#include "network/client/network_client.h"
#include "network/component/test_components.h"
#include "network/manager/network_manager_test_support.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/messages/network_message_raw.h"
#include "network/messages/network_message_registry.h"
#include "settings/global_config.h"
#include "testing/bot_client_stand_in.h"

namespace clienttest {

// A client transport that keeps every frame sent and delivers the frames queued in `incoming`.
class RecordingTransport : public managertest::FakeClientTransport {
public:
  struct Frame {
    int32_t type;
    int32_t flags;
    std::vector<uint8_t> bytes;
  };

  bool SendMsg(const uint8_t *data, int32_t size, uint32_t &messageId, int32_t flags) override {
    NetworkMessageRaw in(data, size);
    uint32_t type = 0;
    in.ReadVarUInt(type);
    sent.push_back({int32_t(type), flags, std::vector<uint8_t>(data, data + size)});
    messageId = uint32_t(sent.size());
    return true;
  }
  void ProcessUserMessages(NetUserMessageFunction callback, void *context) override {
    // By index: a handler may queue more.
    for (size_t i = 0; i < incoming.size(); ++i)
      callback(incoming[i].data(), uint32_t(incoming[i].size()), context);
    incoming.clear();
  }
  void RemoveUserMessages() override {
    ++removals;
    incoming.clear();
  }

  std::vector<Frame> sent;
  std::vector<std::vector<uint8_t>> incoming;
  int32_t removals = 0;
};

// The client with its members published and its seams of other parts recorded.
class TestClient : public NetworkClientImpl {
public:
  explicit TestClient(NetworkManager *manager, bool tempFolder = false)
      : NetworkClientImpl(manager, NoTransport{tempFolder}) {}

  using NetworkClientImpl::_addressHasHash;
  using NetworkClientImpl::_bodiesAdded;
  using NetworkClientImpl::_clientState;
  using NetworkClientImpl::_creatorId;
  using NetworkClientImpl::_formats;
  using NetworkClientImpl::_missionFileValid;
  using NetworkClientImpl::_missionHeader;
  using NetworkClientImpl::_missionListReceived;
  using NetworkClientImpl::_player;
  using NetworkClientImpl::_playerRespawnDelay;
  using NetworkClientImpl::_publicAddress;
  using NetworkClientImpl::_publicVariableEvents;
  using NetworkClientImpl::_respawnQueue;
  using NetworkClientImpl::_roles;
  using NetworkClientImpl::_serverState;
  using NetworkClientImpl::_serverTimeout;
  using NetworkClientImpl::_serverVoiceConnection;
  using NetworkClientImpl::_toCreate;
  using NetworkClientImpl::_voiceAddress;
  using NetworkClientImpl::_votingProgress;
  using NetworkClientImpl::_wrecksAdded;

  // The transport, made here and owned by the client.
  RecordingTransport &UseTransport() {
    auto *transport = new RecordingTransport();
    AdoptTransport(transport);
    return *transport;
  }
  RecordingTransport *Transport() const { return static_cast<RecordingTransport *>(_client); }
  // As if the server had sent this program's own format of every type from 4 on.
  void ReceiveOwnFormats() {
    for (int32_t type = 4; type < NetworkMessageTypeCount; ++type) {
      Ref<NetworkMessage> message = CreateNetworkMessage(NetworkMessageMsgFormat::TypeId);
      static_cast<NetworkMessageMsgFormat &>(*message).index = type;
      NetworkMessageContext context(message.GetRef(), this, true);
      MessageFormats[type]->TransferMsg(context);
      OnMsgFormat(message.GetRef());
    }
  }

  // The types of the messages waiting in the guaranteed queue, in order.
  std::vector<int32_t> QueuedTypes() const {
    std::vector<int32_t> types;
    for (int32_t i = 0; i < _sendQueueGuaranteed.Size(); ++i)
      types.push_back(_sendQueueGuaranteed[i].type);
    return types;
  }
  // The client states reported in the guaranteed queue, in order.
  std::vector<int32_t> ReportedStates() const {
    std::vector<int32_t> states;
    for (int32_t i = 0; i < _sendQueueGuaranteed.Size(); ++i)
      if (_sendQueueGuaranteed[i].type == NetworkMessageClientState::TypeId)
        states.push_back(
            static_cast<NetworkMessageClientState &>(*_sendQueueGuaranteed[i].message).clientState);
    return states;
  }
  void ClearQueues() {
    _sendQueueGuaranteed.Clear();
    _sendQueueCommon.Clear();
  }

  // Records the handled messages when `recordMessages` is set instead of dispatching them.
  void OnMessage(int32_t from, NetworkMessage *message, int32_t type) override {
    if (recordMessages) {
      handled.push_back({type, Ref<NetworkMessage>(message)});
      return;
    }
    NetworkClientImpl::OnMessage(from, message, type);
  }
  void UpdateObjectAll(NetworkObject *object, int32_t flags) override {
    updates.push_back({object, flags});
  }
  // The frame time the send budget is built from (tests run without an engine).
  float GetAverageFrameDuration() override { return frameMs; }
  float frameMs = 1000;
  bool CreateObject(NetworkObject *object, bool local) override {
    created.push_back(object);
    (void)local;
    return true;
  }

  struct Handled {
    int32_t type;
    Ref<NetworkMessage> message;
  };
  struct Update {
    NetworkObject *object;
    int32_t flags;
  };
  bool recordMessages = false;
  std::vector<Handled> handled;
  std::vector<Update> updates;
  std::vector<NetworkObject *> created;
};

// Game services that record the calls made of them.
class RecordingServices : public IClientGameServices {
public:
  RecordingServices() { SetClientGameServices(this); }
  ~RecordingServices() override { SetClientGameServices(nullptr); }

  void ClearCameraPositions() override { calls.push_back("clear camera positions"); }
  NetworkObject *FindLandscapeObject(const NetworkId &id) override {
    calls.push_back("landscape " + std::to_string(id.creator) + ":" + std::to_string(id.id));
    return landscapeObject;
  }
  void MissionAsked() override { calls.push_back("mission asked"); }
  void ClearWorldForMission() override { calls.push_back("clear world"); }
  void PrepareNetworkGame() override { calls.push_back("prepare network game"); }

  std::vector<std::string> calls;
  NetworkObject *landscapeObject = nullptr;
};

// Formats and string tables registered, the log recorded, a manager without components.
class ClientTest : public testkit::ComponentTest {
protected:
  void SetUp() override {
    ComponentTest::SetUp();
    InitGlobalConfig();
  }
  void TearDown() override {
    delete client;
    client = nullptr;
    ExitGlobalConfig();
    ComponentTest::TearDown();
  }
  // A client beside no server (its sends are queued), with a recording transport and, unless
  // told otherwise, the formats of every type.
  TestClient &MakeClient(bool formats = true) {
    client = new TestClient(&manager);
    client->UseTransport();
    if (formats)
      client->ReceiveOwnFormats();
    return *client;
  }

  testkit::ComponentsManager manager;
  TestClient *client = nullptr;
};

} // namespace clienttest
