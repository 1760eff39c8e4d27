// Feeds arbitrary bytes to every reader of the voice wire formats, as a control message's data
// and as a voice packet: what parses must write back to the same bytes (record padding aside),
// and no reader may look beyond the bytes it was given.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/containers/core_statics.h"
#include "network/voice/voice_wire.h"

namespace {

void Check(bool condition) {
  if (!condition)
    abort();
}

void ControlMessage(const uint8_t *data, uint32_t size) {
  VoiceControlView control;
  if (!ParseVoiceControl(data, size, control))
    return;
  const uint32_t used = VoiceControlHeaderSize + control.payloadLength;
  Check(used <= size);
  std::vector<uint8_t> out(used);
  Check(WriteVoiceControl(out.data(), used, control.playerId, control.type, control.payload,
                          control.payloadLength) == used);
  Check(memcmp(out.data(), data, used) == 0);
  int32_t addressee = 0;
  int32_t lost = 0;
  Check(ParseVoiceLinkLost(control, addressee, lost) == (control.payloadLength >= 8));
  AutoArray<int32_t> ids;
  if (ReadVoicePeerReport(control.payload, control.payloadLength, ids))
    Check(uint32_t(ids.Size()) * 4 + 4 <= control.payloadLength);
  int32_t count = 0;
  AutoArray<AutoArray<int32_t>> cliques;
  if (ReadVoiceTopology(control.payload, control.payloadLength, count, cliques)) {
    uint64_t ints = 1 + uint64_t(cliques.Size());
    for (int32_t c = 0; c < cliques.Size(); ++c)
      ints += uint64_t(cliques[c].Size());
    Check(ints * 4 <= control.payloadLength);
  }
}

int32_t NotNamed(const std::vector<VoiceRelayRecord> &records) {
  return records.empty() ? 0 : int32_t(uint32_t(records[0].playerId) + 1);
}

void VoicePacket(const uint8_t *data, uint32_t size) {
  VoicePacketView packet;
  const VoicePacketKind kind = ParseVoicePacket(data, size, packet);
  if (kind == VoicePacketKind::Special) {
    uint8_t out[VoicePacketHeaderSize];
    Check(WriteVoiceSpecial(out, sizeof out, packet.speakerId, packet.special) == size);
    // A special packet's channel byte, marker and length are 0 by definition.
    VoicePacketView again;
    Check(ParseVoicePacket(out, sizeof out, again) == VoicePacketKind::Special);
    Check(again.special == packet.special && again.speakerId == packet.speakerId);
    return;
  }
  if (kind != VoicePacketKind::Voice)
    return;
  std::vector<VoiceRelayRecord> records;
  for (uint32_t i = 0; i < packet.recordCount; ++i)
    records.push_back(GetVoiceRelayRecord(packet, i));
  // Written for a player no record names (no folding), the packet proper and the records' ids and
  // channel bytes come back; the voice data is what the length names, the rest is dropped.
  const uint32_t proper = VoicePacketHeaderSize + packet.voiceLength;
  std::vector<uint8_t> out(proper + 8 * records.size() + 1);
  Check(WriteVoicePacket(out.data(), uint32_t(out.size()), packet, records.data(),
                         uint32_t(records.size()), NotNamed(records)) == out.size());
  Check(memcmp(out.data(), data, proper) == 0);
  VoicePacketView again;
  Check(ParseVoicePacket(out.data(), uint32_t(out.size()), again) == VoicePacketKind::Voice);
  Check(again.recordCount == packet.recordCount);
  for (uint32_t i = 0; i < again.recordCount; ++i) {
    const VoiceRelayRecord record = GetVoiceRelayRecord(again, i);
    Check(record.playerId == records[i].playerId && record.channel == records[i].channel);
  }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static bool initialised = [] {
    InitCoreStatics();
    return true;
  }();
  (void)initialised;
  if (size > 65536)
    return 0;
  // A copy of exactly the input's size, so reading past it is caught.
  std::vector<uint8_t> copy(data, data + size);
  ControlMessage(copy.data(), uint32_t(copy.size()));
  VoicePacket(copy.data(), uint32_t(copy.size()));
  return 0;
}
