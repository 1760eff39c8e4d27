// `NetworkComponent`: the common base of the server and the client component. It keeps the
// players, squads and mission header both sides share (the role lists, of the payloads' class,
// are kept by the server and the client), the in-process queue between a server and its own
// client in one process, the per-player traffic records, and the message machinery: frames and
// aggregates, sending, receiving and decoding, the item codecs by format, copies and dumps. A
// component is owned by the network manager and used on the main thread.
//
// The frame of one message: type id (unsigned varint), time (4 bytes, little-endian), then
// every item of the type's format in order, with no names, tags or lengths. The aggregate:
// 03, time, count (unsigned varint), then per message its type id and its items.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"
#include "core/containers/item_relocation.h"
#include "core/containers/ref_count.h"
#include "core/containers/ref_string.h"
#include "network/component/network_identities.h"
#include "network/component/network_seams.h"
#include "network/messages/network_id.h"
#include "network/messages/network_message.h"
#include "network/messages/network_message_format.h"
#include "network/messages/network_simple_object.h"

class NetworkMessageRaw;
class NetworkMessageTransferFile;
class NetworkObject;
class QFBank;

// Send flags (a 32-bit word passed with every send).
enum NetworkMessageFlags : int32_t {
  // Delivery guaranteed: the player's guaranteed queue, or at once with `MsgUrgent`.
  MsgGuaranteed = 1,
  // With `MsgGuaranteed` only: encoded and sent at once; passed on to the transport.
  MsgUrgent = 2,
  // The session tracks the guaranteed message; added to an over-large unguaranteed frame.
  MsgTracked = 8,
};

// The player id of the session server, and of the client running in the server's process.
constexpr int32_t ServerPlayerId = 1;
constexpr int32_t LocalClientPlayerId = 2;

// Nested messages deeper than this (the outer message being level 0) fail their item when
// encoded, decoded, sized, copied or dumped: received formats can nest a type in itself.
constexpr int32_t MaxMessageNesting = 8;

// A message posted by the other component of the same process.
struct LocalMessage {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  int32_t from = 0;
  int32_t type = 0;
  Ref<NetworkMessage> message;
};

// An entry of a player's guaranteed or common send queue.
struct NetworkMessageQueueItem {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  int32_t type = 0;
  Ref<NetworkMessage> message;
};

// Files travel in parts of at most this many data bytes: part i starts at byte 462 * i.
constexpr int32_t FilePartSize = 462;
// The unfinished received files one sender may have at once, on the server and on a client.
constexpr int32_t ServerUnfinishedFiles = 16;
constexpr int32_t ClientUnfinishedFiles = 64;

// A file being received in parts from one sender (`NetworkComponent::ReceiveFilePart`). `Add`
// gives a record with an empty name, empty arrays and 0 bytes.
struct ReceivingFile {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  // The key of the transfer: the sender and the path (compared with case).
  int32_t sender = 0;
  RefString fileName;
  // One flag per part: 1 once that part arrived.
  AutoArray<uint8_t> receivedParts;
  AutoArray<uint8_t> data;
  int32_t bytesReceived = 0;
};

// A public key accepted for data signatures: its name and its content.
struct AcceptedKeyRecord {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  RefString name;
  NetworkByteBuffer content;
};

// The lookups every message routine needs of a component.
class INetworkComponent {
public:
  virtual ~INetworkComponent() = default;
  // The format that messages of the type are encoded and decoded with, or null.
  virtual const NetworkMessageFormatBase *GetFormat(int32_t type) const = 0;
  // The same lookup, used when copying messages.
  virtual const NetworkMessageFormatBase *GetFormatForCopy(int32_t type) const = 0;
  // The networked object of the id, or null.
  virtual NetworkObject *GetObject(const NetworkId &id) = 0;
};

class NetworkComponent : public INetworkComponent {
public:
  // Messages and bytes to and from one player.
  struct TrafficStats {
    int32_t player = 0;
    int32_t messagesSent = 0;
    int32_t bytesSent = 0;
    int32_t messagesReceived = 0;
    int32_t bytesReceived = 0;
  };

  // The owner (not owned) may be null in tools and tests: then no in-process delivery.
  explicit NetworkComponent(INetworkComponentOwner *manager);
  NetworkComponent(const NetworkComponent &) = delete;
  NetworkComponent &operator=(const NetworkComponent &) = delete;
  ~NetworkComponent() override;

  // Hands an encoded frame to the session: true when it took it, with its message id in
  // `messageId` (preset to -1).
  virtual bool Transmit(int32_t to, const NetworkMessageRaw &frame, int32_t &messageId,
                        int32_t flags) = 0;
  // The component's diagnostics display.
  virtual void DisplayDiagnostics() = 0;
  // The per-frame step.
  virtual void OnSimulate() = 0;
  // Handles one decoded message; the caller holds a reference for the call.
  virtual void OnMessage(int32_t from, NetworkMessage *message, int32_t type) = 0;
  // Asks the session's message pool to give back memory it does not need; its answer.
  virtual int32_t ReleaseMessageMemory() = 0;
  // True for the player id of a client in this process (the server: 2).
  virtual bool IsLocalClient(int32_t player) const;
  // Bytes of a received frame, for the server's counters.
  virtual void OnBytesReceived(int32_t bytes);
  // Makes the payload's message (type of its plain class, stamped with the game time) and
  // posts it; -1 when there is none, it cannot be made or its transfer fails.
  virtual int32_t SendMsg(int32_t to, NetworkSimpleObject *object, int32_t flags);
  // "Server" or "Client".
  virtual const char *GetName() const = 0;
  // Before a received message of a type above 3 is decoded: nothing here and on the server; the
  // client gives each bound member its own format's default (`SetOwnFormatDefaults`).
  virtual void SetFormatDefaults(NetworkMessage *message, int32_t type);
  // Appends to the player's guaranteed or common send queue.
  virtual void EnqueueGuaranteed(int32_t to, NetworkMessage *message, int32_t type) = 0;
  virtual void EnqueueCommon(int32_t to, NetworkMessage *message, int32_t type) = 0;

  // Sending. `PostMsg`: -1 without a format or when an immediate send fails; 0 when handed to
  // the other component of the process, queued guaranteed or sent at once; 1 when queued in
  // the common queue.
  int32_t PostMsg(int32_t to, NetworkMessage *message, int32_t type, int32_t flags);
  // One message as its own frame; the transport's message id, or -1. An unguaranteed frame
  // longer than "maxPacketSize" - 52 goes guaranteed and tracked.
  int32_t SendMsgNow(int32_t to, NetworkMessage *message, int32_t type, int32_t flags);
  // The queue entries first..end-1 as one aggregate frame (a single entry as its own frame);
  // the transport's message id, or -1.
  int32_t SendMsgsAggregated(int32_t to, const AutoArray<NetworkMessageQueueItem> &queue,
                             int32_t first, int32_t end, int32_t flags);
  // Counts the frame as sent and hands it to `Transmit`; a refusal writes the debug line
  // "Message not sent - error %x, message ID = %x, to %d (%s)" and gives -1.
  int32_t TransmitMessage(int32_t to, const NetworkMessageRaw &frame, int32_t flags);
  // The bytes of the message's single frame; 0 when the type has no format.
  int32_t CalculateMessageSize(NetworkMessage *message, int32_t type);

  // Receiving: decodes every message of a frame and hands each complete one to `OnMessage`. A
  // read that fails, a type without a format and the end of the data end the frame; bytes left
  // after the last message are ignored.
  void DecodeMessage(int32_t from, NetworkMessageRaw &in);
  // Delivers the in-process queue to `OnMessage` (entries added meanwhile too), then empties it.
  void ProcessLocalMessages();
  // Appends a message of the other component of the process.
  void AddLocalMessage(int32_t from, int32_t type, NetworkMessage *message);
  const AutoArray<LocalMessage> &GetLocalMessages() const { return _localMessages; }

  // The items of a message by format. A null message, and an unbound item, write the default:
  // an absent object for 16, an empty array for 15, the nested type's defaults for 14. False
  // when a nested type has no format or nests deeper than `MaxMessageNesting`.
  bool EncodeMessageItems(NetworkMessageRaw &out, NetworkMessage *message,
                          const NetworkMessageFormatBase &format, int32_t depth = 0);
  // One value (a member or a default of the item's storage shape).
  bool EncodeItem(NetworkMessageRaw &out, NetworkMessage *message, const void *value,
                  const NetworkMessageFormatItem &item, int32_t depth = 0);
  // Reads the items into the message's members (unbound ones are read and dropped); false when
  // an item fails, after its report.
  bool DecodeMessageItems(NetworkMessage *message, NetworkMessageRaw &in,
                          const NetworkMessageFormatBase &format, int32_t type, int32_t depth = 0);
  // Reads one value into the target; a failure writes "Unexpected message data (message %s,
  // item %s)" and the bytes before and of the item, unless a nested message reported it.
  bool DecodeItem(NetworkMessageRaw &in, NetworkMessage *message, void *target,
                  const NetworkMessageFormatItem &item, int32_t depth = 0);
  // The bytes `EncodeItem` and `EncodeMessageItems` write.
  int32_t CalculateItemSize(NetworkMessage *message, const void *value,
                            const NetworkMessageFormatItem &item, int32_t depth = 0);
  int32_t CalculateItemsSize(NetworkMessage *message, const NetworkMessageFormatBase &format,
                             int32_t depth = 0);

  // Makes `to` a deep copy of `from` (same class): nested messages are new copies, strings
  // shared.
  void CopyMessage(NetworkMessage *to, NetworkMessage *from,
                   const NetworkMessageFormatBase &format);
  // The context's message as diagnostic lines (`NetworkDiagLog`): the header line, and from
  // level 3 one or more lines per bound item.
  void DumpMessage(NetworkMessageContext &context, const NetworkMessageFormatBase &format,
                   int32_t level, const RefString &indent);

  // Traffic records: one per player, made on first use.
  void CountSent(int32_t player, int32_t bytes);
  void CountReceived(int32_t player, int32_t bytes);
  // The record of the player, or null.
  const TrafficStats *FindTrafficStats(int32_t player) const;
  const AutoArray<TrafficStats> &GetTrafficStats() const { return _traffic; }

  // Files received in parts. Every part is checked against the caller's size cap and against
  // itself before anything is allocated: 0 <= totSize <= maxSize, totSegments = max(1, (totSize
  // + 461) / 462), 0 <= curSegment < totSegments, at most 462 data bytes inside [0, totSize),
  // and the same totSize as the record it joins; any other part is ignored (0). A sender keeps
  // at most `maxUnfinished` unfinished files (a new one drops the oldest). The answer: 0 while
  // parts are missing; 1 when the file is complete and written, or for the path "." kept in the
  // process-wide buffer (`GetReceivedDotFile`); -1 when the complete file's path is not a
  // confined relative name (absolute, drive, empty, ".." or NUL-holding component) or writing
  // it failed. The file is written to "<path>.part" and renamed over the path only when the
  // write succeeded; a failed write leaves neither name.
  int32_t ReceiveFilePart(int32_t sender, const NetworkMessageTransferFile &part, int32_t maxSize,
                          int32_t maxUnfinished);
  // Drops the unfinished files of a player (when he leaves).
  void DropFileTransfers(int32_t player);
  const AutoArray<ReceivingFile> &GetFileTransfers() const { return _files; }
  // Sends a local file to a player as "TransferFile" parts (type 20, guaranteed), stored there
  // under `path`: 0 when every part was posted (an empty file has none), -1 when the file is
  // missing, not a regular file, ended before its size, or a part could not be posted.
  virtual int32_t SendFile(int32_t to, const RefString &path, const RefString &localFile);

  // The first identity of the player id, or null.
  PlayerIdentity *FindIdentity(int32_t player);
  // The first identity with the player number (`playerid`, given by the server), or null.
  PlayerIdentity *FindIdentityByNumber(int32_t playerNumber);
  AutoArray<PlayerIdentity> &GetIdentities() { return _identities; }
  // The squads the component knows, each once by its `id`.
  AutoArray<Ref<SquadIdentity>> &GetSquads() { return _squads; }
  INetworkComponentOwner *GetManager() const { return _manager; }

  // Gives each bound member of the message the default of its item in this program's own
  // format of the type (the registered table, not a received format); the nested kinds keep
  // theirs. The client's `SetFormatDefaults`.
  static void SetOwnFormatDefaults(NetworkMessage *message, int32_t type);

protected:
  TrafficStats &TrafficRecord(int32_t player);

  INetworkComponentOwner *_manager;
  int32_t _nextId = 0;
  AutoArray<Ref<SquadIdentity>> _squads;
  AutoArray<PlayerIdentity> _identities;
  MissionHeader _missionHeader;
  float _param1 = 0;
  float _param2 = 0;
  AutoArray<float> _paramsArray;
  AutoArray<LocalMessage> _localMessages;
  AutoArray<ReceivingFile> _files;
  AutoArray<TrafficStats> _traffic;
  AutoArray<AcceptedKeyRecord> _acceptedKeys;
  int32_t _signatureCheck = 0;
  AutoArray<RefString> _additionalFiles;

private:
  bool EncodeUnboundItem(NetworkMessageRaw &out, const NetworkMessageFormatItem &item,
                         int32_t depth);
  bool EncodeValue(NetworkMessageRaw &out, NetworkMessage *message, const void *value,
                   NetworkDataType type, NetworkCompression compression, int32_t nestedType,
                   int32_t depth);
  bool DecodeValue(NetworkMessageRaw &in, NetworkMessage *message, void *target,
                   const NetworkMessageFormatItem &item, NetworkDataType type,
                   NetworkCompression compression, int32_t nestedType, int32_t depth,
                   bool &nestedReported);
  int32_t ValueSize(NetworkMessage *message, const void *value, NetworkDataType type,
                    NetworkCompression compression, int32_t nestedType, int32_t depth);
  bool DecodeNested(NetworkMessageRaw &in, NetworkMessage *message, Ref<NetworkMessage> &target,
                    int32_t nestedType, int32_t depth, bool &nestedReported);
  void CopyNested(Ref<NetworkMessage> &to, const Ref<NetworkMessage> &from, int32_t nestedType,
                  int32_t depth);
  void CopyItems(NetworkMessage *to, NetworkMessage *from, const NetworkMessageFormatBase &format,
                 int32_t depth);
  void DumpItems(NetworkMessageContext &context, const NetworkMessageFormatBase &format,
                 int32_t level, const RefString &indent, int32_t depth);
  void DumpNested(NetworkMessageContext &context, NetworkMessage *nested, int32_t nestedType,
                  int32_t level, const RefString &indent, int32_t depth);
};

// The contents of the last complete file received under the path "." (kept in memory, never
// written); empty before one arrives.
const AutoArray<uint8_t> &GetReceivedDotFile();

// Makes a mission bank the current one: unloads every bank whose prefix begins with
// "mpmissions\__cur_mp." and mounts the bank file (the name without ".pbo") under
// "mpmissions\__cur_mp.<world>\", whatever prefix the bank names itself. The bank, or null when
// it cannot be opened (the failure is reported by the bank).
QFBank *MountMissionBank(const char *bankFile, const char *world);

// Gives the receiver the custom face of the owner (the server's `SendCustomFace`): from the
// instance temporary folder's "players\<encoded name>\" the first of "face.paa" and
// "face.jpg" that exists is copied to the user folder's "players\<encoded name>\" when the
// receiver is the client in this process, else sent to the receiver under
// "$\players\<encoded name>\<file>". Nothing when neither exists.
void SendCustomFace(NetworkComponent &server, int32_t receiver, const char *ownerName);
