// The session host of the dedicated server: `NetworkServerImpl`, the network manager's server
// component. It owns the session transport, the server configuration, the ban lists, a script
// state of its own and the per-player records; the factory installed at start-up makes it.
// Main thread only; the transport's own threads only fill queues drained here.
#pragma once

#include <cstdint>

#include "config/archive/param_archive.h"
#include "core/containers/auto_array.h"
#include "core/containers/item_relocation.h"
#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "core/log/frame_functions.h"
#include "network/kit/qr_kit.h"
#include "network/manager/network_components.h"
#include "network/manager/running_stat.h"
#include "network/payload/pending_identity_queue.h"
#include "network/server/init_message_list.h"
#include "network/server/peer_to_peer_manager.h"
#include "network/server/pending_messages.h"
#include "network/server/server_objects.h"
#include "network/server/server_random.h"
#include "network/server/update_candidates.h"
#include "script/game_value.h"

class GameDataNamespace;
class NetworkMessageSelectPlayer;
class GameState;
class NetServer;
class NetworkCommandMessage;
struct NetworkMissionOffer;
class ParamArchive;
class ParamFile;
class QIStream;

// Reads a ban file: the list is emptied, then every entry (at most 255 bytes, separated by runs
// of white space, ',' or ';') not already in it (case-sensitive) is appended. A missing file
// leaves the list empty.
void LoadBanList(const char *fileName, AutoArray<RefString> &list);
void LoadBanList(QIStream &in, AutoArray<RefString> &list);
// Writes the list one entry per line, each ended by "\r\n", through a temporary file renamed
// over the name; false (after a report line) when the file could not be written.
bool SaveBanList(const char *fileName, const AutoArray<RefString> &list);
// Adds the id to the ban file: reads it, appends the id when missing, writes it back and drops
// the file server's cached copy. False when the file could not be written.
bool AddToBanFile(const char *fileName, const RefString &id);

// Calls the function with the name (as found on disk) of every regular file directly in the
// folder whose name matches the pattern ('*' and '?', without regard to case); no sub-folders.
// A missing folder calls nothing.
void ForEachFileMatching(const char *folder, const char *pattern,
                         void (*function)(const char *folder, const char *name, void *context),
                         void *context);

// The session name when the configuration gives no "hostname": this machine's host name (its
// resolved official name when it has one), with a player name the localized
// "STR_SESSION_NAME_FORMAT" of both; the localized "STR_SESSION_NAME_INIT" when the machine
// gives no host name.
RefString GetDefaultSessionName(const RefString &playerName);
// A localized string stored as one kind character and the text: below '!' a plain text, any
// other character a string-table key; its localized value.
RefString DecodeLocalizedString(const RefString &stored);

// The local chat list of the game's screens (ui layer), which start-up installs as the sink of
// the server's own lines: sender label (empty for a system line) and text. Without a sink the
// lines go nowhere.
using ServerChatListSink = void (*)(const char *sender, const char *text);
void SetServerChatListSink(ServerChatListSink sink);
void AddServerChatListLine(const char *sender, const char *text);

// The NAT-type text of the voice diagnostics: built from the kit's detection result and kept
// until the next one ("NAT detection was not successful." without success).
void ReportNatType(bool success, const NatDescription &nat);
RefString GetNatTypeText();

// The text before the first blank; the text keeps what follows that blank (empty without one).
RefString SplitFirstWord(RefString &text);
// The debug category of the name (case-insensitive), INT32_MIN for none.
int32_t FindDebugCategory(const char *name);

class NetworkServerImpl final : public NetworkServer {
public:
  // The event handlers of the server configuration, in the order of their names table.
  static constexpr int32_t EventHandlerCount = 7;
  // The administrator id meaning "nobody".
  static constexpr int32_t NoAdmin = 1;

  // Creates the component and its transport (the session opened on the port); afterwards
  // `HasTransport` tells whether the session could be opened.
  NetworkServerImpl(NetworkManager *manager, const RefString &sessionName,
                    const RefString &password, int32_t maxPlayers, int32_t port);
  // Tests: a server whose session is never opened (no transport, no temporary folder work).
  struct NoTransport {};
  NetworkServerImpl(NetworkManager *manager, NoTransport);
  ~NetworkServerImpl() override;

  // --- roles, role requests, administration commands, votes and mission lists (i60)
  // Open votings beyond this are not started.
  static constexpr int32_t DefaultMaxVotings = 64;
  // Failed administrator logins in a row before logins are blocked, and the block.
  static constexpr int32_t AdminLoginAttempts = 3;
  static constexpr uint32_t AdminLoginBlockMs = 10000;
  // Voice-topology answers are cut to this many bytes.
  static constexpr int32_t MaxVoiceAnswerLength = 8192;
  // One entry of the role-to-player-name table kept with a saved game.
  struct RoleIndex2PlayerName : public SerializeClass {
    static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
    RefString name;
    int32_t roleIndex = -1;
    int32_t Serialize(ParamArchive &archive) override;
  };
  // A voice-topology answer: who answered and what.
  struct VoiceAnswer {
    static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
    int32_t player = 0;
    RefString label;
    RefString answer;
  };
  // The role for the player: the bot client's reserved role, the role the name held in a saved
  // game, else the first free role of the side with the fewest held roles; -1 for none.
  int32_t FindFreeRole(const RefString &name, int32_t player);
  // Every player record gets the role `FindFreeRole` chooses; nothing is sent.
  void AssignRolesToPlayers() override;
  // The role's message to every player above "CREATED", guaranteed.
  void BroadcastRole(int32_t index);
  // The role's player and life state (type 240) to every player above "CREATED".
  void SendPlayerRoleUpdate(int32_t index);
  void SetRoleLifeState(int32_t index, int32_t lifeState) override;
  // Role requests: a whole role (type 17) and a role's player and life state (type 240).
  void OnPlayerRole(int32_t from, NetworkMessage *message);
  void OnPlayerRoleUpdate(int32_t from, NetworkMessage *message);
  // Saved games: the roles with the role-to-player-name table, and the server's share.
  void SaveRoles(int32_t saveType);
  bool LoadRoles() override;
  int32_t SerializeState(ParamArchive &archive) override;
  AutoArray<RoleIndex2PlayerName> &GetRoleNames() { return _roleNames; }
  // The folder of saved games: the current mission's save folder; a folder set here replaces it
  // (tests). When neither gives one, roles are neither saved nor loaded.
  void SetSaveDirectory(const RefString &folder) { _saveDirectory = folder; }
  RefString GetSaveFolder() const;
  // An administration command (type 118) and a mission vote (type 193).
  void OnNetworkCommand(int32_t from, NetworkMessage *message);
  void OnVoteMission(int32_t from, NetworkMessage *message);
  // Parses the configuration file named at start-up again into the configuration object.
  void ReloadConfig();
  // Makes the player administrator (logged in, or voted in).
  void SetAdmin(int32_t player, bool voted);
  bool IsAdminVoted() const { return _adminVoted; }
  void ApplyVoteResult(const Voting &voting, const VoteBytes *winner) override;
  // The two mission-list commands (codes 12 and 27) of a fresh list of the missions offered.
  void BuildMissionListMessages(NetworkCommandMessage &list, NetworkCommandMessage &descriptions);
  static void BuildMissionListContents(const AutoArray<NetworkMissionOffer> &missions,
                                       NetworkCommandMessage &list,
                                       NetworkCommandMessage &descriptions);
  int32_t GetSelectedDifficulty() const { return _selectedDifficulty; }
  void SetMaxVotings(int32_t count) { _maxVotings = count; }
  // The players answering the voice-topology question: collection starts with the expected
  // count (the debug command "von"), answers are kept one per player.
  void StartVoiceAnswers(int32_t expected);
  const AutoArray<VoiceAnswer> &GetVoiceAnswers() const { return _voiceAnswers; }
  // --- matchmaking and NAT reporting (i60)
  // Reporting to the public server lists through the matchmaking kit: started once after the
  // server is created (the "noreport" reporting address keeps it private), stepped every frame
  // and between frame sleeps, stopped by the destructor. Every kit call is made under the kit
  // lock, with the values the callbacks read cached on the main thread before it.
  void StartReporting(bool notPublic) override;
  void MatchmakingThink() override;
  void StopReporting();
  // A state-changed report (nothing before the kit reports).
  void RequestStateReport();
  // An extra bound of the reported player count; the transport gets the reported count + 1.
  void SetPlayerLimit(int32_t limit) override;
  int32_t GetPlayerLimit() const { return _playerLimitOverride; }
  // "maxPlayers", at most 64 before "ASSIGNING ROLES" and the role count from it on, at most
  // the player limit.
  int32_t GetReportedMaxPlayers() const;
  // The mission's estimated end (game time, ms): kept in the mission header, the mission-time
  // values follow, the header goes to every player above "CREATED".
  void SetEstimatedEnd(int32_t time) override;
  int32_t GetOwnerPlayerNumber(const NetworkId &object) const override;
  // The accepted keys' names joined by ";", "..." in place of the first name that would pass
  // the limit (0: none).
  RefString BuildSignatureKeyList(int32_t limit) const;
  bool IsReportingStarted() const { return _reportingStarted; }
  NetTranspServer *GetTransportForKit() const { return Transport(); }
  bool IsNotPublic() const { return _notPublic; }
  // The kit's callbacks (the server is their user data); they answer nothing unless the server
  // is the network manager's current one and has a transport.
  static void QrServerKey(int32_t key, QrBuffer &buffer, void *user);
  static void QrPlayerKey(int32_t key, int32_t index, QrBuffer &buffer, void *user);
  static void QrTeamKey(int32_t key, int32_t index, QrBuffer &buffer, void *user);
  static void QrKeyList(int32_t keyType, QrKeyBuffer &keys, void *user);
  static int32_t QrCount(int32_t keyType, void *user);
  static void QrAddError(int32_t code, const char *text, void *user);
  static void QrPublicAddress(uint32_t address, uint16_t port, void *user);
  static void QrNatNegotiate(int32_t cookie, void *user);
  static void NatNegotiationCompleted(int32_t result, int socket, const sockaddr_in *remote,
                                      void *user);

  // --- voice topology and the debug command (i60)
  // A player's voice announcement (type 209): direct connections to the players it can reach,
  // negotiation pairs for the others. Its public address is the one the transport observed.
  void OnAskConnectVoice(int32_t from, NetworkMessage *message);
  // A client's negotiation result (type 243).
  void OnNatNegotiationResult(int32_t from);
  // "checkfile <path>", "von", or a debug-output setting (an interval, "off", a category with
  // or without "off").
  void DebugCommand(const RefString &command) override;
  const RefString &GetVoiceStatusText() const { return _voiceStatusText; }
  float GetDebugInterval() const { return _debugInterval; }

private:
  void SetDebugOutput(const RefString &setting);
  RefString _voiceStatusText;
  // Caches what the callbacks read, then takes the kit lock around the call.
  template <class Call> void CallKit(Call call);
  bool _reportingStarted = false;
  bool _notPublic = false;
  // What the callbacks read, cached before each kit call.
  RefString _kitSessionName;
  RefString _kitMods;

public:
  // --- server event handlers (i60)
  // Runs the handler of the event (its number in the server events table) with its arguments
  // as the array `_this` in a fresh local space of the server's script state, in the "server"
  // namespace; true when the handler text is not empty (script errors stay the script's).
  bool RunEventHandler(int32_t event, int32_t number);
  bool RunEventHandler(int32_t event, int32_t first, int32_t second);
  bool RunEventHandler(int32_t event, int32_t number, const char *text);
  // A newly accepted identity has the id text of a connected one: the notice to the chat and
  // the chat list, "DoubleIdDetected", and without a handler the newcomer's kick when
  // "kickDuplicate" is set.
  void OnDoubleIdDetected(const PlayerIdentity &newcomer, const PlayerIdentity &connected);

private:
  bool RunEventHandlerWith(int32_t event, const GameArrayType &arguments);
  bool IsPrivileged(int32_t player) const {
    return player == _adminPlayer || player == LocalClientPlayerId;
  }
  void CommandLogin(NetworkPlayerInfo &info, const RefString &password);
  void CommandLogout(int32_t from);
  void CommandMission(const RefString &mission, const RefString &difficulty);
  void CommandVote(int32_t from, const NetworkByteBuffer &content);
  void SelectMissionVote();
  void ReassignRoles();
  void CommandExec(int32_t from, const RefString &code);
  void CommandVoiceAnswer(int32_t from, const RefString &answer);
  void AddVoteChecked(const uint8_t *subject, int32_t subjectLength, float threshold, int32_t voter,
                      const uint8_t *value, int32_t valueLength, bool earlyDecision,
                      int32_t minVoters);
  void AnnounceVote(const char *key, const RefString *names, int32_t count);
  void SendMissionListToAll();
  // A mission name is taken only when it names a mission on offer.
  bool IsMissionOffered(const RefString &mission);
  // Per player: failed administrator logins in a row and the end of a block (tick).
  struct AdminLoginState {
    static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
    int32_t player = 0;
    int32_t failures = 0;
    uint32_t blockedUntil = 0;
    bool blocked = false;
  };
  AutoArray<AdminLoginState> _adminLogins;
  AutoArray<RoleIndex2PlayerName> _roleNames;
  AutoArray<VoiceAnswer> _voiceAnswers;
  int32_t _voiceAnswersExpected = -1;
  int32_t _maxVotings = DefaultMaxVotings;
  RefString _configPath;
  RefString _saveDirectory;

public:
  // --- end of roles, administration, votes and mission lists

  // --- creation, configuration, bans, shutdown
  NetTranspServer *GetTransport() const override;
  bool LoadConfig(const RefString &path) override;
  // Sets the signature-check level and loads every "*.zvkey" of "keys/" and "expansion/keys/".
  void LoadAcceptedKeys(int32_t level);
  // Loads one public key file and adds it to the accepted keys (a name already there is not
  // added twice); false (after a report line) when the file is not a readable key.
  bool AddAcceptedKey(const char *path);
  // Bans the player's unique id for this session and in "ban.txt", then kicks him (reason 3).
  void BanPlayer(int32_t player) override;
  // Stops the transport: closed channels released, the instance folder removed, transport gone.
  void DestroyTransport();

  // --- text helpers
  // A console line (formatted, with the time stamp) and, with debug category 2 on, a debug text
  // to the administrator.
  void ConsoleF(const char *format, ...) FRAME_PRINTF(2, 3);
  // The localized validation error (kind 0..2) of the player, with " - " and the detail when one
  // is given; to the chat (global, when `sendAsChat`), the local chat list and the console.
  void ReportValidationError(int32_t player, int32_t kind, const char *detail, bool sendAsChat);
  // The name of the player's record; "Unknown player" without one.
  RefString GetPlayerName(int32_t player) override;
  struct PlayerListItem {
    static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
    int32_t player = 0;
    RefString name;
  };
  void GetPlayerList(AutoArray<PlayerListItem> &list) const;

  // --- client states, administrator, mute lists, debug text
  // Records the client state on the player's record and identity, sends it to him and announces
  // it to every other player above "CREATED".
  void SetClientState(int32_t player, int32_t state);
  // Sends the identity's player the ids of the players who muted him (type 188).
  void SendRemoteMuteList(const PlayerIdentity &identity);
  // Tells every identity who administers the server and sets their rights bits.
  void AnnounceAdmin();
  // Sends one diagnostic line to the administrator (network command 19); nothing without one.
  void SendDebugText(const char *text);

  // Queues of the players (the sending step drains them).
  void EnqueueGuaranteed(int32_t to, NetworkMessage *message, int32_t type) override;
  void EnqueueCommon(int32_t to, NetworkMessage *message, int32_t type) override;

  // --- state read by tests and the other parts of the server
  bool IsDedicated() const { return _dedicated; }
  int32_t GetAdminPlayer() const { return _adminPlayer; }
  void SetAdminPlayer(int32_t player, bool voted) {
    _adminPlayer = player;
    _adminVoted = voted;
  }
  int32_t GetSignatureCheck() const { return _signatureCheck; }
  bool SignaturesVerified() const { return _signaturesVerified; }
  const AutoArray<AcceptedKeyRecord> &GetAcceptedKeys() const { return _acceptedKeys; }
  AutoArray<AcceptedKeyRecord> &GetAcceptedKeys() { return _acceptedKeys; }
  const AutoArray<RefString> &GetMotd() const { return _motd; }
  float GetMotdInterval() const { return _motdInterval; }
  float GetVoteThreshold() const { return _voteThreshold; }
  const RefString &GetReportingIP() const { return _reportingIP; }
  bool GetKickDuplicate() const { return _kickDuplicate; }
  bool GetEqualModRequired() const { return _equalModRequired; }
  bool IsPersistent() const { return _persistent; }
  const AutoArray<RefString> &GetAdditionalFiles() const { return _additionalFiles; }
  const RefString &GetEventHandler(int32_t index) const { return _eventHandlers[index]; }
  AutoArray<RefString> &GetBanList() { return _banList; }
  const AutoArray<RefString> &GetSessionBanList() const { return _sessionBanList; }
  AutoArray<int32_t> &GetDebugCategories() { return _debugCategories; }
  int32_t GetNextDebugTime() const { return _debugNextTime; }
  void SetNextDebugTime(int32_t time) { _debugNextTime = time; }
  AutoArray<NetworkPlayerInfo> &GetPlayers() { return _players; }
  const RefString &GetProxy() const { return _proxy; }
  GameState *GetScriptState() const { return _scriptState; }
  GameDataNamespace *GetScriptNamespace() const { return _namespace.GetRef(); }
  const ParamFile *GetConfig() const { return _config; }

  // --- per-frame step, tables, game state (i57b)
  // The frame's work: the debug report, the transport's events and messages, the steps of the
  // other server parts in their fixed order, server time, load, connection statistics, time-outs,
  // connection warnings and the voice targets. One tick is read at the start and used throughout.
  void OnSimulate() override;
  // Sends to a known player; before "CONNECTED" only the types 0..3 go. -1 when refused.
  int32_t SendMsg(int32_t to, NetworkSimpleObject *object, int32_t flags) override;
  // The registered format of 0..272; null for any other id.
  const NetworkMessageFormatBase *GetFormat(int32_t type) const override;
  const NetworkMessageFormatBase *GetFormatForCopy(int32_t type) const override;
  // Not supported on the server: the debug line "Server: GetObject is not implemented", null.
  NetworkObject *GetObject(const NetworkId &id) override;
  // One encoded frame through the transport (its size counted for the monitor when dedicated).
  bool Transmit(int32_t to, const NetworkMessageRaw &frame, int32_t &messageId,
                int32_t flags) override;
  NetworkPlayerInfo *FindPlayerInfo(int32_t player) override;
  int32_t GetPlayerState(int32_t player) const override;
  // Bytes of every received message feed the monitor's counter on a dedicated server.
  void OnBytesReceived(int32_t bytes) override { AddMonitorBytes(bytes); }
  void AddMonitorBytes(int32_t count);
  bool IsBotClient(int32_t player) const { return player == LocalClientPlayerId; }
  bool IsPlayerBotClient(int32_t player) const {
    return _dedicated && player == LocalClientPlayerId;
  }
  // The camera position the player last reported; (0, 0, 0) for an unknown player.
  Vector3 GetPlayerPosition(int32_t player) override;
  // The player's `briefingReadTime`, INT_MAX for an unknown player.
  int32_t GetPlayerGameTime(int32_t player) override;
  // The number of identities for key type 1 (players), 0 for any other key type.
  int32_t GetIdentityCount(int32_t keyType) const;
  // The maximum players rounded down to a multiple of n, at least n.
  int32_t GetMaxPlayersRounded(int32_t n) const;

  // Changes the game state with the work of entering it, tells the players and refreshes the
  // session description; leaving "PLAYING" for 8 or 9 writes the "Session" statistics to the
  // server log.
  void SetGameState(int32_t state) override;
  // Minutes until the mission's estimated end while "PLAYING" (15 without one, at least 1);
  // 0 in any other state.
  int32_t GetMinutesLeft() const;
  // What the transport advertises for the session.
  void UpdateSessionDescription();
  // The forced refresh: the matchmaking report, the description and its bookkeeping.
  void RefreshSessionDescription() override;
  // Bytes per second the player's custom files may go at (INT_MAX for the local client).
  int32_t GetTransferRate(int32_t player, int32_t n);
  // The monitor report's interval (0 or less: off) and its counters restarted.
  void SetMonitorInterval(float seconds);
  // A localizable line to the console, the local chat list and every player's chat.
  void SendSystemChat(const LocalizedStringList &text);
  // The script state's functions of the server ("users", "ban", "kick", "numberOfFiles",
  // "lock", "checkFile", "checkExe").
  void RegisterScriptFunctions();
  // Script "ban": the identity's id is added to "ban.txt" and the player kicked as banned.
  void BanPlayerByNumber(int32_t playerNumber);
  // "lock": when the value changes, the session description is refreshed and the transport's
  // session flags set.
  void SetSessionLocked(bool locked);

  // --- players, login, kicks and removal
  // The transport's player-created event: a client (not the transport's bot connection) whose
  // mod list differs from the server's is reported; then `OnNewPlayer`.
  void CreatePlayerCallback(int32_t player, bool botConnection, const RefString &name,
                            const char *mods, uint32_t address);
  // A locked session drops the player through the transport (reason 7, no record); otherwise
  // `CreatePlayer`.
  void OnNewPlayer(int32_t player, int32_t flags, const RefString &name, uint32_t address) override;
  // The player's record (the existing one, unchanged and with nothing sent, for a known id): a
  // unique name, the 269 formats, "CONNECTED", keys, type 2 and the "STR_MP_CONNECTING" notice.
  NetworkPlayerInfo *CreatePlayer(int32_t player, const RefString &name, uint32_t address);
  // The message entry: the type range and format, kicked players, the login gate, then the
  // type's handling (relays, broadcasts, the replay list and the types the server applies).
  void OnMessage(int32_t from, NetworkMessage *message, int32_t type) override;
  // A login (type 7): ban check, pending identity, the server time and the administrator.
  void OnLogin(int32_t from, NetworkMessage *message);
  // Completes the login of a waiting identity whose squad step has ended.
  void AcceptIdentity(PendingIdentity &pending);
  // A client's report of its state (type 5).
  void OnClientStateChanged(int32_t player, int32_t state);
  // Kicks the player: the notice (reasons 0 and 1), the marks, the 15 s fallback removal and
  // the transport's drop with the mapped reason. A second kick does nothing.
  void KickOff(int32_t player, int32_t reason, const char *text) override;
  void KickAllForReload() override;
  // Removes everything the player's arrival built; the bot client is never removed.
  void DeletePlayer(int32_t player);
  // The transport's reason for a server kick reason.
  static int32_t TransportKickReason(int32_t reason);
  // The player-connected and -disconnected handlers (stored by the script commands, which
  // replace this hook): called with (connected, player id, "id" of the identity, record name).
  using PlayerHandlerHook = void (*)(bool connected, int32_t player, const RefString &uid,
                                     const RefString &name, void *context);
  void SetPlayerHandlerHook(PlayerHandlerHook hook, void *context) {
    _playerHandlerHook = hook;
    _playerHandlerContext = context;
  }
  const RefString &GetSelectedMission() const { return _selectedMission; }
  void SetSelectedMission(const RefString &mission) { _selectedMission = mission; }
  bool IsEndRequested() const { return _endRequested; }
  bool IsReassignRequested() const { return _reassignRequested; }
  void SetEndRequested(bool end, bool reassign) {
    _endRequested = end;
    _reassignRequested = reassign;
  }
  int32_t GetNextPlayerNumber() const { return _nextPlayerNumber; }
  PeerToPeerManager &GetPeerToPeer() { return _peerToPeer; }

  // --- message dispatcher, chat routing, custom uploads
  // The replay list: keyed types replace their earlier message, the others accumulate; at the
  // cap the message is not kept (one report line per mission).
  void AddInitMessage(int32_t type, NetworkMessage *message);
  InitMessageList &GetInitMessages() { return _initMessages; }
  // The end of a mission: the replay list emptied and its cap report armed again.
  void ClearInitMessages();
  // The end of a mission: the object records and the replay list go (the object registry
  // adds its own work).
  void ClearObjects() override;
  // Posts the message, guaranteed, to every other player whose client state is `minState` or
  // later (exactly `minState` with `exact`), in record order.
  void BroadcastFromState(int32_t from, NetworkMessage *message, int32_t type, int32_t minState,
                          bool exact);
  // Posts the message to the owner of the object (held while the object changes owner); an
  // unknown object is reported in "LOADING GAME" to "PLAYING" and dropped.
  void RelayToOwner(const NetworkId &object, NetworkMessage *message, int32_t type);
  // None id: dropped; a static landscape object (creator 1): unguaranteed to every other player
  // in "BRIEFING READ"; otherwise to the owner.
  void RelayStaticObject(int32_t from, const NetworkId &object, NetworkMessage *message,
                         int32_t type);
  void ReportObjectNotFound(const NetworkId &id, int32_t type);

  // --- object registry and ownership
  // The record of the id, or null.
  NetworkObjectInfo *FindObjectInfo(const NetworkId &id);
  NetworkObjectRegistry &GetObjectRecords() { return _objects; }
  // Registers an object announced by its create message (a known id only takes the new owner);
  // the record, or null for an id of creator 0.
  NetworkObjectInfo *CreateObjectInfo(const NetworkId &id, int32_t owner, NetworkMessage *create,
                                      int32_t createType);
  // Removes a deleted object's record with its pending sends; its former owner, 0 when the id
  // is unknown.
  int32_t RemoveObjectInfo(const NetworkId &id);
  // Keeps an update of the object's owner as the newest of its class; null (after the line the
  // case has) for an unknown object, a sender who is not the owner, a type without a format or
  // of another class, and silently for an update older than the one kept.
  NetworkObjectInfo *UpdateObjectInfo(const NetworkId &id, int32_t from, NetworkMessage *update,
                                      int32_t type, int32_t updateClass);
  // Starts handing the object from `owner` to `player`: the owner is told and keeps it until
  // he answers; a hand-over already under way only changes its target.
  void ChangeObjectOwner(const NetworkId &object, int32_t owner, int32_t player);
  // The owner's answer to a hand-over (type 270).
  void OnOwnerChanged(int32_t from, const NetworkId &object);
  // The group, its subgroups, their units (neither remote-controlled nor a player's), those
  // units' persons and the vehicles they drive follow the owner of the new leader.
  void TransferGroupOwnership(const NetworkId &group, const NetworkId &leader);
  // A player left (or left the game): his records and sends are dropped, his objects pass to
  // their pending owner or the local client, which is told to clean up after him.
  void RemovePlayerObjects(int32_t player, const NetworkId &person);
  // Posts the object's waiting requests to the player, guaranteed, in order, and empties the
  // list.
  void PostWaitingMessages(NetworkObjectInfo &record, int32_t to);
  // What a player joining a loading or running game receives of it: the count, the create
  // messages (the AI tree after the other objects, the AI tree's top first), the newest updates
  // and the replay list, all queued guaranteed.
  void PostJoinObjects(int32_t player);
  // The owner of the id's record; without one the player whose person it is; else 0.
  int32_t FindObjectOwner(const NetworkId &id);
  // The unit-to-person map (creates of AI brains, units and agents fill it): the first pair's
  // other half, the none id without one.
  NetworkId FindUnitOfPerson(const NetworkId &person) const;
  NetworkId FindPersonOfUnit(const NetworkId &unit) const;
  void AddPersonUnit(const NetworkId &person, const NetworkId &unit);
  AutoArray<PersonUnitPair> &GetPersonUnits() { return _personUnits; }
  // Creations, updates, deletions, hand-over answers and the other object messages.
  void OnObjectMessage(int32_t from, NetworkMessage *message, int32_t type);
  // A DeleteObject (type 64) or DeleteCommand (65) of the object's owner or the local client:
  // the record goes and the players from "MISSION RECEIVED" on but the former owner are told.
  void DeleteObject(int32_t from, const NetworkId &id);
  void DeleteCommand(int32_t from, NetworkMessage *message, const NetworkId &id);
  // Creations (the sender owns the new object) and updates of the owner (class 0..2).
  void OnCreateMessage(int32_t from, NetworkMessage *message, int32_t type);
  void OnUpdateMessage(int32_t from, NetworkMessage *message, int32_t type, int32_t updateClass);
  // The person a player controls (type 18), of the local client or of the player himself.
  void OnSelectPlayer(int32_t from, NetworkMessage *message,
                      const NetworkMessageSelectPlayer &select);
  // A unit's person changes (type 19).
  void OnAttachPerson(int32_t from, const NetworkId &person, const NetworkId &unit);
  // A unit's role index (type 180), written into its create message and announced.
  void OnSetRoleIndex(int32_t from, NetworkMessage *message);
  // A finished team switch (type 229): the group follows its leader; false when the sender may
  // not report it (the message then goes nowhere).
  bool OnFinishTeamSwitch(int32_t from, NetworkMessage *message);
  // A client's camera report (type 127).
  void OnClientInfo(int32_t from, NetworkMessage *message);
  // The local client has loaded a saved game (type 250).
  void OnLoadedFromSave(int32_t from);
  // The world's default camera position (world simulation); unknown here.
  Vector3 GetDefaultCameraPosition() const;
  // The item pool from the loaded game's pool description (briefing and gear): nothing here.
  void LoadSavedItemPool();
  // Pending sends (the pending messages keep them): those of the object (player 0: of every
  // player) or of the player (object null: of every object) are dropped.
  void RemovePendingMessages(const NetworkObjectInfo *object, int32_t player);
  // Posts the newest update of one class of the object to the player; its size, -1 when
  // nothing was posted.
  int32_t SendObjectUpdate(NetworkPlayerInfo &player, NetworkObjectInfo &object,
                           int32_t updateClass, int32_t flags);
  // Dead, not in the briefing or the game, or his unit unknown.
  bool IsPlayerOutOfFight(const NetworkPlayerInfo &info);
  // Chat recipients by channel and by a list of units (ids of the players, never the sender).
  void GetChannelRecipients(AutoArray<int32_t> &list, int32_t channel, int32_t sender,
                            bool useSecondId);
  void GetUnitRecipients(AutoArray<int32_t> &list, const AutoArray<NetworkId> &units,
                         int32_t sender, bool useSecondId);
  // Chat, radio, marker and localized chat routing (types 12, 13, 14, 48, 191).
  void RouteChat(int32_t from, NetworkMessage *message, int32_t type);
  // A client's count of its signed banks (a chat with a negative channel).
  void OnBankCountReport(NetworkPlayerInfo &info, int32_t count, bool level2Permitted);
  // A segment of a custom file a player uploads (type 23).
  void OnCustomFileUpload(int32_t from, NetworkMessage *message);
  // A text to the server log (the console line), the local chat list without sender and every
  // player as a global chat line without sender name.
  void AnnounceToAll(const char *text);

  // Parts of other server subsystems the players part calls, with their least behaviour until
  // those land.
  // Roles: the mission header (unless `rolesOnly`), every role and the parameters to the
  // player.
  void SendMissionInfo(int32_t player, bool rolesOnly = false);
  // The mission vote's progress to the players (mission selection).
  void SendMissionVotingProgress();
  // The two mission-list messages to the player (administrator and vote results).
  void SendMissionListMessages(int32_t player);
  // The connect-time file checks of a client of this version (integrity checks).
  void AskConfiguredFileChecks(int32_t player);
  // Asks the client to announce its signed banks (data-signature checks).
  void RequestBankList(NetworkPlayerInfo &info);
  // The bot client joins the player into his role's unit (network client).
  void JoinIntoUnit(int32_t player);
  // The weapon, magazine and backpack pools refilled from the mission (briefing and gear).
  void ReloadItemPools();
  // The world clock for network command 26 (world simulation): empty until it exists.
  void GetWorldClockContent(NetworkByteBuffer &content);
  // The frame's signature and file checks (the integrity subsystem replaces it): nothing.
  void CheckPlayersIntegrity();
  // The game flow of the frame (the mission flow replaces it): nothing.
  void UpdateGameFlow();

  // --- pending, waiting and delayed messages; the frame's update sending
  // Requests held for one object while it changes owner (beyond this the rest is dropped) and
  // effect messages held for one player (a newer one drops the oldest).
  static constexpr int32_t DefaultMaxWaitingMessages = 64;
  static constexpr int32_t MaxDelayedMessages = 512;
  // The transport settled a datagram: every update it carried is settled in its slot (delivered
  // becomes what the player has; lost competes again).
  void OnSendComplete(int32_t messageId, bool delivered);
  // Updates whose fate is unknown after 5000 ms: "Server: Network message %x is pending", the
  // slot freed.
  void CheckPendingMessages(uint32_t tick);
  PendingMessageList &GetPendingMessages() { return _pendingMessages; }
  // Holds a request for the object until its hand-over completes; at the cap the request is
  // dropped with one report line per object.
  void AddWaitingMessage(NetworkObjectInfo &record, NetworkMessage *message, int32_t type);
  void SetMaxWaitingMessages(int32_t count) { _maxWaitingMessages = count; }
  // An effect message (37, 38) of `from`: a delayed record for every other player in "BRIEFING
  // READ".
  void AddDelayedMessage(int32_t from, NetworkMessage *message, int32_t type);
  // The replay list's statistics: its total and the count per type.
  RefString FormatInitMessageStatistics() const;
  // Every player's queued messages within his budgets, then during "PLAYING" the updates and
  // effect messages that matter most to each player in "BRIEFING READ".
  void SendQueuedMessages();
  // The player's budgets of this frame (n: identities of the session): messages and bytes; the
  // local client's are unlimited. Feeds the player's latency and bandwidth statistics.
  void GetSendLimits(NetworkPlayerInfo &info, int32_t n, int32_t &maxMessages, int32_t &maxBytes);
  // 1 within 20 m of the camera (or with it unknown), 400 / d2 beyond, for distance-rated types;
  // 1 for unrated ones; 0 after "Server: Unknown update message %d(%s)" for others.
  static float DistanceFactor(int32_t type, const float *camera, const Vector3 &position);
  // 2 for the vehicle the player's person drives or rides in, or the turret he is gunner of;
  // else the distance factor of the object's newest update; -1 without updates.
  float RelevanceFactor(const NetworkPlayerInfo &info, const NetworkObjectInfo &record);
  // The update class of the newest update of the record, -1 without one.
  static int32_t NewestUpdateClass(const NetworkObjectInfo &record);
  // Seconds between the update and last sent times 0.005 (position updates) or 0.002.
  static float AgeError(int32_t type, const NetworkMessage &update, const NetworkMessage &lastSent);
  // The fate of an unguaranteed update handed to the transport with the id (-1: refused).
  void OnUpdateSent(int32_t messageId, const NetworkMessageQueueItem &item);

  // The transport's players and messages of the frame (steps 2 and 4).
  void ProcessTransportEvents();
  void ReceiveMessages();
  // A voice topology diagnostics request (deadline tick; answers expected).
  void RequestVoiceDiagnostics(int32_t deadline, int32_t expected);
  void OnVoiceDiagnosticsAnswer() { ++_vonDiagReceived; }
  bool IsVoiceDiagnosticsPending() const { return _vonDiagDeadline != -1; }
  // Identities whose squad data are being fetched (the dispatcher adds logins).
  PendingIdentityQueue &GetWaitingIdentities() { return _waitingIdentities; }

  // Read by tests and the other server parts.
  void SetDebugInterval(float seconds) { _debugInterval = seconds; }
  int32_t GetLoadLevel() const { return _loadLevel; }
  float GetSmoothedLoad() const { return _smoothedLoad; }
  uint32_t GetElapsed() const { return _elapsed; }
  void SetMissionEnd(uint32_t endTime, int32_t timeLeft) {
    _missionEndTime = endTime;
    _missionTimeLeft = timeLeft;
  }
  uint32_t GetMissionEndTime() const { return _missionEndTime; }
  int32_t GetPlayingStartTime() const { return _playingStartTime; }
  int32_t GetStateChangeTime() const { return _stateChangeTime; }
  float GetMonitorInterval() const { return _monitorInterval; }
  uint32_t GetMonitorNextTime() const { return _monitorNextTime; }
  int32_t GetMonitorReceived() const { return _monitorReceived; }
  // A stand-in session for the steps that read the transport (tests): used instead of the real
  // one; null goes back to the real one.
  void SetTransportView(NetTranspServer *transport) { _transportView = transport; }

private:
  NetTranspServer *Transport() const {
    return _transportView != nullptr ? _transportView : GetTransport();
  }
  void DebugReport(uint32_t tick);
  void DumpVoiceDiagnostics(uint32_t tick);
  void UpdateServerTime();
  void UpdateServerLoad(uint32_t tick);
  void UpdatePlayerStatistics(uint32_t tick);
  void CheckIntegrityTimeouts(uint32_t tick);
  void CheckConnectionLosing();
  void UpdateVoiceTargets();
  void SendServerTimeToConnected();
  void SendServerTimeToRoles();
  // The "Session" class with a "Player%d" class per score row, appended to the server log.
  void WriteSessionStatistics();

  NetTranspServer *_transportView = nullptr;
  // Server load: level 0..2, smoothed value, per-frame statistic, next evaluation (tick).
  int32_t _loadLevel = 0;
  float _smoothedLoad = 0;
  RunningStat _loadStat;
  uint32_t _nextLoadTime = GlobalTickCount();
  // Mission end in elapsed ms (0: none) and the time left until it (ms).
  uint32_t _missionEndTime = 0;
  int32_t _missionTimeLeft = 0;
  // The last game-state change (tick), the second time every change resets, the start of
  // "PLAYING" (tick).
  int32_t _stateChangeTime = 0;
  int32_t _stateSecondTime = 0x7FFFFFFF;
  int32_t _playingStartTime = 0;
  // Session description bookkeeping: last forced refresh (tick), its minutes, the minutes
  // last passed to the transport.
  int32_t _descriptionForcedTime = 0;
  int32_t _descriptionForcedMinutes = 0;
  int32_t _descriptionMinutes = 0;
  // Voice topology diagnostics request: deadline tick (-1: none), answers expected and received.
  int32_t _vonDiagDeadline = -1;
  int32_t _vonDiagExpected = 0;
  int32_t _vonDiagReceived = 0;
  // The peer-to-peer voice topology (its frame step is step 7).
  PeerToPeerManager _peerToPeer{this};
  // The override of the session's player limit that the matchmaking glue applies (INT_MAX:
  // none).
  int32_t _playerLimitOverride = 0x7FFFFFFF;
  // The hooks of the players part (null: nothing runs).
  PlayerHandlerHook _playerHandlerHook = nullptr;
  void *_playerHandlerContext = nullptr;
  // Login gate: the players whose unhandled types were reported, per type (one line each).
  struct GateReport {
    static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;
    int32_t player = 0;
    int32_t type = 0;
  };
  AutoArray<GateReport> _gateReports;
  void RunPlayerHandler(bool connected, int32_t player);
  // The join sequence of a player who reaches "ROLE ASSIGNED" in a loading or running game.
  void SendJoinSequence(int32_t player);
  // Global chat lines of the server (the local client's chat requests route them once the
  // network client exists): to every player above "CREATED" but the bot client.
  void SendGlobalChat(const RefString &name, const RefString &text);
  void SendGlobalLocalizedChat(const LocalizedStringList &args);
  // Dispatcher parts: the types with an object rule of their own, the types the server applies,
  // the unguaranteed post to every other player in "BRIEFING READ", the cap report.
  void RelayByRule(int32_t from, const NetworkMessageFormatBase *format, NetworkMessage *message,
                   int32_t type);
  void HandleIndividual(int32_t from, NetworkMessage *message, int32_t type);
  void PostToStaticObjectWatchers(int32_t from, NetworkMessage *message, int32_t type);
  void ReportInitMessagesFull();
  // The replay list and whether its cap was reported in this mission.
  InitMessageList _initMessages;
  bool _initMessagesFullReported = false;
  // The object registry and the unit-to-person map.
  NetworkObjectRegistry _objects;
  AutoArray<PersonUnitPair> _personUnits;
  // Updates sent without guarantee whose fate is not known yet; the cap of waiting requests; the
  // per-frame views of the records that the rating reads.
  PendingMessageList _pendingMessages;
  int32_t _maxWaitingMessages = DefaultMaxWaitingMessages;
  AutoArray<UpdateRecordView> _recordViews;
  void PrepareRecordViews();
  AutoArray<UpdateSendTurn> _sendTurns;
  // The update candidates of every collecting turn, in one pass over the registry.
  void CollectUpdates();
  // The player's delayed messages rated; those below the threshold leave his list.
  void CollectDelayed(NetworkPlayerInfo &info, UpdateCandidateList &candidates);
  // Posts the best candidate left (a heap of `heapSize` at the list's front) to the player's
  // unguaranteed queue; false when none could be posted.
  bool QueueNextUpdate(NetworkPlayerInfo &info, UpdateCandidateList &heap, int32_t &heapSize);
  // Identities whose squad data are being fetched, in login order.
  PendingIdentityQueue _waitingIdentities{
      *this,
      [](PendingIdentity &pending, void *server) {
        static_cast<NetworkServerImpl *>(server)->AcceptIdentity(pending);
      },
      this};
  // --- end of the per-frame step, tables, game state

public:
  // --- integrity questions and signature checks (i61)
  // Integrity questions wait this long for an answer; an investigation's question this long;
  // signature questions this long.
  static constexpr uint32_t IntegrityQuestionTimeoutMs = 200000;
  static constexpr uint32_t InvestigationTimeoutMs = 120000;
  static constexpr uint32_t SignatureQuestionTimeoutMs = 90000;
  // The data-signature index that asks a client for its whole list of signed banks, the least
  // number of banks that list must hold, and the most banks kept per player.
  static constexpr int32_t BankListIndex = 20670;
  static constexpr int32_t MinListedBanks = 30;
  static constexpr int32_t MaxReportedBanks = 4096;
  // The data events: unsigned data, different data, hacked data.
  enum DataEventKind : int32_t { DataUnsigned = 0, DataDifferent = 1, DataHacked = 2 };
  // Appends the pending question (next id, deadline now + timeout) and sends it at once,
  // guaranteed; false when the player is unknown.
  bool SendIntegrityQuestion(int32_t player, int32_t kind, const RefString &name, int32_t offset,
                             int32_t size, uint32_t timeout);
  // A file question (kind 2) about the path to the player, or to every player when negative.
  void AskFileCheck(const char *path, int32_t player);
  // A client's integrity answer (type 120).
  void OnIntegrityAnswer(int32_t from, NetworkMessage *message);
  // A data-signature question about the bank index (nothing while one with that index is
  // pending) and a file-signature question about the file (nothing while one about it is).
  void AskDataSignature(int32_t player, int32_t index, int32_t level);
  void AskFileSignature(int32_t player, const RefString &file, const RefString &prefix,
                        int32_t level);
  // The answers (types 199 and 272) and the client's report of its own data (type 200).
  void OnDataSignatureAnswer(int32_t from, NetworkMessage *message);
  void OnFileSignatureAnswer(int32_t from, NetworkMessage *message);
  void OnHackedDataReport(int32_t from, NetworkMessage *message);
  // A file near the position whose bank was asked about least at the level; null for none.
  RefString ChooseFileForSignatureCheck(NetworkPlayerInfo &info, const Vector3 &position,
                                        int32_t level);
  // The camera position of a player drawn at random; zero without players.
  Vector3 PickRandomPlayerPosition();
  // The wrong-signature and timed-out reports: a line to all, then the hacked-data event.
  void OnWrongSignature(int32_t player, const char *text);
  void OnSignatureCheckTimedOut(NetworkPlayerInfo &info);
  // The data event of the kind: "OnDifferentData" only reports; "OnHackedData" and
  // "OnUnsignedData" kick (reason 2) unless their handler ran; other kinds always kick.
  void RaiseDataEvent(int32_t kind, int32_t player, const char *text);
  // The server's own hash of the bank with the prefix for the version and level; false when
  // it has none.
  bool GetOwnBankHash(const RefString &prefix, int32_t version, int32_t level,
                      AutoArray<uint8_t> &hash);
  // The one source of the server's random draws; tests put a scripted one in place (null goes
  // back to the built-in one).
  ServerRandom &GetRandom() { return _random != nullptr ? *_random : _builtInRandom; }
  void SetRandom(ServerRandom *random) { _random = random; }
  // The world's pick of a data file in use near a position (world simulation, which replaces
  // this seam; without a picker no file is chosen).
  using DataFilePicker = RefString (*)(const Vector3 &position, void *context);
  void SetDataFilePicker(DataFilePicker picker, void *context) {
    _dataFilePicker = picker;
    _dataFilePickerContext = context;
  }

private:
  void ProcessInvestigations(NetworkPlayerInfo &info, bool &investigating);
  void RegularSignatureCheck(NetworkPlayerInfo &info, uint32_t now);
  void ExpireSignatureQuestions(NetworkPlayerInfo &info, uint32_t now);
  // Runs a data event's handler: true when one ran.
  bool RunDataHandler(int32_t event, int32_t number, const char *text);
  ServerRandom *_random = nullptr;
  ServerRandom _builtInRandom;
  DataFilePicker _dataFilePicker = nullptr;
  void *_dataFilePickerContext = nullptr;

  // --- end of integrity questions and signature checks

private:
  void InitMembers();
  // Creates the transport and opens the session; false leaves none.
  bool Init(const RefString &sessionName, const RefString &password, int32_t maxPlayers,
            int32_t port);

  NetServer *_transport = nullptr;
  bool _equalModRequired = false;
  bool _signaturesVerified = false;
  bool _persistent = false;
  int32_t _adminPlayer = NoAdmin;
  RefString _selectedMission;
  int32_t _selectedDifficulty = 0;
  bool _adminVoted = false;
  bool _kickDuplicate = false;
  bool _dedicated = false;
  bool _endRequested = false;
  bool _reassignRequested = false;
  int32_t _missionCycleIndex = -1;
  // The server configuration read by `LoadConfig` (owned), null before.
  ParamFile *_config = nullptr;
  // Monitor report (interval in seconds, 0 = off).
  float _monitorInterval = 0;
  int32_t _monitorNextTime = 0;
  int32_t _monitorFrames = 0;
  int32_t _monitorReceived = 0;
  int32_t _monitorSent = 0;
  // Debug report: next output (ms of the tick), interval (s), enabled categories.
  int32_t _debugNextTime = 0x7FFFFFFF;
  float _debugInterval = 0;
  AutoArray<int32_t> _debugCategories;
  AutoArray<RefString> _motd;
  float _motdInterval = 5;
  RefString _reportingIP;
  // The server's own script state (owned) and its namespace "server".
  GameState *_scriptState = nullptr;
  Ref<GameDataNamespace> _namespace;
  RefString _eventHandlers[EventHandlerCount];
  int32_t _nextPlayerStatsTime = 0;
  AutoArray<RefString> _banList;
  AutoArray<RefString> _sessionBanList;
  float _voteThreshold = 0.5f;
  RefString _proxy;
  // Server time: elapsed ms since creation, the creation time (wall clock ms), the next
  // server-time broadcast (elapsed ms).
  uint32_t _elapsed = 0;
  int64_t _creationTime = 0;
  uint32_t _nextServerTimeBroadcast = 300000;
  int32_t _stateStartTime = 0;
  int32_t _lastTimeoutSecondsSent = 0x7FFFFFFF;
};

// The factory the program installs at start-up: it makes `NetworkServerImpl` for the server
// component and a local client that stands beside it in the process.
class ServerComponentFactory : public NetworkComponentFactory {
public:
  NetworkServer *CreateServer(NetworkManager *manager, const RefString &sessionName,
                              const RefString &password, int32_t maxPlayers, int32_t port) override;
  NetworkClient *CreateLocalClient(NetworkManager *manager, NetworkServer *server,
                                   int32_t flags) override;
};

// Installs the factory above as the network manager's (start-up).
void InstallServerComponentFactory();
