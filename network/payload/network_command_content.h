// The administration commands of type 118: their codes and the one codec of their content. The
// content is read front to back: 32-bit integers and floats little-endian, single bytes, and
// texts ended by a zero byte (their bytes kept as they are). A read that needs more than is left
// answers 0 or an empty text and does not move, so a short content reads as zeros. Every sender
// and reader of command contents goes through this codec. Main thread only.
#pragma once

#include <cstdint>

#include "config/stringtable/stringtable.h"
#include "core/containers/auto_array.h"
#include "core/containers/item_relocation.h"
#include "core/containers/ref_string.h"

class NetworkByteBuffer;

// Command codes ("type" of type 118) and their content.
enum NetworkCommandCode : int32_t {
  // Client: log in as game master and administrator; the password text.
  NetCmdLogin = 0,
  // Server: administrator rights granted; optionally one byte, 1 when chosen by vote.
  NetCmdLoggedIn = 1,
  // Client: give up the administrator rights.
  NetCmdLogout = 2,
  // Client: remove a player; his int32 player id.
  NetCmdKick = 3,
  NetCmdRestart = 4,
  // Client: select a mission; the mission name, then the difficulty name.
  NetCmdMission = 5,
  // Client: back to mission selection.
  NetCmdMissions = 6,
  NetCmdShutdown = 7,
  // Client: back to role assignment.
  NetCmdReassign = 8,
  // Client: ask for monitoring reports; the interval in seconds as a float (10.0 by default).
  NetCmdMonitorAsk = 9,
  // Server: a monitoring report (`NetworkMonitorReport`).
  NetCmdMonitorAnswer = 10,
  // Client: vote; the int32 code voted for, then for kick and admin the int32 player id.
  NetCmdVote = 11,
  // Server: the missions on offer (`WriteMissionList`).
  NetCmdMissionList = 12,
  // Server: its millisecond clock as one int32.
  NetCmdServerTime = 13,
  // Client: read the server configuration again.
  NetCmdInit = 15,
  // Client: lock (byte 1) or unlock (byte 0) the session.
  NetCmdLock = 16,
  // Server: the administrator rights have ended.
  NetCmdLoggedOut = 17,
  // Client: a debugging request; the argument text.
  NetCmdDebugAsk = 18,
  // Server: a text for the client's debug output.
  NetCmdDebugAnswer = 19,
  // Client: a command for the server; the argument text, answered with code 22.
  NetCmdExec = 21,
  // Server: a text shown among the chat lines.
  NetCmdExecAnswer = 22,
  NetCmdReserved = 23,
  // Server: the two int32 values of the client's transfer pacing.
  NetCmdTransferPacing = 24,
  // Both: the server asks for the client's connection diagnostics; the client answers the text.
  NetCmdDiagnostics = 25,
  // Server: the date and time of the game clock.
  NetCmdGameClock = 26,
  // Server: descriptions and respawn modes of the missions on offer
  // (`WriteMissionDescriptions`).
  NetCmdMissionDescriptions = 27,
};
// Codes of this value and above are not for the server, which ignores them.
constexpr int32_t NetCmdFirstIgnoredByServer = 26;
// The monitoring interval of a "monitor" command without an argument, in seconds.
constexpr float NetCmdDefaultMonitorInterval = 10.0f;

// The codec: a reader and a writer of command contents.
struct NetworkCommandContent {
  // Reads a content that it does not own; the bytes must outlive the reader.
  class Reader {
  public:
    Reader(const uint8_t *data, int32_t size)
        : _data(data), _size(data != nullptr && size > 0 ? size : 0) {}
    explicit Reader(const NetworkByteBuffer &content);

    int32_t ReadInt();
    float ReadFloat();
    uint8_t ReadByte();
    // The text up to its zero byte, the position after it; a text without its zero byte before
    // the end reads as empty and the position stays.
    RefString ReadString();
    // One byte of kind (kept as read), then the text.
    LocalizedString ReadLocalized();

    int32_t GetPos() const { return _pos; }
    int32_t Left() const { return _size - _pos; }

  private:
    const uint8_t *_data;
    int32_t _size;
    int32_t _pos = 0;
  };

  // Appends to a content of its own.
  class Writer {
  public:
    void WriteInt(int32_t value);
    void WriteFloat(float value);
    void WriteByte(uint8_t value);
    // The text's bytes and a zero byte (a null text: the zero byte alone).
    void WriteString(const RefString &text);
    void WriteLocalized(const LocalizedString &text);

    const AutoArray<uint8_t> &Bytes() const { return _bytes; }
    // The content so far into a message's byte block.
    void CopyTo(NetworkByteBuffer &content) const;

  private:
    AutoArray<uint8_t> _bytes;
  };
};

// An entry of the missions that the server offers: the fields of code 12, then those of 27.
struct NetworkMissionOffer {
  static constexpr ItemRelocation ArrayRelocation = ItemRelocation::Bitwise;

  RefString name;
  RefString world;
  RefString gameType;
  LocalizedString briefingName;
  int32_t type = 0;
  // -1 where the mission does not say.
  int32_t minPlayers = 0;
  int32_t maxPlayers = 0;
  int32_t bandwidthPerClient = 0;
  LocalizedString briefingDescription;
  int32_t respawn = 0;
};

// Code 12: per entry, with no count, name, world and game type; the display name; type,
// minPlayers, maxPlayers, bandwidthPerClient. An entry with an empty name ends the list for a
// reader, so the writer stops before one.
void WriteMissionList(NetworkCommandContent::Writer &out,
                      const AutoArray<NetworkMissionOffer> &missions);
// Replaces the list with the entries up to the first empty or missing name.
void ReadMissionList(NetworkCommandContent::Reader &in, AutoArray<NetworkMissionOffer> &missions);
// Code 27: the int32 count, then per entry the description and the int32 respawn mode.
void WriteMissionDescriptions(NetworkCommandContent::Writer &out,
                              const AutoArray<NetworkMissionOffer> &missions);
// Fills description and respawn of the first entries of the list: as many as the count says,
// at most as many as the list holds.
void ReadMissionDescriptions(NetworkCommandContent::Reader &in,
                             AutoArray<NetworkMissionOffer> &missions);

// Code 10: the server's load, six 32-bit fields in this order.
struct NetworkMonitorReport {
  float framesPerSecond = 0;
  // Bytes of the allocator's heap in use.
  int32_t memoryUsed = 0;
  // Bytes per second of messages received and handed to the transport.
  float receivedPerSecond = 0;
  float sentPerSecond = 0;
  // Bytes waiting in the players' guaranteed and non-guaranteed send queues.
  int32_t guaranteedQueued = 0;
  int32_t commonQueued = 0;

  void Write(NetworkCommandContent::Writer &out) const;
  void Read(NetworkCommandContent::Reader &in);
};
