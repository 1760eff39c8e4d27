// The client component: `NetworkClientImpl`, the network manager's client. It exists as the local
// client beside the server of this process (player 2, messages through the in-process queues)
// and as the client of a remote session (over the session transport). It keeps what the client
// knows of the session: its state and the server's, the formats the server sent, the tables of
// local and remote objects, the send queues, the own camera objects. The factory installed at
// start-up makes it. Main thread only; the transport's threads only fill queues drained here.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/item_relocation.h"
#include "core/containers/locked_object_link.h"
#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "core/containers/soft_link.h"
#include "engine/confighelpers/config_helpers.h"
#include "network/client/client_integrity.h"
#include "network/client/network_id_index.h"
#include "network/manager/network_components.h"
#include "network/payload/network_object.h"
#include "network/server/network_server.h"
#include "network/voice/von_client.h"

class AITeamMember;
class ClientCameraPositionObject;
class DataSignature;
class RadioChannel;
struct NetworkSentence;
using RadioSentence = NetworkSentence;
class DataSignatureAskMessage;
class FileSignatureAskMessage;
class NetTranspClient;
class QFBank;

// One message class of a local object: the update created and not yet resolved (waiting in the
// common queue with id 0, or sent under a positive message id; -1 and null when none), and the
// last update that counts as delivered, the base of the next error estimate. A message created
// for a record points back at it through its `updateRecord`.
struct NetworkUpdateInfo {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  Ref<NetworkMessage> lastCreatedMsg;
  int32_t lastCreatedMsgId = -1;
  // Tick when `lastCreatedMsg` was made; 0 when none.
  uint32_t lastCreatedMsgTime = 0;
  Ref<NetworkMessage> lastSentMsg;
};

// An object this client owns and sends updates for: one update record per message class 0..2.
struct LocalObjectRecord {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  NetworkId id;
  LockedObjectLink object;
  NetworkUpdateInfo updates[3];
};

// An object created from the server's create messages.
struct RemoteObjectRecord {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  NetworkId id;
  LockedObjectLink object;
};

// A sound started on the network: its id and the object it plays on.
struct ClientSoundRecord {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  int32_t creator = 0;
  int32_t id = 0;
  LockedObjectLink link;
};

// The voice of a speaking player. Nothing adds to the list; the client empties it when it
// closes.
struct ClientVoiceSource {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  int32_t player = 0;
  LockedObjectLink unit;
};

class NetworkClientImpl : public NetworkClient {
public:
  // The connection result when no transport could be made.
  static constexpr int32_t ConnectNoTransport = 3;
  // The game version the client announces, and the oldest it accepts.
  static constexpr int32_t ClientVersion = 159;
  static constexpr int32_t ClientRequiredVersion = 159;
  // The tag of the transport's handshake (the server's session key).
  static constexpr uint32_t HandshakeTag = 0x25252525;
  // The connect poll lets the transport wait this long between two checks.
  static constexpr uint32_t ConnectPollMs = 200;
  // The highest message type id.
  static constexpr int32_t MaxMessageType = 272;

  // The local client beside the server of this process (the server is not used).
  NetworkClientImpl(NetworkManager *manager, NetworkServer *server, int32_t flags);
  // A client of a remote session at `address` ("host[:port]", "#cookie" for NAT); afterwards
  // `GetTransport` is null when the connection failed and `GetConnectResult` tells why.
  NetworkClientImpl(NetworkManager *manager, const RefString &address, const RefString &password);
  // Tests: a local client without transport (one can be given afterwards with
  // `AdoptTransport`), with the temporary folder work only when asked for.
  struct NoTransport {
    bool tempFolder = false;
  };
  NetworkClientImpl(NetworkManager *manager, NoTransport);
  ~NetworkClientImpl() override;

  // --- transport (client component)
  NetTranspClient *GetTransport() const override { return _client; }
  // Takes over the transport (tests; null drops it); the old one is destroyed.
  void AdoptTransport(NetTranspClient *transport);
  // The local client's transport: made from "sockets" of the basic configuration, connected to
  // nothing. False (`_connectResult` 3) when none could be made.
  bool CreateLocalTransport();
  // Makes the transport and connects it; false with `_connectResult` set when that failed (the
  // transport is then gone).
  bool CreateRemoteTransport(const RefString &address, const RefString &password);
  // The transport's poll while it connects: true ("go on waiting") within `ConnectPollMs` of
  // its last check; else the time is recorded and it answers false once the program quits.
  static bool ConnectPoll();
  // Closes the session: received messages dropped, voice sources emptied, transport destroyed,
  // the diagnostic texts reset.
  void Close();
  // A close asked for while messages are being handled: both states go to 0 at once, the
  // transport is closed by the per-frame step after its receive pass.
  void RequestClose();
  bool IsClosePending() const { return _closePending; }

  // --- objects (client component)
  // Creator 0: none; creator 1: the landscape's static object; else the remote table, then the
  // local one (first match).
  NetworkObject *GetObject(const NetworkId &id) override;
  // Table upkeep for the creating and registering code: records keep their order, the index
  // follows.
  int32_t AddLocalObject(const NetworkId &id, NetworkObject *object);
  int32_t AddRemoteObject(const NetworkId &id, NetworkObject *object);
  void DeleteLocalObjects(int32_t index, int32_t count = 1);
  void DeleteRemoteObjects(int32_t index, int32_t count = 1);
  const AutoArray<LocalObjectRecord> &GetLocalObjects() const { return _localObjects; }
  const AutoArray<RemoteObjectRecord> &GetRemoteObjects() const { return _remoteObjects; }
  // Records the object as local: with `assignId` it first gets {`_creatorId`, the next id}; a
  // new record with idle update records joins `_localObjects` (an earlier record of the same
  // object is not looked for). Its network id (creator 0 for a null object).
  NetworkId RegisterLocalObject(NetworkObject *object, bool assignId);
  ClientInfoObject *GetClientInfo() const { return _clientInfo.GetRef(); }
  ClientCameraPositionObject *GetCameraPosition() const { return _cameraPosition.GetRef(); }

  // --- sending (client component)
  // The payload to the server (player 1) through `SendMsg`; its result (-1 on failure).
  int32_t SendToServer(NetworkSimpleObject *payload, int32_t flags) override;
  int32_t SendToServerGuaranteed(NetworkSimpleObject *payload) {
    return SendToServer(payload, MsgGuaranteed);
  }
  bool Transmit(int32_t to, const NetworkMessageRaw &frame, int32_t &messageId,
                int32_t flags) override;
  void EnqueueGuaranteed(int32_t to, NetworkMessage *message, int32_t type) override;
  void EnqueueCommon(int32_t to, NetworkMessage *message, int32_t type) override;
  AutoArray<NetworkMessageQueueItem> &GetGuaranteedQueue() { return _sendQueueGuaranteed; }
  AutoArray<NetworkMessageQueueItem> &GetCommonQueue() { return _sendQueueCommon; }
  // Asks the transport to service the shared message pool; 0 without a transport.
  int32_t ReleaseMessageMemory() override;
  void DisplayDiagnostics() override {}
  const char *GetName() const override { return "Client"; }
  void SetFormatDefaults(NetworkMessage *message, int32_t type) override;

  // --- per-frame step (client component)
  // The frame: lag and loss watched, the receive pass (the in-process queue of the local
  // client, the transport's messages of a remote one), a close asked for during it, then the
  // respawns, the frame's sending and the ageing of unanswered updates.
  void OnSimulate() override;
  // The transport's receive callback: the bytes decoded as coming from the server.
  static void ReceiveCallback(const uint8_t *data, uint32_t size, void *context);
  // Network time: the tick minus the time origin, stored as the program's network time.
  int32_t NetworkTime();
  // Forgets the public variables waiting to be broadcast.
  void ClearPendingPublicVariables() override { _pendingPublicVariables.Clear(); }
  // Chat channels between the chat's and the voice system's numbering: 0 <-> 5.
  static int32_t ConvertChatChannel(int32_t channel);
  // A voice port report: the port into the voice address of the first identity of the player.
  void StoreVoicePort(int32_t player, uint16_t port);

  // --- formats received from the server (formats)
  // 0..3 the program's own; 4.. the received one (which may be empty); null otherwise.
  const NetworkMessageFormatBase *GetFormat(int32_t type) const override;
  const NetworkMessageFormatBase *GetFormatForCopy(int32_t type) const override;
  // The dispatcher's block of type 1: stores the format of its index (4..272) and binds it.
  void OnMsgFormat(NetworkMessage *message);
  // Binds the format's items to the members of the type's message class; "Unknown message
  // type" above 272.
  void BindFormatItems(NetworkMessageFormatBase &format, int32_t type);
  int32_t GetFormatCount() const { return _formats.Size(); }

  // --- client states (states)
  // The client moves its own state; 2..12 are reported to the server.
  void SetClientState(int32_t state) override;
  // The server ordered the state (type 5); nothing is sent back.
  void OnClientStateChanged(int32_t state);
  // The server reported its game state (type 4).
  void OnServerState(int32_t state);
  // Prepares the world and mission of a remote client; false when the world file is missing.
  bool PrepareGame();
  // On the hosting machine: the state of every object after the mission loaded.
  void GameLoaded() override;
  // One AI side's objects, then the players of its units.
  void SendCenterState(int32_t side);
  // Entering "BRIEFING READ": the own info objects registered and sent, counters reset.
  void StartPlaying();
  // The name of a client state ("" outside 0..12) and of a server game state.
  static const char *GetClientStateName(int32_t state);
  static const char *GetServerStateName(int32_t state);

  // --- dispatcher, session control, voice (i62b)
  // The part of the client that handles a received message type.
  enum class MessagePart : uint8_t {
    // No handler on the client: "Client: Unhandled user message".
    None,
    Component,
    Formats,
    Session,
    Administration,
    Creation,
    Replication,
    ObjectEvents,
    GroupRequests,
    DamageRequests,
    TargetRequests,
    VehicleCommands,
    Cargo,
    Gear,
    EquipmentPool,
    Conversation,
    Chat,
    Variables,
    Planning,
    Respawn,
    TeamSwitch,
    GetInOut,
    JoinUnit,
    Identities,
    CustomFiles,
    Signatures,
    Voice,
    Attach,
  };
  // The part that handles the type id; `None` for the types no client handles and outside
  // 0..271.
  static MessagePart GetMessagePart(int32_t type);
  // Every decoded message of the server: dropped silently while the server state is "NONE",
  // refused without a format ("Client: Bad message %d(%s) format"), else handed to its part.
  void OnMessage(int32_t from, NetworkMessage *message, int32_t type) override;
  // The AI structure of the sides West, East, Guerrila and Civilian is consistent (a side
  // without AI center counts as consistent).
  bool CheckAIStructure();

  // Session control: the senders (each to the server, guaranteed).
  // Makes the person (null: none) the player's unit and tells the server.
  void SelectPlayer(int32_t player, Person *person, bool respawn) override;
  // Gives the player the unit `to` when it is suitable (local, alive, no player's); whether it
  // did.
  bool TakeOverUnit(int32_t player, Person *from, Person *to, EntityAI *killer, bool respawn);
  void SetRoleIndex(AIUnit *unit, int32_t roleIndex);
  // Stores the parameters (and the values) in the component and sends them.
  void SendMissionParams(float param1, float param2, const AutoArray<float> &values,
                         bool updateOnly) override;
  void SendMissionParamsKeepArray(float param1, float param2, bool updateOnly) override;
  // A player left: his person's statistics row loses its role, his camera bird goes.
  void CleanupPlayer(int32_t dpnid, int32_t creator, int32_t id);

  // Voice set-up.
  // Starts the voice of the transport with the user's mask and the NAT packet filter; the local
  // client's voice client may relay.
  void InitVoice(bool localClient);
  // The mask of "CfgVoiceMask" >> name to the transport; nothing without one or without the
  // class.
  void SetVoiceMask(const RefString &mask) override;
  // The player's voice address (player 2's also in `_voiceAddress`); the voice client treats
  // him as a peer.
  void SetVoicePeerAddress(int32_t player, const uint8_t address[16]);
  // Called by the kit's completion under the kit lock: the result is kept for
  // `FlushNatNegotiationResults`.
  void RecordNatNegotiationResult(int32_t player, bool success, const uint8_t address[16]);
  // Outside the kit lock, once a frame: the recorded results are applied and reported to the
  // server (`NatNegResultMessage`, guaranteed).
  void FlushNatNegotiationResults();
  // --- end of dispatcher, session control, voice

  // --- outgoing updates, per-frame step, delivery reports (i63a)
  // A local object's class whose update may be sent this frame (built each frame, never kept).
  struct UpdateCandidate {
    int32_t objectIndex = 0;
    int32_t messageClass = 0;
    float error = 0;
    bool done = false;
  };
  // Messages and bytes this frame may still send.
  void GetSendBudget(int32_t &messages, int32_t &bytes);
  // The frame's candidates, largest error first.
  void CollectUpdateCandidates(AutoArray<UpdateCandidate> &list);
  // Largest error first (the order among equal errors is not kept).
  static void SortUpdateCandidates(AutoArray<UpdateCandidate> &list);
  // Creates the update of the next usable candidate from `next` on; false when none is left.
  bool CreateNextUpdate(AutoArray<UpdateCandidate> &list, int32_t &next);
  // Builds and posts one update of a local object (flags: guaranteed, at once); its size, or
  // -1 when nothing was posted.
  int32_t UpdateObject(NetworkObject *object, int32_t messageClass, int32_t flags);
  void UpdateObjectAll(NetworkObject *object, int32_t flags) override;
  // The frame's sending: both queues within the budget, the lost objects announced and the
  // new updates by error (in "BRIEFING READ").
  void PrepareNextUpdate();
  // Updates without a verdict for more than `PendingUpdateMs` become idle again.
  void ExpirePendingUpdates();
  static constexpr uint32_t PendingUpdateMs = 5000;
  // The transport's verdict on a message id: resolves every update record sent under it.
  void OnSendComplete(int32_t messageId, bool delivered);
  static void SendCompleteCallback(uint32_t messageId, bool sent, void *context);
  // The text of the client's network situation (network command "diagnostics").
  RefString GetConnectionDiagnostics();
  // The voice system's text of its connection with the player (empty without a voice client).
  virtual RefString GetVoiceConnectionText(int32_t player);
  // "Direct", "NAT" or "* BAD VALUE *".
  static const char *GetVoiceConnectionKindName(int32_t kind);
  // The session's end as the transport reports it: the reason's text, state 0 and no transport
  // (never on the local client beside the server).
  void CheckSessionLost();
  // The localized text of a session-loss reason.
  static RefString GetSessionLostText(int32_t reason, const RefString &text);
  // The average duration of the last frames in milliseconds (the engine's; 0 without one).
  virtual float GetAverageFrameDuration();
  // The position of the scene's camera when it is not on the player's own person or a camera
  // effect runs; false otherwise. Here: false (no scene camera; the scene manager and the World
  // replace it).
  virtual bool GetFreeCameraPosition(Vector3 &position);

protected:
  // Respawn (the client's respawn work): the due respawns of the frame. Here: nothing.
  virtual void ProcessRespawns() {}
  // --- end of outgoing updates, per-frame step, delivery reports

  // --- members of the client component (the base's members come first)
  NetTranspClient *_client = nullptr;
  AutoArray<LocalObjectRecord> _localObjects;
  AutoArray<RemoteObjectRecord> _remoteObjects;
  // Both tables by id: a remote record before a local one, the first record of a table.
  NetworkIdIndex _objectIndex;
  AutoArray<LockedObjectLink> _bodies;
  AutoArray<LockedObjectLink> _wrecks;
  uint32_t _teamSwitchBlockedUntil = 0;
  // Owned; element i is the format of type i + 4.
  AutoArray<NetworkMessageFormatBase *> _formats;
  AutoArray<NetworkMessageQueueItem> _sendQueueGuaranteed;
  AutoArray<NetworkMessageQueueItem> _sendQueueCommon;
  AutoArray<ClientVoiceSource> _voiceSources;
  bool _missionFileValid = false;
  int32_t _nextSoundId = 0;
  AutoArray<ClientSoundRecord> _sounds;
  AutoArray<ClientSoundRecord> _remoteSounds;
  SoundPars _chatSound;
  // The local client's own voice endpoint: family (2 bytes, host order), port (big-endian),
  // IPv4 address (network order), 8 zero bytes.
  uint8_t _voiceAddress[16] = {};
  // How the voice connection of player 2 was made: 1 direct, 2 through NAT negotiation.
  int32_t _serverVoiceConnection = 0;
  bool _addressHasHash = false;
  Ref<ClientInfoObject> _clientInfo;
  Ref<ClientCameraPositionObject> _cameraPosition;
  int32_t _bodiesAdded = 0;
  int32_t _wrecksAdded = 0;
  int32_t _toCreateTotal = -1;
  int32_t _toCreate = -1;
  int32_t _toUpdateTotal = -1;
  int32_t _toUpdate = -1;
  AutoArray<RefString> _pendingPublicVariables;
  bool _serverAdmin = false;
  int32_t _gameMaster = 0;
  // The tick at which the network time was 0.
  uint32_t _timeOrigin = 0;
  // A close was asked for while messages were handled.
  bool _closePending = false;
  // The temporary folder was made (or found marked) by a client: it may be emptied and deleted.
  bool _tempFolderOwned = false;

  // --- members of the dispatcher, session control, voice (i62b)
  // The players who muted this player (type 188).
  AutoArray<int32_t> _remoteMuteList;
  // A NAT negotiation's outcome waiting to be sent: guarded by the kit lock.
  struct NatNegotiationRecord {
    static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

    int32_t player = 0;
    bool success = false;
    uint8_t address[16] = {};
  };
  AutoArray<NatNegotiationRecord> _natResults;
  // While it lives, the client the kit's completions are recorded with (set by `InitVoice`).
  struct NatCompletionTarget {
    NetworkClientImpl *client = nullptr;
    ~NatCompletionTarget();
  };
  NatCompletionTarget _natTarget;

  // The handlers of the session control and voice types (the message context of the
  // dispatcher; the payload is read from it).
  void OnPlayerClientState(NetworkMessageContext &context);
  void OnLogin(NetworkMessageContext &context);
  void OnLogout(NetworkMessageContext &context);
  void OnPlayerRole(NetworkMessageContext &context);
  void OnSelectPlayer(NetworkMessageContext &context);
  void OnMissionParams(NetworkMessageContext &context);
  void OnSetRoleIndex(NetworkMessageContext &context);
  void OnDisconnect(NetworkMessageContext &context);
  void OnPlayerRoleUpdate(NetworkMessageContext &context);
  void OnSessionMessage(NetworkMessageContext &context, int32_t type);
  void OnConnectVoiceDirect(NetworkMessageContext &context);
  void OnConnectVoiceNatNeg(NetworkMessageContext &context);
  void OnUpdateClientInfoDpid(NetworkMessageContext &context);
  // The own login confirmed: the voice address and the voice connection request.
  void AskConnectVoice(PlayerIdentity &identity);

  // Seams of the parts of the client built by later work: each handles the messages of its part
  // (replication, requests on objects, chat, variables, files, administration ...). Here:
  // nothing, the message is dropped.
  virtual void OnPartMessage(MessagePart part, int32_t from, NetworkMessageContext &context,
                             int32_t type);
  // Respawn (the client's respawn work): makes the person this player's unit after a selection.
  // Here: nothing.
  virtual void ApplySelectPlayer(Person *person, bool respawn, const Vector3 &position);
  // --- end of dispatcher, session control, voice members

  // --- members of the identities, custom files and signatures (i63b)
  // The messages of the parts Identities, CustomFiles and Signatures.
  void OnFilesMessage(MessagePart part, int32_t from, NetworkMessageContext &context, int32_t type);
  // A piece of a file (type 20) or of the mission file (type 22): only below "players",
  // "squads" or "MPMissionsCache", at most 16 MiB (the mission file: its header's size) and
  // at most `ClientUnfinishedFiles` open receptions; else "Client: File %s refused". A complete
  // mission file is mounted only when `CheckMissionFile` passes; else the session ends.
  void OnTransferFile(int32_t from, NetworkMessage *message, bool mission);
  // A squad the identities refer to (type 9), kept once per id.
  void OnSquad(NetworkMessageContext &context);
  void OnCustomFileList(NetworkMessageContext &context);
  void OnDeleteCustomFiles(NetworkMessageContext &context);
  void OnIntegrityQuestion(NetworkMessageContext &context);
  // Accepted keys (196), additional signed files (197) and the signature questions (198).
  void OnSignatureMessage(NetworkMessageContext &context, int32_t type);
  // Reports the file as data that failed a check (type 200, guaranteed).
  void HackedData(int32_t type, const RefString &fileName);
  // Who this client is (type 2): the player id, the server's voice and signature settings, then
  // the custom face and sounds placed for the server and the login sent (not for the hosting
  // server's own client, whose identity the server builds).
  void OnPlayerMessage(NetworkMessageContext &context);
  // The custom face and radio sounds of the login: copied to the player's own folder, and to
  // the server's (copied when hosting, else sent as type-23 pieces).
  void PlaceCustomFiles(const PlayerIdentity &identity, bool hosting);
  // The mission header (type 16): stored, then (unless only an update) the addons checked, the
  // difficulty chosen, the roles emptied and a stored copy of the mission file looked for.
  void OnMissionHeader(NetworkMessageContext &context);
  // Whether a copy of the header's mission file is here (mounted when one is found).
  bool FindMissionFile(const RefString &fileDir);
  // This process hosts the session (the manager holds a server component).
  bool IsHosting() const;
  // The login's "id": the shell's player id text.
  virtual RefString GetLoginIdText();
  // The file of the hosting server's own mission bank, copied for its client. Here: none, so
  // nothing is copied (the network server's mission preparation replaces it).
  virtual RefString GetHostMissionBankFile();

public:
  // Ends the session with the text shown to the player (chat line; a warning without an own
  // identity).
  void DisconnectWithMessage(const RefString &text);
  // Sends the local file to the server as type-23 pieces (guaranteed); false, with nothing sent
  // and one report line, when the file cannot be read whole (never padded).
  bool SendFileToServer(const RefString &remotePath, const RefString &localPath);
  // Asks the server to put the player into the role: with `update` a type-240 change of the
  // holder, else the whole role (type 17) with the player and flags; nothing for an unknown role
  // or (without `update`) when the role already has them. The local roles stay as they are.
  void AssignRole(int32_t roleIndex, int32_t player, int32_t flags, bool update) override;
  // The largest custom face (bytes, inclusive) and the limit of a custom sound (exclusive).
  static constexpr int64_t MaxCustomFaceSize = 102400;
  static constexpr int64_t CustomSoundSizeLimit = 51200;

protected:
  // --- end of identities, custom files and signatures members

  // --- data signatures, integrity queue, voice targets (i63a)
public:
  // The answers to a signature question for a bank, an additional signed file and a file of a
  // bank (false when the client cannot answer: no signature made with an accepted key, a bank
  // with patched entries, a stored digest that cannot be read). Level-2 answers of version-2
  // signatures are queued for the frame's sliced hashing.
  bool AnswerBankSignature(int32_t index, int32_t level, QFBank *bank, int32_t bankIndex);
  bool AnswerAdditionalFileSignature(int32_t index, int32_t level, const RefString &path);
  bool AnswerFileSignature(int32_t bankIndex, int32_t level, const RefString &file);
  // The queued level-2 answers, oldest first, and the check of the first.
  const AutoArray<IntegrityRecord> &GetIntegrityQuestions() const { return _integrityQuestions; }
  const IntegrityCheck &GetIntegrityCheck() const { return _integrityCheck; }
  // A frame's share of the queued answers: the first one's bank hashed a slice further, its
  // answer sent once done (its bank reported as hacked data when the hash cannot be made); a
  // first answer whose bank is no longer open is dropped.
  void ProcessIntegrityQuestions();

  // Voice: channel byte bits of a voice target (the player hears this player on its channel,
  // or directly nearby; 0: a voice peer only).
  static constexpr uint8_t VoiceHearsChannel = 0x80;
  static constexpr uint8_t VoiceHearsNearby = 0x40;
  // Voice lists rebuilt every frame; 32 targets and 64 peers fit before the heap is used.
  using VoiceTargetList = AutoArray<VoNTarget, MemAllocLocal<VoNTarget, 32>>;
  using VoicePeerList = AutoArray<VoNTarget, MemAllocLocal<VoNTarget, 64>>;
  // The player's own person as the voice needs it.
  struct OwnPersonVoice {
    bool exists = false;
    // It has a brain, and that brain's life state is not DEAD.
    bool hasBrain = false;
    bool livingBrain = false;
    Vector3 position;
  };
  // The channel the player's voice goes to (-1: none): capture on or off, the manager's voice
  // source reset, the voice system's channel (in its numbering) when it changed.
  void SetVoiceChannel(int32_t channel) override;
  // The players who hear the player's voice on a channel 1..4 (global 0: the debug line "Do not
  // call for global channel"); empty without an own person with a brain.
  void GetChannelPlayers(AutoArray<int32_t> &list, int32_t channel);
  // The players near the own person (80 m on the direct channel 5, else 50 m), not muting the
  // player, appended with `VoiceHearsNearby`.
  void GetNearbyPlayers(VoiceTargetList &list, int32_t channel);
  // Each record of `from` joins the first record of `into` with its player id (flags or-ed), or
  // is appended.
  template <class Into, class From> static void MergeVoiceTargets(Into &into, const From &from) {
    for (const VoNTarget &record : from) {
      bool merged = false;
      for (VoNTarget &existing : into) {
        if (existing.id == record.id) {
          existing.channel = uint8_t(existing.channel | record.channel);
          merged = true;
          break;
        }
      }
      if (!merged)
        into.Add(record);
    }
  }
  // The frame's voice steps: the restriction of a player not alive in the game, then the peers
  // and targets handed to the voice system.
  void UpdateVoice();

protected:
  // Reports the count of answers to a question for all candidates (a chat line the server reads
  // on a negative channel; guaranteed).
  void SendBankCountReport(int32_t count);
  void OnDataSignatureAsk(const DataSignatureAskMessage &ask);
  void OnFileSignatureAsk(const FileSignatureAskMessage &ask);
  // The signature file of the path made with an accepted key, of at least the least version.
  bool FindSignature(DataSignature &out, const RefString &path);
  // The progress display of a question for all candidates (subsystem 46). Here: nothing.
  virtual void StartSignatureProgress() {}
  virtual void RefreshSignatureProgress() {}
  virtual void FinishSignatureProgress() {}
  // `World::ScheduleBankChecks`: the background check of the bank's stored digest (-1: of every
  // bank marked for checks) (World simulation, subsystem 31). Here: nothing.
  virtual void ScheduleBankChecks(int32_t bankIndex) { (void)bankIndex; }
  // Whether the player is in the list of players who muted him.
  bool IsMutedBy(int32_t player) const;
  // Step 2 of the frame: true when the player's voice is restricted to the dead and spectators
  // (then off the channels other than group).
  bool UpdateVoiceRestriction(const OwnPersonVoice &own);
  void UpdateVoiceTargets(bool restricted, const OwnPersonVoice &own);
  // The player's own person (World 31, soldiers 22, unit AI 36). Here: none.
  virtual OwnPersonVoice GetOwnPersonVoice();
  // The players whose units hear the own unit on the channel 1 side, 2 command, 3 group,
  // 4 vehicle, in the order of the center's groups and their units (AI centers 33, groups 34,
  // vehicles 24, unit AI 36, soldiers 22). Here: none.
  virtual void CollectChannelPlayers(int32_t channel, AutoArray<int32_t> &players);
  // The players of the World's player persons that have no brain or a dead one (World 31).
  // Here: none.
  virtual void ListSilentPlayers(AutoArray<int32_t> &players);
  // Closes the World's user dialog (World 31). Here: nothing.
  virtual void CloseUserDialog() {}
  // The players whose voice positions lie within the range (the voice system's).
  virtual void FindVoicePlayersInRange(AutoArray<int32_t> &players, const Vector3 &position,
                                       float range);
  // The targets and peers to the voice system.
  virtual void ApplyVoiceLists(const VoiceTargetList &targets, const VoicePeerList &peers);

  AutoArray<IntegrityRecord> _integrityQuestions;
  IntegrityCheck _integrityCheck;
  // An update sent under a message id and not resolved yet: the id and the message, which points
  // at its record.
  struct SentUpdate {
    static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

    int32_t messageId = 0;
    Ref<NetworkMessage> message;
  };
  // In sending order; an entry whose record let go of its message is stale and skipped.
  AutoArray<SentUpdate> _sentUpdates;
  static bool IsSentUpdatePending(const SentUpdate &sent);
  // --- end of data signatures, integrity queue, voice targets

  // --- remote objects, ownership and registration (i64a)
public:
  // The messages of the parts Creation and Replication.
  void OnObjectMessage(MessagePart part, NetworkMessageContext &context, int32_t type);
  // A create message: accepted in the states 7 to 10 ("Creation of %d:%d ignored, state %s"),
  // an id in use refused ("Object %d:%d already exists"), the type's creator called ("Cannot
  // create object %d:%d" when it makes none) and the object recorded as remote.
  void OnCreateObject(NetworkMessageContext &context, int32_t type);
  // The message class of an update type (0 update, 1 position, 2 damage); -1 for other types.
  static int32_t GetUpdateClass(int32_t type);
  // An update (states 7 to 10, else dropped): applied to a remote object; "Client: Object %d:%d
  // (type %s) not found." or "Client: Object (id %d:%d, type %s) is local - update is ignored."
  void OnUpdateObject(NetworkMessageContext &context, int32_t type);
  // Connection statistics of a player (type 123, any state) into his identity.
  void OnPlayerUpdate(NetworkMessageContext &context);
  // A new owner (type 61, states 7 to 10): the object leaves this client (type 270 first) or
  // comes to it; soldiers, vehicles and AI units whose owner has gone are taken over.
  void OnChangeOwner(NetworkMessageContext &context);
  // Forgets a remote object after destroying it; nothing for an unknown id.
  void DestroyRemoteObject(int32_t creator, int32_t id);
  // Forgets every local record of the id, telling the server first when `notify` is set;
  // nothing for creator 0.
  void DeleteObject(const NetworkId &id, bool notify) override;
  // Deletes the object on every machine (a local one as `DeleteObject` with notify, a remote
  // one destroyed here and the server told); the caller then destroys it.
  virtual void ForceDeleteObject(NetworkObject *object);
  // Announces the deletion of a command this client owns and forgets it (any state).
  void DeleteCommand(AISubgroup *subgroup, NetworkObject *command) override;

  // The create senders: false (and nothing sent or registered) in the states up to 6; a
  // transfer error answers false with the object registered; otherwise whether the create
  // message (guaranteed, "guaranteed" set) was posted.
  // Any networked object; in the states up to 6 "Creation of object %s failed, state %s".
  bool CreateObject(NetworkObject *object, bool assignId) override;
  // A new entity with a new id and its "list", "name" and "idVehicle", then its turrets (every
  // turret before its sub-turrets, with new ids) once its transfer succeeded.
  bool CreateVehicle(NetworkObject *entity, int32_t list, const RefString &name,
                     int32_t idVehicle) override;
  // An entity that has its id (not creator 0 or 1): vehicle create types with their items,
  // shots without; other create types are not sent.
  bool CreateListedVehicle(NetworkObject *entity, int32_t list, const RefString &name,
                           int32_t idVehicle);
  bool CreateTurret(Transport *vehicle, const AutoArray<int32_t> &path, Turret *turret,
                    bool assignId) override;
  bool CreateCommand(AISubgroup *subgroup, NetworkObject *command, bool enqueued,
                     bool assignId) override;
  // The center, then each group, its subgroups and their units with new ids; false at the
  // first failure.
  bool CreateCenter(NetworkObject *center) override;
  // A center tree whose members have their ids (others skipped), with the subgroups' commands;
  // failures are ignored.
  void CreateCenterObjects(NetworkObject *center);
  // Every networked object of the World: the listed entities with their turrets, the AI
  // centers, the team members.
  void CreateAllObjects() override;
  // Sends the guaranteed queue at once, in order (a send at once must not overtake what was
  // queued before it).
  void FlushGuaranteedQueue();

protected:
  // The items a sender sets in the create message before the object writes its own.
  struct CreateItems;
  enum class CreateResult : uint8_t { TransferFailed, PostFailed, Posted };
  // Registers the object, builds its create message (items, the object's transfer,
  // "guaranteed") and posts it to the server with flags 1.
  CreateResult PostCreateMessage(NetworkObject *object, bool assignId, const CreateItems &items);
  // Announces the turrets of a `Transport` below `parent` with new ids, depth first.
  void CreateSubturrets(Transport *vehicle, Turret *parent, AutoArray<int32_t> &path);
  // The first local or remote record of the id, or -1.
  int32_t FindLocalRecord(const NetworkId &id) const;
  int32_t FindRemoteRecord(const NetworkId &id) const;
  // Removes every local record of the id; how many there were.
  int32_t RemoveLocalRecords(const NetworkId &id);
  // A soldier or vehicle that came to this client: takes over its player, respawn or AI unit.
  void TakeOverPerson(Person *person, bool disconnected);
  void TakeOverVehicle(Transport *vehicle);
  // The respawn position of the mission's respawn mode (2 the current position, 3 the base
  // respawn position, else "Respawn type" and the zero vector).
  Vector3 GetTakeOverRespawnPosition(NetworkObject *object);
  // Respawn (the client's respawn work): forgets the first queued respawn of the person. Here:
  // nothing (the queue starts empty).
  virtual void RemoveQueuedRespawn(Person *person) { (void)person; }
  // --- end of remote objects, ownership and registration

  // --- chat and radio, shared variables, administration (i64b)
public:
  // Chat to the server: typed and localized chat guaranteed and at once (only guaranteed while
  // the server reports "PLAYING"), radio chat guaranteed. The sender's own player name labels
  // lines without a sender unit. A text that begins with '#' never goes out as chat (it may hold
  // the administrator password): it is handed to `ProcessChatCommand`.
  void Chat(int32_t channel, const RefString &text) override;
  void Chat(int32_t channel, AIBrain *sender, const AutoArray<AIBrain *> &units,
            const RefString &text) override;
  void Chat(int32_t channel, const RefString &name, const AutoArray<AIBrain *> &units,
            const RefString &text) override;
  void LocalizedChat(int32_t channel, const AutoArray<LocalizedString> &args) override;
  void LocalizedChat(int32_t channel, AIBrain *sender, const AutoArray<AIBrain *> &units,
                     const AutoArray<LocalizedString> &args) override;
  void LocalizedChat(int32_t channel, const RefString &name, const AutoArray<AIBrain *> &units,
                     const AutoArray<LocalizedString> &args) override;
  void RadioChat(int32_t channel, AIBrain *sender, const AutoArray<AIBrain *> &units,
                 const RefString &text, const RadioSentence &sentence);
  void RadioChatWave(int32_t channel, const AutoArray<AIBrain *> &units, const RefString &wave,
                     AIBrain *sender, const RefString &senderName);
  // The longest chat text in bytes; a longer one is cut, never inside a UTF-8 sequence (the cut
  // moves back to the start of the sequence it would split).
  static constexpr int32_t MaxChatTextBytes = 150;
  static RefString CutChatText(const RefString &text);
  // The send flags of typed and localized chat for the server state last reported.
  int32_t GetChatSendFlags() const;
  // `AIBrain::GetRadioChannel`: the unit's channel of the number 0 to 5 (none when it has
  // none); another number reports "Client: Bad radio channel %d" and gives none.
  RadioChannel *GetUnitRadioChannel(AIBrain *brain, int32_t channel);

  // Shared variables and multiplayer events: senders (each to the server, guaranteed).
  // The mission namespace's variable; an object, group or team member without a network id
  // makes the name pending (sent now only from "GAME LOADED" on).
  void PublicVariable(const RefString &name) override;
  void FlushPublicVariables() override;
  void TeamMemberSetVariable(AITeamMember *member, const RefString &name) override;
  void ObjectSetVariable(Object *object, const RefString &name) override;
  void GroupSetVariable(AIGroup *group, const RefString &name) override;
  void VehMPEventHandlers(EntityAI *vehicle, int32_t eventNum,
                          const AutoArray<RefString> &handlers) override;
  void VehMPEvent(int32_t eventNum, const GameValue &value) override;
  const AutoArray<RefString> &GetPendingPublicVariables() const { return _pendingPublicVariables; }
  // The saved game's share of the client: "nextId" (default 1) and, saved and loaded in pass 1
  // only, "PublicVariableEventHandlers" (loaded handlers replace those of the same name). The
  // first error; 0 on success.
  int32_t Serialize(ParamArchive &archive);
  int32_t SerializeState(ParamArchive &archive) override { return Serialize(archive); }

  // Administration: a typed line beginning with '#' (never logged, never added to the chat
  // list). The command word (ASCII case ignored, its whole length) and its argument.
  enum ChatCommand : int32_t {
    ChatCmdNone = -1,
    ChatCmdLogin = 0,
    ChatCmdLogout,
    ChatCmdKick,
    ChatCmdRestart,
    ChatCmdMission,
    ChatCmdMissions,
    ChatCmdShutdown,
    ChatCmdReassign,
    ChatCmdMonitor,
    ChatCmdUserList,
    ChatCmdVote,
    ChatCmdAdmin,
    ChatCmdInit,
    ChatCmdDebug,
    ChatCmdExec,
    ChatCmdLock,
    ChatCmdUnlock,
    ChatCmdCount,
  };
  static int32_t FindChatCommand(const char *word, int32_t length);
  // False for a text that does not begin with '#'; true otherwise (consumed, whether or not
  // something was sent). A command that may not be given now sends nothing (unless this
  // machine hosts the server).
  bool ProcessChatCommand(const RefString &text) override;
  // The text begins with '#' and names a command that may be given now.
  bool IsAllowedChatCommand(const RefString &text) override;
  bool CanIssueCommand(int32_t command) const;
  // The dpnid of the first identity named so (ASCII case ignored), else of the first whose
  // player id is the number the text begins with; 1 when none.
  int32_t FindPlayer(const RefString &text);
  // The user list's line text of one player: the name and its ping or status in brackets.
  RefString DescribePlayer(const PlayerIdentity &identity) const;
  void Kick(int32_t player) override;
  void LockSession(bool lock) override;
  void SelectMission(const RefString &mission, int32_t difficulty) override;
  void VoteMission(const RefString &mission, int32_t difficulty) override;
  // Network command 118 of the server (codes 1, 10, 12, 13, 17, 19, 22, 24, 25, 26, 27; others
  // ignored) and the mission vote's progress (194).
  void OnNetworkCommand(NetworkMessageContext &context);
  void OnVotingMissionProgress(NetworkMessageContext &context);

protected:
  // The handlers of the parts Chat (12, 13, 14, 191) and Variables (10, 11, 231, 235, 262, 263).
  void OnChatMessage(NetworkMessageContext &context, int32_t type);
  void OnVariablesMessage(NetworkMessageContext &context, int32_t type);
  void OnChat(NetworkMessageContext &context);
  void OnLocalizedChat(NetworkMessageContext &context);
  void OnRadioChat(NetworkMessageContext &context);
  void OnRadioChatWave(NetworkMessageContext &context);
  // The listener of radio traffic: the own person, when the channel is 0 or it is addressed.
  Person *FindRadioListener(int32_t channel, const AutoArray<SoftLink<AIUnit>> &units);
  void OnPublicVariable(NetworkMessageContext &context);
  void OnTeamMemberSetVariable(NetworkMessageContext &context);
  void OnObjectSetVariable(NetworkMessageContext &context);
  void OnGroupSetVariable(NetworkMessageContext &context);
  void OnVehMPEventHandlers(NetworkMessageContext &context);
  void OnVehMPEvent(NetworkMessageContext &context);
  // Runs the handler registered for the variable (name compared without ASCII case) with
  // "_this" = [name, value] in the mission namespace.
  void RunPublicVariableHandler(const RefString &name, const GameValue &value);
  // A command of the code with the content's bytes to the server, guaranteed.
  void SendNetworkCommand(int32_t code, const AutoArray<uint8_t> &content);
  // --- end of chat and radio, shared variables, administration

private:
  // Construction steps shared by the constructors, before and after the transport.
  void InitMembers();
  void FinishConstruction(bool tempFolder);
  // The temporary folder at construction (emptied when ours) and at destruction (removed when
  // ours).
  void PrepareTempFolder();
  void RemoveTempFolder();
  void ClearFormats();
  // The index made again from both tables (after records moved).
  void RebuildObjectIndex();
  // The receive pass of one frame.
  void ReceiveMessages();
  // The frame's lag and desync levels and the silence flag (i63a).
  void UpdateLagLevels();
  // Sends the front of the common queue alone or as a run; the bookkeeping of its records.
  void SendCommonRun(int32_t count, int32_t &sent, int32_t &sentBytes);
  void NoteUpdateSent(const NetworkMessageQueueItem &item, int32_t messageId);
  // Points each created message at its record again after the records moved (i63a).
  void RelinkUpdateRecords();
};

// --- identities, custom files and signatures (i63b)
// A path from the server resolved: "$" and the separator after it stand for the user folder
// (none here: the rest is taken below the working folder); any other path is unchanged.
RefString ResolveUserPath(const char *path);
// True when the server's path (before resolution) may be written by this client: confined and
// below "players\", "squads\" or "MPMissionsCache\" (ASCII case ignored).
bool IsClientWritablePath(const char *path);
// True when the server's path may be read: confined, not empty, and below the folder when one
// is given.
bool IsClientReadablePath(const char *path, const char *folder);
// The stored mission file path + ".pbo" is the header's (regular file, "fileSizeH" 0, size
// "fileSizeL", checksum "fileCRC"): then mounted as the current mission bank; true when
// mounted.
bool CheckMissionFile(const char *path, const MissionHeaderMessage &header);
// True when a path from the server stays below the folder it is resolved against ("$" and the
// separator after it dropped; the empty path stays there too).
bool IsConfinedServerPath(const char *path);
// Deletes the folder (a "\"-style path) with everything in it, links not followed; nothing
// when it does not exist.
void DeleteClientFolder(const char *path);
// Appends to `missing` every name without a class of that name (ASCII case ignored) under
// "CfgPatches" of the configuration (every name when it has none), and reports them.
void FindMissingAddons(const AutoArray<RefString> &names, AutoArray<RefString> &missing);
// The localized "STR_MSG_ADDON_MISSING" followed by the names joined with ", ".
RefString GetMissingAddonsText(const AutoArray<RefString> &names);
// The candidates of a signature question: the open banks marked for signature checks and the
// additional signed files.
int32_t CountSignatureCandidates(int32_t additionalFiles);
// --- end of identities, custom files and signatures

// The factory the program installs at start-up: the server's component and this client, local
// or remote.
class ClientComponentFactory : public ServerComponentFactory {
public:
  NetworkClient *CreateLocalClient(NetworkManager *manager, NetworkServer *server,
                                   int32_t flags) override;
  NetworkClient *CreateRemoteClient(NetworkManager *manager, const RefString &address,
                                    const RefString &password) override;
};

// Installs the factory above as the network manager's (start-up).
void InstallClientComponentFactory();
