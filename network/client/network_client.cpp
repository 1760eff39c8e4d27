#include "network/client/network_client.h"

#include <dirent.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <ftw.h>
#include <sys/stat.h>

#include "ai/ai_tables.h"
#include "config/param_file.h"
#include "core/log/frame_functions.h"
#include "core/platform/paths.h"
#include "network/client/client_camera_position.h"
#include "network/client/client_game_services.h"
#include "network/component/network_seams.h"
#include "network/manager/network_manager.h"
#include "network/messages/network_message_raw.h"
#include "network/session/net_client.h"
#include "network/session/net_transp.h"
#include "network/session/session_factories.h"
#include "network/voice/voice_diagnostics.h"
#include "settings/global_config.h"
#include "settings/mod_list.h"
#include "settings/options.h"
#include "settings/shell.h"

namespace {

// The file that marks a temporary folder as made by a client.
constexpr const char *TempFolderMarker = ".client-tmp";

// The tick of the connect poll's last check.
uint32_t LastConnectPoll = 0;

int32_t UnlinkEntry(const char *path, const struct stat *, int, FTW *) {
  remove(path);
  return 0;
}

// The folder as a path of this platform; false when it does not fit.
bool FolderPath(const RefString &folder, char (&path)[MaxPathLength + 1]) {
  if (folder.IsNull() || folder.GetLength() == 0)
    return false;
  if (snprintf(path, sizeof(path), "%s", folder.Data()) >= int(sizeof(path)))
    return false;
  ConvertToUnixPath(path);
  return true;
}

bool JoinPath(char (&out)[MaxPathLength + 1], const char *folder, const char *name) {
  return snprintf(out, sizeof(out), "%s/%s", folder, name) < int(sizeof(out));
}

// Removes every entry of the folder but the marker; links are removed, never followed.
void EmptyFolder(const char *path) {
  DIR *dir = opendir(path);
  if (dir == nullptr)
    return;
  while (dirent *entry = readdir(dir)) {
    if (strcmp(entry->d_name, ".") == 0 || strcmp(entry->d_name, "..") == 0 ||
        strcmp(entry->d_name, TempFolderMarker) == 0)
      continue;
    char child[MaxPathLength + 1];
    if (!JoinPath(child, path, entry->d_name))
      continue;
    nftw(child, UnlinkEntry, 16, FTW_DEPTH | FTW_PHYS);
  }
  closedir(dir);
}

bool IsRealFolder(const char *path) {
  struct stat info;
  return lstat(path, &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsRegularFile(const char *path) {
  struct stat info;
  return lstat(path, &info) == 0 && S_ISREG(info.st_mode);
}

bool WriteMarker(const char *folder) {
  char marker[MaxPathLength + 1];
  if (!JoinPath(marker, folder, TempFolderMarker))
    return false;
  FILE *file = fopen(marker, "wb");
  if (file == nullptr)
    return false;
  fclose(file);
  return true;
}

// The session transport of the basic configuration's "sockets", with its network settings;
// null when none could be made.
NetClient *MakeSessionTransport() {
  ParamFile basic;
  if (!ParseBasicConfig(basic))
    basic.Clear();
  NetClient *transport = CreateSessionClient(basic);
  if (transport != nullptr)
    transport->UpdateNetworkParams(basic);
  return transport;
}

void ResetVoiceDiagnosticValues(VoiceDiagRecord &record, void *) {
  record.playerId = -1;
  record.mismatchSenderId = -1;
  record.flag = 0;
}

} // namespace

NetworkClientImpl::NetworkClientImpl(NetworkManager *manager, NetworkServer *server, int32_t flags)
    : NetworkClient(manager, server, flags) {
  InitMembers();
  _player = LocalClientPlayerId;
  CreateLocalTransport();
  FinishConstruction(true);
}

NetworkClientImpl::NetworkClientImpl(NetworkManager *manager, const RefString &address,
                                     const RefString &password)
    : NetworkClient(manager, address, password) {
  InitMembers();
  _addressHasHash = address.NotNull() && strchr(address.Data(), '#') != nullptr;
  CreateRemoteTransport(address, password);
  FinishConstruction(true);
}

NetworkClientImpl::NetworkClientImpl(NetworkManager *manager, NoTransport options)
    : NetworkClient(manager, nullptr, 0) {
  InitMembers();
  _player = LocalClientPlayerId;
  _connectResult = 0;
  FinishConstruction(options.tempFolder);
}

NetworkClientImpl::~NetworkClientImpl() {
  if (_client != nullptr)
    _client->RemoveSendComplete();
  Close();
  RemoveTempFolder();
  ClearFormats();
}

void NetworkClientImpl::InitMembers() {
  _client = nullptr;
  _addressHasHash = false;
  _publicVariableEvents.Realloc(15);
  // The id the next registered object gets ("nextId" of saves).
  _nextId = 1;
  // The player name came with the base; the multiplayer statistics start afresh.
  AIStatsMission::Clear();
}

void NetworkClientImpl::FinishConstruction(bool tempFolder) {
  _clientState = 1;
  _serverState = 1;
  _serverTimeout = INT_MAX;
  _lagLevel = 0;
  _desyncLevel = 0;
  _teamSwitchBlockedUntil = 0;
  _nextSoundId = 0;
  _missionFileValid = false;
  _admin = false;
  _adminVoted = false;
  _missionListShown = false;
  _missionListReceived = false;
  _serverSilent = false;

  ParamEntryRef chat = GlobalConfig().FindEntry("CfgInGameUI");
  if (chat.NotNull() && chat->IsClass())
    chat = chat->GetClassInterface()->FindEntry("Chat");
  if (chat.NotNull() && chat->IsClass())
    chat = chat->GetClassInterface()->FindEntry("sound");
  if (chat.NotNull() && chat->IsArray())
    ReadSoundPars(_chatSound, *chat);

  if (tempFolder)
    PrepareTempFolder();

  _clientInfo = new ClientInfoObject();
  _cameraPosition = new ClientCameraPositionObject();

  _voiceChannel = 0;
  memset(_voiceAddress, 0, sizeof(_voiceAddress));
  _serverVoiceConnection = 0;
  _serverEndTime = 0;
  _serverTime = 0;
  _toCreateTotal = -1;
  _toCreate = -1;
  _toUpdateTotal = -1;
  _toUpdate = -1;
  _timeOrigin = GlobalTickCount();
}

void NetworkClientImpl::PrepareTempFolder() {
  char path[MaxPathLength + 1];
  if (!FolderPath(GetUserTempDirectory(), path))
    return;
  char marker[MaxPathLength + 1];
  if (!JoinPath(marker, path, TempFolderMarker))
    return;
  struct stat info;
  if (lstat(path, &info) != 0) {
    // Not there: made here and marked as ours.
    if (mkdir(path, 0777) == 0 && WriteMarker(path))
      _tempFolderOwned = true;
    return;
  }
  if (S_ISDIR(info.st_mode) && IsRegularFile(marker)) {
    EmptyFolder(path);
    _tempFolderOwned = true;
    return;
  }
  // A folder (or anything else) of that name that no client made: another program's, or the
  // system's own when the server runs in "/". It is used but never emptied or deleted.
  ReportLog("Temporary folder %s is not ours, left as it is", path);
}

void NetworkClientImpl::RemoveTempFolder() {
  if (!_tempFolderOwned)
    return;
  _tempFolderOwned = false;
  char path[MaxPathLength + 1];
  if (!FolderPath(GetUserTempDirectory(), path))
    return;
  char marker[MaxPathLength + 1];
  // Only while it is still the marked folder.
  if (!JoinPath(marker, path, TempFolderMarker) || !IsRealFolder(path) || !IsRegularFile(marker))
    return;
  nftw(path, UnlinkEntry, 16, FTW_DEPTH | FTW_PHYS);
}

void NetworkClientImpl::AdoptTransport(NetTranspClient *transport) {
  if (_client == transport)
    return;
  delete _client;
  _client = transport;
}

bool NetworkClientImpl::CreateLocalTransport() {
  NetClient *transport = MakeSessionTransport();
  if (transport == nullptr) {
    _connectResult = ConnectNoTransport;
    return false;
  }
  _client = transport;
  _player = LocalClientPlayerId;
  _connectResult = 0;
  InitVoice(true);
  // The server has named the instance folder after the port it opened; a second name from the
  // configured port would make the two sides use (and remove) different folders.
  if (GetInstanceTempDirectory().IsNull())
    SetInstanceTempNumber(GetNetworkPort());
  return true;
}

bool NetworkClientImpl::ConnectPoll() {
  const uint32_t now = GlobalTickCount();
  if (now - LastConnectPoll < ConnectPollMs)
    return true;
  LastConnectPoll = now;
  return !QuitRequested();
}

bool NetworkClientImpl::CreateRemoteTransport(const RefString &address, const RefString &password) {
  NetClient *transport = MakeSessionTransport();
  if (transport == nullptr) {
    _connectResult = ConnectNoTransport;
    return false;
  }
  _client = transport;

  NetVersionRecord version;
  version.actualVersion = ClientVersion;
  version.requiredVersion = ClientRequiredVersion;
  version.reserved[0] = 0;
  version.reserved[4] = 1;
  const RefString mods = GetModList();
  const char *modText = mods.IsNull() ? "" : mods.Data();
  // The mod list cut to 80 characters; the transport takes at most 79 of them.
  strncpy(version.mods, modText, sizeof(version.mods));

  int32_t port = GetNetworkPort();
  const int32_t result = _client->Init(address, password, false, port, _playerName, version,
                                       HandshakeTag, &NetworkClientImpl::ConnectPoll);
  _connectResult = result;
  if (result != 0) {
    delete _client;
    _client = nullptr;
    return false;
  }
  InitVoice(false);
  SetInstanceTempNumber(port);
  return true;
}

void NetworkClientImpl::Close() {
  if (_client != nullptr)
    _client->RemoveUserMessages();
  _voiceSources.Clear();
  delete _client;
  _client = nullptr;
  for (int32_t i = 0; i < VoiceDiagSlotCount; ++i)
    SetVoiceDiagSlot(i, "");
  EditVoiceDiagnostics(ResetVoiceDiagnosticValues, nullptr);
}

void NetworkClientImpl::RequestClose() {
  _clientState = 0;
  _serverState = 0;
  _closePending = true;
}

namespace {

// The tables of the object index; the remote one takes precedence.
constexpr int32_t RemoteTable = 0;
constexpr int32_t LocalTable = 1;

} // namespace

NetworkObject *NetworkClientImpl::GetObject(const NetworkId &id) {
  if (id.creator == 0)
    return nullptr;
  if (id.creator == 1)
    return GetClientGameServices().FindLandscapeObject(id);
  int32_t table = 0;
  const int32_t index = _objectIndex.Find(id, table);
  if (index < 0)
    return nullptr;
  const LockedObjectLink &link =
      table == RemoteTable ? _remoteObjects[index].object : _localObjects[index].object;
  return static_cast<NetworkObject *>(link.GetLink());
}

int32_t NetworkClientImpl::AddLocalObject(const NetworkId &id, NetworkObject *object) {
  const LocalObjectRecord *before = _localObjects.Data();
  const int32_t index = _localObjects.Append();
  LocalObjectRecord &record = _localObjects[index];
  record.id = id;
  record.object.SetLink(object);
  _objectIndex.Add(id, LocalTable, index);
  // Queued updates point at their records: follow the table when it moved.
  if (_localObjects.Data() != before)
    RelinkUpdateRecords();
  return index;
}

int32_t NetworkClientImpl::AddRemoteObject(const NetworkId &id, NetworkObject *object) {
  const int32_t index = _remoteObjects.Append();
  RemoteObjectRecord &record = _remoteObjects[index];
  record.id = id;
  record.object.SetLink(object);
  _objectIndex.Add(id, RemoteTable, index, LocalTable);
  return index;
}

void NetworkClientImpl::DeleteLocalObjects(int32_t index, int32_t count) {
  if (index < 0 || count <= 0 || index + count > _localObjects.Size())
    return;
  // Queued updates of the records going lose their record; the others follow theirs.
  for (int32_t i = index; i < index + count; ++i)
    for (NetworkUpdateInfo &info : _localObjects[i].updates)
      if (info.lastCreatedMsg.NotNull() && info.lastCreatedMsg->updateRecord == &info)
        info.lastCreatedMsg->updateRecord = nullptr;
  _localObjects.Delete(index, count);
  RelinkUpdateRecords();
  RebuildObjectIndex();
}

void NetworkClientImpl::DeleteRemoteObjects(int32_t index, int32_t count) {
  if (index < 0 || count <= 0 || index + count > _remoteObjects.Size())
    return;
  _remoteObjects.Delete(index, count);
  RebuildObjectIndex();
}

void NetworkClientImpl::RebuildObjectIndex() {
  // Later records moved down: remote records first, each table in its order.
  _objectIndex.Clear();
  for (int32_t i = 0; i < _remoteObjects.Size(); ++i)
    _objectIndex.Add(_remoteObjects[i].id, RemoteTable, i);
  for (int32_t i = 0; i < _localObjects.Size(); ++i)
    _objectIndex.Add(_localObjects[i].id, LocalTable, i);
}

// `RegisterLocalObject` and the create senders are in client_registration.cpp.

int32_t NetworkClientImpl::SendToServer(NetworkSimpleObject *payload, int32_t flags) {
  return SendMsg(ServerPlayerId, payload, flags);
}

bool NetworkClientImpl::Transmit(int32_t to, const NetworkMessageRaw &frame, int32_t &messageId,
                                 int32_t flags) {
  (void)to;
  if (_client == nullptr)
    return false;
  uint32_t id = 0;
  const bool sent = _client->SendMsg(frame.GetData(), frame.GetSize(), id, flags);
  if (sent)
    messageId = int32_t(id);
  return sent;
}

void NetworkClientImpl::EnqueueGuaranteed(int32_t to, NetworkMessage *message, int32_t type) {
  (void)to;
  NetworkMessageQueueItem &item = _sendQueueGuaranteed[_sendQueueGuaranteed.Append()];
  item.type = type;
  item.message = message;
}

void NetworkClientImpl::EnqueueCommon(int32_t to, NetworkMessage *message, int32_t type) {
  (void)to;
  NetworkMessageQueueItem &item = _sendQueueCommon[_sendQueueCommon.Append()];
  item.type = type;
  item.message = message;
}

int32_t NetworkClientImpl::ReleaseMessageMemory() {
  return _client != nullptr ? int32_t(_client->FreeMemory()) : 0;
}

void NetworkClientImpl::SetFormatDefaults(NetworkMessage *message, int32_t type) {
  SetOwnFormatDefaults(message, type);
}

void NetworkClientImpl::ReceiveCallback(const uint8_t *data, uint32_t size, void *context) {
  auto *client = static_cast<NetworkClientImpl *>(context);
  if (client == nullptr || data == nullptr)
    return;
  NetworkMessageRaw in(data, int32_t(size));
  client->DecodeMessage(ServerPlayerId, in);
}

void NetworkClientImpl::ReceiveMessages() {
  ProcessLocalMessages();
  if (_client != nullptr)
    _client->ProcessUserMessages(&NetworkClientImpl::ReceiveCallback, this);
}

// The per-frame step `OnSimulate` is in client_simulate.cpp.

int32_t NetworkClientImpl::NetworkTime() { return int32_t(GlobalTickCount() - _timeOrigin); }

int32_t NetworkClientImpl::ConvertChatChannel(int32_t channel) {
  if (channel == 0)
    return 5;
  if (channel == 5)
    return 0;
  return channel;
}

void NetworkClientImpl::StoreVoicePort(int32_t player, uint16_t port) {
  // The port field of the socket address is big-endian.
  if (PlayerIdentity *identity = FindIdentity(player)) {
    identity->voiceAddress[2] = uint8_t(port >> 8);
    identity->voiceAddress[3] = uint8_t(port);
  }
}

NetworkClient *ClientComponentFactory::CreateLocalClient(NetworkManager *manager,
                                                         NetworkServer *server, int32_t flags) {
  return new NetworkClientImpl(manager, server, flags);
}

NetworkClient *ClientComponentFactory::CreateRemoteClient(NetworkManager *manager,
                                                          const RefString &address,
                                                          const RefString &password) {
  return new NetworkClientImpl(manager, address, password);
}

namespace {

ClientComponentFactory TheClientFactory;

} // namespace

void InstallClientComponentFactory() { SetNetworkComponentFactory(&TheClientFactory); }
