// The two voice carriers on the wire: voice control messages (the data of channel messages
// flagged 0x0008, 11-byte header) and voice packets (bare datagrams between voice clients, or
// the payload of a type-7 control message). Every multi-byte field is little-endian. Parsing
// checks every length against the bytes given; nothing here keeps state.
#pragma once

#include <cstdint>

#include "core/containers/auto_array.h"

constexpr uint32_t VoiceControlMagic = 0xC1C1A027;
// Relayed voice data for playback; never a control message.
constexpr uint32_t VoiceRelayedDataMagic = 0xDADA8FC1;
constexpr uint32_t VoiceControlHeaderSize = 11;
constexpr uint32_t VoicePacketHeaderSize = 17;
constexpr uint32_t VoiceRelayRecordSize = 8;

enum VoiceControlType : uint8_t {
  VoiceControlInfo = 1,
  VoiceControlLeave = 4,
  VoiceControlPeerReport = 5,
  VoiceControlTopology = 6,
  VoiceControlPacket = 7,
  VoiceControlLinkLost = 8,
};

struct VoiceControlView {
  int32_t playerId = 0;
  uint8_t type = 0;
  uint16_t payloadLength = 0;
  const uint8_t *payload = nullptr;
};

// False when the data is shorter than the header plus its payload length or the magic is not
// the control magic. Bytes after the payload are ignored.
bool ParseVoiceControl(const uint8_t *data, uint32_t size, VoiceControlView &out);
// Header and payload into `out`; the bytes written, 0 when they do not fit.
uint32_t WriteVoiceControl(uint8_t *out, uint32_t capacity, int32_t playerId, uint8_t type,
                           const uint8_t *payload, uint16_t payloadLength);

// A type-8 payload: the addressee and the player that lost contact; false when the payload is
// shorter than 8 bytes.
bool ParseVoiceLinkLost(const VoiceControlView &control, int32_t &addressee, int32_t &lost);

// A type-5 payload: a signed count, then that many ids. `ids` gets the ids the payload holds,
// at most `count` of them (none for a negative count); false when not even the count is there.
bool ReadVoicePeerReport(const uint8_t *payload, uint32_t length, AutoArray<int32_t> &ids);

// A type-6 payload: a signed clique count (negative: a continuation of the topology begun by the
// last message with a non-negative count), then per clique a signed member count and the ids.
// Read only as far as the payload reaches: `cliques` gets at most |count| cliques, a clique cut
// short by the payload's end keeps the ids that are there, and a negative member count is an
// empty clique. False when not even the count is there.
bool ReadVoiceTopology(const uint8_t *payload, uint32_t length, int32_t &count,
                       AutoArray<AutoArray<int32_t>> &cliques);

// 32-bit integers little-endian into `out`; the bytes written, 0 when they do not fit.
uint32_t WriteVoiceInts(uint8_t *out, uint32_t capacity, const int32_t *values, uint32_t count);

// Special values of a special packet.
constexpr int64_t VoiceSpecialKeepAlive = 0;
constexpr int64_t VoiceSpecialProbe = 1;
constexpr int64_t VoiceSpecialProbeAnswer = 2;

struct VoiceRelayRecord {
  int32_t playerId = 0;
  uint8_t channel = 0;
};

enum class VoicePacketKind {
  TooShort,   // under 17 bytes
  Special,    // exactly 17 bytes with marker 0
  Voice,      // records and voice data within the packet
  BadRecords, // the record count reaches before the packet's start
  ShortVoice, // the stated voice length runs into the records or past the end
};

struct VoicePacketView {
  int32_t speakerId = 0;
  uint8_t channel = 0;
  int64_t special = 0; // also the eight bytes a voice packet carries unchanged
  uint16_t marker = 0;
  uint16_t voiceLength = 0;
  const uint8_t *voice = nullptr;
  uint32_t recordCount = 0;
  const uint8_t *records = nullptr;
};

VoicePacketKind ParseVoicePacket(const uint8_t *data, uint32_t size, VoicePacketView &out);
// Record `index` (< recordCount) of a parsed voice packet.
VoiceRelayRecord GetVoiceRelayRecord(const VoicePacketView &packet, uint32_t index);

// A special packet: 17 bytes.
uint32_t WriteVoiceSpecial(uint8_t *out, uint32_t capacity, int32_t speakerId, int64_t value);
// A voice packet for `destination`: one record naming the destination itself is folded (its
// channel byte at offset 4, count 0). Padding bytes of records are written as 0. The bytes
// written, 0 when they do not fit or `recordCount` is above 255.
uint32_t WriteVoicePacket(uint8_t *out, uint32_t capacity, const VoicePacketView &packet,
                          const VoiceRelayRecord *records, uint32_t recordCount,
                          int32_t destination);
