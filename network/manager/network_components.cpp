#include "network/manager/network_components.h"

#include <cstdint>

#include "core/log/frame_functions.h"
#include "network/manager/network_manager.h"
#include "network/messages/network_message_registry.h"
#include "network/payload/session_messages.h"
#include "network/session/net_transp.h"
#include "settings/options.h"

// Stand-in until the network server: the session is never opened, so there is no transport.
NetworkServer::NetworkServer(NetworkManager *manager, const RefString &sessionName,
                             const RefString &password, int32_t maxPlayers, int32_t port)
    : NetworkComponent(manager) {
  (void)sessionName, (void)password, (void)maxPlayers, (void)port;
}

NetworkServer::~NetworkServer() = default;

void NetworkServer::ApplyVoteResult(const Voting &voting, const VoteBytes *winner) {
  AppliedVoteResult &result = _appliedVotes[_appliedVotes.Append()];
  result.voting = voting;
  result.hasWinner = winner != nullptr;
  if (winner != nullptr)
    result.winner = *winner;
}

// Stand-in until the server's bans: nobody is connected.
void NetworkServer::BanPlayer(int32_t player) { (void)player; }

// Stand-in until the server's kick: nobody is connected.
void NetworkServer::KickAllForReload() {}

// Stand-in until the server's mission banks: no bank is mounted.
void NetworkServer::SelectMissionBank(const RefString &mission, const RefString &world) {
  (void)world;
  _missionBankName = mission;
}

// Stand-in until the server's mission preparation: no role is bound.
int32_t NetworkServer::RegisterPlayableUnit(Person *person) {
  (void)person;
  return -1;
}

// Stand-in until the server's saved-game roles: nothing is read.
bool NetworkServer::LoadRoles() { return false; }

// Stand-in until the server's role assignment: nothing is bound.
void NetworkServer::AssignRolesToPlayers() {}

void NetworkServer::SetRoleLifeState(int32_t index, int32_t lifeState) {
  if (index < 0 || index >= _roles.Size())
    return;
  // Instant and base respawn put the player into a new body; the role keeps its state.
  const int32_t respawn = _missionHeader.respawn;
  if (respawn != 0 && respawn != 1 && respawn != 4 && respawn != 5)
    return;
  PlayerRole &role = _roles[index];
  role.lifeState = lifeState;
  PlayerRoleUpdateMessage update;
  update.index = index;
  update.player = role.player;
  update.lifeState = lifeState;
  for (int32_t i = 0; i < _players.Size(); ++i) {
    const int32_t player = _players[i].dpnid;
    if (GetPlayerState(player) > 1)
      SendMsg(player, &update, MsgGuaranteed);
  }
}

// Stand-in until the server's session description: nothing is announced.
void NetworkServer::RefreshSessionDescription() {}

// Stand-in until the server's debug command: the command is ignored.
void NetworkServer::DebugCommand(const RefString &command) { (void)command; }

// Stand-in until the server's saved games: nothing is saved or loaded.
int32_t NetworkServer::SerializeState(ParamArchive &archive) {
  (void)archive;
  return 0;
}

RefString NetworkServer::GetPlayerName(int32_t player) {
  const NetworkPlayerInfo *info = FindPlayerInfo(player);
  return info != nullptr ? info->name : RefString("Unknown player");
}

// Stand-in until the server's player records: no position is reported.
Vector3 NetworkServer::GetPlayerPosition(int32_t player) {
  (void)player;
  return Vector3(0, 0, 0);
}

// Stand-in until the server's player records: nobody has read the briefing.
int32_t NetworkServer::GetPlayerGameTime(int32_t player) {
  (void)player;
  return INT32_MAX;
}

bool NetworkServer::GetServerAddress(char *buffer, size_t size) {
  NetTranspServer *transport = GetTransport();
  return transport != nullptr && transport->GetAddressText(buffer, size);
}

// Stand-in until the network server: nothing of the server configuration is read.
bool NetworkServer::LoadConfig(const RefString &path) {
  (void)path;
  return true;
}

void NetworkServer::OnNewPlayer(int32_t player, int32_t flags, const RefString &name,
                                uint32_t address) {
  NetworkPlayerInfo &info = _players[_players.Append()];
  info.dpnid = player;
  info.flags = flags;
  info.name = name;
  info.publicAddr = address;
  info.privateAddr = address;
}

NetworkPlayerInfo *NetworkServer::FindPlayerInfo(int32_t player) {
  for (int32_t i = 0; i < _players.Size(); ++i)
    if (_players[i].dpnid == player)
      return &_players[i];
  return nullptr;
}

// Stand-in until the server's matchmaking glue: nothing is reported.
void NetworkServer::StartReporting(bool privateSession) { (void)privateSession; }

void NetworkServer::ResetMissionParams() {
  _param1 = 3.4028235e38f;
  _param2 = 3.4028235e38f;
  _paramsArray.Clear();
}

// Stand-in until the server's mission preparation: no mission is prepared.
void NetworkServer::InitMission(int32_t difficulty, const RefString &displayName, bool createRoles,
                                bool noCopy, const RefString &owner, bool isCampaign) {
  (void)difficulty, (void)displayName, (void)createRoles, (void)noCopy, (void)owner,
      (void)isCampaign;
}

// Stand-in until the server's kick: nobody is connected.
void NetworkServer::KickOff(int32_t player, int32_t reason, const char *text) {
  (void)player, (void)reason, (void)text;
}

int32_t NetworkServer::GetPlayerState(int32_t player) const {
  (void)player;
  return 0;
}

int32_t NetworkServer::GetOwnerPlayerNumber(const NetworkId &object) const {
  (void)object;
  return 0;
}

const NetworkMessageFormatBase *NetworkServer::GetFormat(int32_t type) const {
  return GetComponentFormat(true, type, nullptr, 0);
}

const NetworkMessageFormatBase *NetworkServer::GetFormatForCopy(int32_t type) const {
  return GetFormat(type);
}

NetworkObject *NetworkServer::GetObject(const NetworkId &id) {
  (void)id;
  return nullptr;
}

bool NetworkServer::Transmit(int32_t to, const NetworkMessageRaw &frame, int32_t &messageId,
                             int32_t flags) {
  (void)to, (void)frame, (void)messageId, (void)flags;
  return false;
}

// Stand-in until the server's dispatcher: messages are dropped.
void NetworkServer::OnMessage(int32_t from, NetworkMessage *message, int32_t type) {
  (void)from, (void)message, (void)type;
}

int32_t NetworkServer::ReleaseMessageMemory() {
  NetTranspServer *transport = GetTransport();
  return transport != nullptr ? int32_t(transport->FreeMemory()) : 0;
}

void NetworkServer::EnqueueGuaranteed(int32_t to, NetworkMessage *message, int32_t type) {
  (void)to, (void)message, (void)type;
}

void NetworkServer::EnqueueCommon(int32_t to, NetworkMessage *message, int32_t type) {
  (void)to, (void)message, (void)type;
}

// Stand-in until the network client: the local client joins nothing.
NetworkClient::NetworkClient(NetworkManager *manager, NetworkServer *server, int32_t flags)
    : NetworkComponent(manager), _playerName(GetPlayerName()) {
  (void)server, (void)flags;
}

// Stand-in until the network client: no connection is made, as if no answer came.
NetworkClient::NetworkClient(NetworkManager *manager, const RefString &address,
                             const RefString &password)
    : NetworkComponent(manager), _connectResult(3), _playerName(GetPlayerName()) {
  (void)address, (void)password;
}

NetworkClient::~NetworkClient() = default;

NetworkObject *NetworkClient::AddTimedObjectLink(NetworkObject *object) {
  NetworkTimedObjectLink &link = _timedLinks[_timedLinks.Append()];
  link.object = object;
  link.deadline = GlobalTickCount() + 10000;
  return object;
}

void NetworkClient::AddPublicVariableEventHandler(const RefString &name, const GameValue &code) {
  // One handler per name (ASCII case ignored): a later one replaces it in its place.
  for (PublicVariableEventHandler &handler : _publicVariableEvents)
    if (StrCmpI(handler.name.Data(), name.Data()) == 0) {
      handler.name = name;
      handler.code = code;
      return;
    }
  PublicVariableEventHandler &handler = _publicVariableEvents[_publicVariableEvents.Append()];
  handler.name = name;
  handler.code = code;
}

const NetworkMessageFormatBase *NetworkClient::GetFormat(int32_t type) const {
  return GetComponentFormat(true, type, nullptr, 0);
}

const NetworkMessageFormatBase *NetworkClient::GetFormatForCopy(int32_t type) const {
  return GetFormat(type);
}

NetworkObject *NetworkClient::GetObject(const NetworkId &id) {
  (void)id;
  return nullptr;
}

bool NetworkClient::Transmit(int32_t to, const NetworkMessageRaw &frame, int32_t &messageId,
                             int32_t flags) {
  (void)to, (void)frame, (void)messageId, (void)flags;
  return false;
}

// Stand-in until the client's dispatcher: messages are dropped.
void NetworkClient::OnMessage(int32_t from, NetworkMessage *message, int32_t type) {
  (void)from, (void)message, (void)type;
}

int32_t NetworkClient::ReleaseMessageMemory() {
  NetTranspClient *transport = GetTransport();
  return transport != nullptr ? int32_t(transport->FreeMemory()) : 0;
}

void NetworkClient::EnqueueGuaranteed(int32_t to, NetworkMessage *message, int32_t type) {
  (void)to, (void)message, (void)type;
}

void NetworkClient::EnqueueCommon(int32_t to, NetworkMessage *message, int32_t type) {
  (void)to, (void)message, (void)type;
}

NetworkServer *NetworkComponentFactory::CreateServer(NetworkManager *manager,
                                                     const RefString &sessionName,
                                                     const RefString &password, int32_t maxPlayers,
                                                     int32_t port) {
  return new NetworkServer(manager, sessionName, password, maxPlayers, port);
}

NetworkClient *NetworkComponentFactory::CreateLocalClient(NetworkManager *manager,
                                                          NetworkServer *server, int32_t flags) {
  return new NetworkClient(manager, server, flags);
}

NetworkClient *NetworkComponentFactory::CreateRemoteClient(NetworkManager *manager,
                                                           const RefString &address,
                                                           const RefString &password) {
  return new NetworkClient(manager, address, password);
}

namespace {

NetworkComponentFactory DefaultFactory;
NetworkComponentFactory *InstalledFactory = nullptr;

} // namespace

void SetNetworkComponentFactory(NetworkComponentFactory *factory) { InstalledFactory = factory; }

NetworkComponentFactory &GetNetworkComponentFactory() {
  return InstalledFactory != nullptr ? *InstalledFactory : DefaultFactory;
}
