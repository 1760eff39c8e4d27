// Test support of the network manager: a recording session enumerator and client transport,
// components that record their steps and sends, a factory that makes them (or fails as told),
// a manager that can be handed components, and the fixture. Test-only; main thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "network/component/test_components.h"
#include "network/manager/network_components.h"
#include "network/manager/network_manager.h"
#include "network/messages/catalogue/message_catalogue.h"
#include "network/messages/network_message_registry.h"
#include "network/session/net_transp.h"
#include "network/session/session_state.h"
#include "settings/global_config.h"
#include "settings/settings_test_support.h"
#include "world/world_clock.h"

namespace managertest {

// The order of the steps the fakes saw.
inline std::vector<std::string> &Events() {
  static std::vector<std::string> events;
  return events;
}

class FakeEnumerator : public NetTranspSessionEnum {
public:
  bool Init(uint32_t applicationKey) override { return applicationKey == SessionApplicationKey; }
  bool IsSearching() const override { return searching; }
  bool StartEnumHosts(const RefString &address, int32_t port,
                      const AutoArray<EnumExtraHost> *extraHosts) override {
    ++starts;
    lastAddress = address.Data();
    lastPort = port;
    lastHosts = extraHosts != nullptr ? extraHosts->Size() : -1;
    searching = true;
    return true;
  }
  void StopEnumHosts() override {
    ++stops;
    searching = false;
  }
  int32_t NSessions() override { return sessions; }
  void GetSessions(AutoArray<SessionInfo> &out) override { out.Clear(); }
  RefString GetAddressText(const RefString &host, int32_t port) override {
    return RefString((std::string(host.Data()) + ":" + std::to_string(port)).c_str());
  }

  bool searching = false;
  int32_t starts = 0;
  int32_t stops = 0;
  int32_t sessions = 0;
  std::string lastAddress;
  int32_t lastPort = 0;
  int32_t lastHosts = 0;
};

// A session client whose voice slots record what they were given.
class FakeClientTransport : public NetTranspClient {
public:
  int32_t Init(const RefString &, const RefString &, bool, int32_t &, const RefString &,
               const NetVersionRecord &, uint32_t, NetKeepWaitingFunction) override {
    return 0;
  }
  bool InitVoice(const float *, bool, NetRawPacketFilter, void *) override { return true; }
  bool SendMsg(const uint8_t *, int32_t, uint32_t &, int32_t) override { return true; }
  void GetSendQueueInfo(uint32_t &a, uint32_t &b, uint32_t &c, uint32_t &d) override {
    a = b = c = d = 0;
  }
  bool GetConnectionInfo(int32_t &latency, int32_t &bandwidth) override {
    latency = bandwidth = 0;
    return false;
  }
  bool GetLocalAddress(uint32_t &ip) override {
    ip = localAddress;
    return localAddress != 0;
  }
  int32_t GetVoicePort() override { return voicePort; }
  int GetVoiceSocket() override { return -1; }
  void SetVoiceSayActive(uint8_t value) override { sayActive = value; }
  void SetVoiceSessionFlag(uint8_t value) override { sessionFlag = value; }
  void SetVoiceCaptureTarget(void *value) override { target = value; }
  bool IsVoicePlayerSpeaking(uint32_t playerId) override { return playerId == speaking; }
  bool IsVoiceCapturing() override { return capture != 0; }
  bool QueryVoiceSound(int32_t, uint8_t &first, uint8_t &second) override {
    first = 1;
    second = 0;
    return true;
  }
  void ReadVoiceSound(int32_t, uint8_t &first, uint8_t &second) override {
    first = 0;
    second = 1;
  }
  uint32_t GetVoiceSoundValue(uint32_t) override { return 0; }
  void SetVoiceCapture(uint8_t on) override { capture = on; }
  void VoiceSoundNotify1() override {}
  void VoiceSoundNotify3() override {}
  void VoiceSoundNotify4() override {}
  void SetVoiceSoundRecord(const uint32_t[3]) override {}
  void VoiceSoundNotify8(int32_t, uint8_t, uint8_t) override {}
  float GetLastArrivalAge() override { return arrivalAge; }
  float GetLastArrivalAgeForWarning() override { return arrivalAge; }
  float GetLastMsgAge() override { return 0; }
  void ResetLastMsgAge() override {}
  bool IsSessionTerminated() override { return false; }
  int32_t GetTerminationReason() override { return 0; }
  RefString GetTerminationText() override { return RefString(); }
  void ProcessUserMessages(NetUserMessageFunction, void *) override {}
  void RemoveUserMessages() override {}
  void ProcessSendComplete(NetSendCompleteFunction, void *) override {}
  void RemoveSendComplete() override {}
  uint32_t FreeMemory() override { return 7; }

  uint32_t localAddress = 0;
  int32_t voicePort = 0;
  uint8_t sayActive = 2;
  uint8_t sessionFlag = 2;
  uint8_t capture = 2;
  void *target = nullptr;
  uint32_t speaking = 0;
  float arrivalAge = 0;
};

// A client with a transport (unless told otherwise) that records its steps and its sends.
class RecordingClient : public NetworkClient {
public:
  struct SentFile {
    int32_t to;
    std::string path;
  };

  explicit RecordingClient(NetworkManager *manager, bool transport = true)
      : NetworkClient(manager, nullptr, 0), _hasTransport(transport) {}
  NetTranspClient *GetTransport() const override {
    return _hasTransport ? const_cast<FakeClientTransport *>(&transport) : nullptr;
  }
  void OnSimulate() override { Events().push_back("client"); }
  void EnqueueGuaranteed(int32_t to, NetworkMessage *message, int32_t type) override {
    (void)to;
    NetworkMessageQueueItem &entry = guaranteed[guaranteed.Append()];
    entry.type = type;
    entry.message = message;
  }
  int32_t SendFile(int32_t to, const RefString &path, const RefString &localFile) override {
    (void)localFile;
    sentFiles.push_back({to, path.Data()});
    return 0;
  }
  void SetRemoteResult(int32_t result) { _connectResult = result; }

  FakeClientTransport transport;
  AutoArray<NetworkMessageQueueItem> guaranteed;
  std::vector<SentFile> sentFiles;

private:
  bool _hasTransport;
};

// A server with a transport and an address (unless told otherwise) that records its steps.
class RecordingServer : public NetworkServer {
public:
  RecordingServer(NetworkManager *manager, bool transport = true, bool address = true)
      : NetworkServer(manager, RefString(), RefString(), 0, 2302), hasTransport(transport),
        _address(address) {}
  bool HasTransport() const override { return hasTransport; }
  bool GetServerAddress(char *buffer, size_t size) override {
    if (!_address)
      return false;
    std::snprintf(buffer, size, "127.0.0.1:2302");
    return true;
  }
  bool LoadConfig(const RefString &path) override {
    loadedConfig = path.Data();
    return loadConfigResult;
  }
  void OnSimulate() override { Events().push_back("server"); }
  void StartReporting(bool privateSession) override {
    reportingStarted = true;
    (void)privateSession;
  }
  void MatchmakingThink() override { Events().push_back("server idle"); }
  void ResetMissionParams() override {
    Events().push_back("reset params");
    NetworkServer::ResetMissionParams();
  }
  void InitMission(int32_t difficulty, const RefString &displayName, bool createRoles, bool noCopy,
                   const RefString &owner, bool isCampaign) override {
    Events().push_back("init mission " + std::to_string(difficulty) + " " + displayName.Data() +
                       (createRoles ? " roles" : "") + (noCopy ? " nocopy" : "") + " " +
                       owner.Data() + (isCampaign ? " campaign" : ""));
  }
  void EnqueueGuaranteed(int32_t to, NetworkMessage *message, int32_t type) override {
    NetworkMessageQueueItem &entry = guaranteed[guaranteed.Append()];
    entry.type = type;
    entry.message = message;
    lastTo = to;
  }
  const AutoArray<NetworkPlayerInfo> &Players() const { return _players; }
  void SetLimit(int32_t limit) { _maxPlayers = limit; }

  bool hasTransport;
  bool loadConfigResult = true;
  bool reportingStarted = false;
  std::string loadedConfig;
  AutoArray<NetworkMessageQueueItem> guaranteed;
  int32_t lastTo = 0;

private:
  bool _address;
};

// Makes the recording components, failing at the step it is told to.
class RecordingFactory : public NetworkComponentFactory {
public:
  enum Failure { None, ServerTransport, ServerAddress, ClientTransport, ServerConfig };

  NetworkServer *CreateServer(NetworkManager *manager, const RefString &sessionName,
                              const RefString &password, int32_t maxPlayers,
                              int32_t port) override {
    (void)sessionName, (void)password, (void)maxPlayers, (void)port;
    auto *made = new RecordingServer(manager, failure != ServerTransport, failure != ServerAddress);
    made->loadConfigResult = failure != ServerConfig;
    server = made;
    return made;
  }
  NetworkClient *CreateLocalClient(NetworkManager *manager, NetworkServer *owner,
                                   int32_t flags) override {
    (void)owner, (void)flags;
    auto *made = new RecordingClient(manager, failure != ClientTransport);
    made->transport.localAddress = localAddress;
    made->transport.voicePort = 2303;
    client = made;
    return made;
  }
  NetworkClient *CreateRemoteClient(NetworkManager *manager, const RefString &address,
                                    const RefString &password) override {
    (void)address, (void)password;
    auto *made = new RecordingClient(manager, failure != ClientTransport);
    made->SetRemoteResult(remoteResult);
    client = made;
    return made;
  }

  Failure failure = None;
  uint32_t localAddress = 0;
  int32_t remoteResult = 3;
  RecordingServer *server = nullptr;
  RecordingClient *client = nullptr;
};

// A manager whose components and enumerator tests can set.
class ComponentManager : public NetworkManager {
public:
  RecordingClient *AttachClient(bool transport = true) {
    DestroyClient();
    auto *client = new RecordingClient(this, transport);
    _client = client;
    return client;
  }
  RecordingServer *AttachServer(bool transport = true) {
    DestroyServer();
    auto *server = new RecordingServer(this, transport);
    _server = server;
    return server;
  }
  FakeEnumerator *AttachEnumerator() {
    DestroyEnumerator();
    auto *enumerator = new FakeEnumerator();
    _enumerator = enumerator;
    return enumerator;
  }
};

// Formats, string tables and an empty global configuration in a scratch working folder; the
// step clock at 0; whatever the test installed is removed after it.
class ManagerTest : public apptest::AppTest {
protected:
  ManagerTest() {
    InitNetworkStringTables();
    InitNetworkManagerStatics();
    InstallMessageCatalogue(GetMessageCatalogue());
    InitGlobalConfig();
    StepClock = 0;
    Events().clear();
  }
  ~ManagerTest() override {
    SetNetworkComponentFactory(nullptr);
    SetNetworkProgressHooks(NetworkProgressHooks{});
    ExitGlobalConfig();
    ClearMessageFormats();
    ExitNetworkManagerStatics();
    InstallMessageCatalogue(nullptr);
    ShutdownSessionLayer();
    StepClock = 0;
  }
};

} // namespace managertest
