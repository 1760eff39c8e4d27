// The server's side of the matchmaking kit: reporting to the public server lists (start, the
// per-frame step, state reports, stop), the values of the reported keys, NAT negotiations asked
// for through the master server, the player limit and the reported player count, the estimated
// end, and the NAT-type text of the voice diagnostics. Main thread; every kit call under the kit
// lock, the callbacks inside it.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "config/stringtable/stringtable.h"
#include "core/log/frame_functions.h"
#include "network/component/network_seams.h"
#include "network/manager/network_manager.h"
#include "network/server/network_server.h"
#include "network/server/server_tables.h"
#include "network/session/net_transp.h"
#include "network/session/session_state.h"
#include "settings/language.h"
#include "settings/mods.h"

namespace {

// The server's own keys.
struct ServerKeyName {
  int32_t key;
  const char *name;
};
constexpr ServerKeyName ServerKeys[] = {
    {100, "param1"},
    {101, "param2"},
    {102, "currentVersion"},
    {103, "requiredVersion"},
    {104, "mod"},
    {105, "equalModRequired"},
    {106, "gameState"},
    {107, "dedicated"},
    {108, "platform"},
    {109, "language"},
    {110, "difficulty"},
    {111, "mission"},
    {113, "verifySignatures"},
    {114, "signatures"},
    {115, "modhash"},
    {116, "hash"},
};

// The server keys in the order they are listed to the kit.
constexpr int32_t ListedServerKeys[] = {3,   1,   5,   6,   8,   9,   10,  11,  16,
                                        19,  100, 101, 102, 103, 104, 105, 106, 107,
                                        108, 109, 110, 111, 2,   113, 114, 115, 116};
constexpr int32_t ListedPlayerKeys[] = {QrPlayerName, QrTeam, QrScore, QrDeaths};

// The version reported: "gamever" and the current and required version numbers.
constexpr const char *VersionText = "1.59";
constexpr int32_t BuildNumber = 79548;
constexpr int32_t VersionNumber = 159;
// Players a session reports before roles exist.
constexpr int32_t MaxPlayersWithoutRoles = 64;

RefString NatText;

const char *Text(const RefString &text) { return text.Data() != nullptr ? text.Data() : ""; }

// Seam of world load and save, which computes the data hash at start-up: empty until then.
RefString GetDataHashText() { return RefString(); }

// A float rounded to the nearest integer (ties to even), saturated to the int32 range.
int32_t RoundSaturated(float value) {
  if (!(value == value))
    return 0;
  const double rounded = std::nearbyint(double(value));
  if (rounded <= -2147483648.0)
    return INT32_MIN;
  if (rounded >= 2147483647.0)
    return INT32_MAX;
  return int32_t(rounded);
}

// The mods' names, from the last of the mod list to the first, joined by ";".
RefString JoinModNames() {
  struct Join {
    char text[1024];
    size_t used;
  } join{{0}, 0};
  ForEachModName(
      [](const RefString &name, void *context) {
        auto &j = *static_cast<Join *>(context);
        if (name.GetLength() == 0)
          return false;
        const int written = snprintf(j.text + j.used, sizeof(j.text) - j.used, "%s%s",
                                     j.used > 0 ? ";" : "", name.Data());
        if (written > 0)
          j.used = std::min(sizeof(j.text) - 1, j.used + size_t(written));
        return false;
      },
      &join);
  return RefString(join.text);
}

// The server behind a callback's user data, when it is the current one and has a transport.
NetworkServerImpl *CallbackServer(void *user) {
  auto *server = static_cast<NetworkServerImpl *>(user);
  if (server == nullptr || GetNetworkManager().GetServer() != server)
    return nullptr;
  return server->GetTransportForKit() != nullptr ? server : nullptr;
}

} // namespace

void ReportNatType(bool success, const NatDescription &nat) {
  if (!success) {
    NatText = RefString("NAT detection was not successful.");
    return;
  }
  static const char *const Types[] = {"no nat",          "firewall only",        "full cone",
                                      "restricted cone", "port restricted cone", "symmetric"};
  static const char *const Promiscuities[] = {"promiscuous", "not promiscuous", "port promiscuous",
                                              "ip promiscuous"};
  static const char *const Schemes[] = {"private as public", "consistent port", "incremental",
                                        "mixed"};
  const char *type = nat.natType >= 0 && nat.natType <= 5 ? Types[nat.natType] : "unknown";
  const char *promiscuity = nat.promiscuity >= 0 && nat.promiscuity <= 3
                                ? Promiscuities[nat.promiscuity]
                                : "promiscuity not applicable";
  const char *scheme = nat.mappingScheme >= 1 && nat.mappingScheme <= 4
                           ? Schemes[nat.mappingScheme - 1]
                           : "unrecognized";
  char text[512];
  snprintf(text, sizeof(text),
           "Begin (NAT type):\n   NAT type: %s\n   NAT promiscuity: %s\n   NAT mapping scheme: "
           "%s\n%s%s%sEnd (NAT type)",
           type, promiscuity, scheme, nat.ipRestricted ? "   NAT is IP restricted\n" : "",
           nat.portRestricted ? "   NAT is PORT restricted\n" : "",
           nat.qr2Compatible ? "   NAT is qr2 compatible\n" : "");
  NatText = RefString(text);
}

RefString GetNatTypeText() { return NatText; }

// --- reporting

template <class Call> void NetworkServerImpl::CallKit(Call call) {
  NetTranspServer *transport = Transport();
  _kitSessionName = transport != nullptr ? transport->GetSessionName() : RefString();
  _kitMods = JoinModNames();
  LockKit();
  call(GetReportingKit());
  UnlockKit();
}

void NetworkServerImpl::StartReporting(bool notPublic) {
  _reportingStarted = true;
  _notPublic = StrICmp(Text(_reportingIP), "noreport") == 0 ? true : notPublic;
  NetTranspServer *transport = Transport();
  const int socket = transport != nullptr ? GetServerSocket() : -1;
  const int32_t port = transport != nullptr ? int32_t(transport->GetPort()) : 0;
  QrCallbacks callbacks;
  callbacks.serverKey = QrServerKey;
  callbacks.playerKey = QrPlayerKey;
  callbacks.teamKey = QrTeamKey;
  callbacks.keyList = QrKeyList;
  callbacks.count = QrCount;
  callbacks.addError = QrAddError;
  int32_t result = QrNoError;
  CallKit([&](ReportingKit &kit) {
    for (const ServerKeyName &key : ServerKeys)
      kit.RegisterKey(key.key, key.name);
    if (!_notPublic && _reportingIP.GetLength() > 0)
      kit.SetMasterServerHost(Text(_reportingIP));
    result = kit.Init(socket, port, GetMatchmakingGameName(), BuildMatchmakingGameKey(),
                      !_notPublic, true, callbacks, this);
  });
  if (result != QrNoError)
    return;
  SetQueryReportingActive(true);
  CallKit([&](ReportingKit &kit) {
    kit.RegisterNatNegotiateCallback(QrNatNegotiate);
    kit.RegisterPublicAddressCallback(QrPublicAddress);
  });
}

void NetworkServerImpl::MatchmakingThink() {
  if (!_reportingStarted)
    return;
  CallKit([](ReportingKit &kit) { kit.Think(); });
}

void NetworkServerImpl::StopReporting() {
  if (!_reportingStarted)
    return;
  CallKit([](ReportingKit &kit) { kit.Shutdown(); });
  SetQueryReportingActive(false);
  _reportingStarted = false;
}

void NetworkServerImpl::RequestStateReport() {
  if (!_reportingStarted || !IsQueryReportingActive())
    return;
  CallKit([](ReportingKit &kit) { kit.SendStateChanged(); });
}

// --- player counts, estimated end, owners

void NetworkServerImpl::SetPlayerLimit(int32_t limit) {
  _playerLimitOverride = limit;
  if (NetTranspServer *transport = Transport()) {
    const int32_t reported = GetReportedMaxPlayers();
    transport->SetMaxPlayers(reported < INT32_MAX ? reported + 1 : reported);
  }
  RequestStateReport();
}

int32_t NetworkServerImpl::GetReportedMaxPlayers() const {
  int32_t count = _maxPlayers;
  if (_gameState < NGSAssigningRoles) {
    if (count > MaxPlayersWithoutRoles)
      count = MaxPlayersWithoutRoles;
  } else if (count > _roles.Size()) {
    count = _roles.Size();
  }
  return count < _playerLimitOverride ? count : _playerLimitOverride;
}

void NetworkServerImpl::SetEstimatedEnd(int32_t time) {
  _estimatedEnd = time;
  _missionHeader.estimatedEndTime = time;
  const int32_t left = time - GlobalGameTime();
  _missionTimeLeft = left;
  _missionEndTime = _elapsed + uint32_t(left);
  for (int32_t i = 0; i < _players.Size(); ++i)
    if (_players[i].clientState > NCSCreated)
      SendMsg(_players[i].dpnid, &_missionHeader, MsgGuaranteed);
}

int32_t NetworkServerImpl::GetOwnerPlayerNumber(const NetworkId &object) const {
  const NetworkObjectInfo *record = _objects.Find(object);
  if (record == nullptr)
    return 0;
  for (int32_t i = 0; i < _identities.Size(); ++i)
    if (_identities[i].dpnid == record->owner)
      return _identities[i].playerid;
  return 1;
}

RefString NetworkServerImpl::BuildSignatureKeyList(int32_t limit) const {
  char text[4096];
  size_t used = 0;
  int32_t counted = 0;
  text[0] = 0;
  for (int32_t i = 0; i < _acceptedKeys.Size(); ++i) {
    const char *name = Text(_acceptedKeys[i].name);
    const int32_t length = int32_t(strlen(name));
    if (i > 0) {
      if (used + 1 < sizeof(text))
        text[used++] = ';';
      ++counted;
    }
    if (limit > 0 && counted + length > limit) {
      snprintf(text + used, sizeof(text) - used, "...");
      return RefString(text);
    }
    const int written = snprintf(text + used, sizeof(text) - used, "%s", name);
    if (written > 0)
      used = used + size_t(written) < sizeof(text) ? used + size_t(written) : sizeof(text) - 1;
    counted += length;
  }
  text[used] = 0;
  return RefString(text);
}

// --- the kit's callbacks

void NetworkServerImpl::QrServerKey(int32_t key, QrBuffer &buffer, void *user) {
  NetworkServerImpl *server = CallbackServer(user);
  if (server == nullptr)
    return;
  const NetworkServerImpl &s = *server;
  const bool missionKnown = s._gameState > NGSEditingMission;
  switch (key) {
  case QrHostName:
    buffer.AddText(Text(s._kitSessionName));
    return;
  case QrGameName:
    buffer.AddText(GetMatchmakingGameName());
    return;
  case QrGameVersion: {
    char version[32];
    snprintf(version, sizeof(version), "%s.%d", VersionText, int(BuildNumber));
    buffer.AddText(version);
    return;
  }
  case QrMapName:
    buffer.AddText(missionKnown ? Text(s._missionHeader.island) : "");
    return;
  case QrGameType:
    buffer.AddText(missionKnown ? Text(s._missionHeader.gameType) : "");
    return;
  case QrNumPlayers:
    buffer.AddInt(s._identities.Size());
    return;
  case QrNumTeams:
    buffer.AddInt(0);
    return;
  case QrMaxPlayers:
    buffer.AddInt(s.GetReportedMaxPlayers());
    return;
  case QrGameMode:
    buffer.AddText(s._gameState == NGSNone ? "exiting"
                   : s._gameState >= NGSSendingMission && s._gameState <= NGSPlaying
                       ? "openplaying"
                       : "openwaiting");
    return;
  case QrTimeLimit:
    buffer.AddInt(s.GetMinutesLeft());
    return;
  case QrPassword:
    buffer.AddInt((s._passwordProtected ? 2 : 0) + (s._sessionLocked ? 1 : 0));
    return;
  case 100:
    buffer.AddInt(RoundSaturated(s._param1));
    return;
  case 101:
    buffer.AddInt(RoundSaturated(s._param2));
    return;
  case 102:
  case 103:
    buffer.AddInt(VersionNumber);
    return;
  case 104:
    buffer.AddText(Text(s._kitMods));
    return;
  case 105:
    buffer.AddInt(s._equalModRequired ? 1 : 0);
    return;
  case 106:
    buffer.AddInt(s._gameState);
    return;
  case 107:
    buffer.AddInt(s._dedicated ? 1 : 0);
    return;
  case 108:
    buffer.AddText("linux");
    return;
  case 109:
    buffer.AddInt(GetLangID() | 0x10000);
    return;
  case 110:
    buffer.AddInt(s._selectedDifficulty);
    return;
  case 111:
    buffer.AddText(missionKnown ? Text(s._missionHeader.description.GetLocalizedValue()) : "");
    return;
  case 113:
    buffer.AddInt(s._signaturesVerified ? 1 : 0);
    return;
  case 114:
    buffer.AddText(Text(s.BuildSignatureKeyList(200)));
    return;
  case 115:
    buffer.AddText(Text(GetJoinedModHash()));
    return;
  case 116:
    buffer.AddText(Text(GetDataHashText()));
    return;
  default:
    buffer.AddText("");
    return;
  }
}

void NetworkServerImpl::QrPlayerKey(int32_t key, int32_t index, QrBuffer &buffer, void *user) {
  NetworkServerImpl *server = CallbackServer(user);
  if (server == nullptr)
    return;
  if (index < 0 || index >= server->_identities.Size()) {
    buffer.AddText("");
    return;
  }
  const PlayerIdentity &identity = server->_identities[index];
  // The score row: the one of the first role the player holds.
  const AIStatsMPRow *row = nullptr;
  for (int32_t i = 0; i < server->_roles.Size() && row == nullptr; ++i) {
    if (server->_roles[i].player != identity.dpnid)
      continue;
    const AutoArray<AIStatsMPRow> &rows = GetAIStatsMPRows();
    for (int32_t r = 0; r < rows.Size(); ++r)
      if (rows[r].role == i) {
        row = &rows[r];
        break;
      }
    break;
  }
  switch (key) {
  case QrPlayerName:
    buffer.AddText(Text(identity.name));
    return;
  case QrTeam:
    buffer.AddText(identity.squadIdentity.NotNull() ? Text(identity.squadIdentity->nick) : "");
    return;
  case QrScore:
    // The row's total kills stand for its score until the AI statistics keep one.
    buffer.AddInt(row != nullptr ? row->killsTotal : 0);
    return;
  case QrDeaths:
    buffer.AddInt(row != nullptr ? row->killed : 0);
    return;
  default:
    buffer.AddText("");
    return;
  }
}

void NetworkServerImpl::QrTeamKey(int32_t key, int32_t index, QrBuffer &buffer, void *user) {
  (void)key, (void)index;
  if (CallbackServer(user) != nullptr)
    buffer.AddText("");
}

void NetworkServerImpl::QrKeyList(int32_t keyType, QrKeyBuffer &keys, void *user) {
  if (CallbackServer(user) == nullptr)
    return;
  if (keyType == QrKeyServer)
    for (int32_t key : ListedServerKeys)
      keys.Add(key);
  else if (keyType == QrKeyPlayer)
    for (int32_t key : ListedPlayerKeys)
      keys.Add(key);
}

int32_t NetworkServerImpl::QrCount(int32_t keyType, void *user) {
  NetworkServerImpl *server = CallbackServer(user);
  if (server == nullptr)
    return 0;
  return keyType == QrKeyPlayer ? server->_identities.Size() : 0;
}

void NetworkServerImpl::QrAddError(int32_t code, const char *text, void *user) {
  if (CallbackServer(user) == nullptr)
    return;
  ReportLog("GameSpy QR2 error: %d, %s", int(code), text != nullptr ? text : "");
}

void NetworkServerImpl::QrPublicAddress(uint32_t address, uint16_t port, void *user) {
  (void)port;
  NetworkServerImpl *server = CallbackServer(user);
  if (server == nullptr || !server->_dedicated)
    return;
  if (NetworkPlayerInfo *bot = server->FindPlayerInfo(LocalClientPlayerId))
    bot->publicAddr = address;
}

void NetworkServerImpl::QrNatNegotiate(int32_t cookie, void *user) {
  if (CallbackServer(user) == nullptr)
    return;
  // Inside a kit call: the kit lock is held already.
  GetReportingKit().BeginNegotiation(
      GetServerSocket(), cookie, 1, [](int32_t, void *) {}, NatNegotiationCompleted, user);
}

void NetworkServerImpl::NatNegotiationCompleted(int32_t result, int socket,
                                                const sockaddr_in *remote, void *user) {
  (void)socket, (void)remote, (void)user;
  switch (result) {
  case 0:
    ReportLog("NAT Negotiation completed");
    return;
  case 1:
    ReportLog("NAT Negotiation failed - partner not found");
    return;
  case 2:
    ReportLog("NAT Negotiation failed - unable to communicate with the server");
    return;
  case 4:
    ReportLog("NAT Negotiation failed - unknown error");
    return;
  default:
    return;
  }
}
