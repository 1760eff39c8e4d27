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
#include "network/manager/network_requests.h"
#include "network/messages/network_id.h"
#include "network/payload/chat_messages.h"

class NetTranspSessionEnum;
class NetworkClient;
class NetworkComponent;
class NetworkMessage;
class NetworkObject;
class NetworkServer;
class EntityAI;
class GameValue;
class ParamArchive;
class ParamEntry;
class Person;
class PlayerRole;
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

  // --- Game requests through the client component ---
  // Each hands its arguments to the client component's operation of the same name (or the one
  // named above it) and does nothing without a client; the client checks its state and sends
  // the request to the server. Nothing is kept here. Booleans go on as booleans; records given
  // by reference are the caller's, borrowed for the call.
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
  // The client's `SendToServer` with (payload, guaranteed).
  virtual void SendMsgToServer(NetworkSimpleObject *payload);
  virtual void ClearPendingPublicVariables();
  // The client's `FlushPublicVariables`.
  virtual void PublishPendingPublicVariables();
  virtual void VehMPEvent(int32_t eventNum, const GameValue &value);
  virtual void LocalizedChat(int32_t channel, const AutoArray<LocalizedString> &args);
  // The client's `LocalizedChat`.
  virtual void LocalizedUnitChat(int32_t channel, AIBrain *sender,
                                 const AutoArray<AIBrain *> &units,
                                 const AutoArray<LocalizedString> &args);
  // The client's `Kick`.
  virtual void KickPlayer(int32_t player);
  virtual void LockSession(bool lock);
  // The client's `UpdateObjectAll` with (object, guaranteed).
  virtual void UpdateLocalObject(NetworkObject *object);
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

  // Further requests, by the same rule; an answer is false without a client.
  // The client's `LoadedFromSave`.
  virtual void SendLoadedFromSave();
  // The client's `SendMissionParamsKeepArray`.
  virtual void SetMissionParams(float param1, float param2, bool updateOnly);
  // The client's `SendMissionParams`.
  virtual void SetMissionParamArray(float param1, float param2, const AutoArray<float> &values,
                                    bool updateOnly);
  // The client's `AssignRole` with (roleIndex, player, flags, false).
  virtual void SetRoleOwner(int32_t roleIndex, int32_t player, int32_t flags);
  virtual void SelectPlayer(int32_t player, Person *person, bool respawn);
  virtual void PlaySound(const RefString &name, const Vector3 &position, const Vector3 &speed,
                         float volume, float frequency, Object *source);
  // The client's `SoundState`.
  virtual void SendSoundState(Object *source, int32_t state);
  virtual bool CreateObjectAs(NetworkObject *object, const NetworkId &id, const RefString &name,
                              bool flag);
  // The client's `CreateVehicle`.
  virtual bool CreateVehicle(NetworkObject *entity, int32_t list, const RefString &name,
                             int32_t idVehicle);
  // The client's `CreateTurret` with (vehicle, path, turret, true).
  virtual bool CreateVehicleObject(Transport *vehicle, const AutoArray<int32_t> &path,
                                   Turret *turret);
  // The client's `CreateCenter`.
  virtual bool CreateGroupObjects(NetworkObject *root);
  virtual bool CreateObject(NetworkObject *object, bool local);
  // The client's `GameLoaded`.
  virtual void SendMissionStats();
  // The client's `CreateAllObjects`.
  virtual void PublishWorldObjects();
  // The client's `DeleteObject` with (the object's network id, true).
  virtual void DeleteObject(NetworkObject *object);
  // The client's `CreateCommand` with (subgroup, object, a != 0, b != 0).
  virtual bool CreateObjectWithGroup(AISubgroup *subgroup, NetworkObject *object, int32_t a,
                                     int32_t b);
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
  // The client's `LocalizedChat`.
  virtual void LocalizedChatWithName(int32_t channel, const RefString &name,
                                     const AutoArray<AIBrain *> &units,
                                     const AutoArray<LocalizedString> &args);
  virtual void Chat(int32_t channel, const RefString &text);
  // The client's `Chat`.
  virtual void ChatFromUnit(int32_t channel, AIBrain *sender, const AutoArray<AIBrain *> &units,
                            const RefString &text);
  // The client's `Chat`.
  virtual void ChatWithName(int32_t channel, const RefString &name,
                            const AutoArray<AIBrain *> &units, const RefString &text);
  virtual bool ProcessChatCommand(const RefString &text);
  // The client's `IsAllowedChatCommand`.
  virtual bool ProcessCommand(const RefString &text);
  virtual void SelectMission(const RefString &mission, int32_t difficulty);
  virtual void VoteMission(const RefString &mission, int32_t difficulty);
  virtual void AttachObject(Object *object, Object *attachTo, int32_t memIndex, const Vector3 &pos,
                            int32_t flags);
  virtual void AskForAnimationPhase(Entity *vehicle, const RefString &animation, float phase);
  virtual void PoolAskBackpack(Object *owner, const RefString &name);
  virtual void SetVoiceMask(const RefString &mask);

  // Voice pass-throughs and the respawn units, by the same rule.
  virtual void SetVoicePlayerPosition(int32_t player, const Vector3 &position, float value);
  virtual void SetVoiceListenerPosition(const Vector3 &position, const Vector3 &second);
  virtual void SetVoicePlayerFactors(int32_t player, float first, float second, bool flag);
  virtual void SetVoicePlayerLevel(int32_t player, float factor, int32_t level);
  virtual void SimulateVoice(float time, bool first, bool second);
  // The client's `GetSwitchableUnits`.
  virtual void GetRespawnUnits(AutoArray<AIBrain *> &result, AIBrain *unit);

  // Session queries on the client's copy of the session state; the value named without a
  // client.
  // The client's voice channel (-1: none); -1 without a client.
  virtual int32_t GetVoiceChannel() const;
  // The current mission header's respawn mode, respawn delay and vehicle respawn delay (s); 0
  // and 0.0 without a client.
  virtual int32_t GetRespawnMode() const;
  virtual float GetRespawnDelay() const;
  virtual float GetRespawnVehicleDelay() const;
  // Whether the local player may choose the mission directly, and whether he may vote for one;
  // false without a client.
  virtual bool CanSelectMission() const;
  virtual bool CanVoteMission() const;
  // The client's mission vote, valid while the client exists; null without a client.
  virtual const VotingMissionProgressMessage *GetMissionVotes() const;

  // --- Server log file ---

  // The server configuration's "logFile" (empty: none).
  RefString GetLogFileName() const { return _logFileName; }
  // The server log, opened on first use: the name converted to the system's form (slashes,
  // lower case), appended to, and begun with the UTF-8 byte-order mark when created. Null
  // without a name or when it cannot be opened (tried again on the next call).
  virtual FILE *GetLogFile();
  // Closes the server log when open; the next `GetLogFile` opens it again.
  virtual void CloseLogFile();

  // --- Queries, settings and administration ---
  // Client queries and settings: the neutral answer stated with each comes without a client.

  // The server's game state as last reported; 0.
  int32_t GetServerGameState() const;
  // The seconds left of the server's last timeout message; INT32_MAX.
  int32_t GetServerTimeout() const;
  // The client state; 0.
  int32_t GetClientState() const;
  // The client's state change; nothing.
  void SetClientState(int32_t state);
  // 1 - (lost1 + lost2) / (sent1 + sent2) of the client's transfer counters (1 when nothing
  // was sent) and true; false when a sent counter is negative; false.
  bool GetTransferSuccessRate(float &rate) const;
  // Sets the game time to `GetServerGameTime` and returns it; 0.
  int32_t SyncGameTimeWithServer();
  // The tick minus the offset stored when the server's game time arrived; 0.
  int32_t GetServerGameTime() const;
  // The session's administrator standing, and whether it came from a vote; false.
  bool IsAdmin() const;
  bool IsVotedAdmin() const;
  // 0 good, 1 poor, 2 bad; 0.
  int32_t GetConnectionQuality() const;
  // The client's two mission parameters; the outputs untouched.
  void GetMissionParams(float &param1, float &param2) const;
  // The value of the parameter, 0 when the index is outside the list; 0.
  float GetMissionParamValue(int32_t index) const;
  // A copy of every parameter's value; empty.
  AutoArray<float> GetMissionParamValues() const;
  // The server's mission header, else the client's; null without either.
  virtual const MissionHeader *GetMissionHeader() const;
  // The own player id and number (2 each for the server's local client); 0.
  int32_t GetPlayerId() const;
  int32_t GetPlayerNumber() const;
  // The client's roles: their count, the role of the index (null outside the list), the first
  // role held by the own player id, the first held by the player; 0 or null.
  int32_t GetRoleCount() const;
  const PlayerRole *GetRole(int32_t index) const;
  const PlayerRole *FindOwnRole() const;
  const PlayerRole *FindRoleOfPlayer(int32_t player) const;
  // The client's first identity of the player id, and its identity list; null.
  PlayerIdentity *FindIdentity(int32_t player) const;
  AutoArray<PlayerIdentity> *GetIdentities() const;
  // The client's object of the network id; null.
  NetworkObject *GetNetworkObject(const NetworkId &id) const;
  // Bytes received and total size of the last file the client receives (0 and 0 when none);
  // the outputs untouched.
  void GetFileTransferProgress(int32_t &received, int32_t &total) const;
  // In client states "GAME LOADED" to "BRIEFING READ": the client's respawn of the unit or the
  // vehicle at the spot, with the delay factor 1; nothing.
  void ScheduleUnitRespawn(Person *unit, const Vector3 &spot);
  void ScheduleVehicleRespawn(EntityAI *vehicle, const Vector3 &spot);
  // The mission's estimated end (ms of game time) of the client's header; INT32_MIN + 1, which
  // reads as no estimate.
  int32_t GetEstimatedEnd() const;
  // Adds the handler of the public variable to the client's list; nothing.
  void AddPublicVariableEventHandler(const RefString &name, const GameValue &handler);
  // Empties the client's list of values and frees it; nothing.
  void ClearClientList();
  // Seconds until the client's respawn of the player unit's vehicle is due; -1 without a
  // client, player unit, vehicle or such respawn.
  float GetPlayerVehicleRespawnTimeLeft() const;

  // Server administration and roles: nothing, or the neutral answer stated, without a server.

  void SelectMissionBank(const RefString &mission, const RefString &world);
  void SetMissionBankName(const RefString &name);
  // Up to "SENDING MISSION" the roles are emptied, in "LOADING GAME" the next role to bind is
  // the first again; the server's game state; 0.
  int32_t ClearRoles();
  // The role index bound to the person; -1.
  int32_t RegisterPlayableUnit(Person *person);
  void SetResumeSaveType(int32_t type);
  // The resume save type; -1.
  int32_t GetResumeSaveType() const;
  // Forgets the resume save type when `type` is it or negative.
  void ClearResumeSaveType(int32_t type);
  void SetSkipBriefing(bool skip);
  bool GetSkipBriefing() const;
  void KickAllForReload();
  // Fixed roles (flag 4) go to the local client, the others are freed; every unit alive; then
  // every role goes to every player above "CREATED".
  void ResetRoleAssignments();
  // The roles and player bindings of the save being resumed, then every role to every player
  // above "CREATED".
  void RestoreRolesFromSave();
  void SetRoleLifeState(int32_t index, int32_t lifeState);
  // The server's share of the save, then (when it succeeded) the client's; the first error;
  // 0 without either.
  int32_t SerializeNetworkState(ParamArchive &archive);
  void BanPlayer(int32_t player);
  // On a change only: stored, the session description refreshed and the transport told the
  // locked and the password-protected flag.
  void SetSessionLocked(bool locked);
  // The name of the player's record; "Unknown player".
  RefString GetPlayerName(int32_t player) const;
  // The camera position the player reported last; (0, 0, 0).
  Vector3 GetPlayerPosition(int32_t player) const;
  void DebugCommand(const RefString &command);
  // The game time at which the player read the briefing; INT32_MAX.
  int32_t GetPlayerGameTime(int32_t player) const;

  // The manager's own.

  // Mutes the player, or unmutes him when muted; the whole list then goes to the server when
  // the client is above "CREATED".
  void ToggleMute(int64_t player);
  // The connection-quality or desynchronisation picture in the indicator rectangle, then the
  // components' lag diagnostics; the client's result, else the server's, else 0. Display code
  // only: the dedicated server never draws.
  int32_t DrawConnectionIndicator();
  // Hooks of the script commands "remoteControl" and "join" (and its kin), passed to the
  // client; "remoteControl" answers null.
  RefString NotifyRemoteControl(int32_t a, int32_t b, const RefString &text1,
                                const RefString &text2);
  void NotifyJoin(const RefString &text1, const RefString &text2, int32_t a, int32_t b);
  // Whether a session's mod list (";"-separated, folders before "\\" or "/" ignored) names a
  // mod not loaded here: a name is found when a loaded mod's name begins with it (without
  // case). False for an empty list; true when it names nothing.
  static bool IsAnyModMissing(const RefString &list);

  // --- Settings and state read by the components and by tests ---

  bool IsVoNDisabled() const { return _disableVoN; }
  void SetVoNDisabled(bool disabled) { _disableVoN = disabled; }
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

// The vehicle of the World's player unit, null without a player unit or vehicle. Seam of the
// world simulation, which installs it at start-up; without it there is none.
void SetPlayerVehicleSource(NetworkObject *(*source)());

// The one network manager.
NetworkManager &GetNetworkManager();
// Test seam: answers with another manager until called with null.
void SetNetworkManager(NetworkManager *manager);
