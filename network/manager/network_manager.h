// The game-facing network facade: the one `NetworkManager`. It owns the session enumerator, the
// server component and the client component (network_components.h) and passes the game's
// requests and questions on to them; it runs the network's share of every frame (`OnSimulate`
// from the world step, `OnIdle` between the main loop's frame sleeps) and a keep-alive step that
// long operations reach through the global alive callbacks; it keeps the server log file.
//
// An operation that needs a component it does not have does nothing or answers its neutral
// value (stated with each), and reports nothing. Main thread only; the only lock the manager
// takes itself is the kit lock, around each call into the matchmaking kit.
#pragma once

#include <cstdint>
#include <cstdio>

#include "core/containers/auto_array.h"
#include "core/containers/item_relocation.h"
#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "core/math/vector3.h"
#include "network/component/network_identities.h"
#include "network/component/network_seams.h"
#include "network/messages/network_id.h"
#include "network/payload/chat_messages.h"

class NetTranspSessionEnum;
class NetworkClient;
class NetworkComponent;
class NetworkMessage;
class NetworkObject;
class NetworkServer;
class ParamEntry;
class Texture;
struct NetworkMissionListItem;
struct NetworkRecord16;
struct NetworkSentence;
struct SessionInfo;

// One entry of "hosts.txt": the entry name, and the address and port its value gives.
struct RemoteHost {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  RefString name;
  RefString address;
  int32_t port = 0;
};

// One connected player as the game lists him.
struct NetworkPlayerEntry {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  int32_t player = 0;
  // The name, with " [" squad nick "]" for a squad member.
  RefString name;
};

// An object the idle step serves between frame sleeps.
class NetworkIdleHandler {
public:
  virtual ~NetworkIdleHandler() = default;
  virtual void OnIdle() = 0;
};

// The key the session enumerator's requests carry; the session server answers only it.
constexpr uint32_t SessionApplicationKey = 0x25252525;
// The protocol version of this program: sessions below it are too old, sessions requiring more
// are too new.
constexpr int32_t NetworkProtocolVersion = 159;
// The port of a "hosts.txt" entry that names none.
constexpr int32_t DefaultHostPort = 2302;
// The version text of the usage report.
constexpr const char *NetworkUsageVersion = "1.59";

class NetworkManager : public INetworkComponentOwner {
public:
  NetworkManager();
  // `Done`; then, under the kit lock, the kit's pending NAT negotiations are released and its
  // core is shut down; then whatever is left goes.
  virtual ~NetworkManager();
  NetworkManager(const NetworkManager &) = delete;
  NetworkManager &operator=(const NetworkManager &) = delete;

  // --- Lifecycle ---

  // Prepares the network layer without searching for sessions: registers the message formats
  // (once per process), runs the keep-alive step once, registers it with the global alive
  // callbacks and makes the process-wide channel pool.
  void InitWithoutEnumeration();
  // As `InitWithoutEnumeration`, then loads the connection indicator ("RscPendingInvitation"),
  // stores the address and port, and makes the session enumerator from the basic configuration
  // with the application key (replacing an earlier one), and reads the host list "hosts.txt".
  // False (no enumerator kept) when the enumerator cannot be made or initialised; else true,
  // or with `startNow` the answer of the first enumeration round.
  bool Init(const RefString &address, int32_t port, bool startNow);
  // Releases what `Init` made: the client, the server and the enumerator, the log file, the
  // keep-alive registration, the indicator textures and the session layer's shared objects
  // (peers, pool and voice system).
  virtual void Done();
  // Destroys the client, then the server, then the enumerator, each if present. Nothing else.
  void CloseComponents();
  // The first call reports one usage to the matchmaking kit (under the kit lock); later calls
  // do nothing.
  void TrackUsage();
  // The step flag, cleared by every keep-alive step.
  bool GetStepFlag() const { return _stepFlag; }
  void SetStepFlag(bool flag) { _stepFlag = flag; }

  // --- Voice, through the client's transport; false, both flags false or nothing without a
  // client that has a transport ---

  // The voice client hears the player above level 0.
  bool IsVoicePlaying(int32_t player);
  // The transport's two voice queries about the player.
  bool GetVoiceState(int32_t player, bool &first, bool &second);
  void GetVoiceStateFlags(int32_t player, bool &first, bool &second);
  // The capture unit reports itself active.
  bool IsRecordingVoice();
  // The voice system's capture switch on and off.
  void EnableVoiceCapture();
  virtual void DisableVoiceCapture();
  // The voice system's second switch.
  void SetVoiceCaptureOption(bool flag);
  // The voice system's capture target (not owned).
  void SetVoiceTarget(void *target);
  // Voice recording off.
  virtual void StopVoiceRecording();
  // The client's voice channel (-1: none); nothing without a client. Seam of the voice-channel
  // operations: the client only stores the channel.
  virtual void SetVoiceChannel(int32_t channel);
  // The source of the running voice transmission (not owned; null: none), stamped with the
  // step clock. The keep-alive step ends a transmission not refreshed for over a second.
  void SetVoiceSource(void *source);
  void *GetVoiceSource() const { return _voiceSource; }

  // --- Values the client received from the server ---

  // The pair of network command 24 back to 1 and 0; nothing without a client.
  void ResetCommandValues();
  // That pair; 1 and 0 without a client.
  void GetCommandValues(int32_t &first, int32_t &second) const;
  // The server clock as this client sees it: the microsecond clock / 1000 minus the client's
  // offset, stored in the client and returned; 0 without a client.
  int32_t GetServerTime();
  // The mission's "endTime" the client received; 0 without a client.
  int32_t GetMissionEndTime() const;

  // --- Enumerator, mute list, sessions ---

  bool HasEnumerator() const { return _enumerator != nullptr; }
  // Whether the mute list holds the 64-bit player id.
  bool IsMuted(int64_t player) const;
  MuteListMessage &GetMuteList() { return _muteList; }
  // Reads the connection indicator's rectangle and its four textures from the resource class
  // of the main configuration; missing entries are reported by the configuration and keep
  // going.
  void LoadIndicatorResources(const char *className);
  // The enumerator's text for the pair ("%s:%d"); null without an enumerator.
  RefString GetSessionURL(const RefString &address, int32_t port);
  // Hosts a session: the server component on the port, then the local client beside it as
  // player 2; reads "disableVoN", "VoNCodecQuality" and "logFile" of the server configuration;
  // with `dedicated` the server reads the configuration too. False, with no component left and
  // the enumeration restarted, when any step fails. `mode` is not read.
  bool CreateSession(int32_t mode, const RefString &sessionName, const RefString &password,
                     int32_t maxPlayers, bool noReporting, int32_t port, bool dedicated,
                     const RefString &configPath, int32_t clientFlags);
  // Joins a remote session: 0, else the client's connection result code (no client left).
  // `mode` is not read.
  int32_t Connect(int32_t mode, const RefString &address, const RefString &password);
  // Searches in rounds of 2.5 s until a session is found (true); false when the program's quit
  // flag is set.
  bool WaitForSessions();
  // The client component's players in order (empty without one); the list is cleared first.
  void GetPlayers(AutoArray<NetworkPlayerEntry> &list) const;
  // The sessions the enumerator found (none without one), each with its four flags set.
  void GetSessions(AutoArray<SessionInfo> &list);

  // --- Server: limits, missions, administration ---

  // Forwards the limit to the server; nothing without one.
  void SetMaxPlayersLimit(int32_t limit);
  // The server's configured player limit; 1 without a server.
  int32_t GetMaxPlayers() const;
  // That limit rounded down to a multiple of the step, but at least the step; 1 without a
  // server. A step below 1 gives the limit itself.
  int32_t GetMaxPlayersRounded(int32_t step) const;
  // The server's mission parameters back to none, then its mission set-up with the arguments;
  // nothing without a server.
  void InitMission(int32_t difficulty, const RefString &displayName, bool createRoles, bool noCopy,
                   const RefString &owner, bool isCampaign);
  // Kicks the player with the reason and no text; nothing without a server.
  void KickOff(int32_t player, int32_t reason);
  // The server's game state change; nothing without a server.
  void SetServerState(int32_t state);
  // The client state the server keeps for the player; 0 without a server.
  int32_t GetPlayerClientState(int32_t player) const;
  // The player number owning the object's record; 0 without a server.
  int32_t GetOwnerPlayerNumber(const NetworkId &object) const;
  // The server's object records and queues, then the client's object lists and respawns.
  void ResetObjectLists();
  // The mission file to every player in "ROLE ASSIGNED"; nothing without a server.
  void SendMissionFileToAll();
  // The mission's end (ms of the game clock) on the server; nothing without one.
  void SetEstimatedEnd(int32_t time);

  // --- Stepping and components ---

  // Ends the session: the client, then the server; the voice system goes, the log file is
  // closed, the enumeration restarts and the alive callbacks run.
  void Close();
  NetworkServer *GetServer() const { return _server; }
  NetworkClient *GetClient() const { return _client; }
  bool IsServer() const { return _server != nullptr; }
  NetworkComponent *GetServerComponent() const override;
  NetworkComponent *GetClientComponent() const override;
  // The per-frame step (from the world step): keep-alive, the kit's NAT step under the kit
  // lock, the enumeration restart after 3 s, the client's step, then the server's (or `Close`
  // when the server lost its transport).
  virtual void OnSimulate();
  // The idle step between frame sleeps: every idle handler in order, then the server's idle
  // work, then the client's.
  virtual void OnIdle();
  // Appends the handler (duplicates allowed); its index.
  int32_t AddIdleHandler(NetworkIdleHandler *handler);
  // Removes the first equal entry, keeping the order; whether one was found.
  bool RemoveIdleHandler(NetworkIdleHandler *handler);
  const AutoArray<NetworkIdleHandler *> &GetIdleHandlers() const { return _idleHandlers; }

  // --- Client: respawn, memory, lists ---

  // Seconds until the client's first waiting respawn; -1 without a client.
  float GetRespawnTimeLeft() const;
  // The client's respawn delay (and its first waiting respawn); nothing without a client.
  void SetPlayerRespawnDelay(float seconds);
  // Lets the server's and then the client's transport give message memory back; the sum.
  int32_t FreeMessageMemory();
  // The missions the server offers; null without a client.
  AutoArray<NetworkMissionListItem> *GetMissionList();
  // The client watches the object for 10 s; null without a client.
  NetworkObject *AddTimedObjectLink(NetworkObject *object);
  // The client's stalled flag; false without a client.
  bool IsConnectionStalled() const;
  // Seconds since the client's transport last received data (never below 0); 0 without a
  // client with a transport.
  float GetTransportLag() const;
  // The address the client announces as its public one for voice; nothing without a client.
  void SetClientOption(uint32_t address);
  // Appends to the client's list of values; nothing without a client.
  void AddClientListItem(int32_t value);
  // The client's list of values; null without a client.
  AutoArray<int32_t> *GetClientList();

  // --- Requests sent to the server through the client (guaranteed); 0 and nothing sent
  // without a client, else the send's result ---

  int32_t AskForActivateMine(const NetworkId &mine, bool activate);
  int32_t AskForInflameFire(const NetworkId &fireplace, bool fire);
  int32_t AskWeapon(const NetworkId &from, const NetworkId &to, const RefString &weapon,
                    int32_t slots, bool useBackpack);
  int32_t AskMagazine(const NetworkId &from, const NetworkId &to, const RefString &type,
                      bool useBackpack);
  int32_t ReplaceWeapon(const NetworkId &from, const NetworkId &to, const RefString &weapon,
                        bool useBackpack);
  // The magazine is its own transfer message (nested).
  int32_t ReplaceMagazine(const NetworkId &from, const NetworkId &to, NetworkMessage *magazine,
                          bool reload, bool useBackpack);
  int32_t ReplaceBackpack(const NetworkId &from, const NetworkId &to, const NetworkId &backpack);
  int32_t ReturnWeapon(const NetworkId &from, const RefString &weapon);
  int32_t ReturnMagazine(const NetworkId &from, NetworkMessage *magazine);
  int32_t ReturnBackpack(const NetworkId &from, const NetworkId &backpack);
  // The entity's network id goes into the message.
  int32_t PoolAskWeapon(const NetworkId &entity, const RefString &weapon, int32_t slot,
                        bool useBackpack);
  int32_t PoolAskMagazine(const NetworkId &entity, const RefString &type, int32_t slot,
                          bool useBackpack);
  int32_t PoolReturnWeapon(const RefString &weapon);
  int32_t PoolReturnMagazine(NetworkMessage *magazine);
  int32_t SetRoleIndex(const NetworkId &unit, int32_t roleIndex);
  int32_t RevealTarget(int32_t to, const NetworkId &group, const NetworkId &target);
  // Through the server to the player, guaranteed; 0 and nothing without a server.
  int32_t SendStatsWrite(int32_t player, int32_t board, const AutoArray<NetworkRecord16> &stats,
                         int32_t boardTotal, const AutoArray<NetworkRecord16> &statsTotal);

  // Requests passed on to the server by the client component; nothing without one.
  void RadioChat(int32_t channel, const NetworkId &sender, const AutoArray<NetworkId> &units,
                 const RefString &text, const NetworkSentence &sentence);
  void RadioChatWave(int32_t channel, const NetworkId &sender, const AutoArray<NetworkId> &units,
                     const RefString &senderName, const RefString &wave);
  void TransferFile(const RefString &path, const RefString &localFile);
  void AskForCreateUnit(const NetworkId &group, const RefString &type, const Vector3 &position,
                        const RefString &init, float skill, int32_t rank);
  void AskBackpack(const NetworkId &from, const NetworkId &to, const RefString &name);
  void PoolReturnBackpack(int32_t creator, int32_t id, const RefString &typeName);
  void SendHackedData(const RefString &fileName);

  // --- Server log file ---

  // The server configuration's "logFile" (empty: none).
  RefString GetLogFileName() const { return _logFileName; }
  // The server log, opened on first use: the name converted to the system's form (slashes,
  // lower case), appended to, and begun with the UTF-8 byte-order mark when created. Null
  // without a name or when it cannot be opened (tried again on the next call).
  virtual FILE *GetLogFile();
  // Closes the server log when open; the next `GetLogFile` opens it again.
  virtual void CloseLogFile();

  // --- Further game queries (their subsystems fill them in) ---

  // The mission header of the client component, else of the server component; null without
  // either. Seam of the manager's queries: null.
  virtual const MissionHeader *GetMissionHeader() const { return nullptr; }
  // Applies the "CfgVoiceMask" entry of that name to the client's voice recorder; nothing
  // without a client. Seam of the voice operations of the manager.
  virtual void SetVoiceMask(const RefString &mask) { (void)mask; }

  // --- Settings and state read by the components and by tests ---

  bool IsVoNDisabled() const { return _disableVoN; }
  int32_t GetVoNCodecQuality() const { return _vonCodecQuality; }
  void SetVoNCodecQuality(int32_t quality) { _vonCodecQuality = quality; }
  NetTranspSessionEnum *GetSessionEnum() const { return _enumerator; }
  const RefString &GetEnumAddress() const { return _enumerationAddress; }
  int32_t GetEnumPort() const { return _enumerationPort; }
  int32_t GetEnumerationStart() const { return _enumerationStart; }
  const AutoArray<RemoteHost> &GetHosts() const { return _hostList; }
  bool IsUsageTracked() const { return _usageTracked; }
  // The connection indicator's rectangle and textures (poor, bad, desync low, desync high).
  float GetIndicatorX() const { return _indicatorX; }
  float GetIndicatorY() const { return _indicatorY; }
  float GetIndicatorW() const { return _indicatorW; }
  float GetIndicatorH() const { return _indicatorH; }
  Texture *GetIndicatorTexture(int32_t index) const;

  // Starts an enumeration round: at the stored address and port, or on the broadcast address
  // with the hosts of the host list when the address is empty; its answer (true without an
  // enumerator).
  bool StartEnumeration();
  // The keep-alive step: ends a voice transmission not refreshed for over a second, then
  // clears the step flag.
  virtual void KeepAlive();

protected:
  // Makes the session enumerator from the basic configuration; tests put their own in place.
  virtual NetTranspSessionEnum *CreateEnumerator(const ParamEntry &config);
  // Reads "hosts.txt" into the host list.
  void ReadHostList();
  // The calls into the matchmaking kit; the caller holds the kit lock.
  virtual void KitNatStep();
  virtual void KitTrackUsage();
  virtual void KitReleaseNegotiations();
  virtual void KitShutdownCore();

  // Reads "disableVoN", "VoNCodecQuality" and "logFile" of the server configuration.
  void ReadSessionSettings(const RefString &configPath);
  void DestroyServer();
  void DestroyClient();
  void DestroyEnumerator();
  void ReleaseIndicatorTextures();

  NetTranspSessionEnum *_enumerator = nullptr;
  int32_t _enumerationStart = 0;
  RefString _enumerationAddress;
  int32_t _enumerationPort = 0;
  AutoArray<RemoteHost> _hostList;
  NetworkServer *_server = nullptr;
  NetworkClient *_client = nullptr;
  bool _disableVoN = false;
  int32_t _vonCodecQuality = 3;
  RefString _logFileName;
  FILE *_logFile = nullptr;
  MuteListMessage _muteList;
  float _indicatorX = 0;
  float _indicatorY = 0;
  float _indicatorW = 0;
  float _indicatorH = 0;
  Ref<Texture> _indicatorTextures[4];
  bool _stepFlag = false;
  AutoArray<NetworkIdleHandler *> _idleHandlers;
  bool _usageTracked = false;
  void *_voiceSource = nullptr;
  int32_t _voiceSourceTime = 0;
  // Set by `Init` and `InitWithoutEnumeration`, cleared by `Done`: the keep-alive callback is
  // registered and the session layer's shared objects may exist.
  bool _initialised = false;
};

// Whether a server's mod hashes (its "modhash" text, ";"-separated) differ from the loaded
// mods': false for an empty text; true when it names no hash, no mod is loaded here, or one of
// its hashes matches no loaded mod's hash (compared without case).
bool CheckModHashes(const RefString &hashes);

// The value of one "hosts.txt" entry: the address before the last ":" and the decimal port
// after it (0 when unreadable), else the whole text and `DefaultHostPort`.
RemoteHost ParseRemoteHost(const RefString &name, const RefString &value);
// The four flags of a found session against the local mod list: too old below version 159, too
// new when requiring above 159, other mods when its mod list holds other mods than the local
// one (compared without case and without regard to order), mods missing when a name of its
// list begins no local mod's name (without case). A session without mods gets neither mod flag.
void SetSessionFlags(SessionInfo &session, const RefString &localMods);
// The loaded mods in reverse order joined with ";". Seam of the multiplayer screens, which
// keep the list of loaded mods: here the mods in use of start-up.
RefString LocalModList();

// The loading progress the manager shows while it makes or searches for a session: `start`
// opens an item with the localized text of the string-table key and the time value in ms and
// makes it current, `refresh` refreshes the current item, `finish` finishes it. Seam of the
// progress display (user interface), which start-up installs; without it nothing is shown.
struct NetworkProgressHooks {
  void (*start)(const char *key, int32_t timeMs) = nullptr;
  void (*refresh)() = nullptr;
  void (*finish)() = nullptr;
};
void SetNetworkProgressHooks(const NetworkProgressHooks &hooks);

// The one network manager.
NetworkManager &GetNetworkManager();
// Test seam: answers with another manager until called with null.
void SetNetworkManager(NetworkManager *manager);
