#include "network/voice/voice_wire.h"

#include <cstring>

namespace {
uint16_t Read16(const uint8_t *at) { return uint16_t(at[0] | (at[1] << 8)); }
uint32_t Read32(const uint8_t *at) {
  return uint32_t(at[0]) | (uint32_t(at[1]) << 8) | (uint32_t(at[2]) << 16) |
         (uint32_t(at[3]) << 24);
}
void Write16(uint8_t *at, uint16_t v) {
  at[0] = uint8_t(v);
  at[1] = uint8_t(v >> 8);
}
void Write32(uint8_t *at, uint32_t v) {
  for (int i = 0; i < 4; ++i)
    at[i] = uint8_t(v >> (8 * i));
}
void Write64(uint8_t *at, uint64_t v) {
  Write32(at, uint32_t(v));
  Write32(at + 4, uint32_t(v >> 32));
}
} // namespace

bool ParseVoiceControl(const uint8_t *data, uint32_t size, VoiceControlView &out) {
  if (!data || size < VoiceControlHeaderSize || Read32(data) != VoiceControlMagic)
    return false;
  const uint16_t length = Read16(data + 9);
  if (size - VoiceControlHeaderSize < length)
    return false;
  out.playerId = int32_t(Read32(data + 4));
  out.type = data[8];
  out.payloadLength = length;
  out.payload = data + VoiceControlHeaderSize;
  return true;
}

uint32_t WriteVoiceControl(uint8_t *out, uint32_t capacity, int32_t playerId, uint8_t type,
                           const uint8_t *payload, uint16_t payloadLength) {
  const uint32_t total = VoiceControlHeaderSize + payloadLength;
  if (!out || capacity < total || (payloadLength && !payload))
    return 0;
  Write32(out, VoiceControlMagic);
  Write32(out + 4, uint32_t(playerId));
  out[8] = type;
  Write16(out + 9, payloadLength);
  if (payloadLength)
    memcpy(out + VoiceControlHeaderSize, payload, payloadLength);
  return total;
}

bool ParseVoiceLinkLost(const VoiceControlView &control, int32_t &addressee, int32_t &lost) {
  if (!control.payload || control.payloadLength < 8)
    return false;
  addressee = int32_t(Read32(control.payload));
  lost = int32_t(Read32(control.payload + 4));
  return true;
}

bool ReadVoicePeerReport(const uint8_t *payload, uint32_t length, AutoArray<int32_t> &ids) {
  ids.Resize(0);
  if (!payload || length < 4)
    return false;
  const int32_t count = int32_t(Read32(payload));
  const uint32_t held = (length - 4) / 4;
  const uint32_t n = count < 0 ? 0 : (uint32_t(count) < held ? uint32_t(count) : held);
  ids.Realloc(int32_t(n));
  for (uint32_t i = 0; i < n; ++i)
    ids.Add(int32_t(Read32(payload + 4 + 4 * i)));
  return true;
}

bool ReadVoiceTopology(const uint8_t *payload, uint32_t length, int32_t &count,
                       AutoArray<AutoArray<int32_t>> &cliques) {
  cliques.Resize(0);
  if (!payload || length < 4)
    return false;
  count = int32_t(Read32(payload));
  // Every clique takes at least its member count, so the payload bounds the loop.
  const uint64_t wanted = count < 0 ? uint64_t(-int64_t(count)) : uint64_t(count);
  uint32_t at = 4;
  for (uint64_t c = 0; c < wanted && length - at >= 4; ++c) {
    const int32_t members = int32_t(Read32(payload + at));
    at += 4;
    const uint32_t held = (length - at) / 4;
    const uint32_t n = members < 0 ? 0 : (uint32_t(members) < held ? uint32_t(members) : held);
    AutoArray<int32_t> &clique = cliques[cliques.Append()];
    clique.Realloc(int32_t(n));
    for (uint32_t i = 0; i < n; ++i, at += 4)
      clique.Add(int32_t(Read32(payload + at)));
  }
  return true;
}

uint32_t WriteVoiceInts(uint8_t *out, uint32_t capacity, const int32_t *values, uint32_t count) {
  const uint64_t total = uint64_t(count) * 4;
  if (!out || total > capacity || (count && !values))
    return 0;
  for (uint32_t i = 0; i < count; ++i)
    Write32(out + 4 * i, uint32_t(values[i]));
  return uint32_t(total);
}

VoicePacketKind ParseVoicePacket(const uint8_t *data, uint32_t size, VoicePacketView &out) {
  if (!data || size < VoicePacketHeaderSize)
    return VoicePacketKind::TooShort;
  out.speakerId = int32_t(Read32(data));
  out.channel = data[4];
  out.special = int64_t(uint64_t(Read32(data + 5)) | (uint64_t(Read32(data + 9)) << 32));
  out.marker = Read16(data + 13);
  out.voiceLength = Read16(data + 15);
  out.voice = data + VoicePacketHeaderSize;
  out.recordCount = 0;
  out.records = nullptr;
  if (size == VoicePacketHeaderSize && out.marker == 0)
    return VoicePacketKind::Special;
  out.recordCount = data[size - 1];
  const uint64_t tail = uint64_t(out.recordCount) * VoiceRelayRecordSize + 1;
  if (tail > size)
    return VoicePacketKind::BadRecords;
  const uint32_t withoutRecords = size - uint32_t(tail);
  out.records = data + withoutRecords;
  if (withoutRecords < VoicePacketHeaderSize + uint32_t(out.voiceLength))
    return VoicePacketKind::ShortVoice;
  return VoicePacketKind::Voice;
}

VoiceRelayRecord GetVoiceRelayRecord(const VoicePacketView &packet, uint32_t index) {
  VoiceRelayRecord record;
  if (!packet.records || index >= packet.recordCount)
    return record;
  const uint8_t *at = packet.records + index * VoiceRelayRecordSize;
  record.playerId = int32_t(Read32(at));
  record.channel = at[4];
  return record;
}

uint32_t WriteVoiceSpecial(uint8_t *out, uint32_t capacity, int32_t speakerId, int64_t value) {
  if (!out || capacity < VoicePacketHeaderSize)
    return 0;
  memset(out, 0, VoicePacketHeaderSize);
  Write32(out, uint32_t(speakerId));
  Write64(out + 5, uint64_t(value));
  return VoicePacketHeaderSize;
}

uint32_t WriteVoicePacket(uint8_t *out, uint32_t capacity, const VoicePacketView &packet,
                          const VoiceRelayRecord *records, uint32_t recordCount,
                          int32_t destination) {
  uint8_t channel = packet.channel;
  if (recordCount == 1 && records && records[0].playerId == destination) {
    channel = records[0].channel;
    recordCount = 0;
  }
  if (recordCount > 255 || (recordCount && !records) || (packet.voiceLength && !packet.voice))
    return 0;
  const uint64_t total = uint64_t(VoicePacketHeaderSize) + packet.voiceLength +
                         uint64_t(recordCount) * VoiceRelayRecordSize + 1;
  if (!out || total > capacity)
    return 0;
  Write32(out, uint32_t(packet.speakerId));
  out[4] = channel;
  Write64(out + 5, uint64_t(packet.special));
  Write16(out + 13, packet.marker);
  Write16(out + 15, packet.voiceLength);
  uint8_t *at = out + VoicePacketHeaderSize;
  if (packet.voiceLength)
    memcpy(at, packet.voice, packet.voiceLength);
  at += packet.voiceLength;
  for (uint32_t i = 0; i < recordCount; ++i, at += VoiceRelayRecordSize) {
    memset(at, 0, VoiceRelayRecordSize);
    Write32(at, uint32_t(records[i].playerId));
    at[4] = records[i].channel;
  }
  *at = uint8_t(recordCount);
  return uint32_t(total);
}
