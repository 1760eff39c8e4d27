// The two components the network manager owns, as far as the manager drives them: the server
// component (`NetworkServer`) and the client component (`NetworkClient`), and the one factory
// through which the manager makes them (tests put failing or recording ones in its place).
//
// Both classes are seams: the network server and the network client subsystems replace them
// (their factory, installed at start-up, makes their own classes). Until then a server opens no
// session (no transport, so `CreateSession` fails as a port that cannot be hosted on) and a
// client connects nowhere; every other operation keeps or answers its neutral value. Main
// thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/item_relocation.h"
#include "core/containers/ref_string.h"
#include "core/math/vector3.h"
#include "network/component/network_component.h"
#include "network/manager/delayed_message.h"
#include "network/manager/integrity_investigation.h"
#include "network/manager/network_requests.h"
#include "network/manager/running_stat.h"
#include "network/manager/votings.h"
#include "network/payload/message_archives.h"
#include "network/payload/network_command_content.h"
#include "network/payload/player_role.h"
#include "network/payload/session_messages.h"

class NetTranspClient;
class NetTranspServer;
class NetworkManager;
class NetworkObject;
class ParamArchive;
class Person;

// The server's record of one connected player, as far as the manager fills it. Seam of the
// network server subsystem, which keeps the whole record.
struct NetworkPlayerInfo {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  int32_t dpnid = 0;
  int32_t flags = 0;
  RefString name;
  // IPv4 addresses in network byte order.
  uint32_t publicAddr = 0;
  uint32_t privateAddr = 0;
  int32_t voicePort = 0;
  // The client's state (0 "NONE" .. 12 "DEBRIEFING READ").
  int32_t clientState = 0;
  // The player joined a running session and waits for his role.
  bool joinPending = false;
  // The numeric ids of the players whose voice this player muted.
  AutoArray<int64_t> muteList;
  // Messages waiting for the player's sending step: guaranteed ones and the others.
  AutoArray<NetworkMessageQueueItem> guaranteedQueue;
  AutoArray<NetworkMessageQueueItem> commonQueue;
  // --- per-frame step and game state
  // Connection statistics: latency (ms), bandwidth estimate, desync (best unsent update).
  RunningStat latency;
  RunningStat bandwidth;
  RunningStat desync;
  // Integrity questions sent and not yet answered: their kind, deadline tick, id and question.
  struct IntegrityQuestion {
    static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
    int32_t kind = 0;
    uint32_t deadline = 0;
    int32_t id = 0;
    RefString name;
    int32_t offset = 0;
    int32_t size = 0;
  };
  AutoArray<IntegrityQuestion> pendingIntegrityQuestions;
  // The players were told this player's connection is being lost.
  bool connectionLosing = false;
  // The camera position last reported (unknown: all -3.4028235e38) and the tick of that report.
  float cameraPosition[3] = {-3.4028235e38f, -3.4028235e38f, -3.4028235e38f};
  int32_t lastCameraTime = -2147483647;
  // The player joined a mission in progress.
  bool joinedInProgress = false;
  // The person the player controls (creator 0: none).
  NetworkId person;
  // The game time at which the player reached "BRIEFING READ" (INT_MAX before).
  int32_t briefingReadTime = 0x7FFFFFFF;
  // --- players, login and kicks
  // The server kicked the player; he stays until the transport reports him gone.
  bool kicked = false;
  // The mission bank and the wizard-mission file went to the player (or he has them).
  bool missionFileSent = false;
  bool wizardFileSent = false;
  // The client's report of its signed banks: the count (-1: none yet), the deadline of the
  // report (tick; 0: none set) and whether level 2 checks are permitted.
  int32_t reportedBankCount = -1;
  uint32_t bankReportDeadline = 0;
  bool level2Permitted = false;
  // --- message dispatcher
  // The player's unit and the group he leads (creator 0: none).
  NetworkId unit;
  NetworkId group;
  // --- delayed messages
  // Effect messages of other players waiting to be sent to this one, oldest first (at most
  // `MaxDelayedMessages`).
  AutoArray<DelayedMessageInfo> delayed;
  // --- integrity and signature checks
  // The id of the next integrity question; the investigations by question kind; when the next
  // program check is due (0xFFFFFFFF: never; program checks are not made).
  int32_t questionCounter = 1;
  Ref<IntegrityInvestigation> investigations[IntegrityInvestigation::SlotCount];
  uint32_t programCheckTime = 0xFFFFFFFFu;
  // Signature questions awaiting their answer.
  struct PendingFileQuestion {
    static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
    RefString fileName;
    RefString prefix;
    uint32_t deadline = 0;
  };
  struct PendingDataQuestion {
    static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
    int32_t index = 0;
    uint32_t deadline = 0;
  };
  AutoArray<PendingFileQuestion> pendingFileQuestions;
  AutoArray<PendingDataQuestion> pendingDataQuestions;
  // One signed bank the client announced: its file name, prefix and the first hash answered
  // for version 1, version 2 at levels 0 and 1, and version 2 at level 2 (empty until then).
  struct ReportedBank {
    static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
    RefString fileName;
    RefString prefix;
    AutoArray<uint8_t> hashes[3];
  };
  AutoArray<ReportedBank> reportedBanks;
  // The client is announcing its signed banks.
  bool bankListPending = false;
  // How often a file of a bank was asked about, per level, by bank prefix.
  struct BankQuestionCount {
    static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
    RefString prefix;
    int32_t counts[3] = {0, 0, 0};
  };
  AutoArray<BankQuestionCount> bankQuestionCounts;
  // The next level-1 question and the next regular check (ticks), the regular checks so far.
  uint32_t nextLevel1Time = 0;
  uint32_t regularCheckTime = 0;
  int32_t regularCheckCount = 1;
};

// One mission the server offers, as the client keeps the list (network commands 12 and 27).
struct NetworkMissionListItem : NetworkMissionOffer {};

// A networked object the client watches until its deadline (ms of the tick).
struct NetworkTimedObjectLink {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  NetworkObject *object = nullptr;
  uint32_t deadline = 0;
};

// A respawn the client waits for: the vehicle (null for a unit) and the game time it is due.
struct NetworkRespawnEntry {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  NetworkObject *vehicle = nullptr;
  int32_t time = 0;
};

// The server component. Seam of the network server subsystem.
class NetworkServer : public NetworkComponent {
public:
  // The configured player limit before the server configuration names one.
  static constexpr int32_t DefaultMaxPlayers = 64;

  // Opens the session on the port (the transport); afterwards the server has a transport or
  // none. Here: none.
  NetworkServer(NetworkManager *manager, const RefString &sessionName, const RefString &password,
                int32_t maxPlayers, int32_t port);
  ~NetworkServer() override;

  // The session layer's server, null when the session could not be opened.
  virtual NetTranspServer *GetTransport() const { return nullptr; }
  virtual bool HasTransport() const { return GetTransport() != nullptr; }
  // The transport's local address "%u.%u.%u.%u:%u" into the buffer; false when it has none.
  virtual bool GetServerAddress(char *buffer, size_t size);
  // Reads the server configuration (and the accepted keys); false when that failed.
  virtual bool LoadConfig(const RefString &path);
  // The next player number (2 for the first: the local client), advancing the counter.
  int32_t TakeNextPlayerNumber() { return _nextPlayerNumber++; }
  // Registers a player of the session (player id, flag, name, IPv4 address in network order).
  virtual void OnNewPlayer(int32_t player, int32_t flags, const RefString &name, uint32_t address);
  // The record of a connected player, or null.
  virtual NetworkPlayerInfo *FindPlayerInfo(int32_t player);
  // Starts the reporting to the matchmaking kit.
  virtual void StartReporting(bool privateSession);
  // The idle work between frame sleeps: the kit's query-and-reporting step once reporting runs.
  virtual void MatchmakingThink() {}
  // Mission set-up: the mission parameters back to none, then the mission itself.
  virtual void ResetMissionParams();
  virtual void InitMission(int32_t difficulty, const RefString &displayName, bool createRoles,
                           bool noCopy, const RefString &owner, bool isCampaign);

  // The configured player limit ("maxPlayers").
  virtual int32_t GetMaxPlayers() const { return _maxPlayers; }
  // Stores the limit, tells the session the places and refreshes the kit's report.
  virtual void SetPlayerLimit(int32_t limit) { _maxPlayers = limit; }
  // Kicks the player off with the reason code and the text (none: null).
  virtual void KickOff(int32_t player, int32_t reason, const char *text);
  // The server's game state and its change.
  virtual int32_t GetGameState() const { return _gameState; }
  virtual void SetGameState(int32_t state) { _gameState = state; }
  // The client state the server keeps for the player; 0 for an unknown one.
  virtual int32_t GetPlayerState(int32_t player) const;
  // The player number of the identity that owns the object's record: 0 when the object is not
  // registered, 1 when its owner has no identity.
  virtual int32_t GetOwnerPlayerNumber(const NetworkId &object) const;
  // Forgets the object records and player queues of the mission.
  virtual void ClearObjects() {}
  // Sends the mission file to the player, or with 0 to every player in "ROLE ASSIGNED".
  virtual void SendMissionFile(int32_t player) { (void)player; }
  // The mission's end on the game clock (ms), announced to the players.
  virtual void SetEstimatedEnd(int32_t time) { _estimatedEnd = time; }
  // What a decided voting does; `voting` is a copy that has already left the list, `winner`
  // its winning value (null without votes). Here: the call is recorded (the administration
  // and vote handling of the network server replaces it).
  virtual void ApplyVoteResult(const Voting &voting, const VoteBytes *winner);
  // The votings of the session.
  Votings &GetVotings() { return _votings; }

  // --- Roles, administration and session settings ---
  // The virtual operations of this block are seams of the network server subsystem, which
  // overrides them; the bodies here do the least (nothing, or the neutral answer stated).

  // Puts the player's unique id on the session ban list, writes that list to "ban.txt" and
  // kicks the player as banned. Here: nothing.
  virtual void BanPlayer(int32_t player);
  // Kicks every player but the local client so that they join the loaded game again. Here:
  // nothing.
  virtual void KickAllForReload();
  // Makes the mission bank of the world the current mission (an empty name closes it) and
  // remembers the name. Here: only the name is kept.
  virtual void SelectMissionBank(const RefString &mission, const RefString &world);
  // Binds the next free role to a person the world created; the role index, -1 for a person
  // without a brain or when no role is left. Here: -1.
  virtual int32_t RegisterPlayableUnit(Person *person);
  // Loads the roles and the player table of the multiplayer save being resumed; false when
  // they cannot be read. Here: false.
  virtual bool LoadRoles();
  // Binds every player record to a role; nothing is sent. Here: nothing.
  virtual void AssignRolesToPlayers();
  // When the index names a role and the mission's respawn mode keeps dead bodies in their
  // roles (0, 1, 4 or 5): the role's life state, then the role update (index, player, life
  // state) to every player above "CREATED", guaranteed. Otherwise nothing. Built here on the
  // fields below; the network server may override it with its own role update.
  virtual void SetRoleLifeState(int32_t index, int32_t lifeState);
  // The forced refresh of the session description and the matchmaking report. Here: nothing.
  virtual void RefreshSessionDescription();
  // The server's debug command. Here: nothing.
  virtual void DebugCommand(const RefString &command);
  // Saves or loads the server's share of a multiplayer save; the archive's error code, 0 for
  // success. Here: 0, nothing read or written.
  virtual int32_t SerializeState(ParamArchive &archive);
  // The name of the player's record; "Unknown player" without one.
  virtual RefString GetPlayerName(int32_t player);
  // The camera position the player reported last; (0, 0, 0) here.
  virtual Vector3 GetPlayerPosition(int32_t player);
  // The game time at which the player read the briefing; INT32_MAX here.
  virtual int32_t GetPlayerGameTime(int32_t player);
  // Draws the lag diagnostics overlay when switched on; its result. Here: nothing drawn, 0.
  virtual int32_t ShowLagDiagnostics() { return 0; }

  // The roles of the mission (a role's index is its position) and the index of the next role
  // `RegisterPlayableUnit` binds.
  AutoArray<PlayerRole> &GetRoles() { return _roles; }
  int32_t GetRoleBindIndex() const { return _roleBindIndex; }
  void SetRoleBindIndex(int32_t index) { _roleBindIndex = index; }
  // The save type of the multiplayer game being resumed, -1 for none.
  int32_t GetResumeSaveType() const { return _resumeSaveType; }
  void SetResumeSaveType(int32_t type) { _resumeSaveType = type; }
  // With it set, a player whose game is loaded goes on without the briefing.
  bool GetSkipBriefing() const { return _skipBriefing; }
  void SetSkipBriefing(bool skip) { _skipBriefing = skip; }
  // The session refuses new players while locked.
  bool IsSessionLocked() const { return _sessionLocked; }
  void SetSessionLockedFlag(bool locked) { _sessionLocked = locked; }
  // The session asks for a password.
  bool IsPasswordProtected() const { return _passwordProtected; }
  // How far the players' simulations drift apart: 0 none, 1 low, 2 high.
  int32_t GetDesyncLevel() const { return _desyncLevel; }
  // The mission bank's name (empty: none open).
  const RefString &GetMissionBankName() const { return _missionBankName; }
  void SetMissionBankName(const RefString &name) { _missionBankName = name; }
  // The header of the current mission.
  MissionHeader &GetMissionHeader() { return _missionHeader; }
  const MissionHeader &GetMissionHeader() const { return _missionHeader; }
  // The records of the connected players.
  const AutoArray<NetworkPlayerInfo> &GetPlayerRecords() const { return _players; }

  // A result the seam above recorded.
  struct AppliedVoteResult {
    static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

    Voting voting;
    bool hasWinner = false;
    VoteBytes winner;
  };
  const AutoArray<AppliedVoteResult> &GetAppliedVoteResults() const { return _appliedVotes; }

  // NetworkComponent: this program's own formats; no objects; frames and queues go nowhere.
  const NetworkMessageFormatBase *GetFormat(int32_t type) const override;
  const NetworkMessageFormatBase *GetFormatForCopy(int32_t type) const override;
  NetworkObject *GetObject(const NetworkId &id) override;
  bool Transmit(int32_t to, const NetworkMessageRaw &frame, int32_t &messageId,
                int32_t flags) override;
  void DisplayDiagnostics() override {}
  // The per-frame step: the messages of the local client.
  void OnSimulate() override { ProcessLocalMessages(); }
  void OnMessage(int32_t from, NetworkMessage *message, int32_t type) override;
  int32_t ReleaseMessageMemory() override;
  bool IsLocalClient(int32_t player) const override { return player == LocalClientPlayerId; }
  const char *GetName() const override { return "Server"; }
  void EnqueueGuaranteed(int32_t to, NetworkMessage *message, int32_t type) override;
  void EnqueueCommon(int32_t to, NetworkMessage *message, int32_t type) override;

protected:
  int32_t _nextPlayerNumber = LocalClientPlayerId;
  int32_t _maxPlayers = DefaultMaxPlayers;
  int32_t _gameState = 0;
  int32_t _estimatedEnd = 0;
  AutoArray<NetworkPlayerInfo> _players;
  Votings _votings;
  AutoArray<AppliedVoteResult> _appliedVotes;
  AutoArray<PlayerRole> _roles;
  int32_t _roleBindIndex = 0;
  int32_t _resumeSaveType = -1;
  bool _skipBriefing = false;
  bool _sessionLocked = false;
  bool _passwordProtected = false;
  int32_t _desyncLevel = 0;
  RefString _missionBankName;
};

// The client component. Seam of the network client subsystem.
class NetworkClient : public NetworkComponent {
public:
  // The local client beside the server of this process (player 2 from 127.0.0.1).
  NetworkClient(NetworkManager *manager, NetworkServer *server, int32_t flags);
  // A client of a remote session: connects to the address; afterwards it has a transport, or
  // none and a connection result code.
  NetworkClient(NetworkManager *manager, const RefString &address, const RefString &password);
  ~NetworkClient() override;

  // The session layer's client, null when none connected.
  virtual NetTranspClient *GetTransport() const { return nullptr; }
  virtual bool HasTransport() const { return GetTransport() != nullptr; }
  // The result of the connection attempt (0: accepted).
  int32_t GetConnectResult() const { return _connectResult; }
  int32_t GetPlayerNumber() const { return _creatorId; }
  void SetPlayerNumber(int32_t number) { _creatorId = number; }
  const RefString &GetLocalPlayerName() const { return _playerName; }
  // The idle work between frame sleeps: nothing.
  virtual void OnIdle() {}
  // The channel the player's voice goes to (-1: none); 0 at construction. Seam of the voice
  // channel operations, which also hand the channel to the voice system.
  virtual void SetVoiceChannel(int32_t channel) { _voiceChannel = channel; }
  int32_t GetVoiceChannel() const { return _voiceChannel; }

  // The pair of values of network command 24.
  void SetCommandValues(int32_t first, int32_t second) {
    _transferPacing[0] = first;
    _transferPacing[1] = second;
  }
  void GetCommandValues(int32_t &first, int32_t &second) const {
    first = _transferPacing[0];
    second = _transferPacing[1];
  }
  // The offset of the server's clock (ms), and the server time last computed from it.
  int32_t GetServerTimeOffset() const { return _serverTimeOffset; }
  void SetServerTimeOffset(int32_t offset) { _serverTimeOffset = offset; }
  int32_t GetServerTime() const { return _serverTime; }
  void SetServerTime(int32_t time) { _serverTime = time; }
  // The mission's "endTime" the server sent.
  int32_t GetMissionEndTime() const { return _serverEndTime; }
  void SetMissionEndTime(int32_t time) { _serverEndTime = time; }
  // Seconds until the first waiting respawn is due, -1 when none waits.
  virtual float GetRespawnTimeLeft() const { return -1.0f; }
  // Remembers the delay and makes the first waiting respawn due that many seconds from now.
  virtual void SetRespawnDelay(float seconds) { _playerRespawnDelay = seconds; }
  float GetRespawnDelay() const { return _playerRespawnDelay; }
  // Watches the object for 10 s; the object.
  virtual NetworkObject *AddTimedObjectLink(NetworkObject *object);
  const AutoArray<NetworkTimedObjectLink> &GetTimedObjectLinks() const { return _timedLinks; }
  // More than 10 s passed since the transport last received data (refreshed every frame).
  bool IsConnectionStalled() const { return _serverSilent; }
  void SetConnectionStalled(bool stalled) { _serverSilent = stalled; }
  // The missions the server offers.
  AutoArray<NetworkMissionListItem> &GetMissionList() { return _missionList; }
  // The address announced as this client's public one for voice (0: the transport's own).
  void SetPublicAddress(uint32_t address) { _publicAddress = address; }
  uint32_t GetPublicAddress() const { return _publicAddress; }
  // The list of 32-bit values the game appends to.
  AutoArray<int32_t> &GetClientValues() { return _managerValues; }
  // Empties the respawn list and the object lists of the mission.
  virtual void ClearObjects() { _timedLinks.Clear(); }

  // --- Queries and settings ---
  // The values the client keeps of its session. The network client's message handling sets
  // them; the setters serve it (and tests).

  // The client state ("NONE" 0 to "DEBRIEFING READ" 12).
  int32_t GetClientState() const { return _clientState; }
  // The client's state change. Here: the state is stored. Seam of the network client, which
  // also resets the mission statistics, starts play, updates the own identity and tells the
  // server.
  virtual void SetClientState(int32_t state) { _clientState = state; }
  // The server's game state as last reported.
  int32_t GetServerGameState() const { return _serverState; }
  void SetServerGameState(int32_t state) { _serverState = state; }
  // The own player id in the session (2 for the server's local client).
  int32_t GetPlayerId() const { return _player; }
  void SetPlayerId(int32_t player) { _player = player; }
  // The connection quality (0 good, 1 poor, 2 bad) and the desynchronisation (0, 1, 2).
  int32_t GetConnectionQuality() const { return _lagLevel; }
  void SetConnectionQuality(int32_t level) { _lagLevel = level; }
  int32_t GetDesyncLevel() const { return _desyncLevel; }
  void SetDesyncLevel(int32_t level) { _desyncLevel = level; }
  // The seconds left that the server's last timeout message gave; INT32_MAX before one.
  int32_t GetServerTimeout() const { return _serverTimeout; }
  void SetServerTimeout(int32_t seconds) { _serverTimeout = seconds; }
  // The administrator standing (network commands 1 and 17) and whether it came from a vote.
  bool IsAdmin() const { return _admin; }
  bool IsVotedAdmin() const { return _adminVoted; }
  void SetAdmin(bool admin, bool voted) {
    _admin = admin;
    _adminVoted = voted;
  }
  // The tick minus the server's game time when that arrived (network command 13).
  int32_t GetGameTimeOffset() const { return _gameTimeOffset; }
  void SetGameTimeOffset(int32_t offset) { _gameTimeOffset = offset; }
  // The two pairs of transfer counters {sent, lost}.
  void GetTransferCounters(int32_t &sent1, int32_t &lost1, int32_t &sent2, int32_t &lost2) const {
    sent1 = _transferCounters[0];
    lost1 = _transferCounters[1];
    sent2 = _transferCounters[2];
    lost2 = _transferCounters[3];
  }
  void SetTransferCounters(int32_t sent1, int32_t lost1, int32_t sent2, int32_t lost2) {
    _transferCounters[0] = sent1;
    _transferCounters[1] = lost1;
    _transferCounters[2] = sent2;
    _transferCounters[3] = lost2;
  }
  // The respawns the client waits for, in order.
  AutoArray<NetworkRespawnEntry> &GetRespawnList() { return _respawnQueue; }
  // Schedules the unit's (or vehicle's) respawn at the spot: due at the game time plus the
  // mission's respawn delay times the factor. Here: nothing. Seam of the network client.
  virtual void ScheduleRespawn(NetworkObject *unit, const Vector3 &spot, bool vehicle,
                               float factor) {
    (void)unit, (void)spot, (void)vehicle, (void)factor;
  }
  // The roles of the mission as the server sent them.
  AutoArray<PlayerRole> &GetRoles() { return _roles; }
  // The mission parameters: the first two and the array of every parameter's value.
  void GetMissionParams(float &param1, float &param2) const {
    param1 = _param1;
    param2 = _param2;
  }
  const AutoArray<float> &GetMissionParamValues() const { return _paramsArray; }
  void StoreMissionParams(float param1, float param2, const AutoArray<float> &values) {
    _param1 = param1;
    _param2 = param2;
    _paramsArray = values;
  }
  // The handlers of public variables, in the order they were added; one per name (ASCII case
  // ignored): a later one replaces the earlier in its place.
  void AddPublicVariableEventHandler(const RefString &name, const GameValue &code);
  AutoArray<PublicVariableEventHandler> &GetPublicVariableHandlers() {
    return _publicVariableEvents;
  }
  // Hooks of the script commands "remoteControl" and "join" (and its kin). Here: nothing.
  virtual void NotifyRemoteControl(int32_t a, int32_t b) { (void)a, (void)b; }
  virtual void NotifyJoin(const RefString &text1, const RefString &text2, int32_t a, int32_t b) {
    (void)text1, (void)text2, (void)a, (void)b;
  }
  // Draws the client's lag diagnostics; its result. Here: nothing drawn, 0.
  virtual int32_t ShowLagDiagnostics() { return 0; }
  // Saves or loads the client's share of a multiplayer save; the archive's error code, 0 for
  // success. Here: 0, nothing read or written. Seam of the network client.
  virtual int32_t SerializeState(ParamArchive &archive) {
    (void)archive;
    return 0;
  }

  // --- Game requests (seams of the network client subsystem, which overrides them) ---
  // One operation for each request the network manager hands on, with the manager's
  // arguments. Each checks its client state, builds its payload and sends it to the server;
  // here each does nothing and answers false (a send: -1).
  virtual void AskForGetIn(Person *soldier, Transport *vehicle, int32_t position, Turret *turret,
                           int32_t cargoIndex);
  virtual void AskForGetOut(Person *soldier, Transport *vehicle, Turret *turret, bool eject,
                            bool parachute);
  virtual void AskWaitForGetOut(Transport *vehicle, AIBrain *unit);
  virtual void AskForChangePosition(Person *soldier, Transport *vehicle, int32_t type,
                                    Turret *turret, int32_t cargoIndex);
  virtual void AskForSelectWeapon(EntityAIFull *vehicle, Turret *turret, int32_t weapon);
  virtual void AskForAmmo(EntityAIFull *vehicle, Turret *turret, int32_t weapon, int32_t burst);
  virtual void AskForFireWeapon(EntityAIFull *vehicle, Turret *turret, int32_t weapon,
                                EntityAI *target, bool forceLock);
  virtual void AskForJoinGroup(AIGroup *join, AIGroup *group, bool silent);
  virtual void AskForJoinUnits(AIGroup *join, const AutoArray<AIBrain *> &units, bool silent,
                               int32_t id);
  virtual void AskForChangeSide(EntityAI *vehicle, int32_t side);
  virtual void AskForHideBody(Person *body);
  virtual void ExplosionDamageEffects(EntityAI *owner, Object *directHit,
                                      const ExplosionHitRecord &hit, int32_t componentIndex,
                                      bool enemyDamage, float energyFactor, float explosionFactor);
  virtual void FireWeapon(EntityAIFull *vehicle, Person *gunner, int32_t weapon, Magazine *magazine,
                          EntityAI *target, const ShotData &shot);
  virtual void AskRemoteControlled(Person *who, AIBrain *whom);
  virtual void UpdateWeapons(EntityAIFull *vehicle, Turret *turret, Person *gunner);
  virtual void AddMagazineCargo(EntityAI *vehicle, Magazine *magazine);
  virtual void AddBackpackCargo(EntityAI *vehicle, EntityAI *backpack);
  virtual void RemoveBackpackCargo(EntityAI *vehicle, EntityAI *backpack);
  virtual void ClearWeaponCargo(EntityAI *vehicle);
  virtual void ClearMagazineCargo(EntityAI *vehicle);
  virtual void ClearBackpackCargo(EntityAI *vehicle);
  // Sends the caller's vehicle initialisation payload unchanged.
  virtual void VehicleInit(VehicleInitMessage *payload);
  virtual void VehicleDestroyed(EntityAI *killed, EntityAI *killer);
  virtual void VehMPEventHandlers(EntityAI *vehicle, int32_t eventNum,
                                  const AutoArray<RefString> &handlers);
  virtual void IncomingMissile(EntityAI *target, Entity *shot, EntityAI *owner);
  virtual void LaunchedCounterMeasures(Entity *cm, Entity *testedSystem, int32_t count);
  virtual void WeaponLocked(EntityAI *target, EntityAI *gunner, bool locked);
  virtual void MarkerCreate(int32_t channel, AIBrain *sender, const AutoArray<AIBrain *> &units,
                            const MarkerInfo &marker);
  virtual void WaypointCreate(AIGroup *group, int32_t index, const WaypointInfo &waypoint);
  virtual void WaypointUpdate(AIGroup *group, int32_t index, const WaypointInfo &waypoint);
  virtual void WaypointDelete(AIGroup *group, int32_t index);
  virtual void WaypointsCopy(AIGroup *to, AIGroup *from);
  virtual void HCRemoveGroup(AIBrain *unit, AIGroup *group);
  virtual void HCClearGroups(AIBrain *unit);
  virtual void GroupSetUnconsciousLeader(AIBrain *unit, AIGroup *group);
  virtual void GroupSelectLeader(AIBrain *unit, AIGroup *group);
  virtual void DropBackpack(EntityAI *backpack, const Matrix4P &place);
  virtual void TakeBackpack(Person *soldier, EntityAI *backpack);
  virtual void Assemble(EntityAI *weapon, const Matrix4P &place);
  virtual void DisAssemble(EntityAI *weapon, EntityAI *backpack);
  virtual void SetFlagOwner(Person *owner, EntityAI *carrier);
  virtual void CancelTakeFlag(EntityAI *flag);
  virtual void SetFlagCarrier(Person *owner, EntityAI *carrier);
  // Sends the caller's payload unchanged to the server with the flags; the send's result.
  virtual int32_t SendToServer(NetworkSimpleObject *payload, int32_t flags);
  // Empties the list of pending public variables.
  virtual void ClearPendingPublicVariables();
  // Publishes every pending public variable in order, then empties the list.
  virtual void FlushPublicVariables();
  virtual void VehMPEvent(int32_t eventNum, const GameValue &value);
  virtual void LocalizedChat(int32_t channel, const AutoArray<LocalizedString> &args);
  virtual void LocalizedChat(int32_t channel, AIBrain *sender, const AutoArray<AIBrain *> &units,
                             const AutoArray<LocalizedString> &args);
  // Asks the server to kick the player (command 3).
  virtual void Kick(int32_t player);
  virtual void LockSession(bool lock);
  // Posts the update messages of every message class of the local object at once.
  virtual void UpdateObjectAll(NetworkObject *object, int32_t flags);
  virtual void ShowTarget(Person *person, EntityAI *target);
  virtual void ShowGroupDir(Person *person, const Vector3 &dir);
  virtual void GroupSynchronization(AIGroup *group, int32_t synchronization, bool active);
  virtual void DetectorActivation(Detector *detector, bool active);
  virtual void AskForDeleteVehicle(EntityAI *vehicle);
  virtual void AskForReceiveUnitAnswer(AIBrain *from, AISubgroup *to, int32_t answer);
  virtual void AskForOrderGetIn(AIBrain *unit, bool flag);
  virtual void AskForAllowGetIn(AIBrain *unit, bool flag);
  virtual void AskForGroupRespawn(Person *person, EntityAI *killer);
  virtual void TeamSwitch(Person *from, Person *to, EntityAI *killer, bool respawn);
  virtual void DetachObject(Object *object);
  virtual void KBReact(AIBrain *from, AIBrain *to, const KBMessageInfo &reaction);
  // Tells the server that the game was loaded from a save.
  virtual void LoadedFromSave();
  // Stores the two parameters and sends them with the current parameter values.
  virtual void SendMissionParamsKeepArray(float param1, float param2, bool updateOnly);
  // Stores the parameters and the values and sends them.
  virtual void SendMissionParams(float param1, float param2, const AutoArray<float> &values,
                                 bool updateOnly);
  // Asks the server to put the player into the role; the game passes update false.
  virtual void AssignRole(int32_t roleIndex, int32_t player, int32_t flags, bool update);
  virtual void SelectPlayer(int32_t player, Person *person, bool respawn);
  virtual void PlaySound(const RefString &name, const Vector3 &position, const Vector3 &speed,
                         float volume, float frequency, Object *source);
  virtual void SoundState(Object *source, int32_t state);
  // Announces the object under the given network id and name; true when sent.
  virtual bool CreateObjectAs(NetworkObject *object, const NetworkId &id, const RefString &name,
                              bool flag);
  // Announces a new entity with a new network id, the World list it goes to, its variable name
  // and its vehicle id (-1: none), then its turrets; true when sent.
  virtual bool CreateVehicle(NetworkObject *entity, int32_t list, const RefString &name,
                             int32_t idVehicle);
  // Announces the turret of the vehicle at the path of turret indexes; true when sent.
  virtual bool CreateTurret(Transport *vehicle, const AutoArray<int32_t> &path, Turret *turret,
                            bool assignId);
  // Announces the AI tree under the root, depth first, until one fails; true when all went.
  virtual bool CreateCenter(NetworkObject *root);
  // Announces the networked object; true when sent.
  virtual bool CreateObject(NetworkObject *object, bool local);
  // After the mission has loaded on the hosting machine: the state of every object.
  virtual void GameLoaded();
  // Announces every networked object of the World.
  virtual void CreateAllObjects();
  // Forgets the local object, telling the server first when notify is set.
  virtual void DeleteObject(const NetworkId &id, bool notify);
  // Announces the command of the subgroup; true when sent.
  virtual bool CreateCommand(AISubgroup *subgroup, NetworkObject *command, bool enqueued,
                             bool assignId);
  virtual void DeleteCommand(AISubgroup *subgroup, NetworkObject *command);
  virtual void AskForEnableVMode(Transport *vehicle, bool enable);
  virtual void AskForForceGunLight(Person *person, bool force);
  virtual void AskForIRLaser(Person *person, bool enable);
  virtual void AskForDamage(Object *object, EntityAI *owner, const Vector3 &modelPos, float val,
                            float valRange, const RefString &ammo, const Vector3 &originDir);
  virtual void AskForSetDamage(Object *object, float damage);
  virtual void AskForSetMaxHitZoneDamage(Object *object, float damage);
  virtual void AskForApplyDoDamage(Object *object, EntityAI *owner, const DoDamageResult &result,
                                   const RefString &ammo);
  virtual void StaticObjectDestructed(Object *object, bool now, bool immediate);
  virtual void AskForAirportSetSide(int32_t airportId, int32_t side);
  virtual void AskForAddImpulse(Entity *vehicle, const Vector3 &force, const Vector3 &torque);
  virtual void AskForMoveVector(Object *vehicle, const Vector3 &pos);
  virtual void AskForMoveMatrix(Object *vehicle, const Matrix4P &transform);
  virtual void AddWeaponCargo(EntityAI *vehicle, const RefString &weapon);
  virtual void RemoveWeaponCargo(EntityAI *vehicle, const RefString &weapon);
  virtual void RemoveMagazineCargo(EntityAI *vehicle, const RefString &type, int32_t ammo);
  virtual void VehicleDamaged(EntityAI *damaged, EntityAI *killer, float damage,
                              const RefString &ammo);
  virtual void MarkerDelete(const RefString &name);
  virtual void HCSetGroup(AIBrain *unit, const HCGroupInfo &info);
  virtual void PublicVariable(const RefString &name);
  virtual void TeamMemberSetVariable(AITeamMember *member, const RefString &name);
  virtual void ObjectSetVariable(Object *object, const RefString &name);
  virtual void GroupSetVariable(AIGroup *group, const RefString &name);
  virtual void LocalizedChat(int32_t channel, const RefString &name,
                             const AutoArray<AIBrain *> &units,
                             const AutoArray<LocalizedString> &args);
  virtual void Chat(int32_t channel, const RefString &text);
  virtual void Chat(int32_t channel, AIBrain *sender, const AutoArray<AIBrain *> &units,
                    const RefString &text);
  virtual void Chat(int32_t channel, const RefString &name, const AutoArray<AIBrain *> &units,
                    const RefString &text);
  // false for a text that does not begin with '#'; else true, whether or not it sent.
  virtual bool ProcessChatCommand(const RefString &text);
  // The text begins with '#' and its command may be given now.
  virtual bool IsAllowedChatCommand(const RefString &text);
  virtual void SelectMission(const RefString &mission, int32_t difficulty);
  virtual void VoteMission(const RefString &mission, int32_t difficulty);
  virtual void AttachObject(Object *object, Object *attachTo, int32_t memIndex, const Vector3 &pos,
                            int32_t flags);
  virtual void AskForAnimationPhase(Entity *vehicle, const RefString &animation, float phase);
  virtual void PoolAskBackpack(Object *owner, const RefString &name);
  // Loads the voice mask of that name into the voice system.
  virtual void SetVoiceMask(const RefString &mask);
  // The five voice pass-throughs, handed to the voice system through the transport.
  virtual void SetVoicePlayerPosition(int32_t player, const Vector3 &position, float value);
  virtual void SetVoiceListenerPosition(const Vector3 &position, const Vector3 &second);
  virtual void SetVoicePlayerFactors(int32_t player, float first, float second, bool flag);
  virtual void SetVoicePlayerLevel(int32_t player, float factor, int32_t level);
  virtual void SimulateVoice(float time, bool first, bool second);
  // Appends the units into which the player of this client may respawn or switch.
  virtual void GetSwitchableUnits(AutoArray<AIBrain *> &result, AIBrain *unit);

  // The current mission's header as the server sent it.
  MissionHeader &GetMissionHeader() { return _missionHeader; }
  const MissionHeader &GetMissionHeader() const { return _missionHeader; }
  // The local player may choose the mission directly (the mission list was shown to him as the
  // administrator) and may vote for one (the mission list was received).
  bool CanSelectMission() const { return _missionListShown; }
  void SetCanSelectMission(bool can) { _missionListShown = can; }
  bool CanVoteMission() const { return _missionListReceived; }
  void SetCanVoteMission(bool can) { _missionListReceived = can; }
  // The mission vote the server offers: the missions and their votes.
  VotingMissionProgressMessage &GetVotingProgress() { return _votingProgress; }

  // NetworkComponent: this program's own formats until the server sends its own; no objects;
  // frames and queues go nowhere.
  const NetworkMessageFormatBase *GetFormat(int32_t type) const override;
  const NetworkMessageFormatBase *GetFormatForCopy(int32_t type) const override;
  NetworkObject *GetObject(const NetworkId &id) override;
  bool Transmit(int32_t to, const NetworkMessageRaw &frame, int32_t &messageId,
                int32_t flags) override;
  void DisplayDiagnostics() override {}
  // The per-frame step: the messages of the server in this process.
  void OnSimulate() override { ProcessLocalMessages(); }
  void OnMessage(int32_t from, NetworkMessage *message, int32_t type) override;
  int32_t ReleaseMessageMemory() override;
  const char *GetName() const override { return "Client"; }
  void EnqueueGuaranteed(int32_t to, NetworkMessage *message, int32_t type) override;
  void EnqueueCommon(int32_t to, NetworkMessage *message, int32_t type) override;

protected:
  int32_t _connectResult = 0;
  int32_t _creatorId = 0;
  int32_t _voiceChannel = 0;
  RefString _playerName;
  int32_t _transferPacing[2] = {1, 0};
  int32_t _serverTimeOffset = 0;
  int32_t _serverTime = 0;
  int32_t _serverEndTime = 0;
  float _playerRespawnDelay = 0;
  bool _serverSilent = false;
  uint32_t _publicAddress = 0;
  AutoArray<NetworkTimedObjectLink> _timedLinks;
  int32_t _clientState = 0;
  int32_t _serverState = 0;
  int32_t _player = 0;
  int32_t _lagLevel = 0;
  int32_t _desyncLevel = 0;
  int32_t _serverTimeout = INT32_MAX;
  bool _admin = false;
  bool _adminVoted = false;
  int32_t _gameTimeOffset = 0;
  int32_t _transferCounters[4] = {};
  AutoArray<NetworkRespawnEntry> _respawnQueue;
  AutoArray<PlayerRole> _roles;
  AutoArray<PublicVariableEventHandler> _publicVariableEvents;
  AutoArray<NetworkMissionListItem> _missionList;
  AutoArray<int32_t> _managerValues;
  bool _missionListShown = false;
  bool _missionListReceived = false;
  VotingMissionProgressMessage _votingProgress;
};

// Makes the manager's components. The network server and client subsystems install theirs at
// start-up; tests install ones that fail or record.
class NetworkComponentFactory {
public:
  virtual ~NetworkComponentFactory() = default;
  virtual NetworkServer *CreateServer(NetworkManager *manager, const RefString &sessionName,
                                      const RefString &password, int32_t maxPlayers, int32_t port);
  virtual NetworkClient *CreateLocalClient(NetworkManager *manager, NetworkServer *server,
                                           int32_t flags);
  virtual NetworkClient *CreateRemoteClient(NetworkManager *manager, const RefString &address,
                                            const RefString &password);
};

// The factory in use (not owned); null restores the one that makes the classes above.
void SetNetworkComponentFactory(NetworkComponentFactory *factory);
NetworkComponentFactory &GetNetworkComponentFactory();
