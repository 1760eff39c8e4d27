#include "network/manager/network_manager.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "config/param_file.h"
#include "config/param_parser.h"
#include "core/platform/keep_alive.h"
#include "network/component/network_component.h"
#include "network/messages/catalogue/generated/message_classes_plain.h"
#include "network/payload/message_formats.h"
#include "network/session/net_session_enum.h"
#include "network/session/session_factories.h"
#include "network/session/session_state.h"
#include "network/transport/net_pool.h"
#include "settings/mod_lists.h"
#include "settings/mods.h"
#include "settings/shell.h"

namespace {

NetworkManager DefaultManager;
NetworkManager *Installed = nullptr;

// Keeps the network served while a long load holds the main thread.
void NetworkKeepAlive() { GetNetworkManager().OnIdle(); }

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

NetworkManager::~NetworkManager() { ReleaseEnumerator(); }

void NetworkManager::ReleaseEnumerator() {
  delete _sessionEnum;
  _sessionEnum = nullptr;
}

void NetworkManager::InitWithoutEnumeration() {
  InitMessageFormats();
  CloseEarlierSession();
  RegisterGlobalAliveCallback(NetworkKeepAlive);
  GetChannelPool();
}

bool NetworkManager::Init(const RefString &address, int32_t port, bool start) {
  InitMessageFormats();
  CloseEarlierSession();
  RegisterGlobalAliveCallback(NetworkKeepAlive);
  LoadConnectionQualityLayout("RscPendingInvitation");
  _enumAddress = address;
  _enumPort = port;

  ParamFile config;
  ParseBasicConfig(config);
  GetChannelPool();
  NetSessionEnum *enumerator = CreateEnumerator(config);
  if (enumerator != _sessionEnum) {
    ReleaseEnumerator();
    _sessionEnum = enumerator;
  }
  if (_sessionEnum == nullptr || !InitEnumerator(*_sessionEnum, SessionApplicationKey)) {
    ReleaseEnumerator();
    return false;
  }

  ReadHostList();
  return start ? StartEnumeration() : true;
}

NetSessionEnum *NetworkManager::CreateEnumerator(const ParamEntry &config) {
  return CreateSessionEnumerator(config);
}

bool NetworkManager::InitEnumerator(NetSessionEnum &enumerator, uint32_t key) {
  return enumerator.Init(key);
}

void NetworkManager::ReadHostList() {
  _hosts.Clear();
  ParamFile file;
  ParamParseOptions options;
  options.origin = ConfigOrigin::Own;
  if (ParamFileParse(file, "hosts.txt", options) != ParamParseOk)
    return;
  for (int32_t i = 0; i < file.GetEntryCount(); ++i) {
    ParamEntryRef entry = file.GetEntry(i);
    _hosts.Add(ParseRemoteHost(entry->GetName().GetRefString(), entry->GetValue()));
  }
}

bool NetworkManager::StartEnumeration() {
  if (_sessionEnum == nullptr)
    return true;
  if (_enumAddress.NotNull())
    return _sessionEnum->StartEnumHosts(_enumAddress, _enumPort);
  AutoArray<EnumExtraHost> hosts;
  for (int32_t i = 0; i < _hosts.Size(); ++i) {
    EnumExtraHost &host = hosts[hosts.Append()];
    host.host = _hosts[i].address;
    host.port = _hosts[i].port;
  }
  return _sessionEnum->StartEnumHosts(RefString(), 0, &hosts);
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
  if (_sessionEnum != nullptr)
    _sessionEnum->GetSessions(list);
  const RefString localMods = LocalModList();
  for (int32_t i = 0; i < list.Size(); ++i)
    SetSessionFlags(list[i], localMods);
}

void NetworkManager::SendRadioChat(int32_t channel, const NetworkId &sender,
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

void NetworkManager::SendRadioChatWave(int32_t channel, const NetworkId &sender,
                                       const AutoArray<NetworkId> &units,
                                       const RefString &senderName, const RefString &wave) {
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

void NetworkManager::SendFileToServer(const RefString &path, const RefString &localFile) {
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

void NetworkManager::ReturnBackpack(int32_t creator, int32_t id, const RefString &typeName) {
  if (_client == nullptr)
    return;
  Ref<NetworkMessagePoolReturnBackpack> message = new NetworkMessagePoolReturnBackpack();
  message->creator = creator;
  message->id = id;
  message->typeName = typeName;
  PostToServer(_client, message.GetRef(), NetworkMessagePoolReturnBackpack::TypeId);
}

void NetworkManager::ReportHackedData(const RefString &fileName) {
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

NetworkManager &GetNetworkManager() { return Installed != nullptr ? *Installed : DefaultManager; }

void SetNetworkManager(NetworkManager *manager) { Installed = manager; }
