#include "network/voice/von_routing.h"

#include <cmath>

#include "network/voice/von_client.h"

int32_t VoNMaxRecords(int32_t packetLength, bool throughServer, uint32_t maxPayload) {
  int64_t room = throughServer ? int64_t(maxPayload) - VoiceControlHeaderSize : 2048;
  room -= int64_t(packetLength) + 1;
  if (room < int64_t(VoiceRelayRecordSize))
    return 0;
  int64_t records = room / VoiceRelayRecordSize;
  return records > 255 ? 255 : int32_t(records);
}

int32_t VoNRunLength(int32_t count) {
  if (count <= 0)
    return 1;
  int32_t f = count <= 36 ? 6 : int32_t(std::lround(std::sqrt(double(count))));
  int32_t h = (count + f - 1) / f;
  return h < 1 ? 1 : h;
}

bool VoNClient::queueVoice(const uint8_t *, int32_t, int32_t, const VoNTarget *, int32_t, bool) {
  return false;
}
void VoNClient::queueControl(int32_t, uint8_t, const uint8_t *, int32_t, bool) {}
void VoNClient::flushOutgoing() {}
void VoNClient::receivePacket(const uint8_t *, int32_t, const sockaddr_in &) {}
void VoNClient::receiveControlPacket(int32_t, const uint8_t *, int32_t, const sockaddr_in &) {}
