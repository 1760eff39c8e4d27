#include "network/manager/network_manager.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/param_file.h"
#include "config/param_parser.h"
#include "core/log/clock.h"
#include "core/log/frame_functions.h"
#include "core/platform/keep_alive.h"
#include "core/platform/paths.h"
#include "engine/texture.h"
#include "files/fileserver/file_server.h"
#include "network/component/network_component.h"
#include "network/kit/net_kit.h"
#include "network/manager/network_components.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/payload/message_formats.h"
#include "network/session/net_session_enum.h"
#include "network/session/net_transp.h"
#include "network/session/session_factories.h"
#include "network/session/session_messages.h"
#include "network/session/session_state.h"
#include "network/transport/net_pool.h"
#include "network/voice/voice_forwarders.h"
#include "settings/console_output.h"
#include "settings/file_names.h"
#include "settings/global_config.h"
#include "settings/mod_files.h"
#include "settings/mod_lists.h"
#include "settings/mods.h"
#include "settings/options.h"
#include "settings/shell.h"
#include "world/world_clock.h"

namespace {

NetworkManager DefaultManager;
NetworkManager *Installed = nullptr;
NetworkProgressHooks ProgressHooks;

// Keeps the network served while a long operation holds the main thread.
void NetworkKeepAlive() { GetNetworkManager().KeepAlive(); }

// Milliseconds of the step clock since the time, wrap-safe.
int32_t StepClockSince(int32_t time) { return int32_t(uint32_t(StepClock) - uint32_t(time)); }

void ProgressStartItem(const char *key) {
  if (ProgressHooks.start != nullptr)
    ProgressHooks.start(key, 250);
}

void ProgressRefreshItem() {
  if (ProgressHooks.refresh != nullptr)
    ProgressHooks.refresh();
}

void ProgressFinishItem() {
  if (ProgressHooks.finish != nullptr)
    ProgressHooks.finish();
}

// 127.0.0.1 in network byte order.
uint32_t LoopbackAddress() { return htonl(INADDR_LOOPBACK); }

// The texture of a picture name of the configuration (the data path and extension added).
Ref<Texture> LoadPicture(const RefString &name) {
  const RefString path = GetPictureName(name.Data());
  if (path.IsNull())
    return Ref<Texture>();
  return LoadTextureByName(path.Data());
}

// The ";"-separated names of a mod list, empty ones left out.
AutoArray<RefString> SplitModNames(const RefString &list) {
  AutoArray<RefString> names;
  ForEachListItem(
      list,
      [](const RefString &piece, void *context) {
        if (piece.NotNull())
          static_cast<AutoArray<RefString> *>(context)->Add(piece);
        return false;
      },
      &names);
  return names;
}

// The names in one order (without case), so that lists differing only in order compare equal.
AutoArray<RefString> SortedModNames(const RefString &list) {
  AutoArray<RefString> names = SplitModNames(list);
  names.QSort([](const RefString *a, const RefString *b) { return StrICmp(a->Data(), b->Data()); });
  return names;
}

bool SameMods(const RefString &a, const RefString &b) {
  const AutoArray<RefString> first = SortedModNames(a);
  const AutoArray<RefString> second = SortedModNames(b);
  if (first.Size() != second.Size())
    return false;
  for (int32_t i = 0; i < first.Size(); ++i)
    if (StrICmp(first[i].Data(), second[i].Data()) != 0)
      return false;
  return true;
}

// Posts a request of the client component to the server, guaranteed.
void PostToServer(NetworkComponent *client, NetworkMessage *message, int32_t type) {
  message->SetTime(GlobalGameTime());
  client->PostMsg(ServerPlayerId, message, type, MsgGuaranteed);
}

} // namespace

NetworkManager::NetworkManager() = default;

NetworkManager::~NetworkManager() {
  Done();
  // The kit's last work happens under its lock, on the main thread at exit.
  LockKit();
  KitReleaseNegotiations();
  KitShutdownCore();
  UnlockKit();
  _idleHandlers.Clear();
  ReleaseIndicatorTextures();
  _muteList.list.Clear();
  _logFileName = RefString();
  DestroyClient();
  DestroyServer();
  _hostList.Clear();
  _enumerationAddress = RefString();
  DestroyEnumerator();
}

void NetworkManager::DestroyServer() {
  delete _server;
  _server = nullptr;
}

void NetworkManager::DestroyClient() {
  delete _client;
  _client = nullptr;
}

void NetworkManager::DestroyEnumerator() {
  delete _enumerator;
  _enumerator = nullptr;
}

void NetworkManager::ReleaseIndicatorTextures() {
  for (Ref<Texture> &texture : _indicatorTextures)
    texture = nullptr;
}

NetworkComponent *NetworkManager::GetServerComponent() const { return _server; }

NetworkComponent *NetworkManager::GetClientComponent() const { return _client; }

Texture *NetworkManager::GetIndicatorTexture(int32_t index) const {
  return index >= 0 && index < 4 ? _indicatorTextures[index].GetRef() : nullptr;
}

void NetworkManager::KitNatStep() { NNThink(); }

void NetworkManager::KitTrackUsage() {
  ::KitTrackUsage(0, GetMatchmakingProductId(), NetworkUsageVersion, GetDistributionId(), 0);
}

void NetworkManager::KitReleaseNegotiations() { NNFreeNegotiateList(); }

void NetworkManager::KitShutdownCore() { KitCoreShutdown(); }

void NetworkManager::InitWithoutEnumeration() {
  InitMessageFormats();
  KeepAlive();
  RegisterGlobalAliveCallback(NetworkKeepAlive);
  _initialised = true;
  GetChannelPool();
}

bool NetworkManager::Init(const RefString &address, int32_t port, bool startNow) {
  InitMessageFormats();
  KeepAlive();
  RegisterGlobalAliveCallback(NetworkKeepAlive);
  _initialised = true;
  LoadIndicatorResources("RscPendingInvitation");
  _enumerationAddress = address;
  _enumerationPort = port;

  ParamFile config;
  ParseBasicConfig(config);
  GetChannelPool();
  DestroyEnumerator();
  _enumerator = CreateEnumerator(config);
  if (_enumerator == nullptr || !_enumerator->Init(SessionApplicationKey)) {
    DestroyEnumerator();
    return false;
  }

  ReadHostList();
  return startNow ? StartEnumeration() : true;
}

NetTranspSessionEnum *NetworkManager::CreateEnumerator(const ParamEntry &config) {
  return CreateSessionEnumerator(config);
}

void NetworkManager::ReadHostList() {
  _hostList.Clear();
  ParamFile file;
  ParamParseOptions options;
  options.origin = ConfigOrigin::Own;
  if (ParamFileParse(file, "hosts.txt", options) != ParamParseOk)
    return;
  for (int32_t i = 0; i < file.GetEntryCount(); ++i) {
    ParamEntryRef entry = file.GetEntry(i);
    _hostList.Add(ParseRemoteHost(entry->GetName().GetRefString(), entry->GetValue()));
  }
}

bool NetworkManager::StartEnumeration() {
  if (_enumerator == nullptr)
    return true;
  _enumerationStart = StepClock;
  if (_enumerationAddress.IsNull() || _enumerationAddress.GetLength() == 0) {
    AutoArray<EnumExtraHost> hosts;
    for (int32_t i = 0; i < _hostList.Size(); ++i) {
      EnumExtraHost &host = hosts[hosts.Append()];
      host.host = _hostList[i].address;
      host.port = _hostList[i].port;
    }
    return _enumerator->StartEnumHosts(RefString(), _enumerationPort, &hosts);
  }
  return _enumerator->StartEnumHosts(_enumerationAddress, _enumerationPort);
}

void NetworkManager::Done() {
  CloseComponents();
  CloseLogFile();
  if (_initialised)
    UnregisterGlobalAliveCallback(NetworkKeepAlive);
  ReleaseIndicatorTextures();
  // The session layer's peers, pool and voice system; only when this manager made them, so
  // that a second `Done` (the destructor at exit) touches nothing already gone.
  if (_initialised)
    ShutdownSessionLayer();
  _initialised = false;
}

void NetworkManager::CloseComponents() {
  DestroyClient();
  DestroyServer();
  DestroyEnumerator();
}

void NetworkManager::TrackUsage() {
  if (_usageTracked)
    return;
  _usageTracked = true;
  LockKit();
  KitTrackUsage();
  UnlockKit();
}

void NetworkManager::KeepAlive() {
  // More than a second without a refresh: the transmission was forgotten.
  if (_voiceSource != nullptr && StepClockSince(_voiceSourceTime) > 1000) {
    StopVoiceRecording();
    SetVoiceChannel(-1);
    DisableVoiceCapture();
    SetVoiceSource(nullptr);
  }
  _stepFlag = false;
}

void NetworkManager::SetVoiceSource(void *source) {
  _voiceSource = source;
  _voiceSourceTime = StepClock;
}

void NetworkManager::LoadIndicatorResources(const char *className) {
  ParamEntryRef resource = GlobalConfig().FindEntry(className);
  if (resource.IsNull() || !resource->IsClass()) {
    // Reported as the configuration reports a missing entry; the layout stays as it was.
    (void)(GlobalConfig() >> className);
    return;
  }
  _indicatorX = (resource >> "x")->GetFloat();
  _indicatorY = (resource >> "y")->GetFloat();
  _indicatorW = (resource >> "w")->GetFloat();
  _indicatorH = (resource >> "h")->GetFloat();
  _indicatorTextures[0] = LoadPicture((resource >> "textureConnectionQualityPoor")->GetValue());
  _indicatorTextures[1] = LoadPicture((resource >> "textureConnectionQualityBad")->GetValue());
  ParamEntryRef low = resource->FindEntry("textureDesyncLow");
  ParamEntryRef high = resource->FindEntry("textureDesyncHigh");
  if (low.NotNull() && high.NotNull()) {
    _indicatorTextures[2] = LoadPicture(low->GetValue());
    _indicatorTextures[3] = LoadPicture(high->GetValue());
  } else {
    _indicatorTextures[2] = _indicatorTextures[0];
    _indicatorTextures[3] = _indicatorTextures[1];
  }
}

RefString NetworkManager::GetSessionURL(const RefString &address, int32_t port) {
  return _enumerator != nullptr ? _enumerator->GetAddressText(address, port) : RefString();
}

bool NetworkManager::CreateSession(int32_t mode, const RefString &sessionName,
                                   const RefString &password, int32_t maxPlayers, bool noReporting,
                                   int32_t port, bool dedicated, const RefString &configPath,
                                   int32_t clientFlags) {
  (void)mode;
  if (_enumerator != nullptr)
    _enumerator->StopEnumHosts();
  ProgressStartItem("STR_CREATE_SERVER");
  SetActualNetworkPort(port);

  // A client of an earlier session belongs to the server being replaced: it goes first.
  DestroyClient();
  DestroyServer();
  NetworkComponentFactory &factory = GetNetworkComponentFactory();
  _server = factory.CreateServer(this, sessionName, password, maxPlayers, port);
  ProgressRefreshItem();
  if (_server == nullptr || !_server->HasTransport()) {
    DestroyServer();
    StartEnumeration();
    ProgressFinishItem();
    return false;
  }
  char address[512];
  if (!_server->GetServerAddress(address, sizeof(address))) {
    DestroyServer();
    StartEnumeration();
    ProgressFinishItem();
    GlobalAlive();
    return false;
  }

  ProgressFinishItem();
  ProgressStartItem("STR_CREATE_CLIENT");
  _client = factory.CreateLocalClient(this, _server, clientFlags);
  ProgressRefreshItem();
  if (_client == nullptr || !_client->HasTransport()) {
    DestroyServer();
    DestroyClient();
    StartEnumeration();
    ProgressFinishItem();
    return false;
  }

  ReadSessionSettings(configPath);

  if (dedicated) {
    if (!_server->LoadConfig(configPath)) {
      DestroyServer();
      DestroyClient();
      StartEnumeration();
      ProgressFinishItem();
      return false;
    }
    _client->SetPlayerNumber(_server->TakeNextPlayerNumber());
  }

  _server->OnNewPlayer(LocalClientPlayerId, 0, _client->GetLocalPlayerName(), LoopbackAddress());
  if (dedicated) {
    NetworkPlayerInfo *info = _server->FindPlayerInfo(LocalClientPlayerId);
    NetTranspClient *transport = _client->GetTransport();
    uint32_t ip = 0;
    if (info != nullptr && transport != nullptr && transport->GetLocalAddress(ip)) {
      info->publicAddr = ip;
      info->privateAddr = ip;
      info->voicePort = transport->GetVoicePort();
    }
  }
  if (!noReporting)
    _server->StartReporting(false);
  ProgressFinishItem();
  return true;
}

void NetworkManager::ReadSessionSettings(const RefString &configPath) {
  ParamFile config;
  ParamParseOptions options;
  options.origin = ConfigOrigin::Own;
  // A configuration that cannot be read gives every setting its default.
  if (configPath.IsNull() || configPath.GetLength() == 0 ||
      ParamFileParse(config, configPath.Data(), options) != ParamParseOk)
    config.Clear();
  ParamEntryRef disable = config.FindEntry("disableVoN");
  _disableVoN = disable.NotNull() && disable->GetBool();
  ParamEntryRef quality = config.FindEntry("VoNCodecQuality");
  _vonCodecQuality = quality.NotNull() ? quality->GetInt() : 3;
  ParamEntryRef logFile = config.FindEntry("logFile");
  if (logFile.NotNull())
    _logFileName = logFile->GetValue();
}

int32_t NetworkManager::Connect(int32_t mode, const RefString &address, const RefString &password) {
  (void)mode;
  if (_enumerator != nullptr)
    _enumerator->StopEnumHosts();
  ProgressStartItem("STR_CREATE_CLIENT");
  DestroyClient();
  _client = GetNetworkComponentFactory().CreateRemoteClient(this, address, password);
  if (_client != nullptr && _client->HasTransport()) {
    ProgressFinishItem();
    return 0;
  }
  // A client without a transport has failed even when its code says otherwise.
  int32_t result = _client != nullptr ? _client->GetConnectResult() : ConnectUnknown;
  if (result == ConnectAccepted)
    result = ConnectUnknown;
  DestroyClient();
  ProgressFinishItem();
  StartEnumeration();
  return result;
}

bool NetworkManager::WaitForSessions() {
  ProgressStartItem("STR_DISP_CLIENT_TEXT");
  while (!QuitRequested()) {
    StartEnumeration();
    const uint32_t start = GlobalTickCount();
    while (GlobalTickCount() - start <= 2500) {
      if (_enumerator != nullptr && _enumerator->NSessions() > 0) {
        _enumerator->StopEnumHosts();
        ProgressFinishItem();
        return true;
      }
      if (QuitRequested())
        break;
      SleepMs(100);
      GlobalAlive();
      ProgressRefreshItem();
    }
  }
  ProgressFinishItem();
  return false;
}

void NetworkManager::InitMission(int32_t difficulty, const RefString &displayName, bool createRoles,
                                 bool noCopy, const RefString &owner, bool isCampaign) {
  if (_server == nullptr)
    return;
  _server->ResetMissionParams();
  _server->InitMission(difficulty, displayName, createRoles, noCopy, owner, isCampaign);
}

void NetworkManager::Close() {
  DestroyClient();
  DestroyServer();
  ReleaseVoiceSystem();
  CloseLogFile();
  StartEnumeration();
  GlobalAlive();
}

void NetworkManager::OnSimulate() {
  KeepAlive();
  LockKit();
  KitNatStep();
  UnlockKit();
  // The float product: 3000 ms give 3.0000001 and restart, 2999 ms do not.
  if (_enumerator != nullptr && _enumerator->IsSearching() &&
      float(StepClockSince(_enumerationStart)) * 0.001f > 3.0f)
    StartEnumeration();
  if (_client != nullptr && _client->HasTransport())
    _client->OnSimulate();
  if (_server != nullptr) {
    if (_server->HasTransport())
      _server->OnSimulate();
    else
      Close();
  }
}

void NetworkManager::OnIdle() {
  // By index: a handler may add or remove handlers while it runs.
  for (int32_t i = 0; i < _idleHandlers.Size(); ++i)
    _idleHandlers[i]->OnIdle();
  if (_server != nullptr)
    _server->MatchmakingThink();
  if (_client != nullptr)
    _client->OnIdle();
}

int32_t NetworkManager::AddIdleHandler(NetworkIdleHandler *handler) {
  return _idleHandlers.Add(handler);
}

bool NetworkManager::RemoveIdleHandler(NetworkIdleHandler *handler) {
  for (int32_t i = 0; i < _idleHandlers.Size(); ++i)
    if (_idleHandlers[i] == handler) {
      _idleHandlers.Delete(i);
      return true;
    }
  return false;
}

FILE *NetworkManager::GetLogFile() {
  if (_logFileName.IsNull() || _logFileName.GetLength() == 0 || !IsDedicatedServer() ||
      _logFile != nullptr)
    return _logFile;
  char path[MaxPathLength + 1];
  char user[MaxPathLength + 1];
  int length;
  if (GetUserDirectoryBuf(user)) {
    const size_t userLength = std::strlen(user);
    const bool separator = userLength > 0 && user[userLength - 1] == '\\';
    char folder[MaxPathLength + 2];
    if (std::snprintf(folder, sizeof(folder), "%s%s", user, separator ? "" : "\\") <
        int(sizeof(folder)))
      CreatePath(folder);
    length = std::snprintf(path, sizeof(path), "%s%s%s", user, separator ? "" : "\\",
                           _logFileName.Data());
  } else {
    length = std::snprintf(path, sizeof(path), "%s", _logFileName.Data());
  }
  if (length < 0 || length >= int(sizeof(path)))
    return nullptr;
  ConvertToUnixPath(path);
  if (FILE *existing = std::fopen(path, "re")) {
    std::fclose(existing);
    _logFile = std::fopen(path, "a+e");
  } else {
    _logFile = std::fopen(path, "a+e");
    // A new log starts with the UTF-8 byte-order mark.
    if (_logFile != nullptr)
      std::fwrite("\xEF\xBB\xBF", 1, 3, _logFile);
  }
  return _logFile;
}

void NetworkManager::CloseLogFile() {
  if (_logFile == nullptr)
    return;
  std::fclose(_logFile);
  _logFile = nullptr;
}

void NetworkManager::GetPlayers(AutoArray<NetworkPlayerEntry> &list) const {
  list.Clear();
  if (_client == nullptr)
    return;
  const AutoArray<PlayerIdentity> &identities = _client->GetIdentities();
  for (int32_t i = 0; i < identities.Size(); ++i) {
    NetworkPlayerEntry &entry = list[list.Append()];
    entry.player = identities[i].dpnid;
    entry.name = identities[i].GetName();
  }
}

void NetworkManager::GetSessions(AutoArray<SessionInfo> &list) {
  if (_enumerator != nullptr)
    _enumerator->GetSessions(list);
  const RefString localMods = LocalModList();
  for (int32_t i = 0; i < list.Size(); ++i)
    SetSessionFlags(list[i], localMods);
}

void NetworkManager::RadioChat(int32_t channel, const NetworkId &sender,
                               const AutoArray<NetworkId> &units, const RefString &text,
                               const NetworkSentence &sentence) {
  if (_client == nullptr)
    return;
  Ref<NetworkMessageRadioChat> message = new NetworkMessageRadioChat();
  message->channel = channel;
  message->sender = sender;
  message->units = units;
  message->text = text;
  message->sentence = sentence;
  PostToServer(_client, message.GetRef(), NetworkMessageRadioChat::TypeId);
}

void NetworkManager::RadioChatWave(int32_t channel, const NetworkId &sender,
                                   const AutoArray<NetworkId> &units, const RefString &senderName,
                                   const RefString &wave) {
  if (_client == nullptr)
    return;
  Ref<NetworkMessageRadioChatWave> message = new NetworkMessageRadioChatWave();
  message->channel = channel;
  message->sender = sender;
  message->units = units;
  message->senderName = senderName;
  message->wave = wave;
  PostToServer(_client, message.GetRef(), NetworkMessageRadioChatWave::TypeId);
}

void NetworkManager::TransferFile(const RefString &path, const RefString &localFile) {
  if (_client != nullptr)
    _client->SendFile(ServerPlayerId, path, localFile);
}

void NetworkManager::AskForCreateUnit(const NetworkId &group, const RefString &type,
                                      const Vector3 &position, const RefString &init, float skill,
                                      int32_t rank) {
  if (_client == nullptr)
    return;
  Ref<NetworkMessageAskForCreateUnit> message = new NetworkMessageAskForCreateUnit();
  message->group = group;
  message->type = type;
  message->position = position;
  message->init = init;
  message->skill = skill;
  message->rank = rank;
  PostToServer(_client, message.GetRef(), NetworkMessageAskForCreateUnit::TypeId);
}

void NetworkManager::AskBackpack(const NetworkId &from, const NetworkId &to,
                                 const RefString &name) {
  if (_client == nullptr)
    return;
  Ref<NetworkMessageAskBackpack> message = new NetworkMessageAskBackpack();
  message->from = from;
  message->to = to;
  message->name = name;
  PostToServer(_client, message.GetRef(), NetworkMessageAskBackpack::TypeId);
}

void NetworkManager::PoolReturnBackpack(int32_t creator, int32_t id, const RefString &typeName) {
  if (_client == nullptr)
    return;
  Ref<NetworkMessagePoolReturnBackpack> message = new NetworkMessagePoolReturnBackpack();
  message->creator = creator;
  message->id = id;
  message->typeName = typeName;
  PostToServer(_client, message.GetRef(), NetworkMessagePoolReturnBackpack::TypeId);
}

void NetworkManager::SendHackedData(const RefString &fileName) {
  if (_client == nullptr)
    return;
  Ref<NetworkMessageHackedData> message = new NetworkMessageHackedData();
  message->filename = fileName;
  PostToServer(_client, message.GetRef(), NetworkMessageHackedData::TypeId);
}

RemoteHost ParseRemoteHost(const RefString &name, const RefString &value) {
  RemoteHost host;
  host.name = name;
  const char *text = value.Data();
  const char *colon = std::strrchr(text, ':');
  if (colon == nullptr) {
    host.address = value;
    host.port = DefaultHostPort;
    return host;
  }
  host.address = RefString(text, int32_t(colon - text));
  const char *digits = colon + 1;
  int32_t port = 0;
  while (*digits >= '0' && *digits <= '9' && port <= 65535)
    port = port * 10 + (*digits++ - '0');
  host.port = port;
  return host;
}

void SetSessionFlags(SessionInfo &session, const RefString &localMods) {
  session.tooOld = session.actualVersion < NetworkProtocolVersion;
  session.tooNew = session.requiredVersion > NetworkProtocolVersion;
  session.otherMods = 0;
  session.modsMissing = 0;
  const AutoArray<RefString> names = SplitModNames(session.mods);
  if (names.Size() == 0)
    return;
  session.otherMods = !SameMods(session.mods, localMods);
  const AutoArray<RefString> local = SplitModNames(localMods);
  for (int32_t i = 0; i < names.Size() && !session.modsMissing; ++i) {
    bool found = false;
    const int32_t length = names[i].GetLength();
    for (int32_t j = 0; j < local.Size() && !found; ++j)
      found = StrNICmp(local[j].Data(), names[i].Data(), length) == 0;
    session.modsMissing = !found;
  }
}

RefString LocalModList() {
  struct Collect {
    AutoArray<RefString> names;
  } collect;
  ForEachMod(
      [](const ModInfo *mod, void *context) {
        if (mod != nullptr)
          static_cast<Collect *>(context)->names.Add(mod->name.NotNull() ? mod->name : mod->dir);
        return false;
      },
      &collect);
  RefString list;
  for (int32_t i = collect.names.Size() - 1; i >= 0; --i)
    list = list.IsNull() ? collect.names[i] : list + RefString(";") + collect.names[i];
  return list;
}

void SetNetworkProgressHooks(const NetworkProgressHooks &hooks) { ProgressHooks = hooks; }

NetworkManager &GetNetworkManager() { return Installed != nullptr ? *Installed : DefaultManager; }

void SetNetworkManager(NetworkManager *manager) { Installed = manager; }
